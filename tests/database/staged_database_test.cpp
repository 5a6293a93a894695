#include "database/staged_database.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// This file's names, apart from those of the files built with it.
namespace staged_database_test {

using namespace tallyrin;
using namespace tallyrin::database;
using tallyrin::sqlite::Database;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;

namespace {

void makeDatabase(const std::filesystem::path& file, const std::string& marker)
{
    auto db = tallyrin::testing::openWritable(file.string());
    ASSERT_TRUE(db.ok()) << db.error().message;
    ASSERT_TRUE(db->exec("CREATE TABLE Marker (name TEXT)").ok());
    ASSERT_TRUE(db->exec("INSERT INTO Marker VALUES ('" + marker + "')").ok());
}

std::string marker(const std::filesystem::path& file)
{
    auto db = Database::openReadOnly(file.string());
    if (!db)
        return "(" + db.error().message + ")";
    auto v = db->scalar("SELECT name FROM Marker");
    if (!v || !v->has_value())
        return "(none)";
    return std::get<std::string>(**v);
}

std::filesystem::path journalOf(const std::filesystem::path& file)
{
    auto p = file;
    p += "-journal";
    return p;
}

} // namespace

TEST(StagedDatabase, CommitSwapsTheNewDatabaseIn)
{
    TempDir dir;
    const auto target = dir.path() / "data.sqlite";
    makeDatabase(target, "oud");

    auto staged = StagedDatabase::beside(target);
    ASSERT_TRUE(staged.ok()) << staged.error().message;
    auto other = StagedDatabase::beside(target);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(staged->path().parent_path(), target.parent_path());
    EXPECT_NE(staged->path(), target);
    EXPECT_NE(staged->path(), other->path());
    EXPECT_FALSE(std::filesystem::exists(staged->path()));

    makeDatabase(staged->path(), "nieuw");
    EXPECT_EQ(marker(target), "oud");
    // A journal left by the old file must not be taken for one of the new file.
    writeFile(journalOf(target).string(), std::string(512, 'j'));
    Status committed = staged->commit();
    ASSERT_TRUE(committed.ok()) << committed.error().message;
    EXPECT_EQ(marker(target), "nieuw");
    EXPECT_FALSE(std::filesystem::exists(staged->path()));
    EXPECT_FALSE(std::filesystem::exists(journalOf(target)));
    EXPECT_FALSE(staged->commit().ok()); // once only
}

TEST(StagedDatabase, AnUncommittedDatabaseIsDiscardedAndTheOldOneKept)
{
    TempDir dir;
    const auto target = dir.path() / "data.sqlite";
    makeDatabase(target, "oud");
    std::filesystem::path stagedPath;
    {
        auto staged = StagedDatabase::beside(target);
        ASSERT_TRUE(staged.ok());
        stagedPath = staged->path();
        makeDatabase(stagedPath, "half");
        writeFile(journalOf(stagedPath).string(), "j");
        // A journal beside the staged file: a transaction is still open or was cut off.
        EXPECT_FALSE(staged->commit().ok());
        EXPECT_EQ(marker(target), "oud");
    }
    EXPECT_FALSE(std::filesystem::exists(stagedPath));
    EXPECT_FALSE(std::filesystem::exists(journalOf(stagedPath)));
    EXPECT_EQ(marker(target), "oud");

    // Nothing built: nothing to swap in. A first import has no old database.
    auto empty = StagedDatabase::beside(dir.path() / "eerste.sqlite");
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty->commit().ok());
    makeDatabase(empty->path(), "eerste");
    EXPECT_TRUE(empty->commit().ok());
    EXPECT_EQ(marker(dir.path() / "eerste.sqlite"), "eerste");

    EXPECT_FALSE(StagedDatabase::beside(dir.path() / "geen-map" / "data.sqlite").ok());
}

TEST(StagedDatabase, AFailedRenameKeepsTheOldFileAndItsJournals)
{
    // A rename onto a folder that is not empty fails for every user, root too.
    TempDir dir;
    const auto target = dir.path() / "data.sqlite";
    std::filesystem::create_directory(target);
    writeFile((target / "inhoud").string(), "oud");
    const std::string journal(700, 'j');
    writeFile(journalOf(target).string(), journal);
    writeFile(target.string() + "-wal", "wal");

    std::filesystem::path stagedPath;
    {
        auto staged = StagedDatabase::beside(target);
        ASSERT_TRUE(staged.ok());
        stagedPath = staged->path();
        makeDatabase(stagedPath, "nieuw");
        Status committed = staged->commit();
        ASSERT_FALSE(committed.ok());
        EXPECT_EQ(committed.error().file, target.string());
        EXPECT_TRUE(std::filesystem::exists(stagedPath)); // kept until discarded
    }
    EXPECT_FALSE(std::filesystem::exists(stagedPath));
    EXPECT_EQ(tallyrin::testing::readFile((target / "inhoud").string()), "oud");
    EXPECT_EQ(tallyrin::testing::readFile(journalOf(target).string()), journal);
    EXPECT_EQ(tallyrin::testing::readFile(target.string() + "-wal"), "wal");
}

TEST(StagedDatabase, MovedOwnershipDiscardsOnce)
{
    TempDir dir;
    const auto target = dir.path() / "data.sqlite";
    std::optional<StagedDatabase> holder;
    std::filesystem::path stagedPath;
    {
        auto staged = StagedDatabase::beside(target);
        ASSERT_TRUE(staged.ok());
        holder.emplace(std::move(staged.value()));
        stagedPath = holder->path();
        makeDatabase(stagedPath, "nieuw");
    }
    EXPECT_TRUE(std::filesystem::exists(stagedPath)); // the moved-from object left it alone
    holder.reset();
    EXPECT_FALSE(std::filesystem::exists(stagedPath));
}

TEST(StagedDatabase, LeftoversOfProcessesThatNoLongerRunAreRemovedAtStart)
{
    TempDir dir;
    const auto target = dir.path() / "data.sqlite";
    makeDatabase(target, "oud");
    // A process that has ended: its id is free.
    pid_t ended = 0;
    char* const argv[] = { const_cast<char*>("true"), nullptr };
    ASSERT_EQ(::posix_spawn(&ended, "/bin/true", nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = "data.sqlite.new-" + std::to_string(ended) + "-0-1";
    const std::string mine = "data.sqlite.new-" + std::to_string(::getpid()) + "-0-2";
    const std::string running = "data.sqlite.new-1-0-3"; // the first process runs as long as the system
    for (const std::string& name : { dead, dead + "-journal", mine, running, std::string("ander.sqlite.new-x") })
        writeFile((dir.path() / name).string(), "x");

    EXPECT_EQ(StagedDatabase::removeLeftovers(target), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / dead));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / (dead + "-journal")));
    for (const std::string& name : { mine, running, std::string("ander.sqlite.new-x"), std::string("data.sqlite") })
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
}

TEST(StagedDatabase, AJournalOfALiveConnectionIsNeverRemoved)
{
    TempDir dir;
    const auto target = dir.path() / "data.sqlite";
    makeDatabase(target, "oud");
    // Another connection is in the middle of a change: its journal is live.
    auto other = tallyrin::testing::openWritable(target.string());
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->exec("PRAGMA journal_mode=DELETE").ok());
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE").ok());
    ASSERT_TRUE(other->exec("INSERT INTO Marker VALUES ('ander')").ok());
    ASSERT_TRUE(std::filesystem::exists(journalOf(target)));
    {
        auto staged = StagedDatabase::beside(target);
        ASSERT_TRUE(staged.ok());
        makeDatabase(staged->path(), "nieuw");
        Status committed = staged->commit(); // waits for the other connection's lock, then gives up
        ASSERT_FALSE(committed.ok());
        EXPECT_NE(committed.error().message.find("in gebruik"), std::string::npos) << committed.error().message;
        EXPECT_TRUE(std::filesystem::exists(journalOf(target)));
    }
    ASSERT_TRUE(other->exec("COMMIT").ok());
    EXPECT_EQ(marker(target), "oud");

    auto staged = StagedDatabase::beside(target);
    ASSERT_TRUE(staged.ok());
    makeDatabase(staged->path(), "nieuw");
    ASSERT_TRUE(staged->commit().ok());
    EXPECT_EQ(marker(target), "nieuw");
}

// A writer of `target` in a process of its own, killed once it has run the
// statements; false when one failed or the process ended otherwise.
static bool killedWriting(const std::filesystem::path& target, std::initializer_list<const char*> statements)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        auto db = tallyrin::testing::openWritable(target.string());
        bool ran = db.ok();
        for (const char* statement : statements)
            ran = ran && db->exec(statement).ok();
        if (ran)
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A writer killed in the middle of a large change leaves its journal: the
// sweep at start rolls it back, so that it goes and the file is as before.
TEST(StagedDatabase, AJournalAKilledWriterLeftIsRolledBackAtStart)
{
    TempDir dir;
    const auto target = dir.path() / "data.sqlite";
    makeDatabase(target, "oud");
    {
        auto db = tallyrin::testing::openWritable(target.string());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("CREATE TABLE Regels (tekst TEXT)").ok());
        ASSERT_TRUE(db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                             "INSERT INTO Regels SELECT printf('%0200d', i) FROM n")
                        .ok());
    }
    EXPECT_FALSE(StagedDatabase::rollBackLeftJournal(target)); // no journal
    ASSERT_TRUE(killedWriting(target,
        { "PRAGMA journal_mode=DELETE", "PRAGMA cache_size=10", "BEGIN", "UPDATE Regels SET tekst = 'x' || tekst",
            "UPDATE Marker SET name = 'half'" }));
    ASSERT_TRUE(std::filesystem::exists(journalOf(target)));
    EXPECT_GT(std::filesystem::file_size(journalOf(target)), 1000000u);

    EXPECT_TRUE(StagedDatabase::rollBackLeftJournal(target));
    EXPECT_FALSE(std::filesystem::exists(journalOf(target)));
    EXPECT_EQ(marker(target), "oud");
    auto db = Database::openReadOnly(target.string());
    ASSERT_TRUE(db.ok());
    auto changed = db->scalar("SELECT count(*) FROM Regels WHERE tekst LIKE 'x%'");
    ASSERT_TRUE(changed.ok() && changed->has_value());
    EXPECT_EQ(std::get<std::int64_t>(**changed), 0);
}

// A writer in persist mode zeroes its journal's header at each commit and
// keeps the file; killed after a commit, it leaves a journal SQLite passes
// over. The sweep at start removes it and keeps the committed change.
TEST(StagedDatabase, AJournalWithAZeroedHeaderGoesAtStart)
{
    TempDir dir;
    const auto target = dir.path() / "data.sqlite";
    makeDatabase(target, "oud");
    ASSERT_TRUE(killedWriting(target, { "PRAGMA journal_mode=PERSIST", "UPDATE Marker SET name = 'vastgelegd'" }));
    ASSERT_TRUE(std::filesystem::exists(journalOf(target)));
    const std::string journal = tallyrin::testing::readFile(journalOf(target).string());
    ASSERT_GE(journal.size(), 28u);
    EXPECT_EQ(journal.substr(0, 28), std::string(28, '\0')); // the header, zeroed

    // SQLite alone leaves it.
    {
        auto db = tallyrin::testing::openWritable(target.string());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("BEGIN EXCLUSIVE").ok());
        ASSERT_TRUE(db->exec("ROLLBACK").ok());
    }
    ASSERT_TRUE(std::filesystem::exists(journalOf(target)));

    EXPECT_TRUE(StagedDatabase::rollBackLeftJournal(target));
    EXPECT_FALSE(std::filesystem::exists(journalOf(target)));
    EXPECT_EQ(marker(target), "vastgelegd");
}

} // namespace staged_database_test
