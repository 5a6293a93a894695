/*
 * Checks the stores for search groups with their terms and for mapping groups with their lines,
 * against a small SQLite settings database. The tests that need data build it with
 * settingsFixture, call the store functions, and often read the tables back through rows() with
 * plain SQL. Two rules run through them: stored names are compared byte for byte and taken
 * literally, quotes and wildcards included, and a change that spans two tables happens in full or
 * not at all. Built-in group names are the exception, recognised in any case.
 */
#include "reference/mapping_scheme.h"
#include "reference/search_terms.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

// This file's names, apart from those of the files built with it.
namespace settings_stores_test {

using namespace tallyrin;
using namespace tallyrin::reference;
using tallyrin::testing::TempDir;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// The four tables as the settings database has them, with awkward names.
sqlite::Database settingsFixture(const TempDir& dir)
{
    // The database lives in the caller's folder, so the TempDir must be declared before the
    // database: locals are destroyed in reverse order, which lets go of the database before the
    // folder.
    auto db = tallyrin::testing::openWritable(dir.file("main.sqlite"));
    EXPECT_TRUE(db.ok());
    // The rows hold the hard cases: groups differing only in case, the switch written as aan, AAN
    // and Aan, the term a stored twice under o'neil, and number 1.1 stored twice under eigen.
    // Later counts rest on these rows, such as the 4 terms of o'neil.
    for (const char* sql : { "CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT)",
             "CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT)",
             "CREATE TABLE Mappinggroep (Mappinggroep TEXT, Standaard TEXT, versie TEXT)",
             "CREATE TABLE Mappings (Mappingnr TEXT, BP TEXT, Omschrijving TEXT, Niveau TEXT, Mappinggroep TEXT)",
             "INSERT INTO Zoekgroep VALUES ('StandaardNL', 'aan', '1'), ('StandaardEN', 'AAN', '1'), "
             "('o''neil', 'uit', '1'), ('100%_zeker', 'Aan', '1'), ('DROP TABLE x', 'uit', '1'), "
             "('standaardnl', 'aan', '1')",
             "INSERT INTO Zoektermen VALUES ('kas', 'StandaardNL'), ('b', 'o''neil'), ('a', 'o''neil'), "
             "('a', 'o''neil'), ('B', 'o''neil'), ('x', '100%_zeker')",
             "INSERT INTO Mappinggroep VALUES ('CasewareWP', '', '1.00'), ('eigen', 'false', '1'), "
             "('Eigen', 'false', '1')",
             "INSERT INTO Mappings VALUES ('2', 'B', 'Passiva', '1', 'eigen'), ('10', 'B', 'Tien', '1', 'eigen'), "
             "('1.1', 'B', 'Vaste', '2', 'eigen'), ('1.1', 'B', 'Dubbel', '2', 'eigen'), "
             "('1', 'B', 'Activa', '1', 'CasewareWP')" }) {
        auto status = db->exec(sql);
        EXPECT_TRUE(status.ok()) << sql << ": " << (status.ok() ? "" : status.error().message);
    }
    return std::move(db.value());
}

Rows rows(sqlite::Database& db, const std::string& sql)
{
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement.ok()) << sql;
    Rows out;
    while (statement->step()) {
        out.emplace_back();
        // Null is written out as a marker, so that an expected empty text cannot match a null
        // column.
        for (int i = 0; i < statement->columnCount(); ++i)
            out.back().push_back(statement->isNull(i) ? "<null>" : statement->text(i));
    }
    return out;
}

std::vector<std::string> groupNames(sqlite::Database& db)
{
    auto groups = listSearchGroups(db);
    EXPECT_TRUE(groups.ok());
    std::vector<std::string> names;
    // The switch is joined to the name, so one comparison checks order and state together:
    // StandaardEN, stored as AAN, must come out as StandaardEN+.
    for (const auto& group : groups.value())
        names.push_back(group.name + (group.active ? "+" : "-"));
    return names;
}

} // namespace

TEST(SearchTerms, BuiltInNamesIgnoreCase)
{
    const struct {
        const char* name;
        bool builtIn;
    } cases[] = { { "StandaardNL", true }, { "standaardnl", true }, { "STANDAARDEN", true }, { "StandaardNL ", false },
        { "StandaardDE", false }, { "", false } };
    for (const auto& c : cases)
        EXPECT_EQ(isBuiltInSearchGroup(c.name), c.builtIn) << c.name;
    EXPECT_TRUE(isBuiltInMappingGroup("casewarewp"));
    EXPECT_FALSE(isBuiltInMappingGroup("CasewareWP2"));
}

TEST(SearchTerms, GroupsInByteOrderWithTheirSwitch)
{
    TempDir dir;
    auto db = settingsFixture(dir);
    // Byte order puts digits before capitals and capitals before small letters, so 100%_zeker is
    // first and standaardnl last, away from StandaardNL.
    EXPECT_EQ(groupNames(db),
        (std::vector<std::string> {
            "100%_zeker+", "DROP TABLE x-", "StandaardEN+", "StandaardNL+", "o'neil-", "standaardnl+" }));

    ASSERT_TRUE(setSearchGroupActive(db, "StandaardNL", false).ok());
    ASSERT_TRUE(setSearchGroupActive(db, "o'neil", true).ok());
    EXPECT_EQ(rows(db, "SELECT GroepAanUit FROM Zoekgroep WHERE Zoektgroep IN ('StandaardNL', 'o''neil') ORDER BY 1"),
        (Rows { { "aan" }, { "uit" } }));

    // Exact duplicates are refused; a name differing in case is a new group.
    const struct {
        const char* name;
        WriteOutcome outcome;
    } adds[] = { { "o'neil", WriteOutcome::AlreadyStored }, { "O'NEIL", WriteOutcome::Written },
        { "%", WriteOutcome::Written }, { "StandaardNL", WriteOutcome::AlreadyStored } };
    // The group % would match every name if it were used as a LIKE pattern; as plain text it is
    // new and is written.
    for (const auto& c : adds) {
        auto added = addSearchGroup(db, c.name);
        ASSERT_TRUE(added.ok()) << c.name;
        EXPECT_EQ(added.value(), c.outcome) << c.name;
    }
    EXPECT_EQ(rows(db, "SELECT GroepAanUit, versie FROM Zoekgroep WHERE Zoektgroep = '%'"), (Rows { { "aan", "1" } }));
}

TEST(SearchTerms, RenameAndDeleteCarryTheTermsOrNothing)
{
    TempDir dir;
    auto db = settingsFixture(dir);

    // A name in use is refused; nothing moves.
    auto taken = renameSearchGroup(db, "o'neil", "100%_zeker");
    ASSERT_TRUE(taken.ok());
    EXPECT_EQ(taken.value(), WriteOutcome::AlreadyStored);
    EXPECT_EQ(rows(db, "SELECT count(*) FROM Zoektermen WHERE Zoekgroep = 'o''neil'"), (Rows { { "4" } }));

    // Only the case differs, yet the new name is not taken for a duplicate of the old one, and the
    // four terms move along.
    auto renamed = renameSearchGroup(db, "o'neil", "O'Neil");
    ASSERT_TRUE(renamed.ok());
    EXPECT_EQ(renamed.value(), WriteOutcome::Written);
    EXPECT_EQ(rows(db, "SELECT Zoekgroep, count(*) FROM Zoektermen GROUP BY Zoekgroep ORDER BY 1"),
        (Rows { { "100%_zeker", "1" }, { "O'Neil", "4" }, { "StandaardNL", "1" } }));

    // A failing second statement rolls the first back.
    ASSERT_TRUE(
        db.exec("CREATE TRIGGER refuse BEFORE UPDATE ON Zoektermen BEGIN SELECT RAISE(ABORT, 'nee'); END").ok());
    auto failed = renameSearchGroup(db, "O'Neil", "nieuw");
    ASSERT_FALSE(failed.ok());
    // The trigger's own text must reach the caller, which shows that the error comes from the
    // update of the terms and not from an earlier check.
    EXPECT_NE(failed.error().message.find("nee"), std::string::npos);
    EXPECT_EQ(rows(db, "SELECT count(*) FROM Zoekgroep WHERE Zoektgroep = 'O''Neil'"), (Rows { { "1" } }));

    ASSERT_TRUE(db.exec("CREATE TRIGGER keep BEFORE DELETE ON Zoekgroep BEGIN SELECT RAISE(ABORT, 'nee'); END").ok());
    EXPECT_FALSE(deleteSearchGroup(db, "O'Neil").ok());
    // The terms must still be there, whichever of the two tables the delete touches first.
    EXPECT_EQ(rows(db, "SELECT count(*) FROM Zoektermen WHERE Zoekgroep = 'O''Neil'"), (Rows { { "4" } }));
    ASSERT_TRUE(db.exec("DROP TRIGGER keep").ok());
    // The refuse trigger still stands, but it fires on updates only, so this delete goes through.
    ASSERT_TRUE(deleteSearchGroup(db, "O'Neil").ok());
    EXPECT_EQ(rows(db, "SELECT count(*) FROM Zoektermen WHERE Zoekgroep = 'O''Neil'"), (Rows { { "0" } }));
    EXPECT_EQ(rows(db, "SELECT count(*) FROM Zoekgroep WHERE Zoektgroep = 'O''Neil'"), (Rows { { "0" } }));
}

TEST(SearchTerms, TermsAddChangeDelete)
{
    TempDir dir;
    auto db = settingsFixture(dir);
    auto terms = listSearchTerms(db, "o'neil");
    ASSERT_TRUE(terms.ok());
    EXPECT_EQ(terms.value(), (std::vector<std::string> { "B", "a", "a", "b" }));

    const struct {
        const char* term;
        WriteOutcome outcome;
    } adds[] = { { "a", WriteOutcome::AlreadyStored }, { "A", WriteOutcome::Written }, { "kas", WriteOutcome::Written },
        { "' OR 1=1 --", WriteOutcome::Written } };
    // Duplicates are looked for within one group and by exact case: A differs from a, and kas is
    // stored only under StandaardNL. The text with a quote must be stored as it stands, not run as
    // SQL.
    for (const auto& c : adds) {
        auto added = addSearchTerm(db, "o'neil", c.term);
        ASSERT_TRUE(added.ok());
        EXPECT_EQ(added.value(), c.outcome) << c.term;
    }
    // Both duplicate rows change; a text already in the group is refused.
    EXPECT_EQ(changeSearchTerm(db, "o'neil", "a", "b").value(), WriteOutcome::AlreadyStored);
    EXPECT_EQ(changeSearchTerm(db, "o'neil", "a", "c").value(), WriteOutcome::Written);
    ASSERT_TRUE(deleteSearchTerm(db, "o'neil", "kas").ok());
    EXPECT_EQ(
        listSearchTerms(db, "o'neil").value(), (std::vector<std::string> { "' OR 1=1 --", "A", "B", "b", "c", "c" }));
    // The term kas was deleted from o'neil only; the same term in the other group stays.
    EXPECT_EQ(listSearchTerms(db, "StandaardNL").value(), (std::vector<std::string> { "kas" }));
    // As a pattern 100% would find the term of 100%_zeker; as a name it belongs to no group.
    EXPECT_TRUE(listSearchTerms(db, "100%").value().empty());
}

TEST(MappingScheme, GroupsAndLines)
{
    TempDir dir;
    auto db = settingsFixture(dir);
    EXPECT_EQ(listMappingGroups(db).value(), (std::vector<std::string> { "CasewareWP", "Eigen", "eigen" }));
    EXPECT_EQ(addMappingGroup(db, "eigen").value(), WriteOutcome::AlreadyStored);
    EXPECT_EQ(addMappingGroup(db, "50%_").value(), WriteOutcome::Written);
    EXPECT_EQ(rows(db, "SELECT Standaard, versie FROM Mappinggroep WHERE Mappinggroep = '50%_'"),
        (Rows { { "false", "1" } }));

    auto lines = listMappings(db, "eigen");
    ASSERT_TRUE(lines.ok());
    std::vector<std::string> numbers;
    for (const auto& line : lines.value())
        numbers.push_back(line.number);
    // Numbers sort as text: 1.1 comes before 10 because a full stop has a lower byte than 0, and 2
    // comes last.
    EXPECT_EQ(numbers, (std::vector<std::string> { "1.1", "1.1", "10", "2" }));

    const struct {
        const char* number;
        const char* description;
        WriteOutcome outcome;
        const char* level;
    } adds[] = { { "2", "Dubbel", WriteOutcome::AlreadyStored, nullptr },
        { "1.2.3.4", "Vier | met streep", WriteOutcome::Written, "4" }, { "", "", WriteOutcome::Written, "1" },
        { "", "", WriteOutcome::AlreadyStored, nullptr }, { "a.b", "x", WriteOutcome::Written, "2" } };
    for (const auto& c : adds) {
        auto added = addMapping(db, "eigen", c.number, "R", c.description);
        ASSERT_TRUE(added.ok());
        EXPECT_EQ(added.value(), c.outcome) << c.number;
        if (c.level) {
            EXPECT_EQ(rows(db,
                          "SELECT Niveau, BP, Omschrijving FROM Mappings WHERE Mappinggroep = 'eigen' AND Mappingnr = '"
                              + std::string(c.number) + "'"),
                (Rows { { c.level, "R", c.description } }));
        }
    }
    // The same number in another group, or in other case, is not a duplicate.
    EXPECT_EQ(addMapping(db, "Eigen", "2", "B", "x").value(), WriteOutcome::Written);
    EXPECT_EQ(addMapping(db, "eigen", "A.B", "B", "x").value(), WriteOutcome::Written);

    ASSERT_TRUE(deleteMapping(db, "eigen", "1.1").ok());
    EXPECT_EQ(rows(db, "SELECT count(*) FROM Mappings WHERE Mappingnr = '1.1'"), (Rows { { "0" } }));

    // The group goes with its lines, or not at all.
    ASSERT_TRUE(
        db.exec("CREATE TRIGGER keep BEFORE DELETE ON Mappinggroep BEGIN SELECT RAISE(ABORT, 'nee'); END").ok());
    EXPECT_FALSE(deleteMappingGroup(db, "eigen").ok());
    EXPECT_EQ(rows(db, "SELECT count(*) FROM Mappings WHERE Mappinggroep = 'eigen'"), (Rows { { "6" } }));
    ASSERT_TRUE(db.exec("DROP TRIGGER keep").ok());
    ASSERT_TRUE(deleteMappingGroup(db, "eigen").ok());
    // Eigen keeps its one line: deleting eigen must not reach a group whose name differs only in
    // case.
    EXPECT_EQ(rows(db, "SELECT Mappinggroep, count(*) FROM Mappings GROUP BY 1 ORDER BY 1"),
        (Rows { { "CasewareWP", "1" }, { "Eigen", "1" } }));
    EXPECT_EQ(listMappingGroups(db).value(), (std::vector<std::string> { "50%_", "CasewareWP", "Eigen" }));
}

} // namespace settings_stores_test
