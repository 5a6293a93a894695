/*
 * Checks how a newer release is found and what is concluded from the server's reply. Version
 * parsing and reply reading are tested as plain functions; the whole request then runs against
 * local HTTP servers, first as a direct call and then through a worker that is polled until it has
 * finished. The failure cases here (a 404, a malformed body, an address of another scheme, a
 * time-out) expect the same outcome as no news, namely up to date without a newer version.
 */
#include "app/update_check.h"
#include "app/web_addresses.h"
#include "support/local_http_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tallyrin::app;
using tallyrin::testing::LocalHttpServer;
using tallyrin::testing::waitUntil;
using namespace std::chrono_literals;

TEST(UpdateCheck, VersionsAreComparedAsNumbers)
{
    // As text "2.9" would sort after "2.15", because '9' is greater than '1'; as numbers, 9 is
    // less than 15.
    EXPECT_LT(*parseVersion("2.9"), *parseVersion("2.15"));
    EXPECT_LT(*parseVersion("2.15"), *parseVersion("3.0"));
    EXPECT_EQ(*parseVersion(" 2.15\r\n"), (Version { 2, 15 }));
    // Surrounding white space is accepted above, but what remains must be two numbers with one dot
    // between them: no prefix, suffix, third part or comma.
    for (const char* bad : { "", "2", "2.", ".5", "v2.16", "2.16a", "2.1.6", "<html>", "2,16" })
        EXPECT_FALSE(parseVersion(bad).has_value()) << bad;
}

TEST(UpdateCheck, RepliesThatNameANewerVersion)
{
    // Rows are judged against an installed 2.15. Notes are the text after the first bar up to the
    // next one, with /n turned into CR LF, and are expected only beside a newer version: "2.9|Oud"
    // carries notes, yet yields none.
    struct Case {
        const char* name;
        long status;
        const char* body;
        bool upToDate;
        std::optional<std::string> notes;
    } cases[] = {
        { "same version", 200, "2.15|Notes", true, std::nullopt },
        { "newer minor", 200, "2.16|Eerste/nTweede", false, std::string("Eerste\r\nTweede") },
        { "two-digit minor is not smaller", 200, "2.9|Oud", true, std::nullopt },
        { "newer major", 200, "3.0|Nieuw", false, std::string("Nieuw") },
        { "newer without notes", 200, "2.16", false, std::nullopt },
        { "later fields ignored, line end dropped", 200, "2.20|A|B\n", false, std::string("A") },
        { "empty reply", 200, "", true, std::nullopt },
        { "error page sorts after but is no version", 200, "<html>Not found</html>", true, std::nullopt },
        { "status other than 200", 404, "2.16|Nieuw", true, std::nullopt },
        { "UTF-8 notes kept", 200, "2.16|Verbeterd: \xc3\xa9\xc3\xa9n scherm", false,
            std::string("Verbeterd: \xc3\xa9\xc3\xa9n scherm") },
    };
    for (const auto& c : cases) {
        UpdateAnswer answer = interpretUpdateReply(c.status, c.body, "2.15");
        EXPECT_EQ(answer.upToDate, c.upToDate) << c.name;
        EXPECT_EQ(answer.notes, c.notes) << c.name;
    }
}

TEST(UpdateCheck, AsksTheUpdateFileOfTheMakerSite)
{
    std::string askedPath;
    // The handler fills askedPath before it replies, so the path is known once checkForUpdate has
    // its answer.
    LocalHttpServer server([&](const LocalHttpServer::Request& request) {
        askedPath = request.path;
        return LocalHttpServer::Reply { 200, "2.16|Nieuwe/nversie" };
    });
    UpdateAnswer answer = checkForUpdate(server.url("/"), "2.15", 5s);
    EXPECT_EQ(askedPath, "/update/tallyrin.txt");
    EXPECT_FALSE(answer.upToDate);
    EXPECT_EQ(answer.notes, std::optional<std::string>("Nieuwe\r\nversie"));

    // The body offers 2.99, so it is the status that must make this answer up to date.
    LocalHttpServer missing([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply { 404, "2.99|x" }; });
    EXPECT_TRUE(checkForUpdate(missing.url(""), "2.15", 5s).upToDate);
}

TEST(UpdateCheck, OnlyWebAddressesAreAsked)
{
    EXPECT_TRUE(checkForUpdate("file:///etc", "2.15", 1s).upToDate);
    EXPECT_TRUE(checkForUpdate("ftp://127.0.0.1", "2.15", 1s).upToDate);
    EXPECT_TRUE(isWebAddress("HTTPS://example.org"));
    EXPECT_FALSE(isWebAddress("https://"));
    EXPECT_FALSE(isWebAddress("javascript:alert(1)"));
    EXPECT_EQ(makerSite(""), kDefaultMakerSite);
    // The closing slash is dropped, so a path that begins with a slash can follow without doubling
    // it.
    EXPECT_EQ(makerSite("http://127.0.0.1:8080/"), "http://127.0.0.1:8080");
}

TEST(UpdateCheck, WorkerStoresTheAnswerAndGivesUpAfterItsTimeOut)
{
    LocalHttpServer slow([](const LocalHttpServer::Request&) {
        LocalHttpServer::Reply reply { 200, "2.16|Te laat" };
        reply.delay = 3s;
        return reply;
    });
    {
        // The inner scope ends this check while the server it asked still exists.
        UpdateCheck check;
        check.start(slow.url(""), "2.15", 300ms);
        // Had the time-out not held, the slow answer would arrive after 3 s.
        ASSERT_TRUE(waitUntil([&] { return check.finished(); }));
        // The late reply names 2.16, so up to date here means that reply was not used.
        EXPECT_TRUE(check.answer().upToDate);
        EXPECT_EQ(check.answer().notes, std::nullopt);
    }

    LocalHttpServer newer([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply { 200, "2.16|Nieuw" }; });
    UpdateCheck check;
    check.start(newer.url(""), "2.15", 5s);
    ASSERT_TRUE(waitUntil([&] { return check.finished(); }));
    EXPECT_FALSE(check.answer().upToDate);
    EXPECT_EQ(check.answer().notes, std::optional<std::string>("Nieuw"));
}

TEST(UpdateCheck, VersionWalk)
{
    // Stored 2.x versions below the program's own end at that version, while 1.9 and unreadable
    // text come back unchanged.
    struct Case {
        const char* stored;
        const char* reached;
    } cases[] = {
        { "2.14", "2.15" },
        { "2.0", "2.15" },
        { "2.1", "2.15" },
        { "2.9", "2.15" },
        { "2.15", "2.15" },
        { "1.9", "1.9" },
        { "rommel", "rommel" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Updatebegeleider(c.stored, "2.15"), c.reached) << c.stored;
    // The end point follows the second argument; it is not fixed at 2.15.
    EXPECT_EQ(Updatebegeleider("2.1", "2.3"), "2.3");
}
