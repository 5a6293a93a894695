/*
 * Lists, adds, reads and deletes rows of Filters through prepared statements on the caller's
 * connection. Values reach the SQL only as bound parameters, and a failure is handed back as the
 * error of the step that failed. Adding is the one operation that opens a transaction, because it
 * first derives a code and then inserts under it.
 */
#include "views/saved_filters.h"

#include "database/unique_code.h"

namespace tallyrin::views {

Result<std::vector<SavedFilterRow>> listSavedFilters(sqlite::Database& settings)
{
    auto select = settings.prepare("SELECT Code, Naam, Datum FROM Filters ORDER BY rowid");
    if (!select)
        return select.error();
    std::vector<SavedFilterRow> rows;
    while (select->step())
        rows.push_back({ select->text(0), select->text(1), select->text(2) });
    // step() ends the loop both after the last row and on a failure; ok() tells these apart, so a
    // partial list is not returned as complete.
    if (!select->ok())
        return select->error();
    return rows;
}

Result<std::string> storeSavedFilter(
    sqlite::Database& settings, std::string_view naam, std::string_view document, std::string_view datum)
{
    // Begun before the code is derived, so that deriving it and inserting the row belong to one
    // transaction.
    sqlite::Transaction transaction(settings, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus().error();
    auto code = database::sUniekID(settings, "Filters", naam);
    if (!code)
        return code.error();
    auto insert = settings.prepare("INSERT INTO Filters (Code, Naam, JSON, Datum) VALUES (?, ?, ?, ?)");
    if (!insert)
        return insert.error();
    insert->bind(1, *code).bind(2, naam).bind(3, document).bind(4, datum);
    if (Status stored = insert->run(); !stored)
        return stored.error();
    // The code is returned only once the commit has succeeded.
    if (Status committed = transaction.commit(); !committed)
        return committed.error();
    return *code;
}

Result<std::optional<std::string>> savedFilterDocumentOf(sqlite::Database& settings, std::string_view code)
{
    // If several rows share a code, the lowest rowid wins, whereas deleteSavedFilter removes them
    // all.
    auto select = settings.prepare("SELECT JSON FROM Filters WHERE Code = ? ORDER BY rowid LIMIT 1");
    if (!select)
        return select.error();
    select->bind(1, code);
    if (select->step())
        return std::optional<std::string>(select->text(0));
    if (!select->ok())
        return select->error();
    // An empty optional means no row; a row with an empty document gives an optional holding an
    // empty text.
    return std::optional<std::string>();
}

Status deleteSavedFilter(sqlite::Database& settings, std::string_view code)
{
    auto remove = settings.prepare("DELETE FROM Filters WHERE Code = ?");
    if (!remove)
        return remove.error();
    remove->bind(1, code);
    return remove->run();
}

} // namespace tallyrin::views
