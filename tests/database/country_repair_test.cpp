/*
 * Tests two repairs on country data: one turns the country names of addresses into two-letter
 * codes through an alias table in a separate database, the other copies a country from a
 * relation's addresses to its tax registration country. Both return the number of rows they
 * changed, or an error. The tests build a small financial database in a temporary folder, run a
 * repair and compare the rows; where the repair must fail, they compare a snapshot of the file
 * from before and after. Triggers and connection faults make a repair fail halfway, to show that
 * it changes the whole set or nothing.
 */
#include "database/country_repair.h"

#include "maintenance_fixture.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tallyrin;
using namespace tallyrin::database;
using namespace tallyrin::testing;

namespace {

void makeAliases(const std::filesystem::path& folder)
{
    // The repair looks for this file name in the folder it is given, so the name must stay as it
    // is.
    const auto file = folder / "countryalias.sqlite";
    sqlite::Database db = std::move(tallyrin::testing::openWritable(file.string()).value());
    ASSERT_TRUE(db.exec("CREATE TABLE countryalias (alias TEXT, ISO2 TEXT)").ok());
    // Aliases are stored in the form the repair reduces a name to: lower case, no apostrophes,
    // other signs and accented letters as spaces, ends trimmed. So "U.S.A." is looked up as "u s
    // a" and "België" as "belgi". Two codes are odd on purpose: "nl " must come out as NL, and the
    // three-letter BEL must not be used.
    ASSERT_TRUE(db.exec("INSERT INTO countryalias VALUES ('nederland', 'NL'), ('the netherlands', 'NL'), "
                        "('holland', 'nl '), ('belgi', 'BE'), ('duitsland', 'DE'), ('c te divoire', 'CI'), "
                        "('cura ao', 'CW'), ('u s a', 'US'), ('bosnia herzegovina', 'BA'), ('belgie', 'BEL')")
                    .ok());
}

TEST(CountryToIso, NamesBecomeCodes)
{
    TempDir dir;
    makeAliases(dir.path());
    const auto file = dir.path() / "data.sqlite";
    // Addresses 1 to 7 have a usable alias, the others must stay as they are. The question marks
    // are escaped because two of them before a quote form a trigraph, which some language modes
    // replace by another character.
    makeFinancial(file,
        { "INSERT INTO Adressen (custSupID, ADRESsoort, country) VALUES "
          "('1', 'S', 'Nederland'), ('2', 'S', ' HOLLAND '), ('3', 'S', 'België'), "
          "('4', 'S', 'Côte d''Ivoire'), ('5', 'S', 'Curaçao'), ('6', 'S', 'U.S.A.'), "
          "('7', 'S', 'Bosnia-Herzegovina'), ('8', 'S', ' nl '), ('9', 'S', 'Belgie'), "
          "('10', 'S', '\?\?\?'), ('11', 'S', NULL), ('12', 'S', '   '), ('13', 'S', 'Atlantis')" });
    auto count = iUpdateAdressenCountryToISO2(file, dir.path());
    ASSERT_TRUE(count.ok()) << count.error().message;
    // Only rewritten addresses count. " nl " has no alias in this table, "Belgie" leads to a code
    // of three letters, and the other four have no name to look up or an unknown one.
    EXPECT_EQ(*count, 7);
    EXPECT_EQ(rows(file, "SELECT country FROM Adressen ORDER BY rowid"),
        (std::vector<std::string> {
            "NL", "NL", "BE", "CI", "CW", "US", "BA", " nl ", "Belgie", "???", "<null>", "   ", "Atlantis" }));
    // The codes written by the first run are not aliases here, so a second run finds nothing to
    // change.
    auto again = iUpdateAdressenCountryToISO2(file, dir.path());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, 0);
}

TEST(CountryToIso, FailuresAreErrorsAndRollBack)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    // The trigger refuses only the second address, so the first can already have been rewritten
    // when the repair fails.
    makeFinancial(file,
        { "INSERT INTO Adressen (custSupID, ADRESsoort, country) VALUES ('1', 'S', 'Nederland'), "
          "('2', 'S', 'Duitsland')",
            "CREATE TRIGGER refuse BEFORE UPDATE ON Adressen WHEN OLD.custSupID = '2' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END" });
    // Run before makeAliases, while the folder has no alias database.
    auto missing = iUpdateAdressenCountryToISO2(file, dir.path());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "countryalias.sqlite niet gevonden in Resources.");
    makeAliases(dir.path());
    const std::string before = snapshot(file);
    EXPECT_FALSE(iUpdateAdressenCountryToISO2(file, dir.path()).ok());
    EXPECT_EQ(snapshot(file), before);
    EXPECT_FALSE(iUpdateAdressenCountryToISO2(dir.path() / "missing.sqlite", dir.path()).ok());
}

TEST(TaxCountry, PrecedenceAndOverwrite)
{
    // R1 has a country on both address sorts, R2 only on P, R3 is already filled and R4 holds
    // blanks. The addresses of R5 each miss on one point: the status, the company or the year. R6
    // is filled but has no address.
    const std::vector<std::string> fixture {
        "INSERT INTO Relaties (custSupID, companyIdent, fiscalYear, taxRegistrationCountry) VALUES "
        "('R1', 'A', '2023', NULL), ('R2', 'A', '2023', ''), ('R3', 'A', '2023', 'FR'), ('R4', 'A', '2023', '  '), "
        "('R5', 'A', '2023', NULL), ('R6', 'A', '2023', 'FR')",
        "INSERT INTO Adressen (custSupID, companyIdent, fiscalYear, ADRESsoort, ADRESstatus, country) VALUES "
        "('R1', 'A', '2023', 'S', 'C', 'NL'), ('R1', 'A', '2023', 'P', 'C', 'BE'), "
        "('R2', 'A', '2023', 'S', 'C', NULL), ('R2', 'A', '2023', 'P', 'C', 'DE'), "
        "('R3', 'A', '2023', 'S', 'C', 'NL'), ('R4', 'A', '2023', 'S', 'C', ' nl '), "
        "('R5', 'A', '2023', 'S', 'X', 'NL'), ('R5', 'B', '2023', 'S', 'C', 'NL'), ('R5', 'A', '2024', 'P', 'C', 'NL')",
    };
    struct Case {
        // With 0 the S address goes before the P address; with 1 and 7 it is the other way round.
        // Either way the other sort is used when the preferred one has no country, which is how R2
        // gets DE.
        int kind;
        bool overwrite;
        std::int64_t count;
        std::vector<std::string> expected;
    };
    // Without overwrite R1, R2 and R4 are filled, which makes 3; with it R3 also goes from FR to
    // NL, which makes 4. R6 keeps FR even then, as no address offers a country. The country of R4
    // is trimmed from " nl " to "nl" but keeps its lower case.
    const std::vector<Case> cases {
        { 0, false, 3, { "NL", "DE", "FR", "nl", "<null>", "FR" } },
        { 1, false, 3, { "BE", "DE", "FR", "nl", "<null>", "FR" } },
        { 0, true, 4, { "NL", "DE", "NL", "nl", "<null>", "FR" } },
        { 7, true, 4, { "BE", "DE", "NL", "nl", "<null>", "FR" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.overwrite ? " overwrite" : ""));
        TempDir dir;
        const auto file = dir.path() / "data.sqlite";
        makeFinancial(file, fixture);
        // R3 and R6 have a country, and that is enough for the column not to count as empty.
        auto isEmpty = IsTaxRegistrationCountryEmpty(file);
        ASSERT_TRUE(isEmpty.ok());
        EXPECT_FALSE(*isEmpty);
        auto count = FillTaxRegistrationCountry(file, c.kind, c.overwrite);
        ASSERT_TRUE(count.ok()) << count.error().message;
        EXPECT_EQ(*count, c.count);
        EXPECT_EQ(rows(file, "SELECT taxRegistrationCountry FROM Relaties ORDER BY rowid"), c.expected);
    }
}

TEST(TaxCountry, EmptyCheckAndRollback)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file);
    // A table without relations counts as empty.
    EXPECT_TRUE(IsTaxRegistrationCountryEmpty(file).value());
    run(file,
        { "INSERT INTO Relaties (custSupID, companyIdent, fiscalYear, taxRegistrationCountry) VALUES "
          "('R1', 'A', '2023', '  '), ('R2', 'A', '2023', NULL), ('R3', 'A', '2023', '')",
            "INSERT INTO Adressen (custSupID, companyIdent, fiscalYear, ADRESsoort, ADRESstatus, country) "
            "VALUES ('R1', 'A', '2023', 'S', 'C', 'NL'), ('R3', 'A', '2023', 'S', 'C', 'BE')",
            "CREATE TRIGGER refuse BEFORE UPDATE ON Relaties WHEN OLD.custSupID = 'R3' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END" });
    // Blanks, NULL and an empty string all count as no country.
    EXPECT_TRUE(IsTaxRegistrationCountryEmpty(file).value());
    const std::string before = snapshot(file);
    // R1 could be filled but the trigger refuses R3, so the whole run has to be undone.
    EXPECT_FALSE(FillTaxRegistrationCountry(file, 0, false).ok());
    EXPECT_EQ(snapshot(file), before);
    EXPECT_FALSE(FillTaxRegistrationCountry(dir.path() / "missing.sqlite", 0, false).ok());
    EXPECT_FALSE(IsTaxRegistrationCountryEmpty(dir.path() / "missing.sqlite").ok());
}

} // namespace

namespace {

// The shipped alias list, made at build time from the ISO names and the readable list.
TEST(CountryToIso, ShippedAliasList)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    // Dutch, English, German and French names and a three-letter code: the built list has to know
    // them all, so every address changes and the count is 11.
    makeFinancial(file,
        { "INSERT INTO Adressen (custSupID, ADRESsoort, country) VALUES "
          "('1', 'S', 'Nederland'), ('2', 'S', 'Holland'), ('3', 'S', 'Côte d''Ivoire'), "
          "('4', 'S', 'U.S.A.'), ('5', 'S', 'Deutschland'), ('6', 'S', 'Pays-Bas'), "
          "('7', 'S', 'NLD'), ('8', 'S', 'België'), ('9', 'S', 'United Kingdom'), "
          "('10', 'S', 'Bosnia-Herzegovina'), ('11', 'S', 'Verenigde Staten')" });
    auto count = iUpdateAdressenCountryToISO2(file, TALLYRIN_BUILD_RESOURCES_DIR);
    ASSERT_TRUE(count.ok()) << count.error().message;
    EXPECT_EQ(rows(file, "SELECT country FROM Adressen ORDER BY rowid"),
        (std::vector<std::string> { "NL", "NL", "CI", "US", "DE", "NL", "NL", "BE", "GB", "BA", "US" }));
    EXPECT_EQ(*count, 11);
}

} // namespace

namespace {

// Stopped at any step, both repairs leave the file as it was.
TEST(CountryRepairs, InterruptedAnywhereLeaveTheFileAsItWas)
{
    TempDir dir;
    makeAliases(dir.path());
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file,
        { "INSERT INTO Relaties (custSupID, companyIdent, fiscalYear) VALUES ('R1', 'A', '2023'), "
          "('R2', 'A', '2023')",
            "INSERT INTO Adressen (custSupID, companyIdent, fiscalYear, ADRESsoort, ADRESstatus, country) "
            "VALUES ('R1', 'A', '2023', 'S', 'C', 'Nederland'), ('R2', 'A', '2023', 'P', 'C', 'Duitsland')" });
    const std::string before = snapshot(file);
    const std::vector<std::function<bool()>> repairs {
        [&] { return iUpdateAdressenCountryToISO2(file, dir.path()).ok(); },
        [&] { return FillTaxRegistrationCountry(file, 0, true).ok(); },
    };
    for (std::size_t i = 0; i < repairs.size(); ++i) {
        SCOPED_TRACE(i);
        int failures = 0;
        for (int steps = 0;; steps += 41) {
            // Lets the repair run a little longer in each pass: 0 steps, then 41, then 82. The
            // loop ends when a run completes before its limit.
            auto fault = ConnectionFault::afterSteps(steps);
            if (repairs[i]())
                break;
            ++failures;
            ASSERT_EQ(snapshot(file), before) << "after " << steps << " steps";
        }
        // At least the runs stopped at 0, 41 and 82 steps must have failed, or the loop would have
        // shown little about stopping midway.
        EXPECT_GT(failures, 2);
        // Undo the successful run for the next repair.
        run(file,
            { "UPDATE Adressen SET country = CASE custSupID WHEN 'R1' THEN 'Nederland' ELSE "
              "'Duitsland' END",
                "UPDATE Relaties SET taxRegistrationCountry = NULL" });
        // The next repair is measured against the same snapshot, so the reset has to be exact.
        ASSERT_EQ(snapshot(file), before);
    }
}

} // namespace
