// The row writer's hand-over between the parsing thread and the writing thread:
// every row arrives once and in order whichever side has to wait, a failure or
// an abort while the ring of batches is full ends without a hang.

#include "database/working_schema.h"
#include "import/financial_xml_reader.h"
#include "import/import_rows.h"
#include "import/row_writer.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;

namespace {

// A slow insert: the trigger hashes a large blob for every ledger row, so the
// parsing thread fills the ring and has to wait for the writer.
constexpr const char* kSlowTrigger = "CREATE TEMP TRIGGER slow AFTER INSERT ON Grootboek BEGIN "
                                     "SELECT length(hex(randomblob(20000))); END";

class RowWriterThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = m_dir.file("data.sqlite");
        ASSERT_TRUE(database::createWorkingDatabase(path, database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(path, sqlite::OpenMode::ReadWrite);
        ASSERT_TRUE(db.ok());
        m_db = std::move(db.value());
        ASSERT_TRUE(prepareImportConnection(m_db).ok());
    }

    // The ledger row of number `i`, its description `padding` bytes long.
    static void account(Record& record, int i, std::size_t padding)
    {
        record.reset(Table::Grootboek);
        record.set(Col::accID, std::to_string(i));
        record.set(Col::accDesc, std::string(padding, static_cast<char>('a' + i % 26)));
        record.set(Col::companyIdent, "C1");
        record.set(Col::fiscalYear, "2023");
    }

    // Every row's accID and length and first byte of its description, in order.
    std::string stored()
    {
        auto select
            = m_db.prepare("SELECT accID, length(accDesc), substr(accDesc, 1, 1) FROM Grootboek ORDER BY rowid");
        EXPECT_TRUE(select.ok());
        std::string rows;
        while (select->step())
            rows += std::string(select->textView(0)) + ":" + std::string(select->textView(1)) + ":"
                + std::string(select->textView(2)) + "\n";
        return rows;
    }

    // Writes the ledger rows from `from` up to `to` through a writer of its own.
    Status writeAccounts(int from, int to, std::size_t padding)
    {
        RowWriter writer(m_db);
        Record record;
        for (int i = from; i < to; ++i) {
            account(record, i, padding);
            writer.insert(record);
        }
        return writer.finish();
    }

    static std::string expected(int count, std::size_t padding)
    {
        std::string rows;
        for (int i = 0; i < count; ++i)
            rows += std::to_string(i) + ":" + std::to_string(padding) + ":" + std::string(1, 'a' + i % 26) + "\n";
        return rows;
    }

    tallyrin::testing::TempDir m_dir;
    sqlite::Database m_db;
};

TEST_F(RowWriterThread, EveryRowArrivesOnceInOrderWhicheverSideWaits)
{
    struct Case {
        const char* what;
        int rows;
        std::size_t padding;
        bool slowWriter;
    };
    // Rows of 20 kB fill a batch in a few rows, so these go around the ring many times.
    const Case cases[] = {
        { "small rows, the writer waits for the parser", 60000, 10, false },
        { "large rows, the writer waits for the parser", 600, 20000, false },
        { "large rows, the parser waits for a slow writer", 600, 20000, true },
        { "a few rows, less than one batch", 3, 10, true },
        { "no rows", 0, 10, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_db.exec("DELETE FROM Grootboek").ok());
        if (c.slowWriter) {
            ASSERT_TRUE(m_db.exec(kSlowTrigger).ok());
        }
        ASSERT_TRUE(m_db.exec("BEGIN").ok());
        {
            RowWriter writer(m_db);
            Record record;
            for (int i = 0; i < c.rows; ++i) {
                account(record, i, c.padding);
                writer.insert(record);
            }
            const Status finished = writer.finish();
            EXPECT_TRUE(finished.ok()) << finished.error().message;
            EXPECT_EQ(writer.rowsWritten(), c.rows);
        }
        ASSERT_TRUE(m_db.exec("COMMIT").ok());
        EXPECT_EQ(stored(), expected(c.rows, c.padding));
        if (c.slowWriter) {
            ASSERT_TRUE(m_db.exec("DROP TRIGGER slow").ok());
        }
    }
}

// Values of every length up to past the longest copied without a call arrive
// byte for byte, set from other text and from the later part of their own bytes.
TEST_F(RowWriterThread, ValuesOfEveryLengthArriveByteForByte)
{
    std::string expectedRows;
    ASSERT_TRUE(m_db.exec("BEGIN").ok());
    {
        RowWriter writer(m_db);
        Record record;
        int id = 0;
        for (std::size_t size = 0; size <= 40; ++size) {
            for (const std::size_t shift : { 0, 1, 3, 7 }) {
                std::string text;
                for (std::size_t i = 0; i < size + shift; ++i)
                    text += static_cast<char>('!' + (i * 7 + size) % 90);
                record.reset(Table::Grootboek);
                record.set(Col::accID, std::to_string(id));
                record.set(Col::accDesc, text);
                record.set(Col::accDesc, record.get(Col::accDesc).substr(shift));
                writer.insert(record);
                expectedRows += std::to_string(id++) + ":" + text.substr(shift) + "\n";
            }
        }
        ASSERT_TRUE(writer.finish().ok());
    }
    ASSERT_TRUE(m_db.exec("COMMIT").ok());
    auto select = m_db.prepare("SELECT accID, accDesc FROM Grootboek ORDER BY rowid");
    ASSERT_TRUE(select.ok());
    std::string rows;
    while (select->step())
        rows += std::string(select->textView(0)) + ":" + std::string(select->textView(1)) + "\n";
    EXPECT_EQ(rows, expectedRows);
}

// Rows whose values together or alone pass the room a row is first packed
// into, and pass a whole batch, arrive whole, as do the short rows around them.
TEST_F(RowWriterThread, RowsOfSeveralLongValuesArriveWhole)
{
    const std::size_t sizes[][3] = { { 3000, 3000, 3000 }, { 0, 5000, 1 }, { 4083, 4, 0 }, { 200000, 10, 140000 },
        { 1, 2, 3 }, { 4096, 4096, 4096 } };
    const auto text = [](std::size_t size, int seed) {
        std::string t;
        for (std::size_t i = 0; i < size; ++i)
            t += static_cast<char>('a' + (i * 31 + static_cast<std::size_t>(seed)) % 26);
        return t;
    };
    std::string expectedRows;
    ASSERT_TRUE(m_db.exec("BEGIN").ok());
    {
        RowWriter writer(m_db);
        Record record;
        int id = 0;
        for (int round = 0; round < 3; ++round) {
            for (const auto& size : sizes) {
                record.reset(Table::Grootboek);
                record.set(Col::accID, std::to_string(id));
                record.set(Col::accDesc, text(size[0], id));
                record.set(Col::leadDescription, text(size[1], id + 1));
                record.set(Col::leadReference, text(size[2], id + 2));
                writer.insert(record);
                expectedRows += std::to_string(id) + ":" + text(size[0], id) + ":" + text(size[1], id + 1) + ":"
                    + text(size[2], id + 2) + "\n";
                ++id;
            }
        }
        ASSERT_TRUE(writer.finish().ok());
    }
    ASSERT_TRUE(m_db.exec("COMMIT").ok());
    auto select = m_db.prepare("SELECT accID, accDesc, leadDescription, leadReference FROM Grootboek ORDER BY rowid");
    ASSERT_TRUE(select.ok());
    std::string rows;
    while (select->step())
        rows += std::string(select->textView(0)) + ":" + std::string(select->textView(1)) + ":"
            + std::string(select->textView(2)) + ":" + std::string(select->textView(3)) + "\n";
    EXPECT_EQ(rows, expectedRows);
}

// Each row stores its own values when they repeat the row before or differ
// from it in one byte only, at the start, the middle or the end, and when rows
// of other columns come in between; an unset column stays NULL, an empty one ''.
TEST_F(RowWriterThread, RepeatedAndNearlyRepeatedValuesArriveAsSet)
{
    std::vector<std::string> descs;
    for (std::size_t size = 0; size <= 40; ++size) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text += static_cast<char>('A' + (i * 5 + size) % 26);
        descs.push_back(text);
        descs.push_back(text);
        for (const std::size_t at : { std::size_t { 0 }, size / 2, size - 1 }) {
            if (size == 0)
                break;
            std::string changed = text;
            changed[at] = '#';
            descs.push_back(changed);
            descs.push_back(text);
        }
    }
    std::string expectedRows;
    ASSERT_TRUE(m_db.exec("BEGIN").ok());
    {
        RowWriter writer(m_db);
        Record record;
        int id = 0;
        for (std::size_t i = 0; i < descs.size(); ++i) {
            record.reset(Table::Grootboek);
            record.set(Col::accID, std::to_string(id));
            record.set(Col::accDesc, descs[i]);
            record.set(Col::fiscalYear, i % 3 ? "2023" : "2024");
            writer.insert(record);
            expectedRows += std::to_string(id++) + ":'" + descs[i] + "':" + (i % 3 ? "2023" : "2024") + "\n";
            if (i % 4 == 1) {
                // Another set of columns, so another statement, in between.
                record.reset(Table::Grootboek);
                record.set(Col::accID, std::to_string(id));
                record.set(Col::fiscalYear, "2023");
                writer.insert(record);
                expectedRows += std::to_string(id++) + ":NULL:2023\n";
            }
        }
        ASSERT_TRUE(writer.finish().ok());
    }
    ASSERT_TRUE(m_db.exec("COMMIT").ok());
    auto select = m_db.prepare("SELECT accID, quote(accDesc), fiscalYear FROM Grootboek ORDER BY rowid");
    ASSERT_TRUE(select.ok());
    std::string rows;
    while (select->step())
        rows += std::string(select->textView(0)) + ":" + std::string(select->textView(1)) + ":"
            + std::string(select->textView(2)) + "\n";
    EXPECT_EQ(rows, expectedRows);
}

TEST_F(RowWriterThread, AFailureOrAnAbortWhileTheRingIsFullEndsWithoutAHang)
{
    ASSERT_TRUE(m_db.exec(kSlowTrigger).ok());
    ASSERT_TRUE(m_db.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON Grootboek WHEN NEW.accID = '200' "
                          "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                    .ok());
    constexpr int kRows = 600;
    enum class End { Finish, Abort, Destroy };
    for (End end : { End::Finish, End::Abort, End::Destroy }) {
        SCOPED_TRACE(static_cast<int>(end));
        ASSERT_TRUE(m_db.exec("BEGIN").ok());
        {
            RowWriter writer(m_db);
            Record record;
            for (int i = 0; i < kRows; ++i) {
                account(record, end == End::Finish ? i : i + 1000, 20000);
                writer.insert(record);
            }
            if (end == End::Finish) {
                // The parsing thread went on past the failure; later rows were dropped.
                const Status finished = writer.finish();
                ASSERT_FALSE(finished.ok());
                EXPECT_NE(finished.error().message.find("refused by the test"), std::string::npos)
                    << finished.error().message;
                EXPECT_TRUE(writer.failed());
            } else if (end == End::Abort) {
                writer.abort();
                EXPECT_FALSE(writer.failed());
                EXPECT_LT(writer.rowsWritten(), kRows);
            }
        }
        // The rows before the refused one are written, none after it.
        if (end == End::Finish) {
            EXPECT_EQ(stored(), expected(200, 20000));
        }
        ASSERT_TRUE(m_db.exec("ROLLBACK").ok());
    }
}

// The writing thread sends the pages to the file as it goes: at a pause in the
// rows, and after a while when the rows never pause. The commit has little left
// to write; a rollback still takes every row of the transaction back.
TEST_F(RowWriterThread, PagesGoToTheFileBeforeTheCommitAndARollbackStillUndoesThem)
{
    const std::string path = m_dir.file("data.sqlite");
    ASSERT_TRUE(m_db.exec("BEGIN").ok());
    ASSERT_TRUE(writeAccounts(0, 10, 10).ok());
    ASSERT_TRUE(m_db.exec("COMMIT").ok());
    std::uintmax_t committedSize = 0;
    const auto grownBy = [&] { return std::filesystem::file_size(path) - committedSize; };

    struct Case {
        const char* what;
        int rows; // of 20 kB, 7 to a batch
        bool pause;
        bool commit;
    };
    const Case cases[] = {
        // 12 MB, less than the connection's cache, to a slow writer: the
        // batches up to the last flush without a pause are in the file.
        { "no pause, rolled back", 600, false, false },
        { "no pause, committed", 600, false, true },
        // Nine batches, then the writing thread runs out of rows.
        { "a pause after a few batches", 63, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        committedSize = std::filesystem::file_size(path);
        if (!c.pause) {
            ASSERT_TRUE(m_db.exec(kSlowTrigger).ok());
        }
        ASSERT_TRUE(m_db.exec("BEGIN").ok());
        {
            RowWriter writer(m_db);
            Record record;
            for (int i = 10; i < 10 + c.rows; ++i) {
                account(record, i, 20000);
                writer.insert(record);
            }
            if (c.pause) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (grownBy() < 1'000'000 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_GT(grownBy(), 1'000'000u);
            }
            ASSERT_TRUE(writer.finish().ok());
        }
        if (!c.pause) {
            EXPECT_GT(grownBy(), 6'000'000u);
        }
        ASSERT_TRUE(m_db.exec(c.commit ? "COMMIT" : "ROLLBACK").ok());
        if (!c.pause) {
            ASSERT_TRUE(m_db.exec("DROP TRIGGER slow").ok());
        }
        std::string rows = expected(10, 10);
        if (c.commit) {
            for (int i = 10; i < 10 + c.rows; ++i)
                rows += std::to_string(i) + ":20000:" + std::string(1, 'a' + i % 26) + "\n";
        }
        EXPECT_EQ(stored(), rows);
        ASSERT_TRUE(m_db.exec("DELETE FROM Grootboek WHERE CAST(accID AS INTEGER) >= 10").ok());
        ASSERT_TRUE(m_db.exec("VACUUM").ok());
    }
}

// A record copied over one with more columns set (as the rows held for a line
// are) stores only its own columns; a copy made anew stores all of its own.
TEST_F(RowWriterThread, ACopiedRecordStoresItsOwnColumnsOnly)
{
    Record full(Table::Grootboek);
    full.set(Col::accID, "1");
    full.set(Col::accDesc, "Kas en bank");
    full.set(Col::accTp, "B");
    full.set(Col::companyIdent, "C1");
    full.set(Col::fiscalYear, "2023");
    Record sparse(Table::Grootboek);
    sparse.set(Col::accID, "2");
    sparse.set(Col::companyIdent, "C1");
    {
        RowWriter writer(m_db);
        std::vector<Record> held(1, full);
        held[0] = sparse;
        EXPECT_FALSE(held[0].isSet(Col::accDesc));
        EXPECT_EQ(held[0].get(Col::accDesc), "");
        writer.insert(held[0]);
        Record copy(full);
        copy.set(Col::accID, "3");
        writer.insert(copy);
        ASSERT_TRUE(writer.finish().ok());
    }
    auto select = m_db.prepare("SELECT accID, coalesce(accDesc, 'NULL'), coalesce(accTp, 'NULL'), "
                               "coalesce(fiscalYear, 'NULL') FROM Grootboek ORDER BY rowid");
    ASSERT_TRUE(select.ok());
    std::string rows;
    while (select->step())
        rows += std::string(select->textView(0)) + "|" + std::string(select->textView(1)) + "|"
            + std::string(select->textView(2)) + "|" + std::string(select->textView(3)) + "\n";
    EXPECT_EQ(rows, "2|NULL|NULL|NULL\n3|Kas en bank|B|2023\n");
}

// Each column of a table quoted, row by row in row id order, with the row id.
std::string tableText(sqlite::Database& db, std::string_view table)
{
    auto columns = db.columnNames(std::string(table));
    EXPECT_TRUE(columns.ok());
    std::string sql = "SELECT rowid";
    for (const std::string& c : columns.value())
        sql += ", quote(" + sqlite::quoteIdentifier(c) + ")";
    sql += " FROM " + sqlite::quoteIdentifier(std::string(table)) + " ORDER BY rowid";
    auto select = db.prepare(sql);
    EXPECT_TRUE(select.ok());
    std::string rows;
    while (select->step()) {
        for (int i = 0; i < select->columnCount(); ++i)
            rows += std::string(select->textView(i)) + (i + 1 < select->columnCount() ? "|" : "\n");
    }
    return rows;
}

// Stores `records` one statement each, as the writer promises to store them:
// a VAT row's lineRowID names the line handed over just before it (NULL when
// it was refused or none came); a refused row is counted.
std::int64_t storeOneByOne(sqlite::Database& db, const std::vector<Record>& records)
{
    std::int64_t refused = 0;
    std::int64_t line = 0;
    for (const Record& record : records) {
        std::string names, values;
        std::vector<std::string> texts;
        int lineAt = 0;
        for (std::size_t slot = 0; slot < tableColumnCount(record.table()); ++slot) {
            if (!(record.mask() & (std::uint64_t { 1 } << slot)))
                continue;
            const Col column = tableColumn(record.table(), slot);
            names += (names.empty() ? "" : ", ") + std::string(columnName(column));
            values += values.empty() ? "?" : ", ?";
            texts.emplace_back(record.slotValue(slot));
            if (column == Col::lineRowID)
                lineAt = static_cast<int>(texts.size());
        }
        const std::string table(tableName(record.table()));
        auto cached
            = db.cached(texts.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                      : "INSERT OR IGNORE INTO " + table + " (" + names + ") VALUES (" + values + ")");
        EXPECT_TRUE(cached.ok());
        sqlite::Statement& insert = *cached.value();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (static_cast<int>(i + 1) != lineAt)
                insert.bind(static_cast<int>(i + 1), texts[i]);
            else if (line > 0)
                insert.bind(lineAt, line);
            else
                insert.bind(lineAt, nullptr);
        }
        EXPECT_TRUE(insert.run().ok());
        const bool stored = db.changes() > 0;
        refused += stored ? 0 : 1;
        if (record.table() == Table::Transactieregels)
            line = stored ? db.lastInsertRowId() : 0;
    }
    return refused;
}

// Amounts as files write them, and as they should not: a column of numeric
// affinity stores most as numbers, and the writer stores what it stores.
constexpr const char* kAmounts[] = { "-12.50", "0.1", "-0", "-0.00", "007.50", "1", "1.000", "9007199254740989",
    "9007199254740993", "12345678901234567.5", "0.0000000000000000000001", "0.00000000000000000000001", "1e3", "+5",
    " 7", "8 ", "5.", ".5", "1,50", "", "abc", "-", "NaN", "1.2.3" };

// Transactions, their lines with now one set of columns and now another, VAT
// rows that name their line (and some that do not), ledger rows that repeat
// and rows with no column set, mixed as a file mixes them.
std::vector<Record> mixedRows(int transactions)
{
    std::mt19937 random(7);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    std::vector<Record> rows;
    Record r;
    r.reset(Table::BTWdetails); // before any line: names none
    r.set(Col::vatID, "V0");
    r.set(Col::lineRowID, "");
    rows.push_back(r);
    for (int t = 0; t < transactions; ++t) {
        const std::string nr = std::to_string(t);
        r.reset(Table::Transacties);
        if (!chance(2)) {
            r.set(Col::nr, nr);
            r.set(Col::jrnID, "J" + std::to_string(t % 3));
            if (chance(50))
                r.set(Col::desc, "Boeking " + nr);
        }
        rows.push_back(r);
        for (int l = 0, lines = 1 + static_cast<int>(random() % 40); l < lines; ++l) {
            r.reset(Table::Transactieregels);
            r.set(Col::Trnr, nr);
            r.set(Col::nr, std::to_string(l));
            r.set(Col::amnt,
                chance(30)       ? kAmounts[random() % std::size(kAmounts)]
                    : chance(50) ? std::to_string(random() % 100000) + ".25"
                                 : std::to_string(random() % 1000000) + "." + std::to_string(random() % 100));
            if (chance(50))
                r.set(Col::qntity, chance(50) ? "1" : kAmounts[random() % std::size(kAmounts)]);
            if (chance(30))
                r.set(Col::custSupID, "C" + std::to_string(random() % 50));
            if (chance(10))
                r.set(Col::desc, std::string(random() % 300, 'd'));
            // Past the first transactions the lines of each set their own of
            // these columns: more sets of columns than the writer keeps
            // statements for.
            const Col optional[] = { Col::costID, Col::prodID, Col::projID, Col::docRef, Col::effDate, Col::invRef,
                Col::orderRef, Col::recRef };
            for (std::size_t c = 0; c < std::size(optional) && t > 100; ++c) {
                if (t & (1 << c))
                    r.set(optional[c], "o" + std::to_string(c));
            }
            rows.push_back(r);
            for (int v = 0, vats = chance(60) ? 1 + static_cast<int>(random() % 3) : 0; v < vats; ++v) {
                r.reset(Table::BTWdetails);
                r.set(Col::Trnr, nr);
                r.set(Col::vatID, "V" + std::to_string(v));
                r.set(Col::vatAmnt, chance(20) ? kAmounts[random() % std::size(kAmounts)] : std::to_string(v) + ".10");
                if (!chance(5))
                    r.set(Col::lineRowID, "");
                rows.push_back(r);
            }
            if (chance(3)) {
                r.reset(Table::Grootboek);
                r.set(Col::accID, std::to_string(random() % 20));
                r.set(Col::companyIdent, "C1");
                r.set(Col::fiscalYear, "2023");
                rows.push_back(r);
            }
        }
    }
    return rows;
}

// A column of numeric affinity stores a value's text as SQLite converts it:
// a number of the column's class where the text reads as one, else the text.
TEST_F(RowWriterThread, ValuesAreStoredAsTheColumnsAffinityMakesOfTheirText)
{
    struct Case {
        const char* text;
        const char* asInteger; // typeof and quote() in an INTEGER column
        const char* asReal; // in a REAL column
    };
    const Case cases[] = {
        { "1234.56", "real 1234.56", "real 1234.56" },
        { "-0.5", "real -0.5", "real -0.5" },
        { "1e3", "integer 1000", "real 1000.0" },
        { "007", "integer 7", "real 7.0" },
        { "-0.00", "integer 0", "real 0.0" },
        { "12abc", "text '12abc'", "text '12abc'" },
        { " 7", "integer 7", "real 7.0" },
        { "", "text ''", "text ''" },
    };
    ASSERT_TRUE(m_db.exec("BEGIN").ok());
    RowWriter writer(m_db);
    Record record;
    for (const Case& c : cases) {
        record.reset(Table::Subadministratie);
        record.set(Col::sbDesc, c.text);
        record.set(Col::linesCount, c.text);
        record.set(Col::totalDebit, c.text);
        writer.insert(record);
    }
    ASSERT_TRUE(writer.finish().ok());
    ASSERT_TRUE(m_db.exec("COMMIT").ok());
    auto select = m_db.prepare("SELECT sbDesc, typeof(linesCount) || ' ' || quote(linesCount),"
                               " typeof(totalDebit) || ' ' || quote(totalDebit) FROM Subadministratie ORDER BY rowid");
    ASSERT_TRUE(select.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(select->step());
        EXPECT_EQ(select->text(0), c.text);
        EXPECT_EQ(select->text(1), c.asInteger);
        EXPECT_EQ(select->text(2), c.asReal);
    }
    EXPECT_FALSE(select->step());
}

// The writer stores rows of several at a time where nothing can refuse them;
// whichever way it groups them, every table holds what storing the rows one
// by one in their order holds, row ids and the lines VAT rows name included.
TEST_F(RowWriterThread, RowsStoredTogetherHoldWhatRowsStoredOneByOneHold)
{
    const std::vector<Record> rows = mixedRows(300);
    const std::string path = m_dir.file("one-by-one.sqlite");
    ASSERT_TRUE(database::createWorkingDatabase(path, database::financialTables()).ok());
    auto reference = tallyrin::testing::openWritable(path, sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(reference.ok());
    ASSERT_TRUE(reference->exec("BEGIN").ok());
    const std::int64_t refused = storeOneByOne(reference.value(), rows);
    ASSERT_TRUE(reference->exec("COMMIT").ok());
    ASSERT_GT(refused, 0);

    const char* tables[] = { "Transacties", "Transactieregels", "BTWdetails", "Grootboek" };
    for (const bool ownThread : { true, false }) {
        SCOPED_TRACE(ownThread ? "on a thread of its own" : "on the caller's thread");
        for (const char* table : tables)
            ASSERT_TRUE(m_db.exec(std::string("DELETE FROM ") + table).ok());
        ASSERT_TRUE(m_db.exec("BEGIN").ok());
        RowWriter writer(m_db, ownThread);
        for (const Record& row : rows)
            writer.insert(row);
        ASSERT_TRUE(writer.finish().ok());
        ASSERT_TRUE(m_db.exec("COMMIT").ok());
        EXPECT_EQ(writer.rowsWritten(), static_cast<std::int64_t>(rows.size()));
        std::int64_t refusedHere = 0;
        for (std::int64_t n : writer.refusedRows())
            refusedHere += n;
        EXPECT_EQ(refusedHere, refused);
        for (const char* table : tables) {
            SCOPED_TRACE(table);
            EXPECT_EQ(tableText(m_db, table), tableText(reference.value(), table));
        }
    }
}

// A row of a table with a trigger goes in after every row handed over before
// it, whatever table those are in.
TEST_F(RowWriterThread, ARowWithATriggerFollowsEveryRowBeforeIt)
{
    ASSERT_TRUE(m_db.exec("CREATE TEMP TABLE seen (lines INTEGER, vats INTEGER)").ok());
    ASSERT_TRUE(m_db.exec("CREATE TEMP TRIGGER counted AFTER INSERT ON Transacties BEGIN "
                          "INSERT INTO seen VALUES ((SELECT count(*) FROM Transactieregels), "
                          "(SELECT count(*) FROM BTWdetails)); END")
                    .ok());
    const std::vector<Record> rows = mixedRows(200);
    std::string expected;
    std::int64_t lines = 0, vats = 0;
    for (const Record& row : rows) {
        if (row.table() == Table::Transacties)
            expected += std::to_string(lines) + "|" + std::to_string(vats) + "\n";
        lines += row.table() == Table::Transactieregels;
        vats += row.table() == Table::BTWdetails;
    }
    ASSERT_TRUE(m_db.exec("BEGIN").ok());
    RowWriter writer(m_db);
    for (const Record& row : rows)
        writer.insert(row);
    ASSERT_TRUE(writer.finish().ok());
    ASSERT_TRUE(m_db.exec("COMMIT").ok());
    auto select = m_db.prepare("SELECT lines, vats FROM seen ORDER BY rowid");
    ASSERT_TRUE(select.ok());
    std::string seen;
    while (select->step())
        seen += std::string(select->textView(0)) + "|" + std::string(select->textView(1)) + "\n";
    EXPECT_EQ(seen, expected);
}

} // namespace
