/*
 * Runs the payroll analyses on the fixture's administration and compares heads, column types and
 * rows with literal expectations. It covers three entry points: DSanalyseXAS for the numbered
 * overviews, DSxasWerknemer for the card of one employee, and DSxasDetails for a statement with
 * the periods as columns. Some tests first delete rows or drop a table through exec(), then ask
 * for a new engine to see the empty or failing result.
 */
#include "payroll_fixture.h"

namespace tallyrin::testing {
namespace {

TEST_F(PayrollFixture, OverviewsCountEachLineOncePerIncomeRelationship)
{
    struct Case {
        std::int64_t type;
        std::string wknr;
        std::string code;
        std::string letters;
        // Compared after sorting as text, so this test says nothing about the order of the
        // overview; period 10 stands before 2 here.
        Rows rows; // sorted
    };
    // The overviews can be checked against each other. Wage code 03 is 3012.0 on the wage sheet
    // but 3005.0 over 4 lines in overview 4: the difference of 7 is the line of period 13. In
    // overview 2, period 1 adds up to 1000 + 200 + 800 = 2000.0, where a double count of employee
    // 1 would give more.
    const std::vector<Case> cases {
        // a line of 13 has no period row yet counts on the wage sheet; employee 9 has no werknemer row
        { 1, "", "", "CCCRRRR",
            { { "1", "Jansen", "J", "3012.0", "3.0", "0", "4200.0" },
                { "2", "Bakker", "B", "0", "0", "50.0", "800.0" } } },
        // employee 1 has two period rows in period 1: his line there counts once
        { 2, "", "", "CCCR",
            { { "1", "2024-01-01", "2024-01-31", "2000.0" }, { "10", "2024-10-01", "2024-10-31", "1100.0" },
                { "2", "2024-02-01", "2024-02-29", "1000.0" }, { "9", "2024-09-01", "2024-09-30", "900.0" } } },
        { 21, "", "", "CSRS", { { "1", "Jansen", "4200.0", "NL01" }, { "2", "Bakker", "800.0", "NL02" } } },
        { 4, "", "", "CSIRCCC",
            { { "L03", "Salaris", "4", "3005.0", "W2", "B", "T2" }, { "L06", "Toeslag", "1", "3.0", "W3", "B", "T3" },
                { "L12", "Zvw-loon", "1", "50.0", "W4", "B", "T4" },
                { "L52", "Nettoloon", "6", "5000.0", "W1", "N", "T1" } } },
        { 5, "2", "L06", "CSCCCCSRCCCC",
            { { "1", "Jansen", "J", "4", "", "L06", "Toeslag", "3.0", "W3", "B", "T3", "" } } },
        { 3, "2", "12", "CSCCCCSRC", { { "2", "Bakker", "B", "1", "", "L12", "Zvw-loon", "50.0", "" } } },
        { 7, "", "", "CSI", { { "1", "Jansen", "87" }, { "2", "Bakker", "38" } } },
        // the payroll's year is 2024: a car ending in 2022 is not of this year
        { 9, "", "", "CSCCCCCRRRRCC",
            { { "1", "Jansen", "2020-01-01", "2022-12-31", "NEE", "IJ-56-KL", "", "", "", "", "", "", "" },
                { "1", "Jansen", "2022-01-01", "2024-06-30", "JA", "EF-34-GH", "", "", "", "", "", "", "" },
                { "1", "Jansen", "2023-01-01", "", "JA", "AB-12-CD", "1", "40000.0", "22.0", "", "0.0", "", "NL" } } },
    };
    for (const Case& c : cases) {
        auto e = engine();
        e->XASwknrNR = c.wknr;
        e->XASlooncomp = c.code;
        auto result = e->DSanalyseXAS(c.type);
        ASSERT_TRUE(result.ok()) << c.type << ": " << result.error().message;
        EXPECT_EQ(typeLetters(*result->table), c.letters) << c.type;
        EXPECT_EQ(sortedRowsOf(*result->table), c.rows) << c.type;
    }
    // A type without a query must give an error that names the number, not an empty table.
    auto other = engine()->DSanalyseXAS(10);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().message, "Onbekende analyse: voor soort 10 is geen query");
}

TEST_F(PayrollFixture, WageSheetHeadsCodeColumnsWithTheirLabels)
{
    auto result = engine()->DSanalyseXAS(1);
    ASSERT_TRUE(result.ok());
    // A code without a label keeps its number and dash, as "06 - " shows.
    EXPECT_EQ(result->table->sHead(),
        (std::vector<std::string> { "Persnr", "SignNm", "Voorl", "03 - Loon in geld", "06 - ",
            "12 -  loon voor zorgverzek", "52 - Loonbetalingen" }));

    // The code columns follow from the stored wage lines, so without those the three fixed columns
    // are left and no employee gets a row.
    exec("DELETE FROM wknrLooncomponent");
    auto empty = engine()->DSanalyseXAS(1);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->table->sHead(), (std::vector<std::string> { "Persnr", "SignNm", "Voorl" }));
    EXPECT_EQ(empty->table->rowcount(), 0);
}

TEST_F(PayrollFixture, NetWageLinesFollowEmployeeAndPeriodNumber)
{
    struct Case {
        std::string wknr;
        std::string period;
        std::vector<std::string> periods; // column Prdnr in order
    };
    // Unfiltered, the first five belong to employee 1 and the last to employee 2. Periods must
    // sort as numbers: as text, 10 would come before 2.
    const std::vector<Case> cases {
        { "", "", { "1", "1", "2", "9", "10", "1" } },
        { "1", "", { "1", "1", "2", "9", "10" } },
        { "1", "9", { "9" } },
        { "", "1", { "1", "1", "1" } },
    };
    for (const Case& c : cases) {
        auto e = engine();
        e->XASwknrNR = c.wknr;
        e->period = c.period;
        auto result = e->DSanalyseXAS(29);
        ASSERT_TRUE(result.ok());
        std::vector<std::string> periods;
        for (const auto& row : rowsOf(*result->table))
            periods.push_back(row[2]);
        EXPECT_EQ(periods, c.periods) << c.wknr << "/" << c.period;
    }
}

TEST_F(PayrollFixture, FailingQueryIsAnError)
{
    // The wage sheet (type 1) does not need this table and must still succeed; the other queries
    // read it and have to report the failure rather than return an empty table.
    exec("DROP TABLE loontijdvak");
    for (std::int64_t type : { 1, 2, 7 }) {
        auto result = engine()->DSanalyseXAS(type);
        EXPECT_EQ(result.ok(), type == 1) << type;
    }
    EXPECT_FALSE(engine()->DSxasDetails().ok());
}

TEST_F(PayrollFixture, EmployeeCardListsEverySectionWithoutEmptyValues)
{
    auto result = engine()->DSxasWerknemer("1");
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Dataset& card = *result->table;
    EXPECT_EQ(card.sHead(), (std::vector<std::string> { "Element", "Inhoud", "Uitleg" }));
    // Elements with an empty value are left out, but a single space and 0.0 are values and stay. A
    // row of three empty cells separates the sections. Numbers in the names count stored records,
    // not shown ones, so the documents start at 02. Cars run from the latest start date to the
    // earliest.
    const Rows expected {
        { "Persnr", "1", "" },
        { "SofiNr", "111", "" },
        { "Gebdatum", "1980-01-01", "" },
        { "Achternaam", "Jansen", "" },
        { "Voorletters", "J", "" },
        { "Voorvoegsels", "van", "" },
        { "Geslacht", "M", "Man" },
        { "Nationaliteit", "0001", "" },
        { "SoortAdres", "nl", "Binnen Nederland" },
        { "Ingangsdatum", "2020-01-01", "" },
        { "Straat", "Laan", "" },
        { "Huisnr", "1", "" },
        { "Postcode", "1234AB", "" },
        { "Woonplaats", "Utrecht", "" },
        { "Land", "NL", "" },
        { "SoortAdres", "BL", "Buiten Nederland" },
        { "Woonplaats", "Gent", "" },
        { "Land", "BE", "" },
        { "Landnaam", "België", "" },
        { "", "", "" }, // above the documents; the first is empty but uses 01
        { "SoortID bewijs 02", "1", "Paspoort" },
        { "Nr leg bewijs 02", "X123", "" },
        { "Datum afgifte 02", "2019-01-01", "" },
        { "Datum geldig tot 02", "2029-01-01", "" },
        { "Plaats van afgifte 02", " ", "" },
        { "", "", "" },
        { "Inkomstenverhoudingnr.", "1", "" },
        { "Unieke nummer IV.", "IV1", "" },
        { "Beroepsomschr.", "Kok", "" },
        { "Ingangsdatum", "2020-01-01", "" },
        { "SrtInkCd", "15", "Loon" },
        { "CAOCd", "1234", "Horeca" },
        { "JrlnTbBzBel", "0.0", "" },
        { "", "", "" },
        { "Inkomstenverhoudingnr.", "2", "" }, // its other values are empty
        { "Kenteken01", "AB-12-CD", "" },
        { "Start datum 01", "2023-01-01", "" },
        { "Land 01", "NL", "" },
        { "GebrAuto 01", "1", "Prive" },
        { "CatprijsAuto 01", "40000.0", "" },
        { "Bijtelperc 01", "22.0", "" },
        { "WrknBijdrAut 01", "0.0", "" },
        { "Kenteken02", "EF-34-GH", "" },
        { "Start datum 02", "2022-01-01", "" },
        { "Einddatum 02", "2024-06-30", "" },
        { "Kenteken03", "IJ-56-KL", "" },
        { "Start datum 03", "2020-01-01", "" },
        { "Einddatum 03", "2022-12-31", "" },
    };
    const Rows rows = rowsOf(card);
    // The sizes must agree before the loop, which indexes both lists with the same r. Comparing
    // row by row lets a failure name the row, counted from 1.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(rows[r], expected[r]) << "row " << r + 1;
}

TEST_F(PayrollFixture, EmployeeCardOfANumberWithoutPersonGoesOn)
{
    auto result = engine()->DSxasWerknemer("9");
    ASSERT_TRUE(result.ok());
    // Number 9 has an income relationship but no personal data, so the card starts at the
    // separator of that section. A number with no data at all still gives the three columns, with
    // no rows.
    EXPECT_EQ(rowsOf(*result->table),
        (Rows { { "", "", "" }, { "Inkomstenverhoudingnr.", "1", "" }, { "Beroepsomschr.", "Spook", "" } }));
    auto nobody = engine()->DSxasWerknemer("42");
    ASSERT_TRUE(nobody.ok());
    EXPECT_EQ(nobody->table->colcount(), 3);
    EXPECT_EQ(nobody->table->rowcount(), 0);
}

// Cells 10 to 14 are periods 1, 2, 4, 9 and 10, cell 15 the total.
std::vector<std::string> statementRow(
    std::vector<std::string> head, std::vector<std::string> periods, std::string total)
{
    // The head brings nine cells, five for the income relationship and four for the row itself;
    // five periods and the total make up the 15 columns.
    head.insert(head.end(), periods.begin(), periods.end());
    head.push_back(std::move(total));
    return head;
}

TEST_F(PayrollFixture, StatementRowsPerIncomeRelationshipWithCorrections)
{
    JobContext job;
    auto result = engine()->DSxasDetails(&job);
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Dataset& t = *result->table;
    EXPECT_EQ(t.sHead(),
        (std::vector<std::string> { "Persnr", "SignNm", "Gebdat", "inkVnr", "BrpOms", "Soort", "Element", "Uitleg",
            "Corr in Periode", "1", "2", "4", "9", "10", "Totaal" }));
    EXPECT_EQ(t.stype(), (std::vector<std::int64_t> { 4, 4, 3, 4, 4, 4, 4, 1, 4, 6, 6, 6, 6, 6, 6 }));
    // Progress counts income relationships: two for employee 1 and one for employee 2. Number 9
    // has one as well, but without personal data it is not part of the statement.
    EXPECT_EQ(job.total.load(), 3);
    EXPECT_EQ(job.current.load(), 3);

    const auto r = [](std::vector<std::string> ir, std::string kind, std::string key, std::string explanation,
                       std::string paidIn, std::vector<std::string> periods, std::string total) {
        ir.insert(ir.end(), { kind, key, explanation, paidIn });
        return statementRow(ir, periods, total);
    };
    const std::vector<std::string> a { "1", "Jansen", "1980-01-01", "1", "Kok" };
    const std::vector<std::string> b { "1", "Jansen", "1980-01-01", "2", "" };
    const std::vector<std::string> c { "2", "Bakker", "1990-02-02", "1", "Ober" };
    // Each total adds its row: L03 gives 1500 + 1500 + 7 = 3007, the days 20 + 19 + 21 + 22 = 82.
    // A correction gets a row of its own, with the 4 in the ninth cell; its 10 - 5 = 5 is not in
    // the 3007. VARD rows hold codes and have no total.
    const Rows first {
        r(a, "VARD", "Code", "", "", { "", "SX", "", "", "" }, ""),
        r(a, "VARD", "SrtIV", "Soort IV", "", { "SA", "", "", "SB", "SC" }, ""), // srtiv shares the row
        // period 13 has no column: its 7 counts in the total only
        r(a, "LNCP", "L03", "Salaris", "", { "R1500.0", "R", "R1500.0", "", "" }, "R3007"),
        r(a, "LNCP", "L06", "Toeslag", "", { "", "", "R3.0", "", "" }, "R3"),
        r(a, "LNCP", "L52", "Nettoloon", "", { "R1000.0", "R1000.0", "", "R900.0", "R1100.0" }, "R4000"),
        r(a, "LNCP", "L03", "Salaris", "4", { "R10.0", "R-5.0", "", "", "" }, "R5"),
        r(a, "SVDG", "AantSV", "Aantal sv dagen", "", { "I20", "I19", "I", "I21", "I22" }, "I82"),
        r(a, "PRGS", "GrA", "Grondslag A", "", { "R1500.0", "R1400.0", "", "", "" }, "R2900"),
        r(a, "PRGS", "GrB", "", "", { "R100.5", "", "", "", "" }, "R100.5"),
    };
    const Rows second {
        r(b, "LNCP", "L52", "Nettoloon", "", { "R200.0", "", "", "", "" }, "R200"),
        r(b, "SVDG", "AantSV", "Aantal sv dagen", "", { "I5", "", "", "", "" }, "I5"),
    };
    const Rows third {
        r(c, "LNCP", "L12", "Zvw-loon", "", { "R50.0", "", "", "", "" }, "R50"),
        r(c, "LNCP", "L52", "Nettoloon", "", { "R800.0", "", "", "", "" }, "R800"),
        r(c, "SVDG", "AantSV", "Aantal sv dagen", "", { "I20", "I18", "", "", "" }, "I38"),
    };
    Rows rows = rowsOf(t);
    // Checked first because the next step reads rows[0].
    ASSERT_EQ(rows.size(), first.size() + second.size() + third.size());
    // Employee 1's two relationships come in the database's order.
    Rows expected = first;
    // Cell 3 is inkVnr. A 2 in the first row means that the second relationship came first, so its
    // block is put in front; either order passes, as long as the rows of one relationship stay
    // together.
    if (rows[0][3] == "2")
        expected.insert(expected.begin(), second.begin(), second.end());
    else
        expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_EQ(rows, expected);
    // The extra information must name period 13, as its amount is in a total but under no column.
    EXPECT_NE(result->sExtraInfo.find(": 13."), std::string::npos) << result->sExtraInfo;
}

TEST_F(PayrollFixture, StatementStopsOnCancel)
{
    JobContext job;
    // The request is made before the call, so the statement has to notice it during its own work
    // and report Cancelled instead of returning a table.
    job.requestCancel();
    auto result = engine()->DSxasDetails(&job);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::Cancelled);

    exec("DELETE FROM inkomstenverhoudingVast; DELETE FROM loontijdvak");
    // A new context, because the first one still carries the cancel request.
    JobContext none;
    auto empty = engine()->DSxasDetails(&none);
    ASSERT_TRUE(empty.ok());
    // Without periods the period columns disappear: nine fixed columns and Totaal remain.
    EXPECT_EQ(empty->table->colcount(), 10);
    EXPECT_EQ(empty->table->GetHead(10), "Totaal");
    EXPECT_EQ(empty->table->rowcount(), 0);
    EXPECT_EQ(none.total.load(), 0);
}

} // namespace
} // namespace tallyrin::testing
