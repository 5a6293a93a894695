/*
 * Reads and changes search groups and their terms, mostly through the helpers for statements with
 * text parameters. A term belongs to a group by the group's name, not by a number, so renaming or
 * deleting a group has to touch both tables in one transaction. Adding or renaming first looks for
 * the new text and reports AlreadyStored instead of writing a duplicate.
 */
#include "reference/search_terms.h"

#include "core/string_helpers.h"
#include "reference/text_statements.h"

namespace tallyrin::reference {

// The writes below do not consult this; they treat a built-in group like any other.
bool isBuiltInSearchGroup(std::string_view name)
{
    return equalsNoCase(name, "StandaardNL") || equalsNoCase(name, "StandaardEN");
}

Result<std::vector<SearchGroup>> listSearchGroups(sqlite::Database& db)
{
    auto statement = db.prepare("SELECT Zoektgroep, GroepAanUit FROM Zoekgroep ORDER BY Zoektgroep");
    if (!statement)
        return statement.error();
    std::vector<SearchGroup> groups;
    // Any stored value other than "aan" counts as switched off.
    while (statement->step())
        groups.push_back({ statement->text(0), equalsNoCase(statement->textView(1), "aan") });
    // The loop ends on the last row and on an error alike; this check keeps a partly read list
    // from being returned as complete.
    if (!statement->ok())
        return statement->error();
    return groups;
}

// A name no group bears matches no row, which is still a success.
Status setSearchGroupActive(sqlite::Database& db, std::string_view group, bool active)
{
    return runWithTexts(
        db, "UPDATE Zoekgroep SET GroepAanUit = ? WHERE Zoektgroep = ?", { active ? "aan" : "uit", group });
}

Result<WriteOutcome> addSearchGroup(sqlite::Database& db, std::string_view name)
{
    return insertUnlessPresent(db, "SELECT 1 FROM Zoekgroep WHERE Zoektgroep = ?", { name },
        "INSERT INTO Zoekgroep (Zoektgroep, GroepAanUit, versie) VALUES (?, ?, ?)", { name, "aan", "1" });
}

// The check and both updates share one transaction, so a return before the commit leaves the group
// and its terms under the old name.
Result<WriteOutcome> renameSearchGroup(sqlite::Database& db, std::string_view oldName, std::string_view newName)
{
    sqlite::Transaction transaction(db, true);
    if (!transaction.active())
        return transaction.beginStatus().error();
    // Without this test a group keeping its name would find itself and be refused.
    if (newName != oldName) {
        auto present = returnsRow(db, "SELECT 1 FROM Zoekgroep WHERE Zoektgroep = ?", { newName });
        if (!present.ok())
            return present.error();
        if (present.value())
            return WriteOutcome::AlreadyStored;
    }
    if (auto status
        = runWithTexts(db, "UPDATE Zoekgroep SET Zoektgroep = ? WHERE Zoektgroep = ?", { newName, oldName });
        !status)
        return status.error();
    if (auto status = runWithTexts(db, "UPDATE Zoektermen SET Zoekgroep = ? WHERE Zoekgroep = ?", { newName, oldName });
        !status)
        return status.error();
    if (auto status = transaction.commit(); !status)
        return status.error();
    return WriteOutcome::Written;
}

// The same name is bound in both statements. Terms are deleted before their group, and a failure
// in either one undoes both.
Status deleteSearchGroup(sqlite::Database& db, std::string_view name)
{
    return runAllWithText(
        db, { "DELETE FROM Zoektermen WHERE Zoekgroep = ?", "DELETE FROM Zoekgroep WHERE Zoektgroep = ?" }, name);
}

// An unknown group gives an empty list, not an error.
Result<std::vector<std::string>> listSearchTerms(sqlite::Database& db, std::string_view group)
{
    auto statement = db.prepare("SELECT Zoekterm FROM Zoektermen WHERE Zoekgroep = ? ORDER BY Zoekterm");
    if (!statement)
        return statement.error();
    statement->bind(1, group);
    std::vector<std::string> terms;
    while (statement->step())
        terms.push_back(statement->text(0));
    if (!statement->ok())
        return statement->error();
    return terms;
}

// The check covers term and group together, so the same term may stand in several groups.
Result<WriteOutcome> addSearchTerm(sqlite::Database& db, std::string_view group, std::string_view term)
{
    return insertUnlessPresent(db, "SELECT 1 FROM Zoektermen WHERE Zoekterm = ? AND Zoekgroep = ?", { term, group },
        "INSERT INTO Zoektermen (Zoekterm, Zoekgroep) VALUES (?, ?)", { term, group });
}

// A new term equal to a stored old one finds itself and gives AlreadyStored, unlike
// renameSearchGroup, which lets an unchanged name through. Written means the update ran, even if
// no row held the old text.
Result<WriteOutcome> changeSearchTerm(
    sqlite::Database& db, std::string_view group, std::string_view oldTerm, std::string_view newTerm)
{
    auto present = returnsRow(db, "SELECT 1 FROM Zoektermen WHERE Zoekterm = ? AND Zoekgroep = ?", { newTerm, group });
    if (!present.ok())
        return present.error();
    if (present.value())
        return WriteOutcome::AlreadyStored;
    if (auto status = runWithTexts(
            db, "UPDATE Zoektermen SET Zoekterm = ? WHERE Zoekterm = ? AND Zoekgroep = ?", { newTerm, oldTerm, group });
        !status)
        return status.error();
    return WriteOutcome::Written;
}

Status deleteSearchTerm(sqlite::Database& db, std::string_view group, std::string_view term)
{
    return runWithTexts(db, "DELETE FROM Zoektermen WHERE Zoekterm = ? AND Zoekgroep = ?", { term, group });
}

} // namespace tallyrin::reference
