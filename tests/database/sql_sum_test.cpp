/*
 * Checks SqlSum against SQLite itself: the same list of values goes through both, and the two
 * results must agree bit for bit. expectSameBits is where the paths meet. sqliteSum stores the
 * list in a temporary database and asks for its SUM, while tallied feeds it to SqlSum in the same
 * order, and both turn a failed sum into an empty optional. Order matters throughout, because
 * rounding in floating-point addition depends on it.
 */
#include "database/sql_sum.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

using namespace tallyrin;
using tallyrin::database::SqlSum;

namespace {

// A value as a query meets it: NULL, an integer or a real.
using Value = std::variant<std::monostate, std::int64_t, double>;

// SUM over the values in rowid order as SQLite computes it, read as a double;
// nothing when SUM fails.
std::optional<double> sqliteSum(const std::vector<Value>& values)
{
    tallyrin::testing::TempDir dir;
    auto db = tallyrin::testing::openWritable(dir.file("sum.sqlite"));
    EXPECT_TRUE(db.ok());
    EXPECT_TRUE(db->exec("CREATE TABLE t (v)").ok());
    EXPECT_TRUE(db->exec("BEGIN").ok());
    auto insert = db->prepare("INSERT INTO t (v) VALUES (?)");
    EXPECT_TRUE(insert.ok());
    // One prepared statement serves every row, so parameter 1 is bound anew each time, NULL
    // included; otherwise a row could carry the previous value.
    for (const Value& v : values) {
        if (const auto* i = std::get_if<std::int64_t>(&v))
            insert->bind(1, *i);
        else if (const auto* r = std::get_if<double>(&v))
            insert->bind(1, *r);
        else
            insert->bind(1, nullptr);
        EXPECT_TRUE(insert->run().ok());
    }
    EXPECT_TRUE(db->exec("COMMIT").ok());
    auto sum = db->prepare("SELECT SUM(v) FROM t");
    EXPECT_TRUE(sum.ok());
    // An aggregate without GROUP BY yields one row even for an empty table, so no row here means
    // that SUM failed, as it does on integer overflow.
    if (!sum->step())
        return std::nullopt;
    return sum->real(0);
}

std::optional<double> tallied(const std::vector<Value>& values)
{
    SqlSum sum;
    for (const Value& v : values) {
        // NULL matches neither branch and is passed over, just as SUM ignores it.
        if (const auto* i = std::get_if<std::int64_t>(&v))
            sum.addWhole(*i);
        else if (const auto* r = std::get_if<double>(&v))
            sum.addReal(*r);
    }
    if (sum.overflowed())
        return std::nullopt;
    return sum.real();
}

void expectSameBits(const std::vector<Value>& values)
{
    const std::optional<double> expected = sqliteSum(values);
    const std::optional<double> actual = tallied(values);
    // Stops here when only one side failed, so that both optionals hold a value when they are
    // dereferenced below.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        // Comparing bits is stricter than ==, which takes 0.0 and -0.0 for equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*actual), std::bit_cast<std::uint64_t>(*expected))
            << *actual << " against " << *expected;
    }
}

constexpr std::int64_t kMost = INT64_MAX;

} // namespace

TEST(SqlSum, GivesSqlitesFigureToTheLastBit)
{
    const Value null;
    // In "cancelling magnitudes" plain addition loses both ones: 1e16 + 1.0 rounds back to 1e16
    // and 1e100 swallows the rest, giving 0 where the exact sum is 2.01.
    const struct {
        const char* what;
        std::vector<Value> values;
    } cases[] = {
        { "no values", {} },
        { "only NULL", { null, null } },
        { "integers", { std::int64_t { 3 }, null, std::int64_t { -7 } } },
        { "integers then reals", { std::int64_t { 5 }, 0.1, std::int64_t { 0 }, 0.2 } },
        { "cancelling magnitudes", { 1e16, 1.0, -1e16, 0.01, 1e100, 1.0, -1e100 } },
        { "large and small amounts", { 99999999999999.9, 0.01, 0.01, 0.01, -99999999999999.9, 0.01 } },
        { "integers beyond 2^52 after a real", { 0.5, kMost, kMost, std::int64_t { -3 } } },
        { "integer overflow", { kMost, std::int64_t { 1 } } },
        { "integer overflow, then a real", { kMost, std::int64_t { 1 }, 2.5 } },
        { "negative zero", { -0.0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectSameBits(c.values);
    }
}

TEST(SqlSum, RandomAmountsOfEveryMagnitude)
{
    // Amounts in cents from a cent to ten thousand billion, both signs, with
    // the zeros the other side of a line adds: naive summation loses cents here.
    std::mt19937_64 random(2026);
    std::vector<Value> values;
    double naive = 0;
    for (int i = 0; i < 20000; ++i) {
        const int digits = static_cast<int>(random() % 15) + 1;
        std::int64_t cents = static_cast<std::int64_t>(random() % 1'000'000'000'000'000);
        // Drops 15 - digits decimals, so small amounts occur as often as large ones: with digits
        // 3, twelve divisions leave fewer than 1000 cents.
        for (int d = digits; d < 15; ++d)
            cents /= 10;
        const double amount = static_cast<double>(random() % 2 ? cents : -cents) / 100;
        values.emplace_back(amount);
        naive += amount;
        if (random() % 3 == 0)
            values.emplace_back(std::int64_t { 0 });
    }
    expectSameBits(values);
    // Guards the test data: if plain addition gave the same bits, the comparison above would prove
    // little.
    EXPECT_NE(std::bit_cast<std::uint64_t>(naive), std::bit_cast<std::uint64_t>(*tallied(values)))
        << "the amounts do not tell the summations apart";
}
