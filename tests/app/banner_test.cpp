/*
 * Checks how a working database is turned into banner lines, a family code, filter options and a
 * flag to go on. The tests write an SQLite file into a TempDir from lists of SQL statements, read
 * it with readBanner and compare the BannerReading. Reading and applying are separate steps: two
 * tests hand the reading to applyBannerToSharedState and then look at the static members of
 * DeclaratiesADF and DECLenFUNCTIES. In a reading, an unset optional and an empty string are
 * different answers. The filter line is tested apart, from an EntityYearFilter alone.
 */
#include "app/banner.h"

#include "core/shared_state.h"

#include "support/database_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using tallyrin::EntityYearFilter;
using tallyrin::FilterOption;
using tallyrin::app::BannerReading;
using tallyrin::app::filterLineText;
using tallyrin::app::readBanner;
using tallyrin::testing::createDatabaseFile;
using tallyrin::testing::TempDir;

namespace {

// Gives the statements for a Generiek table with one row per pair. The values are pasted between
// quotes, so they must not contain an apostrophe. A repeated key is stored twice, which one of the
// cases relies on.
std::vector<std::string> facts(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::vector<std::string> statements { "CREATE TABLE Generiek (veld TEXT, info TEXT)" };
    for (const auto& [veld, info] : rows)
        statements.push_back("INSERT INTO Generiek VALUES ('" + veld + "', '" + info + "')");
    return statements;
}

// Lets a case join the Generiek statements to those of its family's tables. The order is kept, so
// each CREATE TABLE still runs before the inserts into that table.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An Algemeen table with the financial (and cash-register) columns and one row.
std::vector<std::string> algemeen(const std::string& ident, const std::string& name, const std::string& year)
{
    // The arguments are SQL literals pasted in unchanged: the caller writes "'2023'" with its own
    // quotes, or "NULL" for a missing value.
    return { "CREATE TABLE Algemeen (companyIdent TEXT, companyName TEXT, fiscalYear TEXT, ADFtype TEXT)",
        "INSERT INTO Algemeen VALUES (" + ident + ", " + name + ", " + year + ", '3.2')" };
}

// Payroll data spreads over two tables, the year in Algemeen and the name in Inhoudingsplichtige.
// As above, the arguments are SQL literals, so "NULL" stores a null.
std::vector<std::string> payroll(const std::string& name, const std::string& secondName, const std::string& year)
{
    return { "CREATE TABLE Algemeen (Bljr TEXT)", "CREATE TABLE Inhoudingsplichtige (Nm TEXT, TwDlNm TEXT)",
        "INSERT INTO Algemeen VALUES (" + year + ")",
        "INSERT INTO Inhoudingsplichtige VALUES (" + name + ", " + secondName + ")" };
}

// Same table name as for the other families but other columns: here the registration number takes
// the place of the ident and a start date that of the year.
std::vector<std::string> trips(const std::string& employer, const std::string& registration, const std::string& start)
{
    return { "CREATE TABLE Algemeen (employerName TEXT, registrationNr TEXT, reportingStartDateTime TEXT)",
        "INSERT INTO Algemeen VALUES (" + employer + ", " + registration + ", " + start + ")" };
}

// One database and the reading expected from it. The statements must create the tables before
// filling them. std::nullopt means that readBanner leaves the field unset, which is not the same
// as an empty line; goOn false means that the reading stops there.
struct BannerCase {
    const char* what;
    std::vector<std::string> statements;
    std::optional<std::string> familyCode;
    std::optional<std::string> familyLine;
    std::optional<std::string> fileLine;
    bool goOn;
};

} // namespace

TEST(Banner, ReadsFamilyAndLoadedAdministrationFromTheWorkingDatabase)
{
    const std::string fin = "Financiele auditfile :";
    const std::string sal = "Salaris auditfile :";
    // The blanks in the expected lines matter. With an ident the year follows after two blanks,
    // "Voorbeeld (12345)  2023", without one after a single blank. A missing financial name
    // becomes Onbekend, but a missing payroll name stays empty and leaves two blanks before 2022.
    // Type and Multiple are read regardless of case. A missing table of a known family stops the
    // reading, whereas a missing Type only falls back to FIN with both lines unset.
    const std::vector<BannerCase> cases = {
        { "financial with ident: two blanks before the year",
            facts({ { "Type", "A" } }) + algemeen("'12345'", "'Voorbeeld'", "'2023'"), "FIN", fin,
            "Ingelezen: Voorbeeld (12345)  2023", true },
        { "financial without ident", facts({ { "Type", "A" } }) + algemeen("NULL", "'Voorbeeld'", "'2023'"), "FIN", fin,
            "Ingelezen: Voorbeeld 2023", true },
        { "financial without name", facts({ { "Type", "A" } }) + algemeen("'12345'", "NULL", "'2023'"), "FIN", fin,
            "Ingelezen: Onbekend (12345)  2023", true },
        { "financial, several files",
            facts({ { "Type", "a" }, { "Multiple", "TRUE" } }) + algemeen("'12345'", "'Voorbeeld'", "'2023'"), "FIN",
            fin, "Multiple auditfiles (zie details) o.a. : Voorbeeld (12345)  2023", true },
        { "financial with an empty Algemeen",
            facts({ { "Type", "A" } })
                + std::vector<
                    std::string> { "CREATE TABLE Algemeen (companyIdent TEXT, companyName TEXT, fiscalYear TEXT)" },
            "FIN", fin, "Ingelezen: Onbekend ", true },
        { "financial without Algemeen stops after the family line", facts({ { "Type", "A" } }), "FIN", fin,
            std::nullopt, false },
        { "payroll: name without second part", facts({ { "Type", "S" } }) + payroll("'Jansen'", "NULL", "'2022'"),
            "SAL", sal, "Ingelezen: Jansen 2022", true },
        { "payroll: second part appended without a blank",
            facts({ { "Type", "s" } }) + payroll("'Jansen'", "'-Smit'", "'2022'"), "SAL", sal,
            "Ingelezen: Jansen-Smit 2022", true },
        { "payroll without name: no Onbekend", facts({ { "Type", "S" } }) + payroll("NULL", "NULL", "'2022'"), "SAL",
            sal, "Ingelezen:  2022", true },
        { "payroll without its employer table stops",
            facts({ { "Type", "S" } }) + std::vector<std::string> { "CREATE TABLE Algemeen (Bljr TEXT)" }, "SAL", sal,
            std::nullopt, false },
        { "cash register, several files",
            facts({ { "Type", "P" }, { "Multiple", "true" } }) + algemeen("'77'", "'Kassa BV'", "'2024'"), "POS",
            "Auditfile Afrekensystemen :", "Multiple auditfiles (zie details) o.a. : Kassa BV (77)  2024", true },
        { "trips, several files: still Ingelezen",
            facts({ { "Type", "R" }, { "Multiple", "true" } }) + trips("'Vervoer BV'", "'AB-12-CD'", "'2024-01-01'"),
            "RIT", "Auditfile Ritregistratiesystemen :", "Ingelezen: Vervoer BV (AB-12-CD)  2024-01-01", true },
        { "no Type fact: financial, lines unchanged", facts({ { "Multiple", "true" } }), "FIN", std::nullopt,
            std::nullopt, true },
        { "Type stored twice counts as none", facts({ { "Type", "S" }, { "Type", "S" } }), "FIN", std::nullopt,
            std::nullopt, true },
        { "no Generiek table", { "CREATE TABLE Algemeen (x TEXT)" }, "FIN", std::nullopt, std::nullopt, true },
        { "unknown Type changes nothing", facts({ { "Type", "X" } }), std::nullopt, std::nullopt, std::nullopt, true },
    };

    for (const BannerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so no tables are left over from the case before.
        TempDir dir;
        createDatabaseFile(dir.file("data.sqlite"), c.statements);
        const BannerReading reading = readBanner(dir.file("data.sqlite"));
        EXPECT_EQ(reading.familyCode, c.familyCode);
        EXPECT_EQ(reading.familyLine, c.familyLine);
        EXPECT_EQ(reading.fileLine, c.fileLine);
        EXPECT_EQ(reading.goOn, c.goOn);
    }
}

TEST(Banner, NoWorkingDatabaseOrAnUnreadableOne)
{
    TempDir dir;
    // Nothing has been written to the directory yet, so this reads a path where no file exists.
    const BannerReading missing = readBanner(dir.file("data.sqlite"));
    EXPECT_EQ(missing.fileLine, std::optional<std::string>("geen auditfile geopend"));
    EXPECT_EQ(missing.familyCode, std::nullopt);
    EXPECT_EQ(missing.familyLine, std::optional<std::string>("")); // one line, no family over it
    // Without a database there is nothing more to refresh, unlike the unreadable file below, where
    // goOn stays true.
    EXPECT_FALSE(missing.goOn);

    // A file that is no database: the banner and the family stay, the refresh goes on.
    tallyrin::testing::writeFile(dir.file("data.sqlite"), std::string(4096, 'x'));
    const BannerReading unreadable = readBanner(dir.file("data.sqlite"));
    EXPECT_EQ(unreadable.familyCode, std::nullopt);
    EXPECT_EQ(unreadable.fileLine, std::nullopt);
    EXPECT_TRUE(unreadable.goOn);
    // The user is told why.
    EXPECT_NE(unreadable.problem.find("kan niet worden geopend"), std::string::npos) << unreadable.problem;
    EXPECT_NE(unreadable.problem.find(dir.file("data.sqlite")), std::string::npos) << unreadable.problem;
    // An absent file is a normal state with its own banner text, so it reports no problem.
    EXPECT_EQ(missing.problem, "");
}

TEST(Banner, AnEmptyAlgemeenClearsTheCompanyOfTheDatabaseBefore)
{
    TempDir dir;
    // Old values are planted first. The empty strings expected below then prove that applying the
    // reading clears them, and not that they were empty from the start.
    tallyrin::DeclaratiesADF::sADFcompID.set("VORIG");
    tallyrin::DeclaratiesADF::sADFyear.set("2020");
    createDatabaseFile(dir.file("data.sqlite"),
        facts({ { "Type", "A" } })
            + std::vector<std::string> {
                "CREATE TABLE Algemeen (companyIdent TEXT, companyName TEXT, fiscalYear TEXT)" });
    const BannerReading reading = readBanner(dir.file("data.sqlite"));
    tallyrin::app::applyBannerToSharedState(reading);
    EXPECT_EQ(tallyrin::DeclaratiesADF::sADFcompID.get(), "");
    EXPECT_EQ(tallyrin::DeclaratiesADF::sADFyear.get(), "");
    // Without rows in Algemeen there is no company to choose from, so the list of entity options
    // ends up empty as well.
    EXPECT_EQ(tallyrin::DECLenFUNCTIES::sFILTERoptionsENTITY.size(), 0u);
}

TEST(Banner, FinancialDataRebuildsTheFilterOptionsAndTheFirstYearAndCompany)
{
    TempDir dir;
    // The rows go in unsorted, with year 2023 and ident A both appearing twice. That lets the test
    // tell sorting and the removal of duplicates apart from plain reading order.
    createDatabaseFile(dir.file("data.sqlite"),
        facts({ { "Type", "A" } })
            + std::vector<std::string> {
                "CREATE TABLE Algemeen (companyIdent TEXT, companyName TEXT, fiscalYear TEXT)",
                "INSERT INTO Algemeen VALUES ('B', 'Beta', '2023')",
                "INSERT INTO Algemeen VALUES ('A', 'Alfa', '2022')",
                "INSERT INTO Algemeen VALUES ('A', 'Alfa bv', '2023')",
            });
    const BannerReading reading = readBanner(dir.file("data.sqlite"));
    // Both optionals are dereferenced below, so the test has to stop here if one is unset.
    ASSERT_TRUE(reading.yearOptions && reading.entityOptions);
    std::vector<std::string> years;
    for (const FilterOption& option : *reading.yearOptions) {
        // Freshly built options all start out chosen.
        EXPECT_TRUE(option.chosen);
        years.push_back(option.value);
    }
    // Three rows hold only two different years: 2023 appears once, and the order is ascending
    // although 2023 was inserted first.
    EXPECT_EQ(years, (std::vector<std::string> { "2022", "2023" }));
    std::vector<std::string> entities;
    for (const FilterOption& option : *reading.entityOptions) {
        EXPECT_TRUE(option.chosen);
        entities.push_back(option.value + "|" + option.name);
    }
    // A company stored under two names gives two options.
    EXPECT_EQ(entities, (std::vector<std::string> { "A|Alfa", "A|Alfa bv", "B|Beta" }));
    // Year and company match the row inserted first, not the first option of the sorted lists,
    // which would be 2022 and A.
    EXPECT_EQ(reading.fiscalYear, std::optional<std::string>("2023"));
    EXPECT_EQ(reading.companyIdent, std::optional<std::string>("B"));

    // Set to another family beforehand, so that FIN below can only come from applying the reading.
    tallyrin::DeclaratiesADF::sADFmainType.set("POS");
    tallyrin::app::applyBannerToSharedState(reading);
    EXPECT_EQ(tallyrin::DeclaratiesADF::sADFmainType.get(), "FIN");
    EXPECT_EQ(tallyrin::DeclaratiesADF::sADFyear.get(), "2023");
    // Three options for two idents, since ident A is stored under two names.
    EXPECT_EQ(tallyrin::DECLenFUNCTIES::sFILTERoptionsENTITY.size(), 3u);
}

TEST(Banner, OtherFamiliesLeaveTheFilterOptionsAlone)
{
    TempDir dir;
    // The cash-register table has the same columns as the financial one, so it is the Type fact P
    // and not the table layout that keeps the options unset.
    createDatabaseFile(dir.file("data.sqlite"), facts({ { "Type", "P" } }) + algemeen("'77'", "'Kassa'", "'2024'"));
    const BannerReading reading = readBanner(dir.file("data.sqlite"));
    // Unset rather than an empty list: an empty list would say that there are no options, an unset
    // one that this reading has nothing to say about them.
    EXPECT_FALSE(reading.yearOptions.has_value());
    EXPECT_FALSE(reading.entityOptions.has_value());
    EXPECT_FALSE(reading.fiscalYear.has_value());
}

TEST(Banner, FilterLineNamesTheChosenCompaniesAndYears)
{
    // Values are quoted and joined with " , "; a bar separates the two parts only when both are
    // present. An empty part is left out with its column name, and an empty filter gives an empty
    // line.
    const struct {
        EntityYearFilter filter;
        std::string line;
    } cases[] = {
        { {}, "" },
        { { { "0001", "0002" }, { "2023" } }, "Filter actief: companyIdent('0001' , '0002') | fiscalYear('2023')" },
        { { { "0001" }, {} }, "Filter actief: companyIdent('0001')" },
        { { {}, { "2022", "2023" } }, "Filter actief: fiscalYear('2022' , '2023')" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterLineText(c.filter), c.line);
}
