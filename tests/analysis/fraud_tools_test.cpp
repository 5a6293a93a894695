// The leading-digit, weekday, holiday and round-amount analyses through the
// engine, on the shared ledger fixture.
#include "core/shared_state.h"
#include "ledger_fixture.h"

#include <gtest/gtest.h>

namespace tallyrin {
namespace {

using testing::LedgerFixture;
using testing::Rows;
using testing::rowsOf;

std::vector<std::string> columnOf(const Dataset& table, std::int64_t col)
{
    std::vector<std::string> out;
    for (std::int64_t r = 1; r <= table.rowcount(); ++r)
        out.push_back(table.GetCell(r, col));
    return out;
}

TEST_F(LedgerFixture, BenfordThroughTheEngine)
{
    // Cents: 10000 ×2, 1234 ×2 under 1; 25050 ×2; 30000 ×2; 4000 ×2; 500; 7000 ×2.
    auto plain = engine()->DSbenfordLaw(false, false);
    ASSERT_TRUE(plain.ok()) << plain.error().message;
    // Row n holds leading digit n, and digits without lines (6, 8 and 9) keep their row. The
    // counts add up to the 13 ledger lines.
    EXPECT_EQ(columnOf(*plain->table, 2), (std::vector<std::string> { "4", "2", "2", "2", "1", "0", "2", "0", "0" }));
    EXPECT_NE(plain->sExtraInfo.find("Chi-kwadraat: de waarde hiervan is "), std::string::npos);

    auto e2 = engine({ { "E2" }, {} })->DSbenfordLaw(true, false);
    ASSERT_TRUE(e2.ok()) << e2.error().message;
    const Dataset& table = *e2->table;
    ASSERT_EQ(table.colcount(), 10);
    std::vector<std::string> headings;
    // With true, journal columns follow the five fixed ones. They cover the journals used on lines
    // of the whole ledger, although only E2 is counted; the bare prefix stands for lines without a
    // journal.
    for (std::int64_t c = 6; c <= 10; ++c)
        headings.push_back(table.GetHead(c));
    EXPECT_EQ(headings, (std::vector<std::string> { "%DB ", "%DB BNK", "%DB J'Q", "%DB KAS", "%DB MEM" }));
    // Of the three lines left, the single 5.00 makes 33.33 percent, against an expected log10(1 +
    // 1/5) or 7.918 percent. Journal percentages are taken over that journal's own lines: both MEM
    // lines start with 7, hence 100 in row 7.
    EXPECT_EQ(columnOf(table, 2), (std::vector<std::string> { "0", "0", "0", "0", "1", "0", "2", "0", "0" }));
    // Row 5 and 7: KAS has its one line of 5.00, MEM its two of 70.00; the
    // journals without a line in E2 stay empty.
    EXPECT_EQ(rowsOf(table)[4],
        (std::vector<std::string> { "5", "1", "0", "33.33333333333333", "7.918124604762481", "", "", "", "100", "0" }));
    EXPECT_EQ(table.GetCell(7, 10), "100");
}

TEST_F(LedgerFixture, BenfordOfAnInputTableCopiedAtCreation)
{
    auto input = std::make_shared<Dataset>();
    input->AddHead("Saldo", Dataset::Amount);
    // The sign is ignored and the empty cell counts nowhere: 100.00 and 12,34 fall under 1,
    // -250.50 under 2. Without journals in the input, the first argument adds no columns.
    for (const char* cell : { "100.00", "-250.50", "12,34", "" })
        input->appendCell(cell);
    auto request = engine();
    request->DsInput = input;
    auto result = request->DSbenfordLaw(true, true);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->table->colcount(), 5);
    EXPECT_EQ(columnOf(*result->table, 2), (std::vector<std::string> { "2", "1", "0", "0", "0", "0", "0", "0", "0" }));
}

TEST_F(LedgerFixture, WeekdaysThroughTheEngine)
{
    auto result = engine()->DSdayoftheweek();
    ASSERT_TRUE(result.ok()) << result.error().message;
    // All seven days are listed from Sunday on, Tuesday with zeros. The first counts add up to 13
    // and the second to 11, because the two Sunday lines count only in the first.
    EXPECT_EQ(rowsOf(*result->table),
        (Rows { { "0 Zondag", "2", "0" }, { "1 Maandag", "4", "4" }, { "2 Dinsdag", "0", "0" },
            { "3 Woensdag", "2", "2" }, { "4 Donderdag", "2", "2" }, { "5 Vrijdag", "2", "2" },
            { "6 Zaterdag", "1", "1" } }));
}

TEST_F(LedgerFixture, HolidaysThroughTheEngine)
{
    // One line has its two dates on different holidays, so each date must raise its own count:
    // trDt the third column, effDate the fourth.
    exec("INSERT INTO Transactieregels (companyIdent, fiscalYear, trDt, effDate, amnt, amntTp) VALUES "
         "('E1', '2023', '2023-04-27', '2023-05-18', 1, 'D')");
    auto result = engine()->DSfeestdagen();
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Rows rows = rowsOf(*result->table);
    // 2023 and 2024 give 11 holidays each, year after year, so index 11 opens 2024. Holidays
    // without lines are listed with zeros.
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(rows[1], (std::vector<std::string> { "Koningsdag", "2023-04-27", "1", "0" }));
    EXPECT_EQ(rows[7], (std::vector<std::string> { "Hemelvaart", "2023-05-18", "0", "1" }));
    EXPECT_EQ(rows[11], (std::vector<std::string> { "Nieuwjaarsdag", "2024-01-01", "0", "0" }));
    auto filtered = engine({ {}, { "2024" } })->DSfeestdagen();
    ASSERT_TRUE(filtered.ok());
    EXPECT_EQ(filtered->table->rowcount(), 11);
}

TEST_F(LedgerFixture, RoundAmountsThroughTheEngine)
{
    // A line qualifies when its amount is a multiple of the unit. Unit 1 drops 250.50 and 12.34,
    // twice each, leaving 9 of 13 lines; unit 100 keeps 100.00 and 300.00; unit 1000 finds none
    // but must still give the columns.
    const struct {
        std::int64_t unit;
        EntityYearFilter filter;
        std::vector<std::string> tags;
    } cases[] = {
        { 1, {}, { "1", "2", "5", "6", "9", "10", "11", "12", "13" } },
        { 100, {}, { "1", "2", "9", "10" } },
        { 100, { {}, { "2024" } }, { "9", "10" } },
        { 1000, {}, {} },
    };
    for (const auto& c : cases) {
        auto result = engine(c.filter)->DSrondeBedragen(c.unit);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(testing::tagsOf(*result->table), c.tags) << c.unit;
        EXPECT_EQ(testing::typeLetters(*result->table), "CCDCRSCCCC");
    }
}

TEST_F(LedgerFixture, FraudToolsReportFailuresAndCancel)
{
    auto missing = std::make_unique<ADFanalyse>();
    missing->fDatabase = dir.path() / "geen.sqlite";
    const AnalysisResult failed[] = { missing->DSbenfordLaw(false, false), missing->DSdayoftheweek(),
        missing->DSfeestdagen(), missing->DSrondeBedragen(1000) };
    for (const AnalysisResult& result : failed) {
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().message.find("geen.sqlite"), std::string::npos) << result.error().message;
    }
    // One cancelled request serves all four calls, so the cancellation has to outlast each call.
    auto cancelled = engine();
    cancelled->cancel();
    const AnalysisResult stopped[] = { cancelled->DSbenfordLaw(true, false), cancelled->DSdayoftheweek(),
        cancelled->DSfeestdagen(), cancelled->DSrondeBedragen(1) };
    for (const AnalysisResult& result : stopped) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, ErrorKind::Cancelled);
    }
}

} // namespace
} // namespace tallyrin
