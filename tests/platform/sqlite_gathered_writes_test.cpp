/*
 * Checks that the gathered write mode of the database wrapper leaves the same data as plain
 * writes, and that it still reports a write the file refuses. The first test runs one fixed script
 * of statements against two files, one per mode, and compares what is read during the
 * transactions, afterwards through a second connection, and after reopening. The second test
 * repeats a large commit in a child process whose files may not grow past a limit; the child's
 * exit code tells the parent whether the commit was reported as done.
 */
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tallyrin::sqlite;
using tallyrin::testing::TempDir;

namespace gathered_writes_test {
namespace {

Database openAs(const std::string& path, OpenMode mode)
{
    auto db = tallyrin::testing::openWritable(path, mode);
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().message);
    return std::move(db.value());
}

void run(Database& db, const std::string& sql)
{
    const tallyrin::Status done = db.exec(sql);
    ASSERT_TRUE(done.ok()) << done.error().message;
}

// Every row of both tables, in order, as one text.
std::string contents(Database& db)
{
    std::string all;
    for (const char* sql : { "SELECT id, a, b FROM lines ORDER BY id", "SELECT id, c FROM heads ORDER BY id" }) {
        auto statement = db.prepare(sql);
        EXPECT_TRUE(statement.ok());
        while (statement->step()) {
            for (int i = 0; i < statement->columnCount(); ++i)
                all += statement->text(i) + '|';
            all += '\n';
        }
    }
    return all;
}

// contents() reads the tables in id order, so damage in the index lines_a could go unnoticed
// there; the integrity check also compares the index with its table.
std::string integrity(Database& db)
{
    auto result = db.scalar("PRAGMA integrity_check");
    return result.ok() && *result && std::holds_alternative<std::string>(**result) ? std::get<std::string>(**result)
                                                                                   : "unreadable";
}

// Two tables that grow side by side with an index, so that pages are spilled
// out of order, read back, written again and given up by a rollback. Returns
// what a read sees halfway, of pages written out and dropped from the cache.
std::string build(Database& db, const std::string& journal)
{
    std::string seen;
    run(db, "PRAGMA journal_mode=" + journal);
    run(db, journal == "MEMORY" ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL");
    run(db, "PRAGMA cache_size=12");
    run(db, "CREATE TABLE lines(id INTEGER PRIMARY KEY, a TEXT, b REAL)");
    run(db, "CREATE TABLE heads(id INTEGER PRIMARY KEY, c TEXT)");
    run(db, "CREATE INDEX lines_a ON lines(a)");
    run(db, "BEGIN");
    for (int i = 0; i < 3000; ++i) {
        // Multiplying by 7919 modulo 3001 scatters the keys: i = 1 gives 1917 and i = 2 gives 833,
        // so the index gets entries in the middle of its pages while the table grows at its end.
        // The widths run from 40 to 129.
        run(db,
            "INSERT INTO lines(a, b) VALUES (printf('%0*d', 40 + " + std::to_string(i % 90) + ", "
                + std::to_string(i * 7919 % 3001) + "), " + std::to_string(i) + ".25)");
        if (i % 3 == 0)
            run(db,
                "INSERT INTO heads(c) VALUES (printf('%d%.*c', " + std::to_string(i) + ", "
                    + std::to_string(20 + i % 400) + ", 'h'))");
        if (i == 1500) {
            EXPECT_TRUE(db.flushCache().ok());
        }
    }
    run(db, "UPDATE lines SET a = a || 'x' WHERE id % 97 = 0");
    EXPECT_TRUE(db.flushCache().ok());
    run(db, "UPDATE heads SET c = upper(c) WHERE id = (SELECT max(id) FROM heads)");
    EXPECT_TRUE(db.flushCache().ok());
    // A changed page cannot be dropped before it is written, so the flush comes first; the read
    // after this has to fetch pages from the file again, still inside the open transaction.
    sqlite3_db_release_memory(db.handle());
    seen = contents(db);
    run(db, "COMMIT");
    // Pages in a row, one of them written again before the first writing reached the file.
    run(db, "CREATE TABLE notes(x TEXT)");
    run(db, "BEGIN");
    run(db,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
        "INSERT INTO notes SELECT printf('%d%.*c', i, 3000, 'n') FROM n");
    EXPECT_TRUE(db.flushCache().ok());
    run(db, "UPDATE notes SET x = upper(x) WHERE rowid = 9");
    EXPECT_TRUE(db.flushCache().ok());
    sqlite3_db_release_memory(db.handle());
    // The first four characters of the notes read 1nnn, 2nnn and so on; the ninth must read 9NNN,
    // or an older writing of that page came back.
    auto notes = db.scalar("SELECT group_concat(substr(x, 1, 4)) FROM notes");
    seen += notes.ok() && *notes ? std::get<std::string>(**notes) : "unreadable";
    run(db, "COMMIT");
    run(db, "BEGIN");
    // 3000 rows of 300 letters exceed a cache of 12 pages, so part of them reaches the file before
    // the rollback has to take them back.
    run(db, "INSERT INTO heads(c) SELECT printf('%.*c', 300, 'r') FROM lines");
    run(db, "ROLLBACK");
    run(db, "DELETE FROM heads WHERE id % 5 = 0");
    run(db, "UPDATE heads SET c = 'same' WHERE id % 5 = 1");
    return seen;
}

} // namespace
} // namespace gathered_writes_test

using namespace gathered_writes_test;

TEST(SqliteGatheredWrites, ADatabaseBuiltThroughThemHoldsWhatAPlainOneHolds)
{
    for (const std::string journal : { "MEMORY", "DELETE" }) {
        SCOPED_TRACE(journal);
        TempDir dir;
        const std::string plainPath = dir.file("plain.sqlite");
        const std::string gatheredPath = dir.file("gathered.sqlite");
        openAs(plainPath, OpenMode::ReadWriteCreate);
        openAs(gatheredPath, OpenMode::ReadWriteCreate);
        Database plain = openAs(plainPath, OpenMode::ReadWrite);
        Database gathered = openAs(gatheredPath, OpenMode::ReadWriteGathered);
        EXPECT_EQ(build(gathered, journal), build(plain, journal));
        // Another connection sees every committed page while the writer is still open.
        Database reader = openAs(gatheredPath, OpenMode::ReadOnly);
        const std::string expected = contents(plain);
        EXPECT_EQ(contents(reader), expected);
        EXPECT_EQ(contents(gathered), expected);
        gathered.close();
        reader.close();
        Database reopened = openAs(gatheredPath, OpenMode::ReadOnly);
        EXPECT_EQ(integrity(reopened), "ok");
        EXPECT_EQ(contents(reopened), expected);
        // Two empty texts would be equal as well; 3000 values of at least 40 characters give
        // 120000 by themselves.
        EXPECT_GT(expected.size(), 100000U);
    }
}

TEST(SqliteGatheredWrites, AWriteTheFileRefusesFailsTheCommit)
{
    // The file may grow to 80 KiB. The commit writes about 92 KiB: the first
    // 64 KiB go out while the pages are written, the rest only at the commit's
    // sync notice, and either part may be the one that fails.
    constexpr rlim_t kLimit = 80 * 1024;
    // hex() doubles the size, so one row takes 45056 random bytes for 90112 characters and six
    // rows take 7509 bytes for 15018 characters each, about 88 KiB in either case.
    for (const int rows : { 1, 6 }) {
        for (const OpenMode mode : { OpenMode::ReadWrite, OpenMode::ReadWriteGathered }) {
            SCOPED_TRACE(std::to_string(rows) + (mode == OpenMode::ReadWrite ? " plain" : " gathered"));
            TempDir dir;
            const std::string path = dir.file("limited.sqlite");
            {
                // Closed before the fork, because an SQLite connection must not be carried into a
                // child process.
                Database db = openAs(path, OpenMode::ReadWriteCreate);
                run(db, "CREATE TABLE t(x TEXT)");
            }
            const pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                // The signal's default action would kill the child; ignored, the write beyond the
                // limit fails with an error that SQLite can pass on.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit { kLimit, kLimit };
                setrlimit(RLIMIT_FSIZE, &limit);
                auto db = tallyrin::testing::openWritable(path, mode);
                bool stored = db.ok() && db->exec("PRAGMA journal_mode=MEMORY").ok()
                    && db->exec("PRAGMA synchronous=OFF").ok() && db->exec("BEGIN").ok();
                // Each row fills about 15 pages of overflow.
                for (int i = 0; stored && i < rows; ++i)
                    stored = db->exec("INSERT INTO t VALUES (hex(randomblob(" + std::to_string(88 * 1024 / rows / 2)
                                   + ")))")
                                 .ok();
                stored = stored && db->exec("COMMIT").ok();
                // Code 0 stands for the refused commit. _exit skips the destructors and exit
                // handlers the child copied from the test program.
                _exit(stored ? 1 : 0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the import connection reported a commit the file refused";
        }
    }
}
