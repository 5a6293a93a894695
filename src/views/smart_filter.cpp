/*
 * Supplies the choices of the filter window and reads the working database for them. Captions come
 * from a fixed table per family, and smartFilterTableName turns a chosen caption into the table
 * name the database reads take. Both reads open their own read-only connection for the one call,
 * so no database state is kept between them. distinctFieldValues checks its names against the
 * schema before building a query from them.
 */
#include "views/smart_filter.h"

#include "core/string_helpers.h"
#include "platform/sqlite.h"

#include <system_error>

namespace tallyrin::views {

namespace {

struct FamilyTables {
    std::string_view family;
    std::vector<std::string_view> captions;
};

const std::vector<FamilyTables>& familyTables()
{
    // Built once, on the first call, and shared by reference afterwards; the order of the captions
    // is the order of the popup rows.
    static const std::vector<FamilyTables> tables {
        { "FIN",
            { "Mutaties", "Relaties", "Adressen", "Bankrekeningen", "Subadm. details", "BTW details", "Grootboek",
                "Logboek" } },
        { "SAL",
            { "InhoudingsplichtigeHeffing", "werknemer", "adressen", "auto", "legitimatiebewijs",
                "VariabelDetailElement", "inkomstenverhoudingVast", "wknrLooncomponent" } },
        { "POS",
            { "Kassatransactieregels", "Kassaregisters", "Locaties", "Medewerkers", "Relaties", "Adressen", "Artikelen",
                "BTWdetails", "Grootboek", "Events" } },
        { "RIT",
            { "Ritten", "Bestuurders", "Voertuigen", "Voertuigsystemen", "VoertuigEnSysteem", "Ritdetailpunten",
                "Pois" } },
    };
    return tables;
}

Result<sqlite::Database> openWorkingDatabase(const std::filesystem::path& database)
{
    // With an error_code the check does not throw: a path that cannot be examined counts as not a
    // regular file and gives the same error as a missing one.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(database, ec))
        return Error::make(ErrorKind::Io, "De werkdatabase bestaat niet", database.string());
    return sqlite::Database::openReadOnly(database.string());
}

} // namespace

std::vector<std::string> smartFilterTableCaptions(std::string_view family)
{
    // The empty row takes index 0, so captions start at 1: for "FIN", "Mutaties" is row 1 and
    // "Logboek" row 8.
    std::vector<std::string> rows { std::string() };
    for (const FamilyTables& entry : familyTables()) {
        if (equalsNoCase(entry.family, family)) {
            rows.insert(rows.end(), entry.captions.begin(), entry.captions.end());
            break;
        }
    }
    return rows;
}

std::string smartFilterTableName(std::string_view caption)
{
    if (equalsNoCase(caption, "Mutaties"))
        return "Transactieregels";
    if (equalsNoCase(caption, "Subadm. details"))
        return "Subadmregel";
    if (equalsNoCase(caption, "BTW details"))
        return "BTWdetails";
    return std::string(caption);
}

std::int64_t indexOfText(const std::vector<std::string>& entries, std::string_view text)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (equalsNoCase(entries[i], text))
            return static_cast<std::int64_t>(i);
    return -1;
}

std::string smartFilterTitle(const SmartFilterForm& form)
{
    if (!form.filterMode)
        return "Draaitabel op tabel: " + form.tableCaption + "|" + form.pivotColumn + "|" + form.pivotRow + "|"
            + form.pivotValue + "|" + form.pivotOperation;
    // Each criterion adds its own trailing space: caption Mutaties with Bedrag, "groter dan" and
    // 100 gives "Filter op tabel: Mutaties [Bedrag|groter dan|{100}] ". Without criteria the title
    // still ends in a space.
    std::string title = "Filter op tabel: " + form.tableCaption + " ";
    for (const SmartFilterCriterion& c : form.criteria)
        title += "[" + c.field + "|" + c.condition + "|{" + c.value + "}] ";
    return title;
}

Result<std::vector<std::string>> tableColumns(const std::filesystem::path& database, std::string_view table)
{
    auto db = openWorkingDatabase(database);
    if (!db)
        return db.error();
    // Tested after opening, so a missing database is reported even when no table has been chosen.
    if (table.empty())
        return std::vector<std::string>();
    return db->columnNames(std::string(table));
}

Result<std::vector<std::string>> distinctFieldValues(
    const std::filesystem::path& database, std::string_view table, std::string_view field, std::size_t limit)
{
    auto db = openWorkingDatabase(database);
    if (!db)
        return db.error();
    // SQL cannot bind an identifier, so the requested name is bound here as a plain value and the
    // schema's own name is used from then on. Views do not match, because type must be 'table'.
    auto found = db->prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    if (!found)
        return found.error();
    found->bind(1, table);
    // No row can mean an unknown table or a failed read; ok() decides which error is returned.
    if (!found->step()) {
        if (!found->ok())
            return found->error();
        return Error::make(ErrorKind::Invalid, "De tabel \"" + std::string(table) + "\" bestaat niet");
    }
    const std::string storedTable = found->text(0);
    auto columns = db->columnNames(storedTable);
    if (!columns)
        return columns.error();
    // Stays empty unless a column matches, which the test after the loop uses as its sign of an
    // unknown field.
    std::string storedField;
    for (const std::string& column : *columns)
        if (equalsNoCase(column, field))
            storedField = column;
    if (storedField.empty())
        return Error::make(ErrorKind::Invalid,
            "Het veld \"" + std::string(field) + "\" bestaat niet in de tabel \"" + storedTable + "\"");

    const std::string column = sqlite::quoteIdentifier(storedField);
    // Only names taken from the schema are joined into the text, quoted; the limit is bound.
    // SQLite sorts NULL first, so a cut-off list keeps it.
    auto select = db->prepare("SELECT DISTINCT " + column + " FROM " + sqlite::quoteIdentifier(storedTable)
        + " ORDER BY " + column + " LIMIT ?");
    if (!select)
        return select.error();
    select->bind(1, static_cast<std::int64_t>(limit));
    std::vector<std::string> values;
    while (select->step())
        values.push_back(select->text(0));
    if (!select->ok())
        return select->error();
    return values;
}

} // namespace tallyrin::views
