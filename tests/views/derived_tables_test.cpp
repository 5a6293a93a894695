/*
 * Checks the tables that are computed from a shown table: sums, search and filters, top and bottom
 * rows, pivots, cancelling pairs, and the input for charts and first-digit counts. Shown tables
 * are built in memory with explicit column types, because the type decides which columns count as
 * numbers. Amounts are read by a plain number parse, tested first, and the odd texts in later
 * tests lean on its rules. Pairing is checked twice more: against a simple reference loop on
 * random tables, and from an imported auditfile through to written spreadsheets.
 */
#include "views/derived_tables.h"

#include "analysis/analysis_engine.h"
#include "core/dataset.h"
#include "core/string_helpers.h"
#include "export/spreadsheet_writer.h"
#include "support/financial_import.h"
#include "support/office_convert.h"
#include "views/view_launchers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tallyrin::views {
// This file's names, apart from those of the files built with it.
namespace derived_tables_test {
namespace {

// A type goes with each name, as the functions under test choose columns by type and not by
// heading alone.
struct Column {
    std::string name;
    std::int64_t type;
};

// The tag flag is on only when tags are passed, so tests can see whether a result takes it over or
// drops it.
Dataset table(const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows,
    const std::vector<std::string>& tags = {})
{
    Dataset t;
    for (const Column& c : columns)
        t.AddHead(c.name, c.type);
    for (const auto& row : rows)
        t.appendRow(std::span<const std::string>(row));
    for (const std::string& tag : tags)
        t.appendRowTag(tag);
    t.bRowtag = !tags.empty();
    return t;
}

std::vector<std::string> column(const Dataset& t, std::int64_t c)
{
    std::vector<std::string> cells;
    for (std::int64_t r = 1; r <= t.rowcount(); ++r)
        cells.push_back(t.GetCell(r, c));
    return cells;
}

// Bounded by the number of tags, so a result without tags gives an empty list however many rows it
// has.
std::vector<std::string> tags(const Dataset& t)
{
    std::vector<std::string> out;
    for (std::int64_t r = 1; r <= t.rowtagCount(); ++r)
        out.emplace_back(t.sRowtag(r));
    return out;
}

using Strings = std::vector<std::string>;

TEST(DerivedTables, AmountsReadAsThePlainNumberParse)
{
    // Reading stops at the first character that does not fit a number with a decimal point: "1,5"
    // gives 1 and "1.234,56" gives 1.234. Leading blanks are skipped, and a text without a number
    // gives 0, not an error.
    const std::pair<const char*, double> cases[] = { { "", 0 }, { "abc", 0 }, { "1,5", 1 }, { "-2.50", -2.5 },
        { "1.234,56", 1.234 }, { "12,50", 12 }, { " 7", 7 } };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(cellAmount(text), value) << text;
}

TEST(DerivedTables, SumsCoverAmountAndWholeColumnsOnly)
{
    // Bedrag adds 0, 0, 1 and -2.5 to -1.5, and Aantal adds 3, 4, 0 and -1 to 6. The Vink cells
    // would read as 1, but type 7 is not summed.
    const Dataset shown = table({ { "Naam", 1 }, { "Bedrag", 2 }, { "Aantal", 5 }, { "Soort", 6 }, { "Vink", 7 } },
        { { "a", "", "3", "R5", "1" }, { "b", "abc", "4", "R5", "1" }, { "c", "1,5", "x", "R5", "1" },
            { "d", "-2.50", "-1", "R5", "1" } });
    const std::vector<std::int64_t> types = { 1, 2, 5, 6, 7 };
    const DerivedTable sums = sumCols(shown, types);
    EXPECT_EQ(sums.title, "Som velden");
    EXPECT_EQ(sums.table->sHead(), (Strings { "Veld", "Som" }));
    EXPECT_EQ(sums.table->stype(), (std::vector<std::int64_t> { 1, 2 }));
    EXPECT_EQ(column(*sums.table, 1), (Strings { "Bedrag", "Aantal" }));
    EXPECT_EQ(column(*sums.table, 2), (Strings { "-1.5", "6" }));
    EXPECT_DOUBLE_EQ(cellAmount(sums.table->GetCell(1, 2)), -1.5);

    const Dataset empty = table({ { "Bedrag", 2 }, { "Naam", 1 } }, {});
    const std::vector<std::int64_t> emptyTypes = { 2, 1 };
    // An amount column without rows still gets its line, with sum 0. A table without numeric
    // columns, as below, gives no lines at all.
    EXPECT_EQ(column(*sumCols(empty, emptyTypes).table, 2), (Strings { "0" }));
    const Dataset text = table({ { "Naam", 1 } }, { { "x" } });
    const std::vector<std::int64_t> textTypes = { 1 };
    EXPECT_EQ(sumCols(text, textTypes).table->rowcount(), 0);
}

TEST(DerivedTables, SearchAndQuickFilterKeepWholeRowsWithTrimmedTags)
{
    const Dataset shown = table({ { "jrnID", 1 }, { "Omschrijving", 1 }, { "Saldo", 2 } },
        { { "Memo", "xabcx", "1.00" }, { " memo ", "Été", "2.00" }, { "Bank", "abcd", "3.00" },
            { "memo2", "none", "4.00" } },
        { " 11 ", "12", "\t13", "14" });

    struct SearchCase {
        const char* term;
        Strings kept;
    };
    // Search looks for part of a text in any column and ignores case, accented letters included.
    // "MEMO" finds three rows through jrnID, among them "memo2", and "4.00" is found in the amount
    // column.
    const SearchCase searches[] = { { "ABC", { "xabcx", "abcd" } }, { "été", { "Été" } },
        { "MEMO", { "xabcx", "Été", "none" } }, { "4.00", { "none" } }, { "zzz", {} } };
    for (const SearchCase& c : searches) {
        const DerivedTable found = SearchINdataSet(shown, c.term);
        EXPECT_EQ(column(*found.table, 2), c.kept) << c.term;
        EXPECT_EQ(found.title, std::string("Zoek op ") + c.term);
        EXPECT_TRUE(found.table->bRowtag);
        EXPECT_EQ(found.table->rowtagCount(), found.table->rowcount());
    }
    // Tags are trimmed of tabs as well as blanks: "\t13" becomes "13".
    EXPECT_EQ(tags(*SearchINdataSet(shown, "abc").table), (Strings { "11", "13" }));

    // The column counts from 0. Cell and value are both trimmed and must then be equal apart from
    // case, so " memo " is kept and "memo2" is not.
    const DerivedTable quick = QuickFilterdataSet(shown, "MEMO ", 0);
    EXPECT_EQ(column(*quick.table, 3), (Strings { "1.00", "2.00" }));
    EXPECT_EQ(tags(*quick.table), (Strings { "11", "12" }));
    // The title repeats the value as it was given, with its trailing blank.
    EXPECT_EQ(quick.title, "Quickfilter op kolom jrnID met waarde MEMO ");
    EXPECT_EQ(QuickFilterdataSet(shown, "abc", 1).table->rowcount(), 0); // "abcd" and "xabcx" are no match

    const Dataset untagged = table({ { "A", 1 } }, { { "x" } });
    EXPECT_FALSE(QuickFilterdataSet(untagged, "x", 0).table->bRowtag);
    EXPECT_EQ(QuickFilterdataSet(untagged, "x", 0).table->rowtagCount(), 0);
}

TEST(DerivedTables, RangeFilterBoundsAndNegation)
{
    // Rows g and h read as 0 and row i as 1.234, so these three count as small amounts in the
    // cases below.
    const Dataset shown = table({ { "Naam", 1 }, { "amnt", 2 } },
        { { "a", "99.99" }, { "b", "100" }, { "c", "100.01" }, { "d", "150" }, { "e", "200" }, { "f", "200.01" },
            { "g", "" }, { "h", "abc" }, { "i", "1.234,56" } },
        { "1", "2", "3", "4", "5", "6", "7", "8", " 9 " });
    struct Case {
        const char* op;
        double low;
        double high;
        bool negate;
        const char* kept;
    };
    // "<" and ">" leave out the bound itself, while "tussen" includes both, so b (100) and e (200)
    // stay. Negation gives exactly the other rows. Bounds in reverse order match nothing, and
    // negated they match everything. An unknown operator keeps no rows.
    const Case cases[] = {
        { "<", 100, 0, false, "a g h i" },
        { "<", 100, -1e9, false, "a g h i" }, // high plays no part
        { ">", 100, 0, false, "c d e f" },
        { "tussen", 100, 200, false, "b c d e" },
        { "tussen", 100, 200, true, "a f g h i" },
        { "TUSSEN", 1, 2, false, "i" },
        { "tussen", 200, 100, false, "" },
        { "tussen", 200, 100, true, "a b c d e f g h i" },
        { "<", 5, 0, false, "g h i" },
        { "=", 100, 0, false, "" },
    };
    for (const Case& c : cases) {
        // The column number counts from 0, so 1 is "amnt".
        const DerivedTable filtered = FilterOpBereik(shown, 1, c.op, c.low, c.high, c.negate, "amnt");
        std::string kept;
        for (const std::string& name : column(*filtered.table, 1))
            kept += (kept.empty() ? "" : " ") + name;
        EXPECT_EQ(kept, c.kept) << c.op << " " << c.low << " " << c.high << " " << c.negate;
        EXPECT_EQ(filtered.table->rowtagCount(), filtered.table->rowcount());
    }
    EXPECT_EQ(tags(*FilterOpBereik(shown, 1, "<", 5, 0, false, "amnt").table), (Strings { "7", "8", "9" }));
    // "niet" appears in the title only when the filter is negated.
    EXPECT_EQ(FilterOpBereik(shown, 1, "tussen", 1, 2, true, "amnt").title, "Filter (niet tussen) op kolom amnt");
    EXPECT_EQ(FilterOpBereik(shown, 1, "<", 1, 2, false, "amnt").title, "Filter (<) op kolom amnt");
}

TEST(DerivedTables, TopAndBottomBlocks)
{
    const Dataset shown = table({ { "Naam", 1 }, { "Saldo", 2 } },
        { { "r0", "5" }, { "r1", "1" }, { "r2", "9" }, { "r3", "7" } }, { "a", "b", "c", "d" });
    struct Case {
        std::int64_t n;
        bool top;
        bool bottom;
        Strings rows;
    };
    // Rows are ordered by rising amount: r1, r0, r3, r2. The lowest come from the front and the
    // highest from the end, both still rising, with the lowest block first. A count above the
    // number of rows is cut to it, and rows in both blocks appear twice. Zero or less gives none.
    const Case cases[] = {
        { 2, true, false, { "r3", "r2" } },
        { 2, false, true, { "r1", "r0" } },
        { 1, true, true, { "r1", "r2" } },
        { 9, true, false, { "r1", "r0", "r3", "r2" } },
        { 9, true, true, { "r1", "r0", "r3", "r2", "r1", "r0", "r3", "r2" } },
        { 3, true, true, { "r1", "r0", "r3", "r0", "r3", "r2" } },
        { 0, true, true, {} },
        { -1, true, true, {} },
    };
    for (const Case& c : cases) {
        const DerivedTable picked = ZoekTopBottom(shown, 1, c.n, c.top, c.bottom, "Saldo");
        EXPECT_EQ(column(*picked.table, 1), c.rows) << c.n << c.top << c.bottom;
        // The shown table has tags, but the result drops them.
        EXPECT_FALSE(picked.table->bRowtag);
        EXPECT_EQ(picked.table->rowtagCount(), 0);
        EXPECT_EQ(picked.title, "Top/Laagste uit kolom Saldo");
    }
    // Texts read as 0 and equal values keep their order.
    const Dataset mixed = table({ { "Naam", 1 }, { "Saldo", 2 } },
        { { "e", "" }, { "t", "abc" }, { "m", "-3" }, { "p", "2" }, { "k", "1,5" } });
    // "1,5" reads as 1 and so comes before 2. The empty text and "abc" are both 0 and stay in
    // table order.
    EXPECT_EQ(
        column(*ZoekTopBottom(mixed, 1, 5, false, true, "Saldo").table, 1), (Strings { "m", "e", "t", "k", "p" }));

    EXPECT_EQ(SorteerPairsOpWaarde({ 1, 5 }, { 2, 0 }), -1);
    EXPECT_EQ(SorteerPairsOpWaarde({ 2, 0 }, { 1, 5 }), 1);
    // Only the first member is compared. Equal amounts give 0 whatever the second member is, so
    // the comparison itself does not settle the order of ties.
    EXPECT_EQ(SorteerPairsOpWaarde({ 3, 0 }, { 3, 9 }), 0);
}

TEST(DerivedTables, PivotGroupsByExactTextAndSumsNumericColumns)
{
    // The leading blank makes " 1000" a group of its own, and the empty key is a group as well.
    const Dataset shown = table({ { "accID", 1 }, { "Saldo", 2 }, { "Naam", 1 }, { "Aantal", 5 } },
        { { "1000", "10", "x", "1" }, { " 1000", "5", "y", "2" }, { "1000", "1,5", "z", "abc" }, { "", "2", "q", "3" },
            { "2000", "-1", "w", "4" } },
        { "1", "2", "3", "4", "5" });
    const DerivedTable pivot = MaakDraaitabel(shown, 0);
    EXPECT_EQ(pivot.title, "Draaitabel op kolom 0");
    EXPECT_EQ(pivot.table->sHead(), (Strings { "accID", "Saldo", "Aantal" }));
    EXPECT_EQ(pivot.table->stype(), (std::vector<std::int64_t> { 1, 2, 5 }));
    // Groups stand in the order in which their key first appears, not sorted.
    EXPECT_EQ(column(*pivot.table, 1), (Strings { "1000", " 1000", "", "2000" }));
    // For "1000" the sum is 10 plus 1, as "1,5" reads as 1. In Aantal "abc" adds 0 to the 1 of the
    // first row.
    EXPECT_EQ(column(*pivot.table, 2), (Strings { "11", "5", "2", "-1" }));
    EXPECT_EQ(column(*pivot.table, 3), (Strings { "1", "2", "3", "4" }));
    EXPECT_EQ(pivot.table->rowtagCount(), 0);

    // On a numeric column: its heading twice, key text then key times count.
    const Dataset numeric = table({ { "Saldo", 2 } }, { { "2.5" }, { "2.5" }, { "3" } });
    const DerivedTable onNumber = MaakDraaitabel(numeric, 0);
    EXPECT_EQ(onNumber.table->sHead(), (Strings { "Saldo", "Saldo" }));
    // The key 2.5 occurs twice and gives 5, the key 3 once and gives 3.
    EXPECT_EQ(column(*onNumber.table, 2), (Strings { "5", "3" }));

    const Dataset noNumbers = table({ { "A", 1 }, { "B", 1 } }, { { "x", "1" }, { "y", "2" }, { "x", "3" } });
    // Without numeric columns the pivot comes down to the list of distinct keys.
    EXPECT_EQ(column(*MaakDraaitabel(noNumbers, 1).table, 1), (Strings { "1", "2", "3" }));
    EXPECT_EQ(MaakDraaitabel(noNumbers, 1).title, "Draaitabel op kolom 1");
    const Dataset empty = table({ { "A", 1 }, { "S", 2 } }, {});
    EXPECT_EQ(MaakDraaitabel(empty, 0).table->sHead(), (Strings { "A", "S" }));
    EXPECT_EQ(MaakDraaitabel(empty, 0).table->rowcount(), 0);
}

// The pairing rule as a plain loop over every later row.
std::vector<bool> greedyPairs(const std::vector<double>& amounts, const std::vector<std::string>& keys)
{
    // Written for clarity and not for speed, this is the yardstick for cancellingPairs(). Each
    // free row takes the first later free row that cancels it, even if a closer match follows.
    const std::size_t n = amounts.size();
    std::vector<bool> matched(n, false);
    // Written as i + 1 < n because n is unsigned: n - 1 would wrap around to a huge number for an
    // empty table.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (matched[i])
            continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (matched[j])
                continue;
            // An empty key list means that keys play no part; otherwise it needs one key per
            // amount.
            if (!keys.empty() && !equalsNoCase(keys[j], keys[i]))
                continue;
            // The sum must stay below one cent in size. This is not a test for opposite signs: two
            // small amounts of the same sign can pair as well.
            if (std::fabs(amounts[j] + amounts[i]) < 0.01) {
                matched[i] = matched[j] = true;
                break;
            }
        }
    }
    return matched;
}

// Turns the flags into a text such as "101", so a failed comparison prints a pattern that can be
// read.
std::string flags(const std::vector<bool>& matched)
{
    std::string out;
    for (const bool m : matched)
        out += m ? '1' : '0';
    return out;
}

TEST(DerivedTables, CancellingPairsFollowTheGreedyRule)
{
    struct Case {
        Strings amounts;
        const char* matched;
    };
    // In the first case row 1 takes the -100 and row 2 is left alone. 0.004 twice adds up to 0.008
    // and pairs, 0.005 twice reaches 0.01 and does not. Empty and unreadable texts are 0 and
    // cancel each other. "12,50" reads as 12 and pairs with -12.
    const Case cases[] = {
        { { "100.00", "100.00", "-100.00" }, "101" },
        { { "100.00", "-100.00", "100.00", "-100.00" }, "1111" },
        { { "0.004", "0.004" }, "11" },
        { { "0.005", "0.005" }, "00" },
        { { "100.00", "-99.99" }, "00" },
        { { "", "abc" }, "11" },
        { { "0.00", "5", "-0.009", "" }, "1010" },
        { { "12,50", "-12.00" }, "11" },
        { { "7" }, "0" },
        { {}, "" },
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& a : c.amounts)
            rows.push_back({ a, "k" });
        const Dataset shown = table({ { "Saldo", 2 }, { "Sleutel", 1 } }, rows, Strings(c.amounts.size(), "t"));
        // The amount column counts from 0. The last argument is the key column counted from 1,
        // where 0 means no key.
        const DerivedTable paired = ZoekWegvallers(shown, 0, 0);
        std::string got;
        for (const std::string& m : column(*paired.table, 3))
            got += m == "true" ? '1' : '0';
        EXPECT_EQ(got, c.matched);
        EXPECT_EQ(paired.table->sHead(), (Strings { "Saldo", "Sleutel", "Match" }));
        EXPECT_EQ(paired.table->GetType(3), 7);
        EXPECT_EQ(paired.table->rowcount(), static_cast<std::int64_t>(c.amounts.size()));
        EXPECT_EQ(paired.table->rowtagCount(), 0);
        EXPECT_FALSE(paired.table->bRowtag);
        EXPECT_EQ(paired.title, "Grootboek: met MatchStatus");
    }
    // With a key column rows pair only within equal keys, case aside.
    const Dataset keyed = table({ { "Saldo", 2 }, { "Rel", 1 } },
        { { "10", "A" }, { "-10", "b" }, { "-10", "a" }, { "10", "B" }, { "10", " b" }, { "-10", "B" } });
    std::string got;
    for (const std::string& m : column(*ZoekWegvallers(keyed, 0, 2).table, 3))
        got += m == "true" ? '1' : '0';
    // Row 1 pairs with row 3 (A and a) and row 2 with row 4 (b and B). The key " b" is not
    // trimmed, so the last two rows stay apart although their amounts cancel.
    EXPECT_EQ(got, "111100");
}

// An account's lines read from an auditfile, paired, and written as the
// result window writes them: every Match flag reaches both kinds of file as a
// true/false cell.
TEST(DerivedTables, MatchFlagsReachTheSpreadsheetFiles)
{
    testing::FinancialImport import;
    const std::string file
        = import.writeInput("debiteuren.xaf", testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" }, R"(
<linesCount>6</linesCount><totalDebit>221.00</totalDebit><totalCredit>221.00</totalCredit>
<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp>
<transaction><nr>1</nr><periodNumber>1</periodNumber><trDt>2023-01-05</trDt>
<trLine><nr>1</nr><accID>1300</accID><amnt>121.00</amnt><amntTp>D</amntTp></trLine>
<trLine><nr>2</nr><accID>8000</accID><amnt>121.00</amnt><amntTp>C</amntTp></trLine></transaction>
<transaction><nr>2</nr><periodNumber>2</periodNumber><trDt>2023-02-05</trDt>
<trLine><nr>1</nr><accID>1300</accID><amnt>100.00</amnt><amntTp>D</amntTp></trLine>
<trLine><nr>2</nr><accID>8000</accID><amnt>100.00</amnt><amntTp>C</amntTp></trLine></transaction>
<transaction><nr>3</nr><periodNumber>3</periodNumber><trDt>2023-03-05</trDt>
<trLine><nr>1</nr><accID>1300</accID><amnt>121.00</amnt><amntTp>C</amntTp></trLine>
<trLine><nr>2</nr><accID>8000</accID><amnt>121.00</amnt><amntTp>D</amntTp></trLine></transaction>
</journal>)"));
    const Status read = import.read({ file }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;

    ADFanalyse engine;
    // The engine needs the path of the imported database before a ledger view can be planned and
    // run on it.
    engine.fDatabase = import.database();
    const ViewPlan plan = planLedger(engine, "1300", "", "");
    AnalysisResult lines = runViewCall(engine, plan.call);
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    const Dataset& shown = *lines->table;
    // SearchCol counts from 0 and its answer goes unchanged into ZoekWegvallers, which counts the
    // amount column the same way.
    const std::int64_t amountColumn = shown.SearchCol("Saldo"); // signed by side
    ASSERT_GE(amountColumn, 0) << ::testing::PrintToString(shown.sHead());
    const DerivedTable paired = ZoekWegvallers(shown, amountColumn, 0);
    const std::int64_t match = paired.table->colcount();
    // Account 1300 has 121 debit, 100 debit and 121 credit. The first and third cancel, the 100
    // stays open.
    ASSERT_EQ(column(*paired.table, match), (Strings { "true", "false", "true" }));

    // The skip comes after the checks on import and pairing, so those also run on machines without
    // an office suite.
    if (testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite to read the files back";
    for (const char* name : { "strepen.ods", "strepen.xlsx" }) {
        SCOPED_TRACE(name);
        exports::ODSwrite writer;
        writer.datasetIN = paired.table;
        writer.fODSfileOUT = import.dir().path() / name;
        const Status written = std::string(name).ends_with(".ods") ? writer.maakODSbestand() : writer.XLSXcreate();
        ASSERT_TRUE(written.ok()) << written.error().message;
        const auto rows = testing::officeCsv(writer.fODSfileOUT, import.dir().path());
        ASSERT_TRUE(rows.has_value());
        // One heading line and three ledger lines.
        ASSERT_EQ(rows->size(), 4U);
        Strings flags;
        // A row that ends before the Match column gives a marker text instead of a read past its
        // end.
        for (const auto& row : *rows)
            flags.push_back(row.size() >= static_cast<std::size_t>(match) ? row[static_cast<std::size_t>(match - 1)]
                                                                          : std::string("<missing>"));
        EXPECT_EQ(flags, (Strings { "Match", "TRUE", "FALSE", "TRUE" }));
    }
}

TEST(DerivedTables, FastPairingEqualsTheGreedyLoopOnRandomTables)
{
    // The fixed seed makes each run use the same tables, so a round number in a failure message
    // can be reproduced.
    std::mt19937 random(24);
    // Many values lie just around the one cent limit. 0.1 + 0.2 is not exactly 0.3 in binary, and
    // 1e15 is so large that small amounts nearly vanish beside it.
    const double pool[] = { 0, 0.004, -0.004, 0.005, -0.005, 0.01, -0.01, 100, -100, -99.99, 99.99, 12.5, -12.5,
        0.1 + 0.2, -0.3, 1e15, -1e15, 0.0049999, -0.0050001 };
    const char* keyPool[] = { "a", "A", "b", " b", "" };
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = random() % 60;
        std::vector<double> amounts(n);
        Strings keys(n);
        for (std::size_t i = 0; i < n; ++i) {
            // About a quarter of the amounts are whole cents from -10.00 to 10.00, the others come
            // from the pool, where cancelling pairs are frequent.
            amounts[i] = random() % 4 == 0 ? static_cast<double>(static_cast<int>(random() % 2001) - 1000) / 100.0
                                           : pool[random() % std::size(pool)];
            keys[i] = keyPool[random() % std::size(keyPool)];
        }
        EXPECT_EQ(flags(cancellingPairs(amounts, {})), flags(greedyPairs(amounts, {}))) << round;
        std::vector<std::int32_t> groups(n);
        std::vector<std::string> folded;
        for (std::size_t i = 0; i < n; ++i) {
            // The fast version takes group numbers instead of texts. Keys that are equal apart
            // from case share a number, given in order of first appearance, while " b" gets a
            // number of its own.
            const std::string f = toLowerUtf8(keys[i]);
            const auto at = std::find(folded.begin(), folded.end(), f);
            // Taken before the push_back below, which may move the list and make the iterator
            // invalid. For a new key the distance is the old size, which is the place it is about
            // to get.
            groups[i] = static_cast<std::int32_t>(at - folded.begin());
            if (at == folded.end())
                folded.push_back(f);
        }
        EXPECT_EQ(flags(cancellingPairs(amounts, groups)), flags(greedyPairs(amounts, keys))) << round;
    }
}

TEST(DerivedTables, ChartInputSumsPerDateInDateOrder)
{
    // The first of January has 5, the second 10 - 3 = 7. The 99 in Debet would show up in the sums
    // if Saldo did not take precedence.
    const Dataset shown = table({ { "trDt", 3 }, { "Saldo", 2 }, { "Debet", 2 }, { "Credit", 2 } },
        { { "2023-01-02", "10", "99", "0" }, { "2023-01-01", "5", "99", "0" }, { "2023-01-02", "-3", "99", "0" } });
    struct Case {
        bool flip;
        bool cumulative;
        Strings values;
    };
    // Running totals follow date order, so 5 and 7 become 5 and 12, and flipping changes the sign
    // of each value.
    const Case cases[] = { { false, false, { "5", "7" } }, { true, false, { "-5", "-7" } },
        { false, true, { "5", "12" } }, { true, true, { "-5", "-12" } } };
    for (const Case& c : cases) {
        auto input = chartInput(shown, { "trDt", c.flip, c.cumulative });
        ASSERT_TRUE(input.ok());
        EXPECT_EQ((*input)->sHead(), (Strings { "Date", "Data" }));
        EXPECT_EQ((*input)->stype(), (std::vector<std::int64_t> { 3, 2 }));
        EXPECT_EQ(column(**input, 1), (Strings { "2023-01-01", "2023-01-02" }));
        EXPECT_EQ(column(**input, 2), c.values);
    }
    // Without "Saldo", Debet less Credit; a missing column is refused.
    const Dataset sides = table({ { "effDate", 3 }, { "Debet", 2 }, { "Credit", 2 } },
        { { "2023-02-01", "10", "2.5" }, { "2023-01-01", "0", "1" } });
    auto fromSides = chartInput(sides, { "effDate", false, false });
    ASSERT_TRUE(fromSides.ok());
    // January gives 0 - 1 = -1 and February 10 - 2.5 = 7.5, again by date although the rows stand
    // the other way round.
    EXPECT_EQ(column(**fromSides, 2), (Strings { "-1", "7.5" }));
    EXPECT_FALSE(chartInput(sides, { "trDt", false, false }).ok());
    const Dataset debitOnly = table({ { "trDt", 3 }, { "Debet", 2 } }, { { "2023-01-01", "1" } });
    const auto refused = chartInput(debitOnly, { "trDt", false, false });
    ASSERT_FALSE(refused.ok());
    // Debet without Credit is not enough. The message has to name the column that would have
    // served.
    EXPECT_NE(refused.error().message.find("Saldo"), std::string::npos);
}

TEST(DerivedTables, FirstDigitInputKeepsSaldoTextsOrFormatsDebitLessCredit)
{
    const Dataset saldo
        = table({ { "Saldo", 2 }, { "Debet", 2 } }, { { "12,5", "1" }, { "abc", "2" }, { "-3.10", "3" } });
    auto kept = firstDigitInput(saldo);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ((*kept)->sHead(), (Strings { "Data" }));
    // Saldo cells are passed on as text, even "abc", without parsing or rounding.
    EXPECT_EQ(column(**kept, 1), (Strings { "12,5", "abc", "-3.10" }));

    const Dataset sides = table(
        { { "Debet", 2 }, { "Credit", 2 } }, { { "100", "0" }, { "0", "25.5" }, { "12.678", "0" }, { "", "x" } });
    auto formatted = firstDigitInput(sides);
    ASSERT_TRUE(formatted.ok());
    // Calculated amounts are written with two decimals, so 12.678 becomes "12.68". The empty cell
    // and "x" both read as 0 and still give a row with "0.00".
    EXPECT_EQ(column(**formatted, 1), (Strings { "100.00", "-25.50", "12.68", "0.00" }));

    const Dataset creditOnly = table({ { "Credit", 2 } }, { { "1" } });
    EXPECT_FALSE(firstDigitInput(creditOnly).ok());
}

} // namespace
} // namespace derived_tables_test
} // namespace tallyrin::views
