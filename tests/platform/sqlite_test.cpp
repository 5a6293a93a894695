/*
 * Exercises the SQLite wrapper against real files in temporary folders: opening with and without a
 * key, prepared statements, transactions, attached databases, record inserts, identifier helpers
 * and index builds that sort on disk. Tests that need a file closed put the connection in an inner
 * block, so that its destructor ends it before the file is read, reopened or attached. A scalar
 * comes in layers, the call's outcome, then an optional, then a variant, which is why it is read
 * with std::get on two dereferences. The last test changes a folder setting shared by the whole
 * process and has to undo it.
 */
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>

using namespace tallyrin::sqlite;
using tallyrin::testing::TempDir;

namespace {

std::string firstBytes(const std::string& path, std::size_t n)
{
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    // Cutting the text to gcount() means a file shorter than n gives a shorter text, without zero
    // bytes at the end.
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

Database openOrFail(const std::string& path, std::string_view key = {})
{
    auto db = tallyrin::testing::openWritable(path, OpenMode::ReadWriteCreate, key);
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().message);
    return std::move(db.value());
}

// true or false when the schema could be read, nothing when it could not.
std::optional<bool> tableState(Database& db, const std::string& table, const std::string& schema = "main")
{
    // An empty optional equals neither true nor false, so a test that expects an absent table
    // fails when the schema could not be read.
    auto exists = db.tableExists(table, schema);
    return exists.ok() ? std::optional<bool>(*exists) : std::nullopt;
}

} // namespace

TEST(Sqlite, PlainFileStartsWithTheSqliteHeader)
{
    TempDir dir;
    {
        Database db = openOrFail(dir.file("plain.sqlite"));
        ASSERT_TRUE(db.exec("CREATE TABLE t(a)").ok());
    }
    EXPECT_EQ(firstBytes(dir.file("plain.sqlite"), 15), "SQLite format 3");
}

TEST(Sqlite, EncryptedFileNeedsItsKey)
{
    TempDir dir;
    const std::string path = dir.file("main.sqlite");
    {
        Database db = openOrFail(path, "secret-key");
        ASSERT_TRUE(db.exec("CREATE TABLE Algemeen(Tag TEXT, Info TEXT)").ok());
        ASSERT_TRUE(db.exec("INSERT INTO Algemeen VALUES ('ODS', 'true')").ok());
    }
    EXPECT_NE(firstBytes(path, 15), "SQLite format 3");

    // SQLite itself reads a file only at first use, so an open that fails here shows that the
    // content was tried before the connection is handed out.
    auto withoutKey = tallyrin::testing::openWritable(path, OpenMode::ReadWrite);
    EXPECT_FALSE(withoutKey.ok());
    auto wrongKey = tallyrin::testing::openWritable(path, OpenMode::ReadWrite, "other-key");
    EXPECT_FALSE(wrongKey.ok());

    Database db = openOrFail(path, "secret-key");
    auto value = db.scalar("SELECT Info FROM Algemeen WHERE Tag = ?", { std::string("ODS") });
    ASSERT_TRUE(value.ok());
    ASSERT_TRUE(value->has_value());
    EXPECT_EQ(std::get<std::string>(**value), "true");
}

TEST(Sqlite, OpeningTheEncryptedFileIsCheap)
{
    TempDir dir;
    const std::string path = dir.file("main.sqlite");
    {
        Database db = openOrFail(path, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
        ASSERT_TRUE(db.exec("CREATE TABLE t(a)").ok());
    }
    // One round of key derivation: a random key needs no stretching. The time
    // of an open is measured by the settings benchmark.
    auto db = tallyrin::testing::openWritable(
        path, OpenMode::ReadWrite, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(db.ok());
    // A value of -1 asks for the setting and leaves it unchanged.
    EXPECT_EQ(sqlite3mc_config(db->handle(), "cipher", -1), sqlite3mc_cipher_index("chacha20"));
    EXPECT_EQ(sqlite3mc_config_cipher(db->handle(), "chacha20", "kdf_iter", -1), 1);
}

TEST(Sqlite, MissingFileInReadOnlyModeIsAnError)
{
    TempDir dir;
    auto db = Database::openReadOnly(dir.file("absent.sqlite"));
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error().kind, tallyrin::ErrorKind::Database);
    EXPECT_NE(db.error().file.find("absent.sqlite"), std::string::npos);
}

TEST(Sqlite, NotADatabaseIsRefused)
{
    TempDir dir;
    // The file must have content: SQLite takes one of zero bytes for a new, empty database.
    tallyrin::testing::writeFile(dir.file("text.sqlite"), std::string(4096, 'x'));
    EXPECT_FALSE(tallyrin::testing::openWritable(dir.file("text.sqlite"), OpenMode::ReadWrite).ok());
}

TEST(Sqlite, PreparedStatementIsReusedAcrossRowsWithEveryType)
{
    TempDir dir;
    Database db = openOrFail(dir.file("d.sqlite"));
    ASSERT_TRUE(db.exec("CREATE TABLE t(s TEXT, i INTEGER, r REAL, n)").ok());
    auto insert = db.prepare("INSERT INTO t VALUES (?, ?, ?, ?)");
    ASSERT_TRUE(insert.ok());
    struct Row {
        std::string s;
        std::int64_t i;
        double r;
    };
    // -9007199254740993 is one past 2^53 in size, so a detour through double would change it; the
    // text with a zero byte inside keeps its length of 3 only when no step stops at that byte.
    const std::vector<Row> rows
        = { { "één", 1, 1.5 }, { "", -9007199254740993LL, -0.01 }, { std::string("a\0b", 3), 0, 1e300 } };
    for (const auto& row : rows) {
        // Parameters count from 1, the columns read below from 0. The same statement is bound
        // again after run(), without a reset by the caller.
        insert->bind(1, row.s).bind(2, row.i).bind(3, row.r).bind(4, nullptr);
        ASSERT_TRUE(insert->run().ok());
    }
    auto select = db.prepare("SELECT s, i, r, n FROM t ORDER BY rowid");
    ASSERT_TRUE(select.ok());
    for (const auto& row : rows) {
        ASSERT_TRUE(select->step());
        EXPECT_EQ(select->text(0), row.s);
        EXPECT_EQ(select->int64(1), row.i);
        EXPECT_DOUBLE_EQ(select->real(2), row.r);
        EXPECT_TRUE(select->isNull(3));
        EXPECT_EQ(select->text("S").value(), row.s) << "column names match without regard to case";
        EXPECT_EQ(select->int64("i").value(), row.i);
        EXPECT_DOUBLE_EQ(select->real("R").value(), row.r);
        EXPECT_TRUE(select->isNull("n").value());
        // A name the result lacks is an error, never an empty or zero value.
        const auto missingText = select->text("missing");
        ASSERT_FALSE(missingText.ok());
        EXPECT_NE(missingText.error().message.find("\"missing\""), std::string::npos) << missingText.error().message;
        EXPECT_FALSE(select->int64("missing").ok());
        EXPECT_FALSE(select->real("missing").ok());
        EXPECT_FALSE(select->isNull("missing").ok());
    }
    EXPECT_FALSE(select->step());
    // step() also returns false at the plain end of the rows; ok() tells that end apart from a
    // failed step.
    EXPECT_TRUE(select->ok());
    EXPECT_EQ(select->columnIndex("missing"), -1);
}

TEST(Sqlite, FailingStatementReportsItsSql)
{
    TempDir dir;
    Database db = openOrFail(dir.file("d.sqlite"));
    ASSERT_TRUE(db.exec("CREATE TABLE t(a UNIQUE)").ok());
    auto insert = db.prepare("INSERT INTO t VALUES (?)");
    ASSERT_TRUE(insert->bind(1, 1).run().ok());
    // The statement runs again with the value it has just stored, so the UNIQUE rule refuses it;
    // the message has to carry both SQLite's reason and the statement's text.
    auto second = insert->bind(1, 1).run();
    ASSERT_FALSE(second.ok());
    EXPECT_NE(second.error().message.find("UNIQUE"), std::string::npos);
    EXPECT_NE(second.error().message.find("INSERT INTO t"), std::string::npos);

    auto bad = db.prepare("SELECT * FROM nowhere");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().message.find("nowhere"), std::string::npos);
    EXPECT_FALSE(db.exec("CREATE TABLE t(a)").ok());
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted)
{
    TempDir dir;
    Database db = openOrFail(dir.file("d.sqlite"));
    ASSERT_TRUE(db.exec("CREATE TABLE t(a)").ok());
    {
        // Leaving the block without commit() has to undo the insert: the count is 0 after this
        // block, 1 after the committed one, and still 1 after the explicit rollback.
        Transaction tx(db);
        ASSERT_TRUE(tx.active());
        ASSERT_TRUE(db.exec("INSERT INTO t VALUES (1)").ok());
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(std::get<std::int64_t>(**db.scalar("SELECT count(*) FROM t")), 0);
    {
        Transaction tx(db);
        ASSERT_TRUE(db.exec("INSERT INTO t VALUES (2)").ok());
        ASSERT_TRUE(tx.commit().ok());
    }
    EXPECT_EQ(std::get<std::int64_t>(**db.scalar("SELECT count(*) FROM t")), 1);
    {
        Transaction tx(db);
        ASSERT_TRUE(db.exec("INSERT INTO t VALUES (3)").ok());
        tx.rollback();
        EXPECT_FALSE(tx.commit().ok()) << "a rolled back transaction cannot be committed";
    }
    EXPECT_EQ(std::get<std::int64_t>(**db.scalar("SELECT count(*) FROM t")), 1);
}

TEST(Sqlite, AttachUnderAliasAndCopyRows)
{
    TempDir dir;
    {
        Database other = openOrFail(dir.file("other.sqlite"));
        ASSERT_TRUE(other.exec("CREATE TABLE src(a); INSERT INTO src VALUES (7), (8)").ok());
    }
    Database db = openOrFail(dir.file("d.sqlite"));
    ASSERT_TRUE(db.attach(dir.file("other.sqlite"), "ext").ok());
    EXPECT_EQ(tableState(db, "src", "ext"), true);
    EXPECT_EQ(tableState(db, "src"), false);
    // The rows are copied into the main database, so they outlast the detach: 7 + 8 = 15.
    ASSERT_TRUE(db.exec("CREATE TABLE copy AS SELECT a FROM ext.src").ok());
    EXPECT_EQ(std::get<std::int64_t>(**db.scalar("SELECT sum(a) FROM copy")), 15);
    ASSERT_TRUE(db.detach("ext").ok());
    // This alias has to be refused, and the table copy, still there afterwards, shows that no part
    // of it ran as SQL.
    EXPECT_FALSE(db.attach(dir.file("other.sqlite"), "x; DROP TABLE copy").ok());
    EXPECT_EQ(tableState(db, "copy"), true);
    // A schema that cannot be read is an error, not an absent table.
    EXPECT_EQ(tableState(db, "src", "ext"), std::nullopt);
    EXPECT_EQ(tableState(db, "src", "x; DROP TABLE copy"), std::nullopt);
}

TEST(Sqlite, AttachReadOnlyReadsButNeverWrites)
{
    TempDir dir;
    // Characters that a file URI would otherwise read as query, fragment or escape.
    for (const std::string name : { "plain.sqlite", "a b#c?d%41'e.sqlite" }) {
        // In the second name # would start a fragment, ? a query and %41 would turn into A, while
        // the single quote would end an SQL string.
        SCOPED_TRACE(name);
        {
            Database other = openOrFail(dir.file(name));
            ASSERT_TRUE(other.exec("CREATE TABLE src(a); INSERT INTO src VALUES (7)").ok());
        }
        Database db = openOrFail(dir.file("main.sqlite"));
        ASSERT_TRUE(db.attachReadOnly(dir.file(name), "ref").ok());
        EXPECT_EQ(std::get<std::int64_t>(**db.scalar("SELECT a FROM ref.src")), 7);
        EXPECT_FALSE(db.exec("INSERT INTO ref.src VALUES (8)").ok());
        EXPECT_FALSE(db.exec("CREATE INDEX ref.i ON src(a)").ok());
        // The alias has to be free for the next attach, or that one would fail over the name and
        // prove nothing about the missing file.
        ASSERT_TRUE(db.detach("ref").ok());
        EXPECT_FALSE(db.attachReadOnly(dir.file("missing.sqlite"), "ref").ok()); // never created
        EXPECT_FALSE(std::filesystem::exists(dir.file("missing.sqlite")));
    }
}

TEST(Sqlite, AttachEncryptedDatabaseWithKey)
{
    TempDir dir;
    {
        Database other = openOrFail(dir.file("enc.sqlite"), "k1");
        ASSERT_TRUE(other.exec("CREATE TABLE s(a); INSERT INTO s VALUES ('x')").ok());
    }
    Database db = openOrFail(dir.file("d.sqlite"));
    ASSERT_TRUE(db.attach(dir.file("enc.sqlite"), "enc", "k1").ok());
    EXPECT_EQ(std::get<std::string>(**db.scalar("SELECT a FROM enc.s")), "x");
}

TEST(Sqlite, InsertRecordByTableAndColumnNames)
{
    TempDir dir;
    Database db = openOrFail(dir.file("d.sqlite"));
    // A quote inside a quoted name is written twice in SQL, so the third column is called
    // odd"name, and insertRecord() takes it in that undoubled form.
    ASSERT_TRUE(db.exec("CREATE TABLE \"Tr Line\"(nr TEXT, \"amnt\" REAL, \"odd\"\"name\" INTEGER)").ok());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(db.insertRecord("Tr Line",
                          { { "nr", std::string("n") + std::to_string(i) }, { "amnt", 1.25 * i },
                              { "odd\"name", std::int64_t { i } } })
                        .ok());
    }
    // 1.25 * (0 + 1 + 2) = 3.75, which binary fractions hold exactly, so an exact comparison is
    // possible.
    EXPECT_EQ(std::get<double>(**db.scalar("SELECT sum(amnt) FROM \"Tr Line\"")), 3.75);
    EXPECT_EQ(std::get<std::int64_t>(**db.scalar("SELECT sum(\"odd\"\"name\") FROM \"Tr Line\"")), 3);
    EXPECT_FALSE(db.insertRecord("Tr Line", { { "missing", nullptr } }).ok());
    EXPECT_FALSE(db.insertRecord("Tr Line", {}).ok());
    // A value is data, never SQL.
    ASSERT_TRUE(db.insertRecord("Tr Line", { { "nr", std::string("x'); DROP TABLE \"Tr Line\"; --") } }).ok());
    EXPECT_EQ(tableState(db, "Tr Line"), true);
    auto columns = db.columnNames("Tr Line");
    ASSERT_TRUE(columns.ok());
    EXPECT_EQ(*columns, (std::vector<std::string> { "nr", "amnt", "odd\"name" }));
    // Unlike a failed schema read, an unknown table gives an empty list and no error, so the
    // caller has to look at the size.
    auto none = db.columnNames("No Such Table");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

TEST(Sqlite, IdentifierHelpers)
{
    // quoteIdentifier() accepts a name with a quote in it and doubles the quote, while
    // isPlainIdentifier() only judges a name: a digit may follow but not lead.
    EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_TRUE(isPlainIdentifier("_abc9"));
    EXPECT_FALSE(isPlainIdentifier("9abc"));
    EXPECT_FALSE(isPlainIdentifier(""));
    EXPECT_FALSE(isPlainIdentifier("a b"));
    EXPECT_EQ(placeholders(0), "");
    EXPECT_EQ(placeholders(3), "?, ?, ?");
}

TEST(Sqlite, StaticTextIsReadFromTheCallersBufferAtEachRun)
{
    TempDir dir;
    Database db = openOrFail(dir.file("d.sqlite"));
    ASSERT_TRUE(db.exec("CREATE TABLE t(s TEXT, r REAL)").ok());
    auto insert = db.prepare("INSERT INTO t VALUES (?, ?)");
    ASSERT_TRUE(insert.ok());
    std::string buffer = "één|12.50";
    for (const char* next : { "twee|-3", "|x" }) {
        const std::size_t bar = buffer.find('|');
        // bindStatic() reads from the buffer itself, so the bytes have to stay in place until
        // run() has returned. For "één|12.50" the bar is at byte 5, since é takes two bytes in
        // UTF-8, and the two views are één and 12.50.
        insert->bindStatic(1, std::string_view(buffer).substr(0, bar));
        insert->bindStatic(2, std::string_view(buffer).substr(bar + 1)); // REAL affinity converts the text
        ASSERT_TRUE(insert->run().ok());
        buffer = next; // the bytes may change once the row is written
    }
    auto select = db.prepare("SELECT s, typeof(r), r FROM t ORDER BY rowid");
    ASSERT_TRUE(select.ok());
    ASSERT_TRUE(select->step());
    EXPECT_EQ(select->text(0), "één");
    EXPECT_EQ(select->text(1), "real");
    EXPECT_DOUBLE_EQ(select->real(2), 12.5);
    ASSERT_TRUE(select->step());
    EXPECT_EQ(select->text(0), "twee");
    EXPECT_DOUBLE_EQ(select->real(2), -3);
    EXPECT_FALSE(select->step());
}

namespace {

// An index build sorts with the temp store in files, in the temporary folder
// set; the connection's temp store and temp tables stay as they were.
TEST(Sqlite, IndexBuildSortsInFilesOfTheTemporaryFolder)
{
    TempDir dir;
    Database db = openOrFail((dir.path() / "big.sqlite").string());
    // 20000 texts of 100 digits are about 2 MB, far beyond a cache of 10 pages. The random part
    // puts them out of order, so the index build has to sort.
    ASSERT_TRUE(db.exec("PRAGMA cache_size = 10; CREATE TABLE t (v TEXT);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                        "INSERT INTO t SELECT printf('%.100d', abs(random()) % 1000000007) FROM n")
                    .ok());
    // The folder is a global of the process. The destructor undoes the setting also when an ASSERT
    // leaves the test early, and since reset is declared after dir it runs before the folder is
    // deleted.
    struct Reset {
        ~Reset() { setTemporaryFolder(""); }
    } reset;
    setTemporaryFolder(dir.path().string());
    ASSERT_NE(sqlite3_temp_directory, nullptr);
    EXPECT_EQ(std::string(sqlite3_temp_directory), dir.path().string());
    tallyrin::Status built = db.execSortingToFile("CREATE INDEX t_v ON t (v)");
    EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error().message);
    auto store = db.scalar("PRAGMA temp_store");
    ASSERT_TRUE(store.ok() && store->has_value());
    // 0 stands for DEFAULT, the value from before the build; 1 below is FILE.
    EXPECT_EQ(std::get<std::int64_t>(**store), 0);

    // A connection whose temp store is in files already keeps it so.
    ASSERT_TRUE(db.exec("PRAGMA temp_store = FILE").ok());
    EXPECT_TRUE(db.execSortingToFile("CREATE INDEX t_v3 ON t (v COLLATE NOCASE)").ok());
    store = db.scalar("PRAGMA temp_store");
    ASSERT_TRUE(store.ok() && store->has_value());
    EXPECT_EQ(std::get<std::int64_t>(**store), 1);
    // Set back before the temp table is made, because SQLite drops existing temp tables when this
    // setting changes.
    ASSERT_TRUE(db.exec("PRAGMA temp_store = DEFAULT").ok());

    ASSERT_TRUE(db.exec("CREATE TEMP TABLE kept (x); INSERT INTO kept VALUES (1)").ok());
    // Switching the temp store on this connection would delete kept, so its surviving row shows
    // that the build went without that while a temp table exists.
    EXPECT_TRUE(db.execSortingToFile("CREATE INDEX t_v2 ON t (v DESC)").ok());
    auto kept = db.scalar("SELECT COUNT(*) FROM temp.kept");
    ASSERT_TRUE(kept.ok() && kept->has_value());
    EXPECT_EQ(std::get<std::int64_t>(**kept), 1);
}

} // namespace
