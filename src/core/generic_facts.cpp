/*
 * Looks up one value at a time in the Generiek table, over a read-only connection opened for that
 * call, and builds the numbered keys for input file paths.
 */
#include "core/generic_facts.h"

#include "platform/sqlite.h"

namespace tallyrin::DeclaratiesADF {

namespace {

Result<sqlite::Database> openExisting(const std::filesystem::path& database)
{
    if (!std::filesystem::exists(database))
        return Error::make(ErrorKind::Io, "Werkdatabase bestaat niet", database.string());
    return sqlite::Database::openReadOnly(database.string());
}

} // namespace

std::string getFact(const std::filesystem::path& database, std::string_view veld)
{
    auto db = openExisting(database);
    if (!db.ok())
        return {};
    // Two rows are enough to tell a unique key from a duplicated one.
    auto select = db->prepare("SELECT info FROM Generiek WHERE veld = ? LIMIT 2");
    if (!select.ok())
        return {};
    select->bind(1, veld);
    if (!select->step())
        return {};
    // Taken before the next step(), which leaves this row. A NULL info ends up as the same empty
    // text as a missing key.
    std::string info = select->isNull(0) ? std::string() : select->text(0);
    if (select->step() || !select->ok())
        return {}; // two rows, or a failed read
    return info;
}

} // namespace tallyrin::DeclaratiesADF

namespace tallyrin::fact_keys {

std::string sourceFileKey(std::int64_t position)
{
    std::string digits = std::to_string(position);
    // 7 becomes "07", while 12 and 100 stay as they are.
    if (digits.size() < 2)
        digits.insert(0, 2 - digits.size(), '0');
    return "sourcefile" + digits;
}

} // namespace tallyrin::fact_keys
