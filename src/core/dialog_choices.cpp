/*
 * Fills the choice lists of two dialogs from the working database and turns a subledger code into
 * its Dutch label. Both queries take the same path: open the file read-only, prepare, then step
 * through the rows into a vector; a failure on the way returns what was gathered so far. No state
 * is kept between calls.
 */
#include "core/dialog_choices.h"

#include "platform/sqlite.h"

#include <system_error>

namespace tallyrin {

namespace {

// `code` must be two capitals, as only `text` is folded, and by ASCII range, not by locale: "cu"
// and "Cu" both match "CU".
bool sameLetters(const std::string& text, const char* code)
{
    // Must come first: text[0] and text[1] are read unchecked below.
    if (text.size() != 2)
        return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return upper(text[0]) == code[0] && upper(text[1]) == code[1];
}

Result<sqlite::Database> openExisting(const std::filesystem::path& database)
{
    std::error_code error;
    // With the error_code overload a path that cannot be examined counts as not found and does not
    // throw.
    if (!std::filesystem::is_regular_file(database, error))
        return Error::make(ErrorKind::Io, "Database niet gevonden", database.string());
    return sqlite::Database::openReadOnly(database.string());
}

} // namespace

std::vector<std::string> openingBalancePeriods(const std::filesystem::path& database)
{
    std::vector<std::string> periods;
    auto db = openExisting(database);
    if (!db)
        return periods;
    auto statement = db->prepare("SELECT DISTINCT periodNumber FROM Transactieregels ORDER BY periodNumber ASC");
    if (!statement)
        return periods;
    while (statement->step())
        periods.push_back(statement->isNull(0) ? std::string() : statement->text(0));
    return periods;
}

std::string subledgerLabel(const std::string& code)
{
    if (sameLetters(code, "CU"))
        return "Debiteuren";
    if (sameLetters(code, "SU"))
        return "Leveranciers";
    return {};
}

std::vector<SubledgerKind> subledgerKinds(const std::filesystem::path& database, const EntityYearFilter& filter)
{
    std::vector<SubledgerKind> kinds;
    auto db = openExisting(database);
    if (!db)
        return kinds;
    // The clause's text is needed before prepare and its values after it; an empty filter adds no
    // text and binds nothing.
    const SqlFilter where = filter.clause(EntityYearFilter::Clause::Where, "Subadministratie");
    auto statement = db->prepare("SELECT DISTINCT sbType, sbDesc FROM Subadministratie" + where.sql);
    if (!statement)
        return kinds;
    where.bind(*statement, 1);
    while (statement->step()) {
        SubledgerKind kind;
        kind.code = statement->isNull(0) ? std::string() : statement->text(0);
        // "CU" gives "CU | Debiteuren"; a code without a label, say "XX", gives "XX | ".
        kind.text = kind.code + " | " + subledgerLabel(kind.code);
        kinds.push_back(std::move(kind));
    }
    return kinds;
}

} // namespace tallyrin
