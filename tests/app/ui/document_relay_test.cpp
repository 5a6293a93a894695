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
    for (const auto& sent : { files, std::vector<fs::path> {} }) {
        std::atomic<int> answered { -1 };
        std::thread second([&] { answered = relayDocuments(dir.path(), sent, 5000) ? 1 : 0; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load() != -1; }, 10000));
        second.join();
        EXPECT_EQ(answered.load(), 1);
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], files);
    EXPECT_TRUE(received[1].empty());
}

TEST(DocumentRelay, WithoutAnOwnerTheSecondStartIsTold)
{
    TempDir dir;
    EXPECT_FALSE(relayDocuments(dir.path(), { dir.path() / "a.xaf" }, 300));
    EXPECT_NE(relayFailedMessage(dir.path()).find(dir.path().string()), std::string::npos);
}
