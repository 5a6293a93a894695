// Statements are prepared on first use, so a column a reader writes but the
// working database lacks would only fail on the first file that has it. These
// checks hold every table and column the readers can write against a freshly
// created working database of the table's family.

#include "database/working_schema.h"
#include "import/flat_reader.h"
#include "import/import_rows.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

using namespace tallyrin;
using namespace tallyrin::import;
using tallyrin::testing::TempDir;

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

sqlite::Database freshDatabase(const TempDir& dir, std::span<const database::TableSchema> tables, const char* name)
{
    const auto file = dir.path() / name;
    Status created = database::createWorkingDatabase(file, tables);
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().message);
    auto db = tallyrin::testing::openWritable(file.string());
    EXPECT_TRUE(db.ok());
    return std::move(db.value());
}

sqlite::Database freshFinancialDatabase(const TempDir& dir)
{
    return freshDatabase(dir, database::financialTables(), "fin.sqlite");
}

} // namespace

TEST(WrittenColumns, EveryColumnOfTheXmlRowsExistsInItsTable)
{
    TempDir dir;
    sqlite::Database financial = freshFinancialDatabase(dir);
    sqlite::Database cashRegister = freshDatabase(dir, database::cashRegisterTables(), "pos.sqlite");
    sqlite::Database trip = freshDatabase(dir, database::tripTables(), "rit.sqlite");
    sqlite::Database payroll = freshDatabase(dir, database::payrollTables(), "sal.sqlite");
    for (std::size_t t = 0; t < kTableCount; ++t) {
        const auto table = static_cast<Table>(t);
        const std::string name(tableName(table));
        SCOPED_TRACE(name);
        // The families follow each other: financial, cash register, trip, payroll.
        sqlite::Database& db = t < static_cast<std::size_t>(Table::PosAlgemeen) ? financial
            : t < static_cast<std::size_t>(Table::RitAlgemeen)                  ? cashRegister
            : t < static_cast<std::size_t>(Table::SalAlgemeen)                  ? trip
                                                                                : payroll;
        auto present = db.columnNames(name);
        ASSERT_TRUE(present.ok()) << present.error().message;
        ASSERT_FALSE(present->empty()) << "the working database has no table " << name;
        std::set<std::string> known;
        for (const auto& column : *present)
            known.insert(lower(column)); // SQLite matches column names without regard to case
        std::set<std::string> seen;
        for (std::size_t slot = 0; slot < tableColumnCount(table); ++slot) {
            const std::string column(columnName(tableColumn(table, slot)));
            EXPECT_TRUE(known.count(lower(column))) << name << " has no column " << column;
            EXPECT_TRUE(seen.insert(lower(column)).second) << column << " is listed twice for " << name;
            EXPECT_EQ(columnSlot(table, tableColumn(table, slot)), static_cast<int>(slot));
        }
    }
}

TEST(WrittenColumns, EveryStatementOfTheFlatReaderPrepares)
{
    TempDir dir;
    sqlite::Database db = freshFinancialDatabase(dir);
    ASSERT_FALSE(flatReaderStatements().empty());
    for (std::string_view sql : flatReaderStatements()) {
        auto prepared = db.prepare(sql);
        EXPECT_TRUE(prepared.ok()) << (prepared.ok() ? "" : prepared.error().message);
    }
    // The check itself catches a misspelt column.
    EXPECT_FALSE(db.prepare("INSERT INTO Grootboek (accIdent) VALUES (?)").ok());
}
