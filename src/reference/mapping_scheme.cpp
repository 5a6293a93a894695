/*
 * Lists, adds and deletes mapping groups and their lines, either by stepping a prepared select or
 * by handing SQL and its values to shared helpers. A line belongs to a group through the name in
 * its Mappinggroep column, so each statement on lines filters on or stores that name. No state is
 * kept here between calls.
 */
#include "reference/mapping_scheme.h"

#include "core/string_helpers.h"
#include "reference/text_statements.h"

namespace tallyrin::reference {

bool isBuiltInMappingGroup(std::string_view name)
{
    return equalsNoCase(name, "CasewareWP");
}

// Counts dots, starting from 1: "1.2.3" has two and gives 3. A trailing dot counts as well, so
// "1." gives 2.
int mappingLevel(std::string_view number)
{
    int level = 1;
    for (char c : number)
        level += c == '.' ? 1 : 0;
    return level;
}

Result<std::vector<std::string>> listMappingGroups(sqlite::Database& db)
{
    auto statement = db.prepare("SELECT Mappinggroep FROM Mappinggroep ORDER BY Mappinggroep");
    if (!statement)
        return statement.error();
    std::vector<std::string> groups;
    while (statement->step())
        groups.push_back(statement->text(0));
    // Separates the end of the rows from a failed step, so a partial list is not returned as
    // complete.
    if (!statement->ok())
        return statement->error();
    return groups;
}

Result<WriteOutcome> addMappingGroup(sqlite::Database& db, std::string_view name)
{
    return insertUnlessPresent(db, "SELECT 1 FROM Mappinggroep WHERE Mappinggroep = ?", { name },
        "INSERT INTO Mappinggroep (Mappinggroep, Standaard, versie) VALUES (?, ?, ?)", { name, "false", "1" });
}

// Lines go before their group, so no step leaves lines whose group is gone.
Status deleteMappingGroup(sqlite::Database& db, std::string_view name)
{
    return runAllWithText(
        db, { "DELETE FROM Mappings WHERE Mappinggroep = ?", "DELETE FROM Mappinggroep WHERE Mappinggroep = ?" }, name);
}

Result<std::vector<MappingEntry>> listMappings(sqlite::Database& db, std::string_view group)
{
    auto statement = db.prepare(
        "SELECT Mappingnr, BP, Omschrijving, Niveau FROM Mappings WHERE Mappinggroep = ? ORDER BY Mappingnr");
    if (!statement)
        return statement.error();
    statement->bind(1, group);
    std::vector<MappingEntry> lines;
    while (statement->step())
        lines.push_back({ statement->text(0), statement->text(1), statement->text(2), statement->text(3) });
    if (!statement->ok())
        return statement->error();
    return lines;
}

// A number needs to be unique only within its group. `level` is a named string because the value
// list refers to its text during the call.
Result<WriteOutcome> addMapping(sqlite::Database& db, std::string_view group, std::string_view number,
    std::string_view kind, std::string_view description)
{
    const std::string level = std::to_string(mappingLevel(number));
    return insertUnlessPresent(db, "SELECT 1 FROM Mappings WHERE Mappingnr = ? AND Mappinggroep = ?", { number, group },
        "INSERT INTO Mappings (Mappingnr, BP, Omschrijving, Niveau, Mappinggroep) VALUES (?, ?, ?, ?, ?)",
        { number, kind, description, level, group });
}

Status deleteMapping(sqlite::Database& db, std::string_view group, std::string_view number)
{
    return runWithTexts(db, "DELETE FROM Mappings WHERE Mappinggroep = ? AND Mappingnr = ?", { group, number });
}

} // namespace tallyrin::reference
