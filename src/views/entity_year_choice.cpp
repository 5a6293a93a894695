/*
 * Turns ticked entity and year rows into a filter and renames an entity in the working database.
 * filterFromOptions runs chooseFrom once per list, and the two results stay independent. Both
 * renames go through openExisting, which reports a missing file as an error; the identifier rename
 * first looks for a clash and then leaves the change to UPDATEinALLtables.
 */
#include "views/entity_year_choice.h"

#include "database/maintenance_connection.h"
#include "database/table_rebuild.h"
#include "platform/sqlite.h"

#include <system_error>

namespace tallyrin::views {

namespace {

void chooseFrom(const std::vector<FilterOption>& options, std::vector<std::string>& chosen, bool& none)
{
    chosen.clear();
    for (const FilterOption& option : options)
        if (option.chosen)
            chosen.push_back(option.value);
    // none is set before a fully ticked list is cleared, as both cases end with chosen empty. With
    // three rows, no ticks give none = true, while three ticks give an empty list and none =
    // false.
    none = chosen.empty() && !options.empty();
    if (chosen.size() == options.size())
        chosen.clear();
}

Result<sqlite::Database> openExisting(const std::filesystem::path& database)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(database, ec))
        return Error::make(ErrorKind::Io, "De werkdatabase bestaat niet", database.string());
    // Holds the drill-down index build off while open.
    return database::openWorking(database, database::Access::Maintenance);
}

} // namespace

EntityYearFilter filterFromOptions(const std::vector<FilterOption>& entities, const std::vector<FilterOption>& years)
{
    EntityYearFilter filter;
    chooseFrom(entities, filter.companies, filter.noCompany);
    chooseFrom(years, filter.years, filter.noYear);
    return filter;
}

Status renameEntityName(const std::filesystem::path& database, std::string_view companyIdent, std::string_view name)
{
    auto db = openExisting(database);
    if (!db)
        return db.error();
    sqlite::Transaction transaction(*db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus();
    auto update = db->prepare("UPDATE Algemeen SET companyName = ? WHERE companyIdent = ?");
    if (!update)
        return update.error();
    update->bind(1, name).bind(2, companyIdent);
    if (Status done = update->run(); !done)
        return done;
    return transaction.commit();
}

Status renameEntityIdent(const std::filesystem::path& database, std::string_view from, std::string_view to)
{
    // Without this, the check below would find the entity's own row and refuse.
    if (from == to)
        return Status::success();
    {
        // The block releases this connection before UPDATEinALLtables works on the database by its
        // path.
        auto db = openExisting(database);
        if (!db)
            return db.error();
        auto taken = db->prepare("SELECT 1 FROM Algemeen WHERE companyIdent = ? LIMIT 1");
        if (!taken)
            return taken.error();
        taken->bind(1, to);
        const bool exists = taken->step();
        // step() is false both for no row and for a failure; ok() tells them apart.
        if (!taken->ok())
            return taken->error();
        if (exists)
            return Error::make(ErrorKind::Invalid,
                "Hernoemen van " + std::string(from) + " naar " + std::string(to)
                    + " geweigerd: tabel Algemeen heeft die entiteit al",
                database.string());
    }
    return database::UPDATEinALLtables(database, "companyIdent", from, to);
}

} // namespace tallyrin::views
