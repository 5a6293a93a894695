/*
 * Tests the first-digit (Benford) analysis from its arithmetic up to a real database. The first
 * tests build counts by hand, add the headings and then the rows, and pass the returned statistic
 * to benfordExplanation. Later ones let benfordFromInput count the cells of a Dataset and
 * benfordFromDatabase the lines of a small SQLite file. The table has a row for each digit from 1
 * to 9, so row number and digit are the same. Its columns are the digit, the count, the expected
 * count, the share and the expected share; a journal test adds a column per journal.
 */
#include "analysis/benford.h"
#include "analysis/number_text.h"

#include "core/chi_square.h"
#include "core/utilities.h"
#include "platform/sqlite.h"
#include "support/database_file.h"
#include "support/dutch_numbers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tallyrin::analysis {
namespace {

// Reads a whole column as text. Rows and columns of a Dataset count from 1, so the loop includes
// rowcount().
std::vector<std::string> column(const Dataset& table, std::int64_t col)
{
    std::vector<std::string> out;
    for (std::int64_t row = 1; row <= table.rowcount(); ++row)
        out.push_back(table.GetCell(row, col));
    return out;
}

double number(const std::string& text)
{
    return readNumber(text).value;
}

// Moves a list that starts at index 0 to digits[1] to digits[9]. The total is exactly the sum of
// the nine, so these counts hold no amount that falls outside the rows; benfordFromInput can
// produce such a total, as its test below shows.
BenfordCounts countsOf(std::array<std::int64_t, 9> observed)
{
    BenfordCounts counts;
    for (std::size_t k = 1; k <= 9; ++k) {
        counts.digits[k] = observed[k - 1];
        counts.total += observed[k - 1];
    }
    return counts;
}

TEST(Benford, ExpectedSharesFollowTheLogarithmTable)
{
    // log10(1 + 1/d) × 100 from a printed table, to five decimals.
    const double shares[] = { 30.10300, 17.60913, 12.49387, 9.69100, 7.91812, 6.69468, 5.79919, 5.11525, 4.57575 };
    Dataset table;
    addBenfordHeadings(table);
    // One amount is enough here: the expected shares in column 5 depend on the digit and not on
    // the counts.
    addBenfordRows(table, countsOf({ 1, 0, 0, 0, 0, 0, 0, 0, 0 }));
    ASSERT_EQ(table.rowcount(), 9);
    EXPECT_EQ(column(table, 1), (std::vector<std::string> { "1", "2", "3", "4", "5", "6", "7", "8", "9" }));
    double sum = 0;
    for (int k = 1; k <= 9; ++k) {
        // The printed table is rounded to five decimals, so it may differ by half a unit of the
        // last one.
        EXPECT_NEAR(number(table.GetCell(k, 5)), shares[k - 1], 5e-6) << k;
        sum += number(table.GetCell(k, 5));
    }
    // The shares must add up to 100 because the product of (d + 1) / d for d from 1 to 9 is 10,
    // and log10(10) = 1.
    EXPECT_NEAR(sum, 100.0, 1e-9);
    EXPECT_EQ(table.GetHead(1), "Getal");
    EXPECT_EQ(table.GetType(1), Dataset::Code);
    EXPECT_EQ(table.GetHead(3), "Freq. SOLL");
    EXPECT_EQ(table.GetType(3), Dataset::Whole);
    EXPECT_EQ(table.GetHead(4), "% IST");
    EXPECT_EQ(table.GetType(4), Dataset::Amount);
}

TEST(Benford, ChiSquareVerdicts)
{
    struct Case {
        const char* what;
        std::array<std::int64_t, 9> observed;
        double chi2;
        double tolerance;
        int largestDigit;
        bool rejected;
    };
    // First case: digit 1 is expected 301.03 times, which gives 698.97² / 301.03 = 1622.96. The
    // other digits have count 0 and each add their expected count, together 698.97, which makes
    // 2321.93. The second case equals the rounded expected counts, yet its statistic is not 0: the
    // test works with the unrounded ones.
    const Case cases[] = {
        { "1,000 amounts starting with 1", { 1000, 0, 0, 0, 0, 0, 0, 0, 0 }, 2321.93, 0.005, 1, true },
        // Largest term: 9, (46 - 45.76)² / 45.76.
        { "exact Benford counts", { 301, 176, 125, 97, 79, 67, 58, 51, 46 }, 0.0024, 0.00005, 9, false },
        // 50 moved from digit 8 to 2: 49.91² / 176.09 + 50.15² / 51.15 = 14.15 + 49.17.
        { "fifty amounts moved from 8 to 2", { 301, 226, 125, 97, 79, 67, 58, 1, 46 }, 63.32, 0.005, 8, true },
    };
    for (const Case& c : cases) {
        Dataset table;
        addBenfordHeadings(table);
        const BenfordStatistic statistic = addBenfordRows(table, countsOf(c.observed));
        EXPECT_TRUE(statistic.hasAmounts) << c.what;
        EXPECT_NEAR(statistic.chi2, c.chi2, c.tolerance) << c.what;
        EXPECT_EQ(statistic.largestDigit, c.largestDigit) << c.what;
        // Nine digits whose counts must add up to the total leave 8 degrees of freedom.
        EXPECT_DOUBLE_EQ(statistic.pValue, Chisquare::Pvalue(8, statistic.chi2)) << c.what;
        const std::string text = benfordExplanation(statistic, ',');
        // The word "verworpen" stands in the text of a rejection and not in that of an acceptance,
        // so it tells the verdicts apart.
        EXPECT_EQ(text.find("verworpen") != std::string::npos, c.rejected) << c.what << ": " << text;
    }

    Dataset table;
    addBenfordHeadings(table);
    addBenfordRows(table, countsOf({ 1000, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(column(table, 2), (std::vector<std::string> { "1000", "0", "0", "0", "0", "0", "0", "0", "0" }));
    // Expected counts are shown rounded: 301.03 becomes 301 and 176.09 becomes 176.
    EXPECT_EQ(column(table, 3), (std::vector<std::string> { "301", "176", "125", "97", "79", "67", "58", "51", "46" }));
    EXPECT_EQ(column(table, 4), (std::vector<std::string> { "100", "0", "0", "0", "0", "0", "0", "0", "0" }));
}

TEST(Benford, ExpectedCountsAreWholeNumbersWithAllTheirDigits)
{
    // 21,854,346 × log10(10/9) = 1,000,000.03 for digit 9.
    Dataset table;
    addBenfordHeadings(table);
    addBenfordRows(table, countsOf({ 21'854'346, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // Default stream formatting would turn a million into 1e+06. The cell must have all digits,
    // since it is shown as a whole number.
    EXPECT_EQ(table.GetCell(9, 3), "1000000");
    EXPECT_EQ(table.GetCell(1, 2), "21854346");
}

TEST(Benford, PlainNumbersHaveNoExponent)
{
    const struct {
        double value;
        const char* text;
    } cases[] = { { 1e-5, "0.00001" }, { 1e6, "1000000" }, { 100, "100" }, { 0, "0" }, { -2.5, "-2.5" },
        { 33.33333333333333, "33.33333333333333" }, { 1e22, "10000000000000000000000" } };
    // Covers both ends where the usual formatting switches to an exponent. A whole value gets no
    // decimal point, and a fraction keeps the digits it needs to be read back as the same double.
    for (const auto& c : cases)
        EXPECT_EQ(plainNumber(c.value), c.text);
}

TEST(Benford, ExplanationTextsAtTheCriticalValue)
{
    BenfordStatistic at;
    at.hasAmounts = true;
    // The critical value for 8 degrees of freedom at 95% is about 15.507, or 15.51 in two
    // decimals. A statistic of exactly 15.51 is still accepted and 15.52 is rejected.
    at.chi2 = 15.51;
    at.pValue = 0.05;
    at.largestDigit = 4;
    // The mark passed in applies to the chi-square value; the p value keeps its point. The two
    // spaces after "0.05." belong to this text, while the rejection has one.
    EXPECT_EQ(benfordExplanation(at, ','),
        "Chi-kwadraat: de waarde hiervan is 15,51 en de p value hierbij is 0.05.  Op basis van 95% betrouwbaarheid "
        "kan de nulhypothese dat er samenhang is tussen de verdeling van de administratie en de Benfordlaw "
        "verdeling worden geaccepteerd.");
    // The p value stays 0.05 in both cases, so the change of verdict comes from chi2 and not from
    // pValue.
    BenfordStatistic above = at;
    above.chi2 = 15.52;
    // The mark given, whatever the process locale.
    const testing::DutchNumbers dutch;
    // With a Dutch locale active, formatting that follows the locale would write 15,52. If the
    // locale is not installed the test stops here, because the point in the text below would then
    // prove nothing.
    ASSERT_TRUE(dutch.active()) << "scripts/setup makes the nl_NL.UTF-8 locale";
    EXPECT_EQ(benfordExplanation(above, '.'),
        "Chi-kwadraat: de waarde hiervan is 15.52 en de p value hierbij is 0.05. Op basis van 95% betrouwbaarheid "
        "zal de nulhypothese dat deze administratie samenhangt met de Benfordlaw verdeling moeten worden "
        "verworpen. Er kunnen valide redenen zijn dat de nulhypothese wordt verworpen. Bijvoorbeeld omdat er "
        "vasteprijzen zijn etc. Dit zal nader onderzocht moeten worden. De grootste afwijking zit bij getal: 4.");
}

TEST(Benford, NoAmountsGiveEmptySharesAndNoVerdict)
{
    Dataset table;
    addBenfordHeadings(table);
    const BenfordStatistic statistic = addBenfordRows(table, BenfordCounts {});
    EXPECT_FALSE(statistic.hasAmounts);
    ASSERT_EQ(table.rowcount(), 9);
    // With a total of 0 the counts are "0", but a share would be a division by zero, so its cell
    // stays empty. The expected shares do not need the total and are still filled in.
    EXPECT_EQ(column(table, 2), std::vector<std::string>(9, "0"));
    EXPECT_EQ(column(table, 3), std::vector<std::string>(9, "0"));
    EXPECT_EQ(column(table, 4), std::vector<std::string>(9, ""));
    EXPECT_EQ(table.GetCell(1, 5).substr(0, 5), "30.10");
    const std::string text = benfordExplanation(statistic, ',');
    EXPECT_NE(text.find("geen bedragen"), std::string::npos);
    // Neither verdict may appear: without amounts there is nothing to accept or reject.
    EXPECT_EQ(text.find("geaccepteerd"), std::string::npos);
    EXPECT_EQ(text.find("verworpen"), std::string::npos);
}

TEST(Benford, InputCellsScaledByThousand)
{
    const struct {
        const char* cell;
        int digit;
    } cases[] = {
        { "1234.56", 1 },
        { "-3000", 3 },
        { "0.07", 7 },
        { "12,50", 1 },
        { " 5", 5 },
        { "+9.5", 9 },
        { "-0.0004", 0 }, // 0.4 after scaling: counts in the total, in no row
        { "0.00", -1 },
        { "", -1 },
        { "abc", -1 },
        { "-", -1 },
        { ".25", 2 },
        { "1e3", 1 },
        { "inf", -1 },
    };
    // The digit is that of the whole part after multiplying by 1000: 0.07 becomes 70 and gives 7.
    // A result of 0 means an amount too small to have a digit, and -1 means no amount at all, as
    // for zero, empty cells and text. The sign plays no part, and a comma is read as a decimal
    // mark.
    for (const auto& c : cases)
        EXPECT_EQ(inputCellDigit(c.cell), c.digit) << '"' << c.cell << '"';

    Dataset input;
    input.AddHead("Saldo", Dataset::Amount);
    // With a single heading each appended cell is a row of its own. Three of the seven, "", "0.00"
    // and "abc", hold no amount and are left out of the total.
    for (const char* cell : { "1234.56", "-0.0004", "", "0.00", "abc", "12,50", "700" })
        input.appendCell(cell);
    const BenfordTable out = benfordFromInput(input, ',');
    ASSERT_EQ(out.table.rowcount(), 9);
    // D = 4: 1234.56, -0.0004, 12,50 and 700; the second counts in no row.
    EXPECT_EQ(column(out.table, 2), (std::vector<std::string> { "2", "0", "0", "0", "0", "0", "1", "0", "0" }));
    // Shares divide by the total of 4, including the amount that has no row: 2 / 4 = 50 and 1 / 4
    // = 25. The column therefore adds up to 75 and not to 100.
    EXPECT_EQ(out.table.GetCell(1, 4), "50");
    EXPECT_EQ(out.table.GetCell(7, 4), "25");
    EXPECT_EQ(out.table.colcount(), 5);
    EXPECT_NE(out.explanation.find("Chi-kwadraat: de waarde hiervan is "), std::string::npos);
}

// Gives each test a new database file with nine ledger lines, opened read-only. The lines include
// the awkward cases: a NULL amount, a zero, half a cent, a NULL journal and a journal name with a
// quote in it.
class BenfordDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::createDatabaseFile(m_dir.file("data.sqlite"),
            {
                "CREATE TABLE Transactieregels (Trnr TEXT, jrnID TEXT, amnt REAL, amntTp TEXT, "
                "companyIdent TEXT, fiscalYear TEXT)",
                "INSERT INTO Transactieregels VALUES ('1', 'A', 1234.56, 'D', 'E1', '2023'),"
                " ('2', 'A', 0.07, 'C', 'E1', '2023'), ('3', 'A', 5, 'd', 'E1', '2024'),"
                " ('4', 'B', 0.005, 'D', 'E1', '2024'), ('5', 'B', 0, 'D', 'E2', '2023'),"
                " ('6', 'B', 10, 'C', 'E2', '2023'), ('7', NULL, 300, 'D', 'E2', '2024'),"
                " ('8', 'q''x', 1999.99, 'D', 'E2', '2024'), ('9', 'A', NULL, 'D', 'E2', '2024')",
            });
        auto db = sqlite::Database::openReadOnly(m_dir.file("data.sqlite"));
        ASSERT_TRUE(db.ok());
        m_db = std::move(*db);
    }

    // Declared before m_db, so it is destroyed after it: the connection is closed before the
    // directory object goes.
    testing::TempDir m_dir;
    sqlite::Database m_db;
};

TEST_F(BenfordDatabase, CountsFirstDigitsOfCentsWithinTheFilter)
{
    struct Case {
        const char* what;
        EntityYearFilter filter;
        std::vector<std::string> observed;
        const char* shareOfOne;
    };
    // Here the total leaves out what has no digit, unlike the input cells above. Without a filter
    // six amounts count, so digit 1 has 3 / 6 = 50. For E1 the half cent is left out, which makes
    // it 1 / 3, and for E2 in 2023 the 10 is the only amount beside a zero, which makes it 100.
    const Case cases[] = {
        // 1234.56, 10 and 1999.99 under 1; 300 under 3; 5 under 5; 0.07 under 7;
        // 0.005 (half a cent), 0 and NULL nowhere.
        { "no filter", {}, { "3", "0", "1", "0", "1", "0", "1", "0", "0" }, "50" },
        { "entity", { { "E1" }, {} }, { "1", "0", "0", "0", "1", "0", "1", "0", "0" }, "33.33333333333333" },
        { "year", { {}, { "2024" } }, { "1", "0", "1", "0", "1", "0", "0", "0", "0" }, "33.33333333333333" },
        { "both", { { "E2" }, { "2023" } }, { "1", "0", "0", "0", "0", "0", "0", "0", "0" }, "100" },
    };
    for (const Case& c : cases) {
        auto out = benfordFromDatabase(m_db, c.filter, false, ',');
        ASSERT_TRUE(out.ok()) << c.what << ": " << out.error().message;
        EXPECT_EQ(out->table.colcount(), 5) << c.what;
        EXPECT_EQ(column(out->table, 2), c.observed) << c.what;
        EXPECT_EQ(out->table.GetCell(1, 4), c.shareOfOne) << c.what;
        EXPECT_NE(out->explanation.find("Chi-kwadraat"), std::string::npos) << c.what;
    }
}

TEST_F(BenfordDatabase, JournalColumnsForEveryJournal)
{
    struct Case {
        const char* what;
        EntityYearFilter filter;
        // Row 1, 3, 5 and 7 of the columns "%DB ", "%DB A", "%DB B", "%DB q'x".
        std::vector<std::vector<std::string>> rows;
    };
    const std::string third = "33.33333333333333";
    // A journal's share divides by its lines that have an amount, with or without a digit. Journal
    // B has 0.005, 0 and 10, so digit 1 gets 1 / 3. Journal A has four lines, but the NULL amount
    // does not count: its three digits get 1 / 3 each. A "0" thus means lines without this digit,
    // and an empty cell means no lines at all.
    const Case cases[] = {
        { "no filter", {},
            { { "0", third, third, "100" }, { "100", "0", "0", "0" }, { "0", third, "0", "0" },
                { "0", third, "0", "0" } } },
        // Journal B's only line in E1 is half a cent: a line, in no digit.
        // The NULL journal and q'x have no line in E1: their cells stay empty.
        { "entity", { { "E1" }, {} },
            { { "", third, "0", "" }, { "", "0", "0", "" }, { "", third, "0", "" }, { "", third, "0", "" } } },
    };
    for (const Case& c : cases) {
        auto out = benfordFromDatabase(m_db, c.filter, true, ',');
        ASSERT_TRUE(out.ok()) << c.what << ": " << out.error().message;
        // Five fixed columns and four journals. The number stays 9 under the filter as well,
        // because a journal without lines in E1 keeps its column.
        ASSERT_EQ(out->table.colcount(), 9) << c.what;
        // The NULL journal has a column of its own, headed by the prefix with nothing behind it.
        EXPECT_EQ(out->table.GetHead(6), "%DB ");
        EXPECT_EQ(out->table.GetHead(7), "%DB A");
        EXPECT_EQ(out->table.GetHead(8), "%DB B");
        // The quote must come through unchanged in the heading, and the 100 below shows that the
        // lines of this journal are found too.
        EXPECT_EQ(out->table.GetHead(9), "%DB q'x");
        EXPECT_EQ(out->table.GetType(9), Dataset::Amount);
        ASSERT_EQ(out->table.rowcount(), 9);
        const std::int64_t digitRows[] = { 1, 3, 5, 7 };
        for (std::size_t i = 0; i < 4; ++i) {
            std::vector<std::string> got;
            for (std::int64_t col = 6; col <= 9; ++col)
                got.push_back(out->table.GetCell(digitRows[i], col));
            EXPECT_EQ(got, c.rows[i]) << c.what << ", digit " << digitRows[i];
        }
        // The digit columns and the explanation are those of the plain test.
        auto plain = benfordFromDatabase(m_db, c.filter, false, ',');
        // The per-journal run must leave the first five columns and the verdict alone, since the
        // journal shares rest on another divisor.
        ASSERT_TRUE(plain.ok());
        EXPECT_EQ(out->explanation, plain->explanation) << c.what;
        for (std::int64_t col = 1; col <= 5; ++col)
            EXPECT_EQ(column(out->table, col), column(plain->table, col)) << c.what << ", column " << col;
    }
}

TEST_F(BenfordDatabase, FilterWithoutLinesGivesNoVerdict)
{
    auto out = benfordFromDatabase(m_db, { { "E9" }, {} }, false, ',');
    // A filter that matches no line is a valid question: the call succeeds and gives the same
    // empty shares as a total of 0.
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(column(out->table, 4), std::vector<std::string>(9, ""));
    EXPECT_NE(out->explanation.find("geen bedragen"), std::string::npos);
}

TEST(BenfordDatabaseErrors, MissingTableIsAnErrorNotAnEmptyTable)
{
    testing::TempDir dir;
    testing::createDatabaseFile(dir.file("data.sqlite"), { "CREATE TABLE Loonstaat (x TEXT)" });
    auto db = sqlite::Database::openReadOnly(dir.file("data.sqlite"));
    ASSERT_TRUE(db.ok());
    // Both forms must pass the failure on. A table with nine zero rows would look like a ledger
    // without amounts.
    for (bool perJournal : { false, true }) {
        auto out = benfordFromDatabase(*db, {}, perJournal, ',');
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.error().kind, ErrorKind::Database);
        // The message has to contain the name of the table that could not be read.
        EXPECT_NE(out.error().message.find("Transactieregels"), std::string::npos) << out.error().message;
    }
}

} // namespace
} // namespace tallyrin::analysis
