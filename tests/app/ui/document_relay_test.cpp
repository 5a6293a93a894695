/*
 * Checks how a second start passes its files to the running program through a socket that belongs
 * to the data folder. The owner receives in its event loop while the sender waits for an answer,
 * so the tests send from a second thread and keep the loop turning meanwhile. They also cover a
 * missing owner, a very long folder path and a socket that cannot be made.
 */
#include "app/ui/document_relay.h"
#include "support/temp_dir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tallyrin::app;
using tallyrin::testing::TempDir;
namespace fs = std::filesystem;

TEST(DocumentRelay, ASecondStartHandsItsFilesToTheOwner)
{
    TempDir dir;
    std::vector<std::vector<fs::path>> received;
    DocumentRelay relay(dir.path(), [&](const std::vector<fs::path>& files) { received.push_back(files); });
    ASSERT_TRUE(relay.listening()) << relay.error();

    // The second start runs apart from the owner's event loop, as its own process would.
    const std::vector<fs::path> files { dir.path() / "a.xaf", dir.path() / "caf\xE9 b.xaf" };
    // An empty list is sent as well: a second start without files must still reach the owner and
    // get its answer.
    for (const auto& sent : { files, std::vector<fs::path> {} }) {
        // -1 means no answer yet, 0 a failed and 1 a successful hand-over, so waiting and failing
        // stay apart.
        std::atomic<int> answered { -1 };
        std::thread second([&] { answered = relayDocuments(dir.path(), sent, 5000) ? 1 : 0; });
        // qWaitFor handles events while it waits; a plain join here would block the owner that has
        // to answer. An EXPECT and not an ASSERT, because leaving the test before the join would
        // end the whole process.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load() != -1; }, 10000));
        second.join();
        EXPECT_EQ(answered.load(), 1);
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], files);
    EXPECT_TRUE(received[1].empty());
}

TEST(DocumentRelay, WithoutAnOwnerTheSecondStartIsToldWhatFailed)
{
    TempDir dir;
    std::string failure;
    EXPECT_FALSE(relayDocuments(dir.path(), { dir.path() / "a.xaf" }, 300, &failure));
    // The reason names the socket that was tried, and the message for the user contains both that
    // reason and the data folder.
    EXPECT_NE(failure.find(relaySocketPath(dir.path()).string()), std::string::npos) << failure;
    const std::string message = relayFailedMessage(dir.path(), failure);
    EXPECT_NE(message.find(dir.path().string()), std::string::npos);
    EXPECT_NE(message.find(failure), std::string::npos);
}

TEST(DocumentRelay, AnyDataFolderHasASocketShortEnough)
{
    // A data folder whose own path is longer than a socket's path may be.
    TempDir dir;
    fs::path deep = dir.path();
    while (deep.string().size() < 200)
        deep /= "een-tamelijk-lange-mapnaam";
    fs::create_directories(deep);
    const fs::path socket = relaySocketPath(deep);
    // A Unix socket address on Linux has room for 108 bytes including the closing zero, which
    // leaves 107 for the path.
    EXPECT_LE(socket.string().size(), 107u) << socket;
    EXPECT_NE(socket, relaySocketPath(dir.path()));
    // The same folder written another way must give the same socket, or a second start would not
    // find its owner.
    EXPECT_EQ(socket, relaySocketPath(deep / "."));

    std::vector<std::vector<fs::path>> received;
    DocumentRelay relay(deep, [&](const std::vector<fs::path>& files) { received.push_back(files); });
    ASSERT_TRUE(relay.listening()) << relay.error();
    std::atomic<int> answered { -1 };
    std::thread second([&] { answered = relayDocuments(deep, { deep / "a.xaf" }, 5000) ? 1 : 0; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load() != -1; }, 10000));
    second.join();
    EXPECT_EQ(answered.load(), 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::vector<fs::path> { deep / "a.xaf" });

    // A socket that cannot be made: the owner can say what failed.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // Kept apart from the value, since qgetenv gives an empty array both for an unset and for an
    // empty variable.
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path().string()));
    const fs::path blocked = dir.path() / "geblokkeerd";
    const fs::path blockedSocket = relaySocketPath(blocked);
    // A folder with something in it takes the socket's name, so it cannot be cleared away like a
    // leftover socket file.
    fs::create_directories(blockedSocket / "inhoud");
    DocumentRelay failed(blocked, {});
    // Put back before the checks, as the environment is shared by the whole process.
    if (hadRuntime)
        qputenv("XDG_RUNTIME_DIR", runtime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(blockedSocket.parent_path(), dir.path());
    EXPECT_FALSE(failed.listening());
    EXPECT_NE(failed.error().find(blockedSocket.string()), std::string::npos) << failed.error();
    EXPECT_NE(relayUnavailableMessage(failed).find(failed.error()), std::string::npos);
}
