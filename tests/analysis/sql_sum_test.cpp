#include "analysis/sql_sum.h"

#include "core/amount_rule.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <sqlite3.h>

namespace tallyrin::analysis {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// SQLite's own SUM() over the same values in the same order, or nullopt when
// it fails (integer overflow).
std::optional<sqlite::Value> sqliteSum(sqlite::Database& db, const std::string& expression)
{
    auto sum = db.prepare("SELECT SUM(" + expression + ") FROM t");
    EXPECT_TRUE(sum.ok());
    if (!sum.ok() || !sum->step())
        return std::nullopt;
    return sum->value(0);
}

// Each row is what one of the sums over lines sees: whole amounts, amounts
// with cents, missing amounts, the zero of a line on the other side, numbers
// stored as text, and sums past the integer range.
TEST(SqlSum, SumsAsSqliteSumDoes)
{
    const struct {
        const char* name;
        std::vector<sqlite::Value> values;
    } cases[] = {
        { "no rows", {} },
        { "only missing", { nullptr, nullptr } },
        { "whole amounts", { std::int64_t { 1250 }, std::int64_t { -250 }, std::int64_t { 0 } } },
        { "cents", { 0.1, 0.2, 0.3, -0.6 } },
        { "debit column with zeros", { std::int64_t { 0 }, 12.34, std::int64_t { 0 }, 56.78, nullptr } },
        { "whole then cents", { std::int64_t { 100 }, 0.1, std::int64_t { 7 }, 0.2 } },
        { "cancelling reals", { 1e16, 1.0, -1e16 } },
        { "equal magnitudes", { 0.5, -0.5, 0.5, 0.5 } },
        { "number as text", { std::string("7"), std::string("2.5"), std::int64_t { 1 } } },
        { "beyond a double's integers", { std::int64_t { 9007199254740993 }, std::int64_t { 9007199254740993 }, 0.5 } },
        { "large whole after a real", { 0.25, std::int64_t { 1152921504606846977 }, std::int64_t { -3 } } },
        { "overflow", { kMax, std::int64_t { 1 } } },
        { "overflow downward", { kMin, std::int64_t { -1 } } },
        { "overflow and back", { kMax, std::int64_t { 1 }, std::int64_t { -1 } } },
        { "overflow then a real", { kMax, std::int64_t { 1 }, 0.5 } },
        { "a real then overflow", { 0.5, kMax, std::int64_t { 1 } } },
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = tallyrin::testing::openWritable(":memory:");
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("CREATE TABLE t (v)").ok());
        for (const auto& v : c.values)
            ASSERT_TRUE(db->prepare("INSERT INTO t VALUES (?)")->bind(1, v).run().ok());

        // A value as a query hands it over, as SUM(v) and as SUM(COALESCE(v, 0)).
        SqlSum byValue;
        SqlSum byAmount;
        auto rows = db->prepare("SELECT v FROM t ORDER BY rowid");
        ASSERT_TRUE(rows.ok());
        while (rows->step()) {
            byValue.addValue(sqlite3_column_value(rows->handle(), 0));
            byAmount.addAmount(sqlite3_column_value(rows->handle(), 0));
        }
        const auto expected = sqliteSum(*db, "v");
        EXPECT_EQ(byValue.overflowed(), !expected.has_value());
        if (expected) {
            EXPECT_EQ(byValue.value(), *expected);
        }
        const auto expectedAmount = sqliteSum(*db, "COALESCE(v, 0)");
        EXPECT_EQ(byAmount.overflowed(), !expectedAmount.has_value());
        if (expectedAmount) {
            EXPECT_EQ(byAmount.value(), *expectedAmount);
        }
        if (expected) {
            EXPECT_EQ(byValue.count() == 0, std::holds_alternative<std::nullptr_t>(*expected));
        }

        // The same numbers added by type, as a loop over typed columns does.
        SqlSum typed;
        bool numbersOnly = true;
        for (const auto& v : c.values) {
            if (const auto* whole = std::get_if<std::int64_t>(&v))
                typed.addWhole(*whole);
            else if (const auto* real = std::get_if<double>(&v))
                typed.addReal(*real);
            else if (std::holds_alternative<std::string>(v))
                numbersOnly = false;
        }
        if (numbersOnly) {
            EXPECT_EQ(typed.overflowed(), !expected.has_value());
            if (expected) {
                EXPECT_EQ(typed.value(), *expected);
            }
        }
    }
}

// The amounts of auditfiles read by the reader, as stored and signed by their
// side: SUM and AVG over every line give what SQLite gives.
TEST(SqlSum, SumsImportedLinesAsSqliteDoes)
{
    for (const testing::LedgerFile& file : testing::kReadLedgers) {
        SCOPED_TRACE(file.file);
        testing::FinancialImport import;
        const Status read = testing::readLedger(import, file);
        ASSERT_TRUE(read.ok()) << read.error().message;
        auto db = tallyrin::testing::openWritable(import.database());
        ASSERT_TRUE(db.ok());
        for (const std::string& expression : { std::string("amnt"), core::signedAmountSql("Transactieregels") }) {
            SCOPED_TRACE(expression);
            SqlSum sum;
            auto rows = db->prepare("SELECT " + expression + " FROM Transactieregels ORDER BY rowid");
            ASSERT_TRUE(rows.ok());
            while (rows->step())
                sum.addValue(sqlite3_column_value(rows->handle(), 0));
            auto expected
                = db->prepare("SELECT SUM(" + expression + "), AVG(" + expression + ") FROM Transactieregels");
            ASSERT_TRUE(expected.ok());
            ASSERT_TRUE(expected->step());
            EXPECT_GT(sum.count(), 0);
            EXPECT_FALSE(sum.overflowed());
            EXPECT_EQ(sum.value(), expected->value(0));
            EXPECT_EQ(sum.average(), expected->value(1));
        }
    }
}

} // namespace
} // namespace tallyrin::analysis
