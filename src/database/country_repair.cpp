/*
 * Repairs country values in a working database, first in the addresses and then in the relations
 * that draw on them. Both repairs open the database for maintenance, read the rows to treat into
 * memory, and write them in one transaction that is committed only after every update has
 * succeeded. The relations copy whatever the addresses hold at that moment, so address names
 * should be turned into codes first if codes are wanted there. A read-only query tells whether any
 * relation has a country yet.
 */
#include "database/country_repair.h"

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace tallyrin::database {

namespace {

// Only the letters a to z change, so "nl" becomes "NL" while the bytes of other UTF-8 characters
// stay as they are.
std::string upperAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

} // namespace

Result<std::int64_t> iUpdateAdressenCountryToISO2(
    const std::filesystem::path& database, const std::filesystem::path& resourcesFolder)
{
    const std::filesystem::path aliasFile = resourcesFolder / kCountryAliasFile;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(aliasFile, ec))
        return Error::make(ErrorKind::Io, "countryalias.sqlite niet gevonden in Resources.", aliasFile.string());
    // The alias file is opened and its query prepared before the working database, so an unusable
    // file ends the run with nothing changed.
    auto aliases = openReadOnly(aliasFile);
    if (!aliases)
        return Error::make(
            ErrorKind::Database, "Kan countryalias.sqlite niet openen: " + aliases.error().message, aliasFile.string());
    auto lookup = aliases->prepare("SELECT ISO2 FROM countryalias WHERE alias = ?1 LIMIT 1");
    if (!lookup)
        return Error::make(
            ErrorKind::Database, "Kan countryalias.sqlite niet openen: " + lookup.error().message, aliasFile.string());

    auto opened = openWorking(database, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    auto change = db.prepare("UPDATE Adressen SET country = ?1 WHERE rowid = ?2");
    if (!change)
        return change.error();

    // The candidates are read whole first: the changes must not meet the open scan.
    std::vector<std::pair<std::int64_t, std::string>> candidates;
    {
        // The length is taken after trimming blanks: "Nederland" is a candidate, " NL " is not. A
        // two-character value is left alone whatever it says, also "nl" in small letters.
        auto rows = db.prepare("SELECT rowid, country FROM Adressen WHERE country IS NOT NULL AND Trim(country) <> '' "
                               "AND Length(Trim(country)) <> 2");
        if (!rows)
            return rows.error();
        while (rows->step())
            candidates.emplace_back(rows->int64(0), rows->text(1));
        if (!rows->ok())
            return rows->error();
    }

    sqlite::Transaction transaction(db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus().error();
    std::int64_t count = 0;
    for (const auto& [rowid, country] : candidates) {
        // SQLite accepts new bindings on a stepped statement only after a reset.
        lookup->reset();
        lookup->bind(1, codes::sNormalizeCountryKey(country));
        std::string code;
        if (lookup->step())
            code = upperAscii(trimmed(lookup->textView(0)));
        // step() gives false both for no row and for a failure; ok() tells them apart, so an error
        // does not pass for a name without an alias.
        if (!lookup->ok())
            return lookup->error();
        // Without an alias the code is still empty, so the address keeps its name and is not
        // counted. The same goes for an alias whose code is not two bytes long.
        if (code.size() != 2)
            continue;
        change->reset();
        change->bind(1, code).bind(2, rowid);
        if (Status s = change->run(); !s)
            return s.error();
        ++count;
    }
    if (Status s = transaction.commit(); !s)
        return s.error();
    return count;
}

Result<std::int64_t> FillTaxRegistrationCountry(const std::filesystem::path& database, int kind, bool overwrite)
{
    auto opened = openWorking(database, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    const char* first = kind == 0 ? "S" : "P";
    const char* second = kind == 0 ? "P" : "S";
    auto relations = db.prepare(overwrite
            ? "SELECT custSupID, companyIdent, fiscalYear FROM Relaties"
            : "SELECT custSupID, companyIdent, fiscalYear FROM Relaties WHERE taxRegistrationCountry IS NULL    OR "
              "TRIM(taxRegistrationCountry) = ''");
    if (!relations)
        return relations.error();
    // Blank countries are filtered out here, so no row means that no current address of this kind
    // has one. The keys are compared with =, so a relation with a NULL key finds no address.
    auto address = db.prepare("SELECT country FROM Adressen WHERE custSupID = ?1   AND companyIdent = ?2   AND "
                              "fiscalYear = ?3   AND ADRESstatus = 'C'   AND ADRESsoort = ?4   AND "
                              "TRIM(IFNULL(country,'')) <> '' LIMIT 1");
    if (!address)
        return address.error();
    auto update = db.prepare("UPDATE Relaties SET taxRegistrationCountry = ?1 WHERE custSupID = ?2   AND "
                             "companyIdent = ?3   AND fiscalYear = ?4");
    if (!update)
        return update.error();

    struct Relation {
        sqlite::Value id, company, year;
    };
    // Read whole before the first update, because the updates change the very column that the
    // query without overwrite selects on.
    std::vector<Relation> list;
    while (relations->step())
        list.push_back({ relations->value(0), relations->value(1), relations->value(2) });
    if (!relations->ok())
        return relations->error();

    sqlite::Transaction transaction(db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus().error();
    auto countryOf = [&](const Relation& relation, const char* soort) -> Result<std::string> {
        address->reset();
        address->bind(1, relation.id).bind(2, relation.company).bind(3, relation.year).bind(4, soort);
        std::string country;
        if (address->step())
            country = std::string(trimmed(address->textView(0)));
        if (!address->ok())
            return address->error();
        return country;
    };
    std::int64_t count = 0;
    for (const Relation& relation : list) {
        auto country = countryOf(relation, first);
        if (!country)
            return country.error();
        if (country->empty()) {
            country = countryOf(relation, second);
            if (!country)
                return country.error();
        }
        // Neither kind has a country: the old value stays, also with overwrite, so a filled
        // country is never replaced by a blank.
        if (country->empty())
            continue;
        update->reset();
        update->bind(1, *country).bind(2, relation.id).bind(3, relation.company).bind(4, relation.year);
        if (Status s = update->run(); !s)
            return s.error();
        ++count;
    }
    if (Status s = transaction.commit(); !s)
        return s.error();
    return count;
}

Result<bool> IsTaxRegistrationCountryEmpty(const std::filesystem::path& database)
{
    auto opened = openReadOnly(database);
    if (!opened)
        return opened.error();
    auto found = opened->scalar("SELECT 1 FROM Relaties WHERE TRIM(IFNULL(taxRegistrationCountry,'')) <> '' LIMIT 1");
    if (!found)
        return found.error();
    // No row gives true, also when Relaties is empty.
    return !found->has_value();
}

} // namespace tallyrin::database
