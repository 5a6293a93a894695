/*
 * Tests the numbered overviews for cash-register, trip and payroll data. Most tests create a
 * database with the tables of one family, fill it with SQL and point an engine at it through
 * fDatabase; two read a fixture file through the import first and run the same overviews on the
 * result. Search properties stay set on an engine between calls, so a test that reuses one must
 * assign them again. Totals belong to a master row, such as an employee or driver, and lines that
 * name an unknown one do not appear in them.
 */
#include "export/spreadsheet_writer.h"
#include "ledger_fixture.h"
#include "support/financial_import.h"
#include "support/writable_database.h"

namespace tallyrin::testing {
namespace {

// The value of `column` in each row.
std::vector<std::string> columnOf(const Dataset& table, std::string_view column)
{
    std::vector<std::string> values;
    const std::int64_t c = table.SearchCol(column) + 1;
    for (std::int64_t r = 1; r <= table.rowcount(); ++r)
        values.push_back(table.GetCell(r, c));
    return values;
}

// Keeps the temporary directory and the path of the database last made in it. Both helpers write
// to that same path, so a test has one database at a time.
class FamilyOverviews : public ::testing::Test {
protected:
    // Creates the tables, runs sql on them and returns an engine for the file. A later call in the
    // same test replaces the file, so an engine from an earlier call should no longer be used. The
    // checks are EXPECT because gtest's ASSERT macros need a function that returns void.
    std::unique_ptr<ADFanalyse> open(std::span<const database::TableSchema> tables, const std::string& sql)
    {
        path = dir.path() / "data.sqlite";
        // Removing a file that does not exist is no error, so this also holds for the first call;
        // later calls start without the rows of the previous one.
        std::filesystem::remove(path);
        EXPECT_TRUE(database::createWorkingDatabase(path, tables).ok());
        auto db = tallyrin::testing::openWritable(path.string());
        EXPECT_TRUE(db.ok());
        Status loaded = db->exec(sql);
        EXPECT_TRUE(loaded.ok()) << loaded.error().message;
        auto e = std::make_unique<ADFanalyse>();
        e->fDatabase = path;
        return e;
    }
    // Two years of one company: the same employee, till, article and
    // customer in both, L6 the one line of 2024.
    std::unique_ptr<ADFanalyse> cashRegister()
    {
        // E9 and R2 occur in lines but have no employee or register row. L4 has no amounts, no
        // time and a quote in its transaction number, L5 has an empty time, and L2 has a negative
        // quantity and negative amounts. The expected totals and line orders below depend on these
        // cases.
        return open(database::cashRegisterTables(),
            "INSERT INTO Medewerkers (empID, dateOfEntry, timeOfEntry, firstName, surname, roleType, companyIdent, "
            "fiscalYear) VALUES ('E1','2023-01-01','08:00','An','Bos','K','C1','2023'),"
            "('E1','2023-01-01','08:00','An','Bos','K','C1','2024'),('E2','2024-02-01','','Bo','Eik','M','C1','2024');"
            "INSERT INTO Locaties (name, city, companyIdent, fiscalYear) VALUES ('Winkel','Gouda','C1','2023');"
            "INSERT INTO Artikelen (artID, dateOfEntry, artGroupID, artDesc, companyIdent, fiscalYear) VALUES "
            "('A1','2023-01-01','G1','Brood','C1','2023'),('A2','2023-01-01','G2','Melk','C1','2023'),"
            "('A1','2023-01-01','G1','Brood','C1','2024');"
            "INSERT INTO Kassaregisters (registerID, regDesc, companyIdent, fiscalYear) VALUES "
            "('R1','Toonbank','C1','2023'),('R1','Toonbank','C1','2024');"
            "INSERT INTO Relaties (custSupID, custSupName, companyIdent, fiscalYear) VALUES "
            "('K1','Klant','C1','2023'),('K1','Klant','C1','2024');"
            "INSERT INTO Kassatransactieregels (lineID, Trnr, transID, empID, registerID, locationName, artID, "
            "artGroupID, custSupID, qnt, lineAmntEx, lineAmntIn, lineDate, lineTime, companyIdent, fiscalYear) VALUES "
            "('L1','T1','X1','E1','R1','winkel','A1','G1',NULL,3,30,36.25,'2023-01-02','09:15','C1','2023'),"
            "('L2','T1','X1','E1','R1','WINKEL','A1','G1',NULL,-2,-5,-6.25,'2023-01-02','10:05','C1','2023'),"
            "('L3','T2','X2','E1','R2','Winkel','A2','G2',NULL,1,0,0,'2023-01-02','09:59','C1','2023'),"
            "('L4','T''3','X3','E9','R2','Elders','A2','G2',NULL,1,NULL,NULL,'2023-01-01',NULL,'C1','2023'),"
            "('L5','T5','X4','E9','R2','Elders','A2','G2','K1',1,7,8,'2023-01-01','','C1','2023'),"
            "('L6','T6','X6','E1','R1','Winkel','A1','G1','K1',4,40,48,'2024-03-01','11:30','C1','2024');");
    }

    TempDir dir;
    std::filesystem::path path;
};

// For E1 in 2023, L1, L2 and L3 give 3 - 2 + 1 = 2.0 items and 30 - 5 + 0 = 25.0 turnover. E2 has
// no lines and still gets a row with zeros, while E9 has lines but no employee row and is not
// listed.
TEST_F(FamilyOverviews, CashRegisterOverviews)
{
    auto e = cashRegister();
    auto employees = e->DSanalyseXAA(1);
    ASSERT_TRUE(employees.ok()) << employees.error().message;
    EXPECT_EQ(employees->table->sHead(),
        (std::vector<std::string> { "empID", "dateOfEntry", "timeOfEntry", "firstName", "surname", "roleType",
            "aantalItems", "omzetExclBTW", "companyIdent", "fiscalYear" }));
    EXPECT_EQ(typeLetters(*employees->table), "CDDSSCIRCC");
    // Each year of E1 totals its own lines only.
    EXPECT_EQ(rowsOf(*employees->table),
        (Rows { { "E1", "2023-01-01", "08:00", "An", "Bos", "K", "2.0", "25.0", "C1", "2023" },
            { "E1", "2023-01-01", "08:00", "An", "Bos", "K", "4.0", "40.0", "C1", "2024" },
            { "E2", "2024-02-01", "", "Bo", "Eik", "M", "0", "0", "C1", "2024" } }));

    // R1 in 2023 has L1 and L2, so 3 - 2 = 1.0 item. L3 was sold by the same employee but on R2,
    // which has no row here.
    auto registers = e->DSanalyseXAA(2);
    ASSERT_TRUE(registers.ok());
    EXPECT_EQ(columnOf(*registers->table, "fiscalYear"), (std::vector<std::string> { "2023", "2024" }));
    EXPECT_EQ(columnOf(*registers->table, "aantalItems"), (std::vector<std::string> { "1.0", "4.0" }));
    EXPECT_EQ(columnOf(*registers->table, "omzetExclBTW"), (std::vector<std::string> { "25.0", "40.0" }));

    auto locations = e->DSanalyseXAA(3);
    ASSERT_TRUE(locations.ok());
    EXPECT_EQ(typeLetters(*locations->table), "CSCCCCCCCIRCC");
    // The one location row is of 2023, so L6, also at Winkel but in 2024, is not counted: 3 - 2 +
    // 1 = 2.0.
    ASSERT_EQ(locations->table->rowcount(), 1);
    EXPECT_EQ(locations->table->GetCell(1, 10), "2.0"); // three lines whose name differs in case only
    EXPECT_EQ(locations->table->GetCell(1, 11), "25.0");

    auto customers = e->DSanalyseXAA(5);
    ASSERT_TRUE(customers.ok());
    EXPECT_EQ(columnOf(*customers->table, "fiscalYear"), (std::vector<std::string> { "2023", "2024" }));
    EXPECT_EQ(columnOf(*customers->table, "aantalItems"), (std::vector<std::string> { "1.0", "4.0" }));
    EXPECT_EQ(columnOf(*customers->table, "omzetExclBTW"), (std::vector<std::string> { "7.0", "40.0" }));

    // Quantities follow another rule here than in the employee overview. A2 has three lines of
    // quantity 1, but L3 with amount 0 and L4 without an amount add nothing, so aantalBij is 1.0.
    // For A1 in 2023, L1 adds 3.0 and L2 takes off 2.0, shown without a minus sign; the amounts
    // including VAT are 36.25 - 6.25 = 30.0.
    auto articles = e->DSanalyseXAA(4);
    ASSERT_TRUE(articles.ok());
    EXPECT_EQ(articles->table->sHead(),
        (std::vector<std::string> { "artID", "artDesc", "dateOfEntry", "artGroupID", "aantalBij", "aantalAf",
            "totaalAantal", "omzetExclBTW", "omzetInclBTW", "companyIdent", "fiscalYear" }));
    // A1 has a row per year, as the other overviews have, so that a row's
    // drill-down lists the lines it counts; each line is counted once.
    EXPECT_EQ(rowsOf(*articles->table),
        (Rows { { "A1", "Brood", "2023-01-01", "G1", "3.0", "2.0", "1.0", "25.0", "30.0", "C1", "2023" },
            { "A1", "Brood", "2023-01-01", "G1", "4.0", "0", "4.0", "40.0", "48.0", "C1", "2024" },
            { "A2", "Melk", "2023-01-01", "G2", "1.0", "0", "1.0", "7.0", "8.0", "C1", "2023" } }));

    // The second column counts lines, not items: hour 09 holds L1 and L3, so 2, although their
    // quantities add up to 4. L4 has no amount, so the sum of its group is empty and not 0.
    auto hours = e->DSanalyseXAA(20);
    ASSERT_TRUE(hours.ok());
    EXPECT_EQ(typeLetters(*hours->table), "CIR");
    // A missing and an empty time are two groups with an empty hour, before "00".
    EXPECT_EQ(rowsOf(*hours->table),
        (Rows { { "", "1", "" }, { "", "1", "7.0" }, { "09", "2", "30.0" }, { "10", "1", "-5.0" },
            { "11", "1", "40.0" } }));

    // A number without an overview must give an error that names it, not an empty table.
    for (std::int64_t other : { 0, 6, 11 }) {
        auto none = e->DSanalyseXAA(other);
        ASSERT_FALSE(none.ok()) << other;
        EXPECT_EQ(none.error().message, "Onbekende analyse: voor soort " + std::to_string(other) + " is geen query");
    }
}

// The list filters on one property at a time, and in these pairs the one later in the struct
// decides. T1 with hour 09 therefore gives L1 and L3, although L3 belongs to T2, and E1 with R2
// also gives two lines of E9. The hour is compared as two-digit text, so 9 finds nothing.
TEST_F(FamilyOverviews, CashRegisterLinesFilter)
{
    struct Case {
        std::string Trnr, empID, registerID, artGroupID, artID, uur;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases {
        { "", "", "", "", "", "", { "L4", "L5", "L1", "L3", "L2", "L6" } }, // by date, then time (NULL first)
        { "T1", "", "", "", "", "", { "L1", "L2" } },
        { "T1", "", "", "", "", "09", { "L1", "L3" } }, // the last property given wins
        { "", "", "", "", "", "9", {} },
        { "T'3", "", "", "", "", "", { "L4" } },
        { "", "E1", "R2", "", "", "", { "L4", "L5", "L3" } },
        { "", "", "", "G2", "A1", "", { "L1", "L2", "L6" } },
    };
    auto e = cashRegister();
    for (const Case& c : cases) {
        // All six properties are assigned on each pass, empty ones too, because the engine is
        // shared and a value left from one case would filter the next.
        e->Trnr = c.Trnr;
        e->empID = c.empID;
        e->registerID = c.registerID;
        e->artGroupID = c.artGroupID;
        e->artID = c.artID;
        e->uur = c.uur;
        auto lines = e->DSanalyseXAA(10);
        ASSERT_TRUE(lines.ok()) << lines.error().message;
        const Dataset& t = *lines->table;
        ASSERT_EQ(t.colcount(), 46);
        std::vector<std::string> ids;
        for (std::int64_t r = 1; r <= t.rowcount(); ++r)
            ids.push_back(t.GetCell(r, 7));
        EXPECT_EQ(ids, c.lines) << c.Trnr << "/" << c.uur;
    }
    // One type per column, each matching what the column holds.
    auto all = e->DSanalyseXAA(10);
    ASSERT_TRUE(all.ok());
    const Dataset& t = *all->table;
    const std::vector<std::pair<std::string, char>> expected { { "Trnr", 'C' }, { "lineTime", 'D' },
        { "totLineRaiseAmnt", 'R' }, { "amntTp", 'C' }, { "costPrice", 'R' }, { "costPriceAccID", 'C' },
        { "cashTransLineDescr", 'S' }, { "periodNumber", 'I' }, { "bookTime", 'D' }, { "invoiceID", 'C' },
        { "desc", 'S' }, { "vatAmnt", 'R' }, { "vatBasAmnt", 'R' }, { "registerID", 'C' }, { "fiscalYear", 'C' } };
    const std::string letters = typeLetters(t);
    for (const auto& [column, letter] : expected)
        EXPECT_EQ(letters.at(static_cast<std::size_t>(t.SearchCol(column))), letter) << column;
}

// Tables of another family must lead to an error; an empty table would suggest that the data was
// read and held nothing.
TEST_F(FamilyOverviews, OtherFamilyIsAnError)
{
    auto e = open(database::tripTables(), "");
    for (std::int64_t type : { 1, 10, 20 })
        EXPECT_FALSE(e->DSanalyseXAA(type).ok()) << type;
    EXPECT_FALSE(e->DSxasPremies().ok());
    auto missing = std::make_unique<ADFanalyse>();
    missing->fDatabase = dir.path() / "geen.sqlite";
    EXPECT_FALSE(missing->DSanalyseXAR(1).ok());
    // SQLite creates a missing file when it opens one with its default flags, so this checks that
    // asking for an overview leaves no new database behind.
    EXPECT_FALSE(std::filesystem::exists(missing->fDatabase));
}

// D1 has T1 and T2: 12.5 + 22.5 = 35.0. The NULL private distance is skipped, leaving 2.0, and the
// 7 of T2 is left out because its deviantIndicator is 0, leaving 3.0. D2 has no trips, so the
// count is 0 and the sums are empty, except the last, which reads 0. T3 names a driver and a
// vehicle without a row and shows up in the trip list alone.
TEST_F(FamilyOverviews, TripOverviews)
{
    auto e = open(database::tripTables(),
        "INSERT INTO Bestuurders (driverID, initials, familyName, fiscalStatusCode) VALUES ('D1','A.','Bos',1),"
        "('D2','B.','Eik',2);"
        "INSERT INTO Voertuigen (vehicleID, vehicleRegistrationNr) VALUES ('V1','AB-12-CD'),('V2','XX-99-YY');"
        "INSERT INTO Ritten (tripID, vehicleID, driverID, tripDistance, privateDistance, deviantIndicator, "
        "deviantDistance, startStreetname, startNumber, startNumberExtension, startPostalCode, startCity, "
        "endStreetname, endNumber, endPostalCode, endCity) VALUES "
        "('T1','V1','D1',12.5,2,1,3,'Laan','5','a','2800AA','Gouda','Weg','1','3500AA','Utrecht'),"
        "('T2','V1','D1',22.5,NULL,0,7,'Laan','5',NULL,'2800AA','Gouda',NULL,'1','3500AA','Utrecht'),"
        "('T3','V9','D9',NULL,NULL,1,NULL,'','','','','','','','','');");
    auto drivers = e->DSanalyseXAR(1);
    ASSERT_TRUE(drivers.ok()) << drivers.error().message;
    EXPECT_EQ(typeLetters(*drivers->table), "CCCSCCCCIRRRRR");
    EXPECT_EQ(drivers->table->GetHead(11), "TotaalPrivé");
    EXPECT_EQ(sortedRowsOf(*drivers->table),
        (Rows { { "D1", "A.", "", "Bos", "1", "", "", "", "2", "35.0", "2.0", "", "", "3.0" },
            { "D2", "B.", "", "Eik", "2", "", "", "", "0", "", "", "", "", "0" } }));
    auto vehicles = e->DSanalyseXAR(2);
    ASSERT_TRUE(vehicles.ok());
    EXPECT_EQ(vehicles->table->GetHead(2), "vehicleRegistrationNr");
    EXPECT_EQ(vehicles->table->rowcount(), 2);
    auto trips = e->DSanalyseXAR(3);
    ASSERT_TRUE(trips.ok());
    EXPECT_EQ(typeLetters(*trips->table), "CCCCSSSIIRRRR");
    // Keeps the trip and its start and end from each row. Missing parts must leave no stray
    // separators: the end of T2 has no street and begins with the house number, and T3, with all
    // parts empty, gives an empty text instead of a lone comma.
    Rows points;
    for (const auto& row : sortedRowsOf(*trips->table))
        points.push_back({ row[0], row[4], row[5] });
    EXPECT_EQ(points,
        (Rows { { "T1", "Laan 5a, 2800AA Gouda", "Weg 1, 3500AA Utrecht" },
            { "T2", "Laan 5, 2800AA Gouda", "1, 3500AA Utrecht" }, { "T3", "", "" } }));
    for (std::int64_t other : { 0, 4 }) {
        auto none = e->DSanalyseXAR(other);
        ASSERT_FALSE(none.ok()) << other;
        EXPECT_EQ(none.error().message, "Onbekende analyse: voor soort " + std::to_string(other) + " is geen query");
    }
}

// A cash-register file read through its reader: lines discounted, saved or
// raised by another employee, a transaction paid at another employee's till.
TEST_F(FamilyOverviews, CashRegisterFileCreditsEachLineToItsOwnEmployee)
{
    FinancialImport import("POS");
    ASSERT_TRUE(import.read({ import.writeInput("kassa.xaa", fixtureText("xaa/xaa_blocks.xaa")) }, "XAA").ok());
    ADFanalyse e;
    e.fDatabase = import.database();
    auto employees = e.DSanalyseXAA(1);
    ASSERT_TRUE(employees.ok()) << employees.error().message;
    // 6.00 + 4.03 is 10.030000000000001 as a double: the cell holds SQLite's own text.
    EXPECT_EQ(columnOf(*employees->table, "empID"), (std::vector<std::string> { "E1", "E2" }));
    // E2 gets a row with zeros because the three lines, listed below, belong to E1, to no employee
    // and to E1.
    EXPECT_EQ(columnOf(*employees->table, "aantalItems"), (std::vector<std::string> { "2.0", "0" }));
    EXPECT_EQ(columnOf(*employees->table, "omzetExclBTW"), (std::vector<std::string> { "10.03", "0" }));

    // The lines by date and time: the two without a time first.
    auto lines = e.DSanalyseXAA(10);
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    EXPECT_EQ(columnOf(*lines->table, "lineID"), (std::vector<std::string> { "L-2", "L-3", "L-1" }));
    EXPECT_EQ(columnOf(*lines->table, "empID"), (std::vector<std::string> { "E1", "", "E1" }));
    // The discount, raise and cost values occur on L-1 alone; the other two lines must show empty
    // cells, not 0.
    EXPECT_EQ(columnOf(*lines->table, "totLineDscAmnt"), (std::vector<std::string> { "", "", "1.0" }));
    EXPECT_EQ(columnOf(*lines->table, "totLineRaiseAmnt"), (std::vector<std::string> { "", "", "0.5" }));
    EXPECT_EQ(columnOf(*lines->table, "costID"), (std::vector<std::string> { "", "", "K7" }));
    EXPECT_EQ(columnOf(*lines->table, "vatBasAmnt"), (std::vector<std::string> { "", "", "6.00" }));
}

// A trip file of version 1.2 read through its reader; a point whose only
// address is its address text shows that text.
TEST_F(FamilyOverviews, TripFileShowsItsPointsAndCountsAndItsSums)
{
    FinancialImport import("RIT");
    ASSERT_TRUE(import.read({ import.writeInput("ritten.xar", fixtureText("xar/xar_trips_1_2.xar")) }, "XAR").ok());
    ADFanalyse e;
    e.fDatabase = import.database();
    auto trips = e.DSanalyseXAR(3);
    ASSERT_TRUE(trips.ok()) << trips.error().message;
    EXPECT_EQ(rowsOf(*trips->table),
        (Rows { { "T1", "D1", "V1", "2", "3511 AA Utrecht", "Dam 1, 1012 JS Amsterdam", "Klant", "15010.0", "15052.0",
                    "42.5", "", "", "" },
            { "T2", "D1", "V1", "1", "Stationsplein 1, Utrecht", "Kerkstraat 5, Zeist", "", "15100.0", "15105.0", "5.0",
                "", "", "" } }));
    // Saved as .ods, a distance keeps its decimals.
    exports::ODSwrite ods;
    ods.datasetIN = trips->table;
    ods.decimalSeparator = ',';
    auto content = ods.ODSmaakContent();
    ASSERT_TRUE(content.ok()) << content.error().message;
    // The value attribute has a decimal point even with a comma as separator, which appears only
    // in the shown text. The next check makes sure that 42.5 is not written as 43.
    EXPECT_NE(
        content->find(R"(office:value="42.50" table:style-name="ce1"><text:p>42,50</text:p>)"), std::string::npos);
    EXPECT_EQ(content->find(R"(office:value="43")"), std::string::npos);
    // 0.10 + 0.20 is 0.30000000000000004 as a double.
    auto drivers = e.DSanalyseXAR(1);
    ASSERT_TRUE(drivers.ok()) << drivers.error().message;
    EXPECT_EQ(columnOf(*drivers->table, "TotaalAfwijkend"), (std::vector<std::string> { "0.3" }));
    EXPECT_EQ(columnOf(*drivers->table, "TotaalKilometers"), (std::vector<std::string> { "47.5" }));
}

TEST_F(FamilyOverviews, PayrollEmployerAndPremiums)
{
    // The explanations come from the engine's resources folder.
    const auto resources = dir.path() / "resources";
    std::filesystem::create_directories(resources);
    {
        // The inner block ends this writing connection before an engine reads the explanations.
        auto explanations = tallyrin::testing::openWritable((resources / "XASuitleg.sqlite").string());
        ASSERT_TRUE(explanations.ok());
        // An explanation is found by tag and answer. An answer of ** fits values such as the 12.5
        // of SrtInkCd, while the row for IngdatERDZW names the very date used in the third case.
        ASSERT_TRUE(explanations
                        ->exec("CREATE TABLE XASnat (Code TEXT, Omschrijving TEXT);"
                               "CREATE TABLE CAOcdLIJST (CaoNR TEXT, CAOnm TEXT);"
                               "CREATE TABLE uitleg (Tag TEXT, Antwoord TEXT, Toelichting TEXT);"
                               "INSERT INTO uitleg VALUES ('SrtInkCd', '**', 'Inkomstencode hier'), "
                               "('IngdatERDZW', '2023-01-01', 'Ingang hier'), ('Pr01', '**', 'Premie hier');")
                        .ok());
    }
    struct Case {
        std::string sql;
        Rows rows;
    };
    const std::string levies = "INSERT INTO InhoudingsplichtigeHeffing VALUES ('SrtInkCd', 12.5), ('ZZ', 3);";
    const Rows levyRows { { "SrtInkCd", "12.5", "Inkomstencode hier" }, { "ZZ", "3.0", "" } };
    Rows withName { { "Nm", "Bakkerij", "" }, { "Lhnr", "123L01", "" }, { "", "", "" } };
    withName.insert(withName.end(), levyRows.begin(), levyRows.end());
    // The empty row stands between the employer's fields and the levies. It stays when no field is
    // filled or there is no employer row, and it is absent when there are no levies.
    Rows emptyFields { { "", "", "" } };
    emptyFields.insert(emptyFields.end(), levyRows.begin(), levyRows.end());
    const std::vector<Case> cases {
        // Two employer rows: only the first is shown; no "TwDlNm" row when it is empty.
        { "INSERT INTO Inhoudingsplichtige (Nm, TwDlNm, Lhnr) VALUES ('Bakkerij','','123L01'),('Ander','','9');"
                + levies,
            withName },
        { "INSERT INTO Inhoudingsplichtige (Nm) VALUES (NULL);" + levies, emptyFields },
        { "INSERT INTO Inhoudingsplichtige (Nm, IngdatERDZW, country) VALUES ('Bakkerij','2023-01-01','NL');",
            { { "Nm", "Bakkerij", "" }, { "IngdatERDZW", "2023-01-01", "Ingang hier" }, { "country", "NL", "" } } },
        { levies, emptyFields }, // no employer row at all
        { "", {} },
    };
    for (const Case& c : cases) {
        // The engine lives inside the loop, so the previous one is gone before open() replaces the
        // database file.
        auto e = open(database::payrollTables(), c.sql);
        e->resourcesFolder = resources;
        auto result = e->DSxasInhoudingsplichtige();
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(typeLetters(*result->table), "SSS");
        EXPECT_EQ(rowsOf(*result->table), c.rows) << c.sql;
    }

    // Elements count when their name starts with pr in upper or lower case, which leaves out xPr,
    // but they are grouped by exact spelling: Pr01 adds 10 + 2.5 = 12.5 and PR01 stands apart. The
    // explanation also needs the exact spelling, so PR01 has none. pr02 has no value and keeps its
    // row with an empty sum.
    auto e = open(database::payrollTables(),
        "INSERT INTO VariabelDetailElement (Element, Waarde) VALUES ('Pr01','10'),('Pr01','2.5'),('PR01','1'),"
        "('xPr','4'),('pr02',NULL);");
    e->resourcesFolder = resources;
    auto premiums = e->DSxasPremies();
    ASSERT_TRUE(premiums.ok()) << premiums.error().message;
    EXPECT_EQ(typeLetters(*premiums->table), "SSR");
    EXPECT_EQ(sortedRowsOf(*premiums->table),
        (Rows { { "PR01", "", "1" }, { "Pr01", "Premie hier", "12.5" }, { "pr02", "", "" } }));
}

} // namespace
} // namespace tallyrin::testing
