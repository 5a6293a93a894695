/*
 * Checks the content the program puts into its settings database by itself: two groups of search
 * terms and the built-in mapping scheme read from mappingCW.csv. Tests first call freshSettings,
 * which prepares a database in a TempDir and makes it the one the shared routines use; they then
 * run a routine and inspect the tables through connections of their own. The main rules are that a
 * repeated run changes nothing, that a user's own groups are left alone, and that a failed import
 * leaves the tables as they were.
 */
#include "app/builtin_mapping.h"
#include "app/search_term_groups.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "support/setting_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

using namespace tallyrin;
using namespace tallyrin::app;
using namespace tallyrin::core;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// Must run before the routines under test, because syncSearchTermGroups and the import functions
// take no location: they find the database through useSettingsAt. The returned location lets the
// helpers below open the same file with the same key.
SettingsLocation freshSettings(const TempDir& dir)
{
    SettingsLocation location { dir.file(kSettingsFileName), "test-key" };
    auto prepared = prepareSettingsDatabase(location);
    EXPECT_TRUE(prepared.ok());
    tallyrin::testing::useSettingsAt(location);
    return location;
}

// Opens a connection for this one statement. A failed ASSERT here ends only this helper, not the
// calling test, which then goes on with the change not made.
void exec(const SettingsLocation& location, const std::string& sql)
{
    auto db = tallyrin::testing::openSettingsAt(location);
    ASSERT_TRUE(db.ok());
    auto status = db->exec(sql);
    ASSERT_TRUE(status.ok()) << status.error().message;
}

// Returns every value as text, so numbers are compared as strings such as "1". EXPECT is used
// because the ASSERT macros need a function that returns void.
std::vector<std::vector<std::string>> rows(const SettingsLocation& location, const std::string& sql)
{
    std::vector<std::vector<std::string>> result;
    auto db = tallyrin::testing::openSettingsAt(location);
    EXPECT_TRUE(db.ok());
    auto stmt = db->prepare(sql);
    EXPECT_TRUE(stmt.ok()) << sql;
    while (stmt->step()) {
        std::vector<std::string> row;
        for (int i = 0; i < stmt->columnCount(); ++i)
            row.push_back(stmt->text(i));
        result.push_back(std::move(row));
    }
    return result;
}

// For queries with a single number as result. With no row at all, at(0) throws and the test fails
// instead of reading past the end.
std::int64_t count(const SettingsLocation& location, const std::string& sql)
{
    return std::stoll(rows(location, sql).at(0).at(0));
}

} // namespace

TEST(SearchTermGroups, NewDatabaseGetsBothGroupsSwitchedOn)
{
    TempDir dir;
    SettingsLocation settings = freshSettings(dir);
    EXPECT_EQ(syncSearchTermGroups(), std::vector<std::string> {});
    EXPECT_EQ(rows(settings, "SELECT Zoektgroep, GroepAanUit, versie FROM Zoekgroep ORDER BY rowid"),
        (std::vector<std::vector<std::string>> { { "StandaardNL", "aan", "1" }, { "StandaardEN", "aan", "1" } }));
    // Fixed sizes of the built-in lists, 29 and 27; adding or removing a built-in term means
    // changing these numbers, and for StandaardEN also the totals in the next test.
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Zoektermen WHERE Zoekgroep = 'StandaardNL'"), 29);
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Zoektermen WHERE Zoekgroep = 'StandaardEN'"), 27);
    EXPECT_EQ(rows(settings, "SELECT Zoekterm FROM Zoektermen ORDER BY rowid LIMIT 1")[0][0], "fraude");

    // A second start changes nothing.
    const auto before = rows(settings, "SELECT rowid, * FROM Zoektermen");
    EXPECT_EQ(syncSearchTermGroups(), std::vector<std::string> {});
    // With rowid in the comparison, terms that were removed and stored again under new ids would
    // show up too, not just changed text.
    EXPECT_EQ(rows(settings, "SELECT rowid, * FROM Zoektermen"), before);
}

TEST(SearchTermGroups, RepairsTermsAndReplacesThemOnAVersionChange)
{
    TempDir dir;
    SettingsLocation settings = freshSettings(dir);
    ASSERT_TRUE(syncSearchTermGroups().empty());
    // Sets up one deviation of each kind: a missing term, an unknown one, one that differs only in
    // case, a duplicate, a group of the user's own, and a built-in group that is switched off.
    exec(settings, "DELETE FROM Zoektermen WHERE Zoekterm = 'rolex'");
    exec(settings,
        "INSERT INTO Zoektermen VALUES ('extra', 'StandaardEN'), ('Fraud', 'StandaardEN'), "
        "('cash', 'StandaardEN'), ('eigen', 'Mijn groep')");
    exec(settings, "INSERT INTO Zoekgroep VALUES ('Mijn groep', 'aan', '')");
    exec(settings, "UPDATE Zoekgroep SET GroepAanUit = 'uit' WHERE Zoektgroep = 'StandaardEN'");

    // Version "1": missing terms back, extra and duplicate rows kept, case counts.
    ASSERT_TRUE(syncSearchTermGroups().empty());
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Zoektermen WHERE Zoekterm = 'rolex'"), 1);
    // The 27 built-in terms plus the three rows inserted above. Had 'Fraud' been taken for the
    // built-in term in lower case, or the second 'cash' been removed, the total would differ.
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Zoektermen WHERE Zoekgroep = 'StandaardEN'"), 30);

    // Another version: the group's own 27 terms once each, the switch kept.
    exec(settings, "UPDATE Zoekgroep SET versie = NULL WHERE Zoektgroep = 'StandaardEN'");
    ASSERT_TRUE(syncSearchTermGroups().empty());
    // The total and the distinct count are both needed: together they show that the three added
    // rows are gone and that no term is stored twice.
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Zoektermen WHERE Zoekgroep = 'StandaardEN'"), 27);
    EXPECT_EQ(count(settings, "SELECT count(DISTINCT Zoekterm) FROM Zoektermen WHERE Zoekgroep = 'StandaardEN'"), 27);
    EXPECT_EQ(rows(settings, "SELECT GroepAanUit, versie FROM Zoekgroep WHERE Zoektgroep = 'StandaardEN'"),
        (std::vector<std::vector<std::string>> { { "uit", "1" } }));
    EXPECT_EQ(rows(settings, "SELECT Zoekterm FROM Zoektermen WHERE Zoekgroep = 'Mijn groep'"),
        (std::vector<std::vector<std::string>> { { "eigen" } }));
    // This group's version is not "1" either, yet it keeps its row and its term: the version check
    // applies to the built-in groups alone.
    EXPECT_EQ(rows(settings, "SELECT versie FROM Zoekgroep WHERE Zoektgroep = 'Mijn groep'"),
        (std::vector<std::vector<std::string>> { { "" } }));
}

TEST(SearchTermGroups, FailuresBecomeMessages)
{
    TempDir dir;
    SettingsLocation settings = freshSettings(dir);
    exec(settings, "DROP TABLE Zoektermen");
    auto messages = syncSearchTermGroups();
    // One message per group: a failure in the first group does not keep the second from being
    // tried.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Fout bij verwerken van groep StandaardNL: no such table: Zoektermen");
    EXPECT_EQ(messages[1], "Fout bij verwerken van groep StandaardEN: no such table: Zoektermen");
    // Both group rows are there even though their terms could not be stored.
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Zoekgroep"), 2);

    SettingsLocation absent { dir.file("absent.sqlite"), "test-key" };
    tallyrin::testing::useSettingsAt(absent);
    // When the database cannot be opened there is a single message for the whole run, not one per
    // group.
    EXPECT_EQ(syncSearchTermGroups(), std::vector<std::string> { "Kan geen verbinding maken met de database." });
}

TEST(BuiltInMapping, LinesAreSplitTrimmedAndLevelled)
{
    struct Case {
        const char* line;
        bool ok;
        // The level is the number of dots plus one, so "2." counts as level 2 although nothing
        // follows the dot. Fields are split at each semicolon and trimmed; those after the third
        // are ignored, which makes "netto" the marker of "3;Omzet; netto;R". Quotes have no
        // special meaning and stay in the text. The third field may be empty but must be present,
        // and a line without a number is refused.
        MappingLine expected;
    } cases[] = {
        { "1;Activa;B", true, { "1", "Activa", "B", 1 } },
        { " 1.1 ; Vaste activa ; B ", true, { "1.1", "Vaste activa", "B", 2 } },
        { "1.1.1;Gebouwen;B;extra;veld", true, { "1.1.1", "Gebouwen", "B", 3 } },
        { "2.;Passiva;B", true, { "2.", "Passiva", "B", 2 } },
        { "3;Omzet; netto;R", true, { "3", "Omzet", "netto", 1 } },
        { "4;\"Kosten\";R", true, { "4", "\"Kosten\"", "R", 1 } },
        { "5;Leeg;", true, { "5", "Leeg", "", 1 } },
        { "6;Te kort", false, {} },
        { ";Geen nummer;B", false, {} },
        { "geen velden", false, {} },
    };
    for (const auto& c : cases) {
        MappingLine line;
        // Stops at the first wrong verdict, since the fields of a line that was wrongly refused
        // say nothing.
        ASSERT_EQ(parseMappingLine(c.line, line), c.ok) << c.line;
        if (!c.ok)
            continue;
        EXPECT_EQ(line.number, c.expected.number) << c.line;
        EXPECT_EQ(line.description, c.expected.description) << c.line;
        EXPECT_EQ(line.marker, c.expected.marker) << c.line;
        EXPECT_EQ(line.level, c.expected.level) << c.line;
    }
}

TEST(BuiltInMapping, ImportsOnceWithItsGroupRow)
{
    TempDir dir;
    SettingsLocation settings = freshSettings(dir);
    const std::string csv = dir.file("mappingCW.csv");
    // A leading empty line is the heading; the real heading then counts as a line.
    writeFile(csv, "\r\nnr;omschrijving;BP\r\n1;Activa;B\r\n\r\n  \n1.1;Vaste activa;B\r2;Kort;\n3;fout\n");
    auto status = importBuiltInMappingIfNeeded(csv);
    ASSERT_TRUE(status.ok()) << status.error().message;
    // The group row is what later imports look at to decide whether there is anything to do.
    EXPECT_EQ(rows(settings, "SELECT * FROM Mappinggroep"),
        (std::vector<std::vector<std::string>> { { "CasewareWP", "", "1.00" } }));
    EXPECT_EQ(rows(settings, "SELECT Mappingnr, BP, Omschrijving, Niveau, Mappinggroep FROM Mappings ORDER BY rowid"),
        (std::vector<std::vector<std::string>> { { "nr", "BP", "omschrijving", "1", "CasewareWP" },
            { "1", "B", "Activa", "1", "CasewareWP" }, { "1.1", "B", "Vaste activa", "2", "CasewareWP" },
            { "2", "", "Kort", "1", "CasewareWP" } }));

    // The group exists: nothing is read or written, even with another file.
    writeFile(csv, "kop\n9;Nieuw;B\n");
    ASSERT_TRUE(importBuiltInMappingIfNeeded(csv).ok());
    // Still the four lines of the first file; an import of the new one would have added number 9.
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Mappings"), 4);

    // The editor's refresh removes the group and imports afresh.
    exec(settings, "DELETE FROM Mappings WHERE Mappinggroep = 'CasewareWP'");
    // Removing the lines alone would not be enough, because an existing group row stops the
    // import.
    exec(settings, "DELETE FROM Mappinggroep WHERE Mappinggroep = 'CasewareWP'");
    ASSERT_TRUE(importBuiltInMappingIfNeeded(csv).ok());
    EXPECT_EQ(rows(settings, "SELECT Mappingnr FROM Mappings"), (std::vector<std::vector<std::string>> { { "9" } }));
}

TEST(BuiltInMapping, HeadingOnlyGivesTheGroupWithoutLines)
{
    TempDir dir;
    SettingsLocation settings = freshSettings(dir);
    // One line without a line end: it is taken as the heading even though it would parse as a
    // mapping line.
    writeFile(dir.file("mappingCW.csv"), "1;Alleen de kop;B");
    ASSERT_TRUE(importBuiltInMappingIfNeeded(dir.file("mappingCW.csv")).ok());
    // The group row is written all the same, so the next start sees the import as done.
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Mappinggroep"), 1);
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Mappings"), 0);
}

TEST(BuiltInMapping, FailureLeavesNoEmptyGroupBehind)
{
    TempDir dir;
    SettingsLocation settings = freshSettings(dir);

    auto missing = importBuiltInMappingIfNeeded(dir.file("mappingCW.csv"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "mappingCW.csv niet gevonden in Resources-folder.");
    // A group row left behind here would block the import at the next start, even once the file is
    // in place.
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Mappinggroep"), 0);

    // A line that cannot be stored rolls back the group row with the lines.
    writeFile(dir.file("mappingCW.csv"), "kop\n1;Activa;B\n2;Passiva;B\n");
    // The trigger lets number 1 through and refuses number 2, so the import fails with a line
    // already inserted. RAISE(ABORT) undoes only the statement that failed; the earlier insert and
    // the group row disappear only if the import rolls back its own transaction.
    exec(settings,
        "CREATE TRIGGER refuse BEFORE INSERT ON Mappings WHEN NEW.Mappingnr = '2' "
        "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END");
    auto failed = importBuiltInMappingIfNeeded(dir.file("mappingCW.csv"));
    ASSERT_FALSE(failed.ok());
    // Lines are counted from 1 with the heading included: kop is 1, Activa 2 and Passiva 3.
    EXPECT_EQ(failed.error().line, 3);
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Mappinggroep"), 0);
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Mappings"), 0);

    // The next start tries again.
    exec(settings, "DROP TRIGGER refuse");
    // Works without any cleaning up, because the failed attempt left no group row.
    ASSERT_TRUE(importBuiltInMappingIfNeeded(dir.file("mappingCW.csv")).ok());
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Mappings"), 2);
}

TEST(BuiltInMapping, RefreshReplacesTheGroupOrLeavesItWhole)
{
    TempDir dir;
    SettingsLocation settings = freshSettings(dir);
    const std::string csv = dir.file("mappingCW.csv");
    writeFile(csv, "kop\n1;Activa;B\n1.1;Vaste activa;B\n");
    ASSERT_TRUE(importBuiltInMappingIfNeeded(csv).ok());
    exec(settings, "INSERT INTO Mappings VALUES ('9', 'R', 'Eigen regel', '1', 'CasewareWP')");
    // Has the same number as a built-in line but another group, so a refresh that deleted by
    // number instead of by group would lose it.
    exec(settings, "INSERT INTO Mappings VALUES ('1', 'B', 'Ander schema', '1', 'Eigen')");

    // The user's own line in the built-in group goes; other groups stay.
    writeFile(csv, "kop\n1;Activa;B\n1.1.2.1;Gebouwen;B\n");
    auto status = refreshBuiltInMapping(csv);
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(rows(settings, "SELECT Mappingnr, Niveau, Mappinggroep FROM Mappings ORDER BY Mappinggroep, Mappingnr"),
        (std::vector<std::vector<std::string>> {
            { "1", "1", "CasewareWP" }, { "1.1.2.1", "4", "CasewareWP" }, { "1", "1", "Eigen" } }));
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Mappinggroep WHERE Mappinggroep = 'CasewareWP'"), 1);

    // Without the file, or with a line that cannot be stored, the group stays as it was.
    const auto before = rows(settings, "SELECT * FROM Mappings ORDER BY rowid");
    fs::remove(csv);
    auto missing = refreshBuiltInMapping(csv);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "mappingCW.csv niet gevonden in Resources-folder.");
    // Number 5 is stored before the trigger refuses number 2, so the refresh has both to drop a
    // new line and to bring back the deleted ones.
    writeFile(csv, "kop\n5;Nieuw;B\n2;Passiva;B\n");
    exec(settings,
        "CREATE TRIGGER refuse BEFORE INSERT ON Mappings WHEN NEW.Mappingnr = '2' "
        "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END");
    EXPECT_FALSE(refreshBuiltInMapping(csv).ok());
    // Compares complete rows in rowid order, so neither the new number 5 nor a lost old line can
    // go unnoticed.
    EXPECT_EQ(rows(settings, "SELECT * FROM Mappings ORDER BY rowid"), before);
    EXPECT_EQ(count(settings, "SELECT count(*) FROM Mappinggroep WHERE Mappinggroep = 'CasewareWP'"), 1);
}

// Every line of the shipped scheme parses, and its numbering reaches level 4.
TEST(BuiltInMapping, ShippedSchemeReachesTheFourthLevel)
{
    // Binary mode hands over the bytes of the file unchanged on every platform, line ends
    // included.
    std::ifstream in(fs::path(TALLYRIN_BUILD_RESOURCES_DIR) / "mappingCW.csv", std::ios::binary);
    ASSERT_TRUE(in);
    std::string text;
    // Drops the heading, which the import does not treat as a mapping line either.
    std::getline(in, text);
    int deepest = 0;
    MappingLine line;
    while (std::getline(in, text)) {
        // The import passes over a line it cannot parse without an error, as with "3;fout" above,
        // so a malformed line in the shipped file would go unnoticed there. Here it fails and its
        // text is shown.
        ASSERT_TRUE(parseMappingLine(text, line)) << text;
        deepest = std::max(deepest, line.level);
    }
    EXPECT_EQ(deepest, 4);
}

TEST(SettingsRoutines, WorkOnTheSettingsDatabaseOfTheSharedState)
{
    TempDir dir;
    SettingsLocation settings = freshSettings(dir);
    // These two members tell the DECLenFUNCTIES routines which file and key to use, so they must
    // be set before the calls below.
    DECLenFUNCTIES::DBfolderALG = settings.file;
    DECLenFUNCTIES::sALGkey = settings.key;
    // The apostrophe shows that a value is stored as data: pasted unescaped into quoted SQL, it
    // would end the string early.
    DECLenFUNCTIES::SetALGEMEEN("SaveFolder", "/tmp/o'neil");
    DECLenFUNCTIES::SetFORM("CB1", "ADFF01", "true");
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("SaveFolder")), "/tmp/o'neil");
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetFORM("CB1", "ADFF01")), "true");
    EXPECT_TRUE(DECLenFUNCTIES::SyncZoekgroepen().empty());
    // The file is still there and still holds the value; only the key has changed. The read must
    // then report an error and not hand back the stored path.
    DECLenFUNCTIES::sALGkey = "wrong";
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("SaveFolder")), "<error>");
    // Both members are shared and outlive this test, so they are emptied to keep later tests from
    // using this file or the wrong key.
    DECLenFUNCTIES::DBfolderALG.clear();
    DECLenFUNCTIES::sALGkey.clear();
}
