/*
 * Tests the logic beneath the launchers without opening windows: reading shown amounts, counting
 * amounts by first digit, building a balance series, planning engine calls and making route
 * addresses. The plain functions are checked with tables of inputs and expected outputs. The
 * BalanceOverTime fixture makes a small ledger for each test, which the series read through its
 * open connection and the planned calls read through its path. The trip tests write or import
 * trips into a temporary database and compare the addresses read back.
 */
#include "views/amount_frequency.h"
#include "views/balance_over_time.h"
#include "views/trip_route.h"
#include "views/view_launchers.h"

#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/dutch_numbers.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tallyrin::views {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Rows and columns of a Dataset count from 1, so both loops include the last index. A table
// without rows gives an empty list, which tests write as {}.
Rows rowsOf(const Dataset& table)
{
    Rows rows;
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        std::vector<std::string> row;
        for (std::int64_t c = 1; c <= table.colcount(); ++c)
            row.push_back(table.GetCell(r, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

// With a comma present the points are dropped and the comma becomes the decimal point: "1.234,56"
// gives 1234.56. Without one the text stays as it is, so "1.234" is not turned into 1234.
TEST(ViewLaunchers, ShownAmountsAreNormalisedOnlyWhenTheyHoldAComma)
{
    const std::pair<const char*, const char*> cases[]
        = { { "-12,50", "-12.50" }, { "1.234,56", "1234.56" }, { "1.234.567,8", "1234567.8" }, { "1234.56", "1234.56" },
              { "1.234", "1.234" }, { "12", "12" }, { "", "" }, { ",5", ".5" } };
    for (const auto& [shown, amount] : cases)
        EXPECT_EQ(normalisedAmount(shown), amount) << shown;
}

// The whole text has to be one of the numbers: "2.5" and "-1" give an empty name rather than that
// of a nearby day.
TEST(ViewLaunchers, WeekdayNamesOfTheNumbersZeroToSixOnly)
{
    const std::pair<const char*, const char*> cases[] = { { "0", "Zondag" }, { "3", "Woensdag" }, { "6", "Zaterdag" },
        { "7", "" }, { "-1", "" }, { "x", "" }, { "", "" }, { "2.5", "" } };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(weekdayName(number), name) << number;
}

// Builds the one-column input that the frequency count takes, with the values as raw text so that
// blanks, signs and words reach the parser unchanged.
Dataset cells(const std::vector<std::string>& values)
{
    Dataset input;
    input.AddHead("Data", Dataset::Amount);
    for (const std::string& v : values)
        input.appendRow({ std::string_view(v) });
    return input;
}

TEST(AmountFrequency, CountsAmountKeysUnderTheirFirstSignificantDigit)
{
    struct Case {
        std::vector<std::string> cells;
        std::int64_t digit;
        Rows rows;
    };
    // Amounts lose their sign and are rounded to two decimals, so -12.5, 12.50 and 12.499 count as
    // 12.50 three times. The digit is taken before rounding: 0.007 belongs to 7 although it is
    // listed as 0.01. Zero, empty text and words have no first digit and are left out. Rows go
    // from the highest count down; in the first case 120.00 and 15.30 both have 2, and 15.30, met
    // later, comes first.
    const Case cases[] = {
        // The worked example: equal counts list the key met later first.
        { { "120.00", "-15.30", "15.3", "0.00", "100", "17.05", "120" }, 1,
            { { "15.30", "2" }, { "120.00", "2" }, { "17.05", "1" }, { "100.00", "1" } } },
        { { "-12.5", "12.50", "12.499" }, 1, { { "12.50", "3" } } },
        { { "0.05", "0.0004", "0.7", "0.007" }, 5, { { "0.05", "1" } } },
        { { "0.05", "0.0004", "0.7", "0.007" }, 7, { { "0.01", "1" }, { "0.70", "1" } } },
        { { "0", "", "abc", "0.0004" }, 1, {} },
        { { "9", "90", "9" }, 9, { { "9.00", "2" }, { "90.00", "1" } } },
        { { "5" }, 10, {} },
        // Exponents and leading blanks and signs read as numbers.
        { { "5e-4", " +1.5E3", "-0.001", "1000" }, 1, { { "1000.00", "1" }, { "0.00", "1" }, { "1500.00", "1" } } },
    };
    for (const Case& c : cases) {
        const auto table = amountFrequency(cells(c.cells), c.digit);
        // The headings and the type of the count column are there even when no amount matches.
        EXPECT_EQ(table->sHead(), (std::vector<std::string> { "amnt", "LinesCount" }));
        EXPECT_EQ(table->GetType(2), Dataset::Whole);
        EXPECT_EQ(rowsOf(*table), c.rows) << c.cells.front() << " digit " << c.digit;
    }
    // The keys keep their decimal point under a decimal comma.
    const testing::DutchNumbers dutch;
    // Without that locale the second round would run under a decimal point again and prove
    // nothing, so the test stops here.
    ASSERT_TRUE(dutch.active()) << "scripts/setup makes the nl_NL.UTF-8 locale";
    for (const Case& c : cases)
        EXPECT_EQ(rowsOf(*amountFrequency(cells(c.cells), c.digit)), c.rows) << c.cells.front() << " under nl_NL";
}

// A working database with a few lines of two accounts in two entities and years.
class BalanceOverTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(path, database::financialTables()).ok());
        auto opened = tallyrin::testing::openWritable(path.string());
        ASSERT_TRUE(opened.ok());
        // The connection is kept for the whole test, because balanceOverTime() works on an open
        // database and some tests add lines of their own.
        db = std::move(*opened);
        // D adds and C subtracts; the 2023 line has an empty amntTp and is subtracted too, hence
        // the -0.10 in the series. One line of account 1000 has no effDate and belongs to entity
        // B, so a filter on entity A leaves it out.
        ASSERT_TRUE(
            db.exec(
                  R"(INSERT INTO Transactieregels (accID, trDt, effDate, amnt, amntTp, companyIdent, fiscalYear) VALUES
            ('1000', '2024-01-05', '2024-01-06', 100, 'D', 'A', '2024'),
            ('1000', '2024-01-05', '2024-01-06', 30, 'C', 'A', '2024'),
            ('1000', '2024-02-01', '2024-02-02', 20, 'C', 'A', '2024'),
            ('1000', '2024-03-01', NULL, 5, 'D', 'B', '2024'),
            ('1000', '2023-12-31', '2023-12-31', 0.1, '', 'A', '2023'),
            ('2000', '2024-12-31', '2024-12-31', 10.05, 'D', 'A', '2024'),
            ('2000', '2024-12-31', '2024-12-31', 0.1, 'D', 'A', '2024'))")
                .ok());
    }

    // A failed query is reported here and gives an empty list, so the caller can compare without
    // looking at the error. An account without lines also gives an empty list, but with no
    // failure.
    Rows series(const std::string& account, const EntityYearFilter& filter, BalanceChartChoice choice)
    {
        auto table = balanceOverTime(db, account, filter, choice);
        EXPECT_TRUE(table.ok()) << (table.ok() ? "" : table.error().message);
        return table.ok() ? rowsOf(**table) : Rows {};
    }

    // Members are destroyed in reverse order, so db closes its file before dir goes; keep dir
    // declared first.
    testing::TempDir dir;
    std::filesystem::path path;
    sqlite::Database db;
};

TEST_F(BalanceOverTime, MovementsPerDateWithSignCumulationAndFilter)
{
    // An empty list in a filter means no limit on that part; the first list holds entities, the
    // second years.
    const EntityYearFilter all;
    const EntityYearFilter entityA { { "A" }, {} };
    const EntityYearFilter year2024 { {}, { "2024" } };
    const EntityYearFilter both { { "A" }, { "2024" } };
    struct Case {
        std::string account;
        EntityYearFilter filter;
        BalanceChartChoice choice;
        Rows rows;
    };
    // The second field of the choice turns the sign round, the third cumulates. For account 1000
    // the running balance is -0.10, then 69.90 after +100 and -30, 49.90 after -20 and 54.90 after
    // +5. With both filters the sum starts at 70.00, since the 2023 line is left out before
    // cumulating. The date column is accepted as "TRDT" too.
    const Case cases[] = {
        { "1000", all, { "trDt", false, true },
            { { "2023-12-31", "-0.10" }, { "2024-01-05", "69.90" }, { "2024-02-01", "49.90" },
                { "2024-03-01", "54.90" } } },
        { "1000", all, { "trDt", false, false },
            { { "2023-12-31", "-0.10" }, { "2024-01-05", "70.00" }, { "2024-02-01", "-20.00" },
                { "2024-03-01", "5.00" } } },
        { "1000", year2024, { "TRDT", true, false },
            { { "2024-01-05", "-70.00" }, { "2024-02-01", "20.00" }, { "2024-03-01", "-5.00" } } },
        { "1000", entityA, { "effDate", false, true },
            { { "2023-12-31", "-0.10" }, { "2024-01-06", "69.90" }, { "2024-02-02", "49.90" } } },
        { "1000", both, { "trDt", false, true }, { { "2024-01-05", "70.00" }, { "2024-02-01", "50.00" } } },
        // One date: a second point on 31 December, here the same date.
        { "2000", all, { "trDt", false, true }, { { "2024-12-31", "10.15" }, { "2024-12-31", "10.15" } } },
        { "9999", all, { "trDt", false, true }, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(series(c.account, c.filter, c.choice), c.rows) << c.account << " " << c.choice.dateColumn;
}

TEST_F(BalanceOverTime, SingleDateGetsTheYearEndAndMissingDatesAreAnError)
{
    // One date is not enough for a line, so a second point is added on 31 December of that year
    // with the same value: 12.50 debit, turned round, stays at -12.50.
    ASSERT_TRUE(db.exec("INSERT INTO Transactieregels (accID, trDt, effDate, amnt, amntTp) VALUES "
                        "('3000', '2024-05-17', '2024-05-17', 12.5, 'D')")
                    .ok());
    EXPECT_EQ(series("3000", {}, { "effDate", true, true }),
        (Rows { { "2024-05-17", "-12.50" }, { "2024-12-31", "-12.50" } }));

    // Lines without an effective date, and a column that is no date column.
    EXPECT_FALSE(balanceOverTime(db, "1000", {}, { "effDate", false, true }).ok());
    EXPECT_FALSE(balanceOverTime(db, "1000", {}, { "amnt", false, true }).ok());
    // A file that does not exist gives an error and not an empty database to chart.
    EXPECT_FALSE(openChartDatabase(dir.path() / "missing.sqlite").ok());
}

TEST_F(BalanceOverTime, PlansRunOnTheEngineSelectTheirLines)
{
    struct Case {
        std::function<ViewPlan(ADFanalyse&)> plan;
        std::int64_t rows;
    };
    // The line lists show each line with its account of the same entity and year.
    ASSERT_TRUE(db.exec("INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) VALUES "
                        "('1000', 'Kas', 'A', '2023'), ('1000', 'Kas', 'A', '2024'), ('1000', 'Kas', 'B', '2024'), "
                        "('2000', 'Bank', 'A', '2024')")
                    .ok());
    // Account 1000 has 5 lines and 2000 has 2, so both together give 7. The amount "10,05" is read
    // as 10.05 and finds one line. Days count from Sunday as 0, so 5 is Friday: 5 January has two
    // lines and 1 March one. Weekday and holiday plans are dereferenced because they may be absent
    // for a column that is no date column.
    const Case cases[] = {
        { [](ADFanalyse& e) { return planLedger(e, "1000", "", ""); }, 5 },
        { [](ADFanalyse& e) { return planLedger(e, "1000|2000", "E", ""); }, 7 },
        { [](ADFanalyse& e) { return planLedger(e, "1000", "m", "2023"); }, 1 },
        { [](ADFanalyse& e) { return planAmount(e, "10,05"); }, 1 },
        { [](ADFanalyse& e) { return planAmount(e, "1.000,00"); }, 0 },
        { [](ADFanalyse& e) { return *planWeekday(e, "5", "trDt"); }, 3 }, // Fridays 5 January and 1 March
        { [](ADFanalyse& e) { return *planWeekday(e, "5", "effDate"); }, 1 }, // effective 2 February
        { [](ADFanalyse& e) { return *planHoliday(e, "2024-12-31", "effDate", "Oudjaar"); }, 2 },
    };
    for (const Case& c : cases) {
        // A new engine for each case, because a plan writes its inputs into the engine's fields
        // and they would otherwise carry over into the next query.
        ADFanalyse engine;
        engine.fDatabase = path;
        const ViewPlan plan = c.plan(engine);
        // The plan has already set the inputs; this runs the method and code it chose, on the same
        // engine.
        AnalysisResult result = runViewCall(engine, plan.call);
        ASSERT_TRUE(result.ok()) << plan.title << ": " << result.error().message;
        EXPECT_EQ(result->table->rowcount(), c.rows) << plan.title;
    }
}

TEST(TripRoute, AddressesJoinTheirPartsAndAreEncodedForTheRoutePlanner)
{
    // The extension is joined to the number without a space, and the comma appears only when there
    // is something on both sides of it: "Dam 1" and "Utrecht" stand without one.
    EXPECT_EQ(addressText("Kerkstraat", "12", "a", "1234 AB", "Utrecht"), "Kerkstraat 12a, 1234 AB Utrecht");
    EXPECT_EQ(addressText("Kerkstraat", "12", "", "1234 AB", "Utrecht"), "Kerkstraat 12, 1234 AB Utrecht");
    EXPECT_EQ(addressText("", "", "", "", "Utrecht"), "Utrecht");
    EXPECT_EQ(addressText("", "", "", "3511 AA", "Utrecht"), "3511 AA Utrecht");
    EXPECT_EQ(addressText("Dam", "1", "", "", ""), "Dam 1");
    EXPECT_EQ(addressText("", "", "", "", ""), "");

    const TripAddresses trip { "Rue de l'Église 3, 1000 Bruxelles", "Kerkstraat 12a, 1234 AB Utrecht" };
    // The literal is broken in the middle of an escape: "%" and "201000" join to "%201000", an
    // encoded space followed by 1000.
    const std::string expected = "https://planner.example/maps/dir/?api=1&origin=Rue%20de%20l%27%C3%89glise%203%2C%"
                                 "201000%20Bruxelles&destination=Kerkstraat%2012a%2C%201234%20AB%20Utrecht&"
                                 "travelmode=driving";
    EXPECT_EQ(routePlannerAddress("https://planner.example/", trip), expected);
    // The first 36 characters are 28 of scheme, host and port plus "/maps/di". A scheme in
    // capitals is accepted and kept as written.
    EXPECT_EQ(routePlannerAddress("HTTPS://planner.example:8443", trip).substr(0, 36),
        "HTTPS://planner.example:8443/maps/di");
    // Letters, digits and - . _ ~ stay as they are; characters with a meaning in a query, such as
    // & and =, are escaped so that they cannot split the address.
    EXPECT_EQ(percentEncoded("a&b=c#d?e/f+g~h_i-j.k"), "a%26b%3Dc%23d%3Fe%2Ff%2Bg~h_i-j.k");
    // The base must be https with a host and without a path or user part; otherwise the result is
    // empty.
    for (const char* base : { "http://planner.example", "file:///tmp", "https://", "https://x.example/path",
             "https://user@x.example", "javascript:alert(1)", "" })
        EXPECT_EQ(routePlannerAddress(base, trip), "") << base;
}

TEST(TripRoute, ReadsTheFirstTripOfTheKeyAndTellsWhyNot)
{
    testing::TempDir dir;
    const auto trips = dir.path() / "data.sqlite";
    ASSERT_TRUE(database::createWorkingDatabase(trips, database::tripTables()).ok());
    auto db = tallyrin::testing::openWritable(trips.string());
    ASSERT_TRUE(db.ok());
    // Foreign keys are switched off because no vehicle or driver rows are made. The doubled quote
    // stores the key T'1, so the look-up has to cope with a quote in the value.
    ASSERT_TRUE(db->exec("PRAGMA foreign_keys=OFF; INSERT INTO Ritten (tripID, vehicleID, driverID, startStreetname, "
                         "startNumber, startPostalCode, startCity, endCity) VALUES ('T''1', 'V', 'D', 'Dorpsweg', "
                         "'1', '9999 ZZ', 'Ærø', 'Gent')")
                    .ok());
    auto found = readTripAddresses(trips, "T'1");
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->start, "Dorpsweg 1, 9999 ZZ Ærø");
    EXPECT_EQ((*found)->end, "Gent");

    // An unknown key is a good result without a value, kept apart from an error. Below, a database
    // without a trip table gives a Database error and a missing file an Io error.
    auto none = readTripAddresses(trips, "T2");
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());

    const auto financial = dir.path() / "fin.sqlite";
    ASSERT_TRUE(database::createWorkingDatabase(financial, database::financialTables()).ok());
    auto noTrips = readTripAddresses(financial, "T1");
    ASSERT_FALSE(noTrips.ok());
    EXPECT_EQ(noTrips.error().kind, ErrorKind::Database);
    auto missing = readTripAddresses(dir.path() / "none.sqlite", "T1");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::Io);
}

// The points of a trip-registration file read by its reader: where the street
// fields are empty the route takes the file's address text, as the trip
// overview shows it; a trip with a point of neither gets no route.
TEST(TripRoute, TakesThePointsTheTripOverviewShows)
{
    const std::string file = testing::fixtureText("xar/xar_trips_1_2.xar");
    testing::FinancialImport import("RIT");
    ASSERT_TRUE(import.read({ import.writeInput("ritten.xar", file) }, "XAR").ok());
    ADFanalyse overview;
    overview.fDatabase = import.database();
    auto trips = overview.DSanalyseXAR(3);
    ASSERT_TRUE(trips.ok()) << trips.error().message;
    const Dataset& t = *trips->table;
    // Makes sure that the loop below has trips to compare; with an empty overview it would pass
    // without checking anything.
    ASSERT_GE(t.rowcount(), 2);
    for (std::int64_t r = 1; r <= t.rowcount(); ++r) {
        const std::string trip = t.GetCell(r, 1);
        auto read = readTripAddresses(import.database(), trip);
        ASSERT_TRUE(read.ok() && read->has_value()) << trip;
        // SearchCol counts from 0 and GetCell from 1, hence the + 1.
        EXPECT_EQ((*read)->start, t.GetCell(r, t.SearchCol("beginpunt") + 1)) << trip;
        EXPECT_EQ((*read)->end, t.GetCell(r, t.SearchCol("eindpunt") + 1)) << trip;
        EXPECT_EQ(missingPointMessage(trip, **read), "") << trip;
    }
    auto onlyText = readTripAddresses(import.database(), "T2");
    ASSERT_TRUE(onlyText.ok() && onlyText->has_value());
    EXPECT_EQ((*onlyText)->start, "Stationsplein 1, Utrecht");
    EXPECT_EQ((*onlyText)->end, "Kerkstraat 5, Zeist");

    testing::FinancialImport bare("RIT");
    // Takes the address text out of a copy of the file. T2 has no street fields for its start
    // either, so the trip is still found but its start is empty.
    const std::string noStart = testing::replaced(file, "<addrTxt>Stationsplein 1, Utrecht</addrTxt>", "");
    ASSERT_TRUE(bare.read({ bare.writeInput("ritten.xar", noStart) }, "XAR").ok());
    auto none = readTripAddresses(bare.database(), "T2");
    ASSERT_TRUE(none.ok() && none->has_value());
    EXPECT_EQ((*none)->start, "");
    EXPECT_EQ(
        missingPointMessage("T2", **none), "Geen route voor rit T2: het beginpunt heeft geen adres in het bestand.");
    // With both points missing the message names them in one sentence with a plural verb. An
    // address of blanks alone, as in the next check, counts as missing.
    EXPECT_EQ(missingPointMessage("T9", {}),
        "Geen route voor rit T9: het beginpunt en het eindpunt hebben geen adres in het bestand.");
    EXPECT_EQ(missingPointMessage("T9", { "Dam 1", " " }),
        "Geen route voor rit T9: het eindpunt heeft geen adres in het bestand.");
}

} // namespace
} // namespace tallyrin::views
