/*
 * Checks three analyses of ledger lines by date or amount: bookings per weekday, bookings on
 * holidays, and round amounts. Most tests share a fixture that writes eleven lines to a database
 * file and opens it read-only; a table of cases then runs one analysis under several filters and
 * compares cells as text. The two counting analyses run each case with a high and a zero limit and
 * must answer alike. Expected counts depend on the whole set of lines, so changing one line means
 * recounting.
 */
#include "analysis/calendar_analyses.h"

#include "platform/sqlite.h"
#include "support/database_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyrin::analysis {
// This file's names, apart from those of the files built with it.
namespace calendar_analyses_test {
namespace {

// Dataset counts rows and columns from 1, so the loop includes rowcount() itself; an empty table
// gives an empty vector.
std::vector<std::string> column(const Dataset& table, std::int64_t col)
{
    std::vector<std::string> out;
    for (std::int64_t row = 1; row <= table.rowcount(); ++row)
        out.push_back(table.GetCell(row, col));
    return out;
}

// Joins the cells with bars so that one string compares a whole row. An empty cell leaves nothing
// between its bars.
std::string rowText(const Dataset& table, std::int64_t row)
{
    std::string text;
    for (std::int64_t col = 1; col <= table.colcount(); ++col)
        text += (col > 1 ? "|" : "") + table.GetCell(row, col);
    return text;
}

// The first list holds entities, the second fiscal years. An empty list does not restrict, and two
// filled lists must both match.
const EntityYearFilter kNone {};
const EntityYearFilter kEntityE1 { { "E1" }, {} };
const EntityYearFilter kEntityE2 { { "E2" }, {} };
const EntityYearFilter kYear2024 { {}, { "2024" } };
const EntityYearFilter kE2In2024 { { "E2" }, { "2024" } };
const EntityYearFilter kE1In2023 { { "E1" }, { "2023" } };
const EntityYearFilter kNobody { { "E9" }, {} };

// gtest builds a new fixture object for each test. Members are destroyed in reverse order, so
// declaring m_dir before m_db makes the database object go before its directory.
class CalendarAnalyses : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Rowids follow the order of insertion, T1 being 1 and T11 being 11, and the round-amount
        // test relies on that. T5 and T7 are in fiscal 2023 but dated 2024 and 2021, which tells a
        // filter on fiscalYear apart from one on the date.
        testing::createDatabaseFile(m_dir.file("data.sqlite"),
            {
                "CREATE TABLE Transactieregels (Trnr TEXT, jrnID TEXT, trDt TEXT, effDate TEXT, accID TEXT, "
                "desc TEXT, docRef TEXT, userID TEXT, amnt REAL, amntTp TEXT, companyIdent TEXT, fiscalYear TEXT)",
                // 1 Saturday booked for Monday; 2 Sunday; 3 Christmas 2023, no effective date;
                // 4 no dates; 5 Easter 2024 in fiscal 2023; 6 a date with a time of day;
                // 7 Ascension and Suikerfeest 2021; 8 no calendar date, effective on a Sunday.
                "INSERT INTO Transactieregels VALUES"
                " ('T1', 'A', '2024-01-06', '2024-01-08', '1000', 'huur', 'D1', 'u1', 1000, 'D', 'E1', '2024'),"
                " ('T2', 'A', '2024-01-07', '2024-01-07', '1000', 'huur', 'D2', 'u1', 2000, 'C', 'E1', '2024'),"
                " ('T3', 'B''s', '2023-12-25', NULL, '8000', 'kas', NULL, 'u2', 999.99, 'D', 'E2', '2023'),"
                " ('T4', 'B''s', '', 'geen datum', '8000', 'kas', 'D4', 'u2', 1500, 'd', 'E2', '2024'),"
                " ('T5', NULL, '2024-03-31', '2024-04-02', '4000', 'pasen', 'D5', 'u3', -3000, 'D', 'E1', '2023'),"
                " ('T6', 'A', '2024-12-25 10:00:00', '2024-12-25', '4000', 'kerst', 'D6', 'u3', 0.5, 'C', 'E2', "
                "'2024'),"
                " ('T7', 'A', '2021-05-13', '2021-05-13', '4000', 'fractie', 'D7', 'u3', 1000.004, 'D', 'E1', "
                "'2023'),"
                " ('T8', 'A', '2024-13-01', '2025-04-27', '4000', 'cent', 'D8', 'u3', 1000.01, 'D', 'E2', '2024'),"
                " ('T9', 'C', NULL, NULL, '4000', 'leeg', 'D9', 'u4', NULL, 'D', 'E3', '2022'),"
                " ('T10', 'C', NULL, NULL, '4000', 'groot', 'D10', 'u4', 25000, 'C', 'E3', '2022'),"
                " ('T11', 'C', NULL, NULL, '4000', 'groter', 'D11', 'u4', 1000000, 'C', 'E3', '2022')",
            });
        auto db = sqlite::Database::openReadOnly(m_dir.file("data.sqlite"));
        ASSERT_TRUE(db.ok());
        m_db = std::move(*db);
    }

    testing::TempDir m_dir;
    sqlite::Database m_db;
};

TEST_F(CalendarAnalyses, WeekdaysByBothDates)
{
    struct Case {
        const char* what;
        EntityYearFilter filter;
        std::vector<std::string> trDt;
        std::vector<std::string> effDate;
    };
    const Case cases[] = {
        // Dates that are empty, NULL or no date count nowhere; a time of day is read.
        { "no filter", kNone, { "2", "1", "0", "1", "1", "0", "1" }, { "2", "1", "1", "1", "1", "0", "0" } },
        { "entity", kEntityE1, { "2", "0", "0", "0", "1", "0", "1" }, { "1", "1", "1", "0", "1", "0", "0" } },
        { "year", kYear2024, { "1", "0", "0", "1", "0", "0", "1" }, { "2", "1", "0", "1", "0", "0", "0" } },
        { "both", kE2In2024, { "0", "0", "0", "1", "0", "0", "0" }, { "1", "0", "0", "1", "0", "0", "0" } },
        // The sum over no line is NULL: empty cells, not 0.
        { "no line", kNobody, std::vector<std::string>(7, ""), std::vector<std::string>(7, "") },
    };
    // Counted per distinct date text, and per line when there are too many texts.
    for (const std::size_t limit : { std::size_t { 200'000 }, std::size_t { 0 } })
        for (const Case& c : cases) {
            auto table = weekdayCounts(m_db, c.filter, limit);
            ASSERT_TRUE(table.ok()) << c.what << ": " << table.error().message;
            EXPECT_EQ(column(*table, 1),
                (std::vector<std::string> {
                    "0 Zondag", "1 Maandag", "2 Dinsdag", "3 Woensdag", "4 Donderdag", "5 Vrijdag", "6 Zaterdag" }));
            EXPECT_EQ(column(*table, 2), c.trDt) << c.what << ", limit " << limit;
            EXPECT_EQ(column(*table, 3), c.effDate) << c.what << ", limit " << limit;
        }
    auto table = weekdayCounts(m_db, kNone);
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table->GetHead(2), "trDt");
    EXPECT_EQ(table->GetType(1), Dataset::Code);
    EXPECT_EQ(table->GetType(3), Dataset::Whole);
    EXPECT_FALSE(table->bRowtag);
}

// Each calendar year found in trDt gives eleven holidays in a fixed order, years ascending.
// Without a filter these are 2021, 2023 and 2024, so 33 rows, and Easter 2024, sixth of its year,
// is row 22 + 6 = 28. The effective date in 2025 adds no year.
TEST_F(CalendarAnalyses, HolidaysPerYearFound)
{
    struct Case {
        const char* what;
        EntityYearFilter filter;
        std::int64_t rows;
        std::vector<std::pair<std::int64_t, std::string>> checked;
    };
    const Case cases[] = {
        { "no filter", kNone, 33,
            {
                { 1, "Nieuwjaarsdag|2021-01-01|0|0" },
                { 8, "Hemelvaart|2021-05-13|1|1" },
                { 11, "Suikerfeest|2021-05-13|1|1" },
                { 15, "Eerste Kerstdag|2023-12-25|1|0" },
                { 22, "Suikerfeest|2023-04-21|0|0" },
                { 23, "Nieuwjaarsdag|2024-01-01|0|0" },
                { 24, "Koningsdag|2024-04-27|0|0" },
                // A date with a time of day is no holiday's date.
                { 26, "Eerste Kerstdag|2024-12-25|0|1" },
                { 28, "Pasen|2024-03-31|1|0" },
                { 29, "Tweede Paasdag|2024-04-01|0|0" },
                { 33, "Suikerfeest|2024-04-10|0|0" },
            } },
        // Line 8 is no calendar date: 2024 does not come from it.
        { "entity", kEntityE2, 11, { { 4, "Eerste Kerstdag|2023-12-25|1|0" } } },
        { "year", kYear2024, 11, { { 4, "Eerste Kerstdag|2024-12-25|0|1" }, { 6, "Pasen|2024-03-31|0|0" } } },
        { "both", kE1In2023, 22, { { 8, "Hemelvaart|2021-05-13|1|1" }, { 17, "Pasen|2024-03-31|1|0" } } },
        { "no line", kNobody, 0, {} },
    };
    for (const std::size_t limit : { std::size_t { 200'000 }, std::size_t { 0 } })
        for (const Case& c : cases) {
            auto table = holidayCounts(m_db, c.filter, nullptr, limit);
            ASSERT_TRUE(table.ok()) << c.what << ": " << table.error().message;
            ASSERT_EQ(table->colcount(), 4);
            EXPECT_EQ(table->GetHead(1), "Feestdag");
            EXPECT_EQ(table->GetHead(4), "effDate");
            EXPECT_EQ(table->rowcount(), c.rows) << c.what << ", limit " << limit;
            for (const auto& [row, text] : c.checked)
                EXPECT_EQ(rowText(*table, row), text) << c.what << ", row " << row << ", limit " << limit;
        }
}

TEST_F(CalendarAnalyses, RoundAmountsByWholeCents)
{
    struct Case {
        const char* what;
        EntityYearFilter filter;
        std::int64_t unit;
        std::vector<std::string> rowids;
    };
    const Case cases[] = {
        // 1000, 2000, -3000, 1000 and a fraction of a cent, 25000, 1000000; not
        // 999.99, 1500, 0.5, 1000.01 or NULL.
        { "thousands", kNone, 1000, { "1", "2", "5", "7", "10", "11" } },
        { "negative unit", kNone, -1000, { "1", "2", "5", "7", "10", "11" } },
        { "whole units", kNone, 1, { "1", "2", "4", "5", "7", "10", "11" } },
        { "unit zero", kNone, 0, {} },
        { "entity", kEntityE1, 1000, { "1", "2", "5", "7" } },
        { "year", kYear2024, 1000, { "1", "2" } },
        { "both", kE1In2023, 1000, { "5", "7" } },
        { "no line", kNobody, 1000, {} },
    };
    for (const Case& c : cases) {
        auto table = roundAmountLines(m_db, c.filter, c.unit);
        ASSERT_TRUE(table.ok()) << c.what << ": " << table.error().message;
        EXPECT_TRUE(table->bRowtag);
        ASSERT_EQ(table->colcount(), 10);
        // The row tag is the rowid of the ledger line, so comparing tags checks both the selection
        // and its order.
        std::vector<std::string> tags;
        for (std::int64_t row = 1; row <= table->rowcount(); ++row)
            tags.emplace_back(table->sRowtag(row));
        EXPECT_EQ(tags, c.rowids) << c.what;
    }
    auto table = roundAmountLines(m_db, kNone, 1000);
    ASSERT_TRUE(table.ok());
    std::vector<std::string> headings;
    for (std::int64_t col = 1; col <= 10; ++col)
        headings.push_back(table->GetHead(col) + ":" + std::to_string(table->GetType(col)));
    EXPECT_EQ(headings,
        (std::vector<std::string> { "jrnID:4", "Trnr:4", "trDt:3", "accID:4", "amnt:2", "desc:1", "docRef:4",
            "userID:4", "companyIdent:4", "fiscalYear:4" }));
    EXPECT_EQ(rowText(*table, 3), "|T5|2024-03-31|4000|-3000|pasen|D5|u3|E1|2023");
    // Rounding decides the match only; the cell keeps the fraction of a cent.
    EXPECT_EQ(rowText(*table, 4), "A|T7|2021-05-13|4000|1000.004|fractie|D7|u3|E1|2023");
}

// A database without the ledger table must give an error that names the table. An empty result
// would look like a ledger with nothing to report.
TEST(CalendarAnalysesErrors, AnotherFamilysDatabaseIsAnError)
{
    testing::TempDir dir;
    testing::createDatabaseFile(dir.file("data.sqlite"), { "CREATE TABLE Loonstaat (x TEXT)" });
    auto db = sqlite::Database::openReadOnly(dir.file("data.sqlite"));
    ASSERT_TRUE(db.ok());
    const Result<Dataset> results[]
        = { weekdayCounts(*db, {}), holidayCounts(*db, {}), roundAmountLines(*db, {}, 1000) };
    for (const Result<Dataset>& result : results) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, ErrorKind::Database);
        EXPECT_NE(result.error().message.find("Transactieregels"), std::string::npos) << result.error().message;
    }
}

TEST(CalendarAnalysesErrors, CancelStopsTheHolidayCount)
{
    testing::TempDir dir;
    testing::createDatabaseFile(dir.file("data.sqlite"),
        { "CREATE TABLE Transactieregels (trDt TEXT, effDate TEXT, companyIdent TEXT, fiscalYear TEXT)",
            "INSERT INTO Transactieregels VALUES ('2024-01-01', '2024-01-01', 'E', '2024')" });
    auto db = sqlite::Database::openReadOnly(dir.file("data.sqlite"));
    ASSERT_TRUE(db.ok());
    // The flag is set before the call, so the outcome does not depend on timing. With either limit
    // the count must return an error and not a partly counted table.
    std::atomic<bool> cancel { true };
    for (const std::size_t limit : { std::size_t { 200'000 }, std::size_t { 0 } }) {
        auto result = holidayCounts(*db, {}, &cancel, limit);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, ErrorKind::Cancelled);
    }
}

} // namespace
} // namespace calendar_analyses_test
} // namespace tallyrin::analysis
