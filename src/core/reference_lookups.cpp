/*
 * Turns codes into readable meanings. Countries and currencies are loaded whole into pairs of
 * parallel lists, which the name look-ups then scan in memory, so a look-up before its list is
 * loaded finds nothing. Payroll explanations are queried from their database on each call, over a
 * connection of its own, and wage-component labels come from a table in the code. Loading reports
 * a failure as a Status, whereas the look-ups give the same empty text for an unknown code and for
 * data that could not be read.
 */
#include "core/reference_lookups.h"

#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "platform/sqlite.h"

#include <array>
#include <utility>

namespace tallyrin {

namespace {

Result<sqlite::Database> openReference(const std::filesystem::path& file)
{
    // The overload with an error_code does not throw, so a path that cannot be examined is
    // reported like a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return Error::make(ErrorKind::Io, "Referentiebestand ontbreekt", file.string());
    return sqlite::Database::openReadOnly(file.string());
}

// Reads two columns of every row into two lists, replacing them; on failure both are empty.
Status loadPairs(const std::filesystem::path& file, const char* sql, int codeColumn, std::vector<std::string>& codes,
    std::vector<std::string>& names)
{
    // Cleared before anything can fail, so no early return leaves the rows of a previous load
    // behind.
    codes.clear();
    names.clear();
    auto db = openReference(file);
    if (!db.ok())
        return db.error();
    auto statement = db->prepare(sql);
    if (!statement.ok())
        return statement.error();
    // The callers select *, so the number of columns depends on the file; the loop below needs
    // columns 0 and 1.
    if (statement->columnCount() < 2)
        return Error::make(ErrorKind::Format, "Referentietabel heeft minder dan twee kolommen", file.string());
    while (statement->step()) {
        // codeColumn must be 0 or 1, so that 1 - codeColumn is the other column. For countries it
        // is 1: column 1 goes to the codes and column 0 to the names.
        codes.push_back(statement->text(codeColumn));
        names.push_back(statement->text(1 - codeColumn));
    }
    // step() also returns false on an error; ok() tells that from the end of the rows, and a
    // half-filled list is then dropped.
    if (!statement->ok()) {
        Error error = statement->error();
        codes.clear();
        names.clear();
        return error;
    }
    return Status::success();
}

std::string nameOf(std::string_view code, const std::vector<std::string>& codes, const std::vector<std::string>& names)
{
    // The first match wins. Testing both sizes keeps the index valid even if the lists differ in
    // length.
    for (std::size_t i = 0; i < codes.size() && i < names.size(); ++i) {
        if (equalsNoCase(codes[i], code))
            return names[i];
    }
    return {};
}

} // namespace

namespace ISOloader {

// Plain vectors without a lock, which is why loading has to be finished before other threads look
// up names.
std::vector<std::string> sLANDISOCODE;
std::vector<std::string> sLANDISONAME;
std::vector<std::string> sCURISOCODE;
std::vector<std::string> sCURISONAME;

Status OpenISOcountryList(const std::filesystem::path& resourcesFolder)
{
    // First column the name, second the code.
    return loadPairs(resourcesFolder / "countryiso.db", "SELECT * FROM \"ISO landen\" ORDER BY iso ASC", 1,
        sLANDISOCODE, sLANDISONAME);
}

Status OpenISOcurrencyList(const std::filesystem::path& resourcesFolder)
{
    // First column the code, second the name.
    return loadPairs(
        resourcesFolder / "curiso.db", "SELECT * FROM isovaluta ORDER BY CURcode ASC", 0, sCURISOCODE, sCURISONAME);
}

std::string sISOcountryNAME(std::string_view code)
{
    return nameOf(code, sLANDISOCODE, sLANDISONAME);
}
std::string sISOcurNAME(std::string_view code)
{
    return nameOf(code, sCURISOCODE, sCURISONAME);
}

} // namespace ISOloader

namespace codes {

std::string sXASlooncomponent(std::string_view code)
{
    // The length is written out, so adding a label means raising the 20 as well, or the
    // initialiser does not compile.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> labels = { {
        { "03", "Loon in geld" },
        { "04", "Loon anders dan in geld" },
        { "05", "Fooien en uitk." },
        { "07", "Aftrekposten" },
        { "08", "loon tbv wrknrs verz." },
        { "09", "loon tbv loonh." },
        { "10", "Loon anders, alleen tbv LB/ZFW" },
        { "11", "Ingehouden premie WW" },
        { "12", " loon voor zorgverzek" },
        { "13", "loon uitsl. tbv LB" },
        { "14", "loon voor LB" },
        { "15", "ingh. loonbelasting" },
        { "16", "ingh. bijdrage Zvw" },
        { "18", "verr. arbeidskrt" },
        { "19", "Levensloopverlofkrt" },
        { "50", "Netto uitkeringen" },
        { "51", "Netto inhoudingen" },
        { "52", "Loonbetalingen" },
        { "60", "Gewerkte uren" },
        { "99", "Overige" },
    } };
    // Keys are compared exactly and the leading zero counts: "03" gives "Loon in geld", "3" gives
    // empty text.
    for (const auto& [key, label] : labels) {
        if (key == code)
            return std::string(label);
    }
    return {};
}

std::string sXASinfo(const std::filesystem::path& resourcesFolder, std::string_view kind, std::string_view value)
{
    auto db = openReference(resourcesFolder / "XASuitleg.sqlite");
    if (!db.ok())
        return {};
    Result<std::optional<sqlite::Value>> found = std::optional<sqlite::Value> {};
    // Two kinds have a table of their own; any other kind is itself bound as the Tag. The values
    // are bound as parameters, so a quote in them cannot change the SQL.
    if (equalsNoCase(kind, "nat")) {
        found = db->scalar("SELECT Omschrijving FROM XASnat WHERE Code = ?", { std::string(value) });
    } else if (equalsNoCase(kind, "CAOCd")) {
        found = db->scalar("SELECT CAOnm FROM CAOcdLIJST WHERE CaoNR = ?", { std::string(value) });
    } else {
        found = db->scalar(
            "SELECT Toelichting FROM uitleg WHERE Tag = ? AND Antwoord = ?", { std::string(kind), std::string(value) });
    }
    if (!found.ok() || !found.value().has_value())
        return {};
    const sqlite::Value& v = *found.value();
    if (const auto* text = std::get_if<std::string>(&v))
        return *text;
    // SQLite can store an integer where text is expected; it is returned as its digits. Any other
    // type gives empty text.
    if (const auto* number = std::get_if<std::int64_t>(&v))
        return std::to_string(*number);
    return {};
}

} // namespace codes

} // namespace tallyrin
