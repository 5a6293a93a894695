/*
 * Packs the rows of an imported database into a file and later times their insertion into an empty
 * database. Capture and insert share one unaligned byte format: a table number in one byte, a
 * 64-bit column mask, then a 32-bit length and the bytes for each set column, in column order. Any
 * change to the writing side needs the same change in the reading loop. Both sides must also be
 * given the same family, since it selects the tables read and the tables created.
 */
#include "support/insert_floor.h"

#include "database/working_schema.h"
#include "import/financial_xml_reader.h"
#include "import/import_rows.h"
#include "import/row_writer.h"
#include "platform/sqlite.h"
#include "writable_database.h"

#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tallyrin::bench {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "insert floor: %s\n", message.c_str());
    std::exit(1);
}

// Writes the value in the machine's own byte order, so the file is meant for the same kind of
// machine.
template <typename T> void appendRaw(std::string& out, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.append(raw, sizeof(T));
}

// Copies instead of casting the pointer, because values follow texts of any length and may lie
// unaligned. Moves p past the value; the caller must know that enough bytes remain.
template <typename T> T readRaw(const char*& p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    p += sizeof(T);
    return value;
}

std::string loadRows(const std::string& path)
{
    std::string bytes;
    std::ifstream in(path, std::ios::binary);
    bytes.resize(static_cast<std::size_t>(fs::file_size(path)));
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        fail("cannot read " + path);
    return bytes;
}

} // namespace

// Per row: its table, the mask of its set columns and each set value as length
// and bytes; a NULL column is one the import did not set.
std::int64_t captureImportedRows(const std::string& database, const std::string& rowsFile, ImportFamily family)
{
    using namespace tallyrin::import;
    std::string bytes;
    std::int64_t rows = 0;
    auto db = sqlite::Database::openReadOnly(database);
    if (!db)
        fail("opening the imported database: " + db.error().message);
    // The financial tables, then the cash-register ones.
    const auto cash = static_cast<std::size_t>(Table::PosAlgemeen);
    const auto trips = static_cast<std::size_t>(Table::RitAlgemeen);
    const bool financial = family == ImportFamily::Financial;
    // Relies on the order of the Table values: those below PosAlgemeen are the financial ones, and
    // those from there up to, but without, RitAlgemeen belong to the cash register.
    for (std::size_t t = financial ? 0 : cash; t < (financial ? cash : trips); ++t) {
        const auto table = static_cast<Table>(t);
        std::string sql = "SELECT ";
        for (std::size_t slot = 0; slot < tableColumnCount(table); ++slot) {
            if (slot)
                sql += ", ";
            sql += sqlite::quoteIdentifier(columnName(tableColumn(table, slot)));
        }
        // Keeps the rows of a table in rowid order, so that the floor inserts them in that order
        // too.
        sql += " FROM " + sqlite::quoteIdentifier(tableName(table)) + " ORDER BY rowid";
        auto select = db->prepare(sql);
        if (!select)
            fail("reading the imported rows: " + select.error().message);
        const int columns = static_cast<int>(tableColumnCount(table));
        while (select->step()) {
            std::uint64_t mask = 0;
            for (int c = 0; c < columns; ++c) {
                // Bit c stands for column c: with columns 0, 2 and 5 set the mask is 1 + 4 + 32 =
                // 37. One mask holds 64 columns at most.
                if (!select->isNull(c))
                    mask |= std::uint64_t { 1 } << c;
            }
            bytes.push_back(static_cast<char>(t));
            appendRaw(bytes, mask);
            for (int c = 0; c < columns; ++c) {
                if (!(mask & (std::uint64_t { 1 } << c)))
                    continue;
                const std::string_view value = select->textView(c);
                // An empty text is stored with length 0 and its mask bit set, which keeps it
                // distinct from NULL.
                appendRaw(bytes, static_cast<std::uint32_t>(value.size()));
                bytes.append(value);
            }
            ++rows;
        }
        // step() ends the loop on an error as well as after the last row; only this check tells
        // them apart.
        if (!select->ok())
            fail("reading the imported rows: " + select->error().message);
    }
    std::ofstream out(rowsFile, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        fail("cannot write " + rowsFile);
    return rows;
}

Timing insertFromMemory(const std::string& rowsFile, const std::string& database, ImportFamily family)
{
    using namespace tallyrin::import;
    // Loading the file and creating the tables come before the clocks start, so neither counts in
    // the floor.
    const std::string captured = loadRows(rowsFile);
    fs::remove(database);
    if (auto created = database::createWorkingDatabase(
            database, family == ImportFamily::Financial ? database::financialTables() : database::cashRegisterTables());
        !created)
        fail("creating the floor database: " + created.error().message);
    // One record per table, reset and reused for each row of that table.
    std::array<Record, kTableCount> records;
    const double cpu = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    {
        auto db = tallyrin::testing::openWritable(database, sqlite::OpenMode::ReadWrite);
        if (!db)
            fail("opening the floor database: " + db.error().message);
        if (auto prepared = prepareImportConnection(*db); !prepared)
            fail("floor connection: " + prepared.error().message);
        sqlite::Transaction transaction(*db);
        if (!transaction.active())
            fail("floor transaction: " + transaction.beginStatus().error().message);
        RowWriter writer(*db, false);
        const char* p = captured.data();
        const char* end = p + captured.size();
        while (p < end) {
            // Through unsigned char, so that a byte of 128 or more would not turn into a negative
            // number first.
            const auto table = static_cast<Table>(static_cast<unsigned char>(*p++));
            const auto mask = readRaw<std::uint64_t>(p);
            Record& record = records[static_cast<std::size_t>(table)];
            record.reset(table);
            // Visits the set bits from low to high, the order in which capture wrote the values. m
            // & (m - 1) clears the lowest one: 37 gives column 0, then 36 gives column 2, then 32
            // gives column 5, then 0 ends the loop.
            for (std::uint64_t m = mask; m; m &= m - 1) {
                const auto length = readRaw<std::uint32_t>(p);
                // The value points into `captured`, which stays unchanged while the rows are
                // inserted.
                record.set(tableColumn(table, static_cast<std::size_t>(std::countr_zero(m))), { p, length });
                p += length;
            }
            writer.insert(record);
        }
        // Finishing the writer before the commit keeps its remaining work inside the transaction.
        if (auto finished = writer.finish(); !finished)
            fail("floor insert: " + finished.error().message);
        if (auto committed = transaction.commit(); !committed)
            fail("floor commit: " + committed.error().message);
    }
    const Timing timing { std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        processCpuSeconds() - cpu };
    fs::remove(database);
    return timing;
}

} // namespace tallyrin::bench
