/*
 * Builds the table of load details per administration and applies edits to those details.
 * Laadgegevens first adds the rows of the family, through addAdministrations or addPayroll, and
 * then one general group from the Generiek facts. They share one RowWriter, which puts the entity
 * and year of the latest setGroup on each row, so setGroup must come before add.
 * updateGeneralValue changes one Algemeen column for one entity and year, while renameEntity
 * replaces companyIdent in the tables that have it. Failures travel up as Status or Result values.
 */
#include "views/information_rows.h"

#include "analysis/number_text.h"
#include "core/dataset_cache.h"
#include "core/generic_facts.h"
#include "core/string_helpers.h"
#include "core/utilities.h"
#include "database/maintenance_connection.h"
#include "database/table_rebuild.h"
#include "platform/sqlite.h"

#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace tallyrin::views {

namespace {

// More source-file rows than any import writes; a damaged count stops here.
constexpr std::int64_t kMaxSourceFiles = 10000;

// Each name serves both as the column to read and as the tail of the row label, so city yields
// STREETcity or POSTALcity.
constexpr std::array<std::string_view, 8> kAddressColumns
    = { "streetname", "number", "numberExtension", "property", "city", "postalCode", "region", "country" };

// Appends information rows of one administration.
class RowWriter {
public:
    explicit RowWriter(Dataset& table)
        : m_table(table)
    {
    }

    void setGroup(std::string entity, std::string year)
    {
        m_entity = std::move(entity);
        m_year = std::move(year);
    }
    void add(std::string_view label, std::string_view value)
    {
        m_table.appendRow({ std::string_view(m_entity), std::string_view(m_year), label, value });
    }

private:
    Dataset& m_table;
    std::string m_entity;
    std::string m_year;
};

// A column of the current row by name: whether it is NULL, and its text.
struct Field {
    // Keeps a stored empty text apart from NULL, since text is empty in both cases.
    bool null = true;
    std::string text;
};

Result<Field> field(const sqlite::Statement& row, std::string_view column)
{
    auto null = row.isNull(column);
    if (!null.ok())
        return null.error();
    Field f;
    f.null = null.value();
    if (!f.null) {
        auto text = row.text(column);
        if (!text)
            return text.error();
        f.text = std::move(*text);
    }
    return f;
}

// A count as a whole number: a number column gives 7 as "7.0".
std::string wholeCount(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    // The number must use up the whole text, so "7 fte" stays as it is, and so does "7.5". The
    // limit of 9.0e15 lies below 2^53, where a double still holds each whole number exactly, and
    // keeps the cast within the int64 range.
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value) || value != std::trunc(value)
        || std::fabs(value) > 9.0e15)
        return text;
    return std::to_string(static_cast<std::int64_t>(value));
}

// The label's row: always (an empty value for NULL), or only when not NULL.
// `count`: the value is shown as a whole number when it is one.
Status addColumn(RowWriter& out, const sqlite::Statement& row, std::string_view column, bool always,
    std::string_view label = {}, bool count = false)
{
    auto f = field(row, column);
    if (!f)
        return f.error();
    // A NULL arrives here as empty text, so `always` gives a row with an empty value; without a
    // label the column name is the label.
    if (always || !f->null)
        out.add(label.empty() ? column : label, count ? wholeCount(f->text) : f->text);
    return Status::success();
}

// The own addresses of the entity, of every year, each non-empty address column a row.
Status addOwnAddresses(RowWriter& out, sqlite::Statement& addresses, const std::string& entity)
{
    // The statement is shared by all administrations, and SQLite accepts new bindings on a stepped
    // statement only after a reset.
    addresses.reset();
    addresses.bind(1, entity);
    while (addresses.step()) {
        auto kind = field(addresses, "ADRESsoort");
        if (!kind)
            return kind.error();
        // Only S, in either case, gives a street address; NULL and other kinds become POSTAL.
        const std::string word = equalsNoCase(kind->text, "S") ? "STREET" : "POSTAL";
        for (const std::string_view column : kAddressColumns) {
            auto f = field(addresses, column);
            if (!f)
                return f.error();
            if (!f->text.empty())
                out.add(word + std::string(column), f->text);
        }
    }
    // The loop ends after the last row and on a failure alike; ok() tells which.
    return addresses.ok() ? Status::success() : Status(addresses.error());
}

// Financial and cash-register administrations: one group per Algemeen record.
Status addAdministrations(sqlite::Database& db, RowWriter& out, bool financial)
{
    auto records = db.prepare("SELECT * FROM Algemeen");
    if (!records)
        return records.error();
    // Prepared once and bound again per record. The query has no year, so an entity with two years
    // shows the same addresses in both groups.
    auto addresses = db.prepare("SELECT * FROM Adressen WHERE custSupID = '****' AND companyIdent = ?");
    if (!addresses)
        return addresses.error();
    while (records->step()) {
        auto entity = field(*records, "companyIdent");
        auto year = field(*records, "fiscalYear");
        if (!entity)
            return entity.error();
        if (!year)
            return year.error();
        out.setGroup(entity->text, year->text);
        struct Header {
            std::string_view column;
            bool always;
            bool financialOnly;
        };
        // The array order is the row order. A cash-register database skips the two financialOnly
        // entries, Commercenr and RGSVersion. companyName, Commercenr and taxRegIdent, where they
        // apply, appear even when NULL, the other columns only when not NULL.
        static constexpr Header kHeader[] = { { "companyName", true, false }, { "Commercenr", true, true },
            { "startDate", false, false }, { "endDate", false, false }, { "curCode", false, false },
            { "dateCreated", false, false }, { "softwareDesc", false, false }, { "softwareVersion", false, false },
            { "RGSVersion", false, true }, { "ADFtype", false, false }, { "taxRegistrationCountry", false, false },
            { "taxRegIdent", true, false } };
        for (const Header& h : kHeader)
            if (financial || !h.financialOnly)
                if (Status s = addColumn(out, *records, h.column, h.always); !s)
                    return s;
        if (Status s = addOwnAddresses(out, *addresses, entity->text); !s)
            return s;
        if (Status s = addColumn(out, *records, "sourceFileName", false); !s)
            return s;
    }
    return records->ok() ? Status::success() : Status(records->error());
}

// The first row's column as text ("" for NULL or no row).
Result<std::string> firstText(sqlite::Database& db, const std::string& sql, std::string_view column)
{
    auto rows = db.prepare(sql);
    if (!rows)
        return rows.error();
    // No row is a valid outcome and gives empty text; only a failed step is an error. The column
    // must be among those the SQL selects, as field looks it up by name.
    if (!rows->step())
        return rows->ok() ? Result<std::string>(std::string()) : Result<std::string>(rows->error());
    auto f = field(*rows, column);
    if (!f)
        return f.error();
    return f->text;
}

// The payroll administration: one group named by the first employer's Lhnr
// and the first header's Bljr.
Status addPayroll(sqlite::Database& db, RowWriter& out, database::AmountMarks marks)
{
    auto employer = db.prepare("SELECT Lhnr, Nm, TwDlNm FROM Inhoudingsplichtige");
    if (!employer)
        return employer.error();
    std::string entity;
    std::string name;
    // Only the first row is read here, to name the group; without an employer the entity and name
    // stay empty and the group is still written.
    if (employer->step()) {
        entity = employer->text(0);
        name = std::string(trimmed(employer->text(1) + " " + employer->text(2)));
    } else if (!employer->ok()) {
        return employer->error();
    }
    auto year = firstText(db, "SELECT Bljr FROM Algemeen", "Bljr");
    if (!year)
        return year.error();
    out.setGroup(entity, *year);
    out.add("companyName", name);

    auto headers = db.prepare("SELECT * FROM Algemeen");
    if (!headers)
        return headers.error();
    // Each header row and, further down, each employer goes into the one group set above, since
    // setGroup is not called again.
    while (headers->step()) {
        if (Status s = addColumn(out, *headers, "AandatAud", false, "Aanmaakdatum"); !s)
            return s;
        auto code = field(*headers, "AudfileBstmdVCd");
        if (!code)
            return code.error();
        // Code 01 is shown as "01 tbv Belastingdient"; any other code gets the second suffix.
        if (!code->null)
            out.add(
                "AudfileBstmdVCd", code->text + (code->text == "01" ? " tbv Belastingdient" : " tbv controlepraktijk"));
        // The wage total as an amount, as the window shows the ledger totals.
        auto wages = field(*headers, "TotLnLbPh");
        if (!wages)
            return wages.error();
        if (!wages->null) {
            const NumberReading reading = readNumber(wages->text);
            out.add("Totaal Loon LB/PH", reading.whole ? database::formatAmount(reading.value, marks) : wages->text);
        }
        if (Status s = addColumn(out, *headers, "TotAantInkVrhVast", false, "Aantal werknemers", true); !s)
            return s;
    }
    if (!headers->ok())
        return headers->error();

    auto employers = db.prepare("SELECT * FROM Inhoudingsplichtige");
    if (!employers)
        return employers.error();
    static constexpr std::pair<std::string_view, std::string_view> kEmployer[] = { { "streetname", "streetname" },
        { "postalCode", "postalCode" }, { "number", "Huisnr" }, { "numberExtension", "HuisToev" }, { "Lhnr", "Lhnr" },
        { "KlntnrLsb", "KlntnrLsb" }, { "RelNr", "RelNr softwarelev." }, { "ValCd", "ValCd" }, { "NmAppl", "NmAppl" },
        { "VerAppl", "VerAppl" } };
    while (employers->step())
        for (const auto& [column, label] : kEmployer)
            if (Status s = addColumn(out, *employers, column, false, label); !s)
                return s;
    return employers->ok() ? Status::success() : Status(employers->error());
}

// The facts of Generiek by key; a key stored more than once reads as empty.
std::unordered_map<std::string, std::string> readFacts(sqlite::Database& db)
{
    std::unordered_map<std::string, std::string> facts;
    // Counts occurrences, so a key stored twice or more ends up empty even if its values agree:
    // two linescount rows of 120 give an empty linescount.
    std::unordered_map<std::string, int> seen;
    auto rows = db.prepare("SELECT veld, info FROM Generiek");
    // When Generiek cannot be queried the map is empty, and the general rows appear with empty
    // values.
    if (!rows)
        return facts;
    while (rows->step()) {
        const std::string key = rows->text(0);
        if (++seen[key] == 1)
            facts[key] = rows->text(1);
        else
            facts[key].clear();
    }
    return facts;
}

// A total as stored, in the amount format with "," and "." ("1,205.25"),
// shown with the window's marks; any other text as it stands.
std::string shownTotal(const std::string& stored, database::AmountMarks marks)
{
    // Removing the commas turns 1,205.25 into 1205.25 before it is read as a number; if the
    // reading is not whole, the original text with its commas is returned.
    std::string digits;
    for (char c : stored)
        if (c != ',')
            digits += c;
    const NumberReading reading = readNumber(digits);
    return reading.whole ? database::formatAmount(reading.value, marks) : stored;
}

void addGeneralGroup(RowWriter& out, const std::unordered_map<std::string, std::string>& facts, std::string_view family,
    database::AmountMarks marks)
{
    const auto fact = [&facts](const std::string& key) {
        const auto it = facts.find(key);
        return it == facts.end() ? std::string() : it->second;
    };
    out.setGroup(std::string(kGeneralGroup), std::string(kGeneralGroup));
    out.add("GENERIEK", "-----------");
    if (equalsNoCase(family, "FIN")) {
        out.add("TotalLines", fact("linescount"));
        out.add("TotalDebit", shownTotal(fact("totaldebit"), marks));
        out.add("TotalCredit", shownTotal(fact("totalcredit"), marks));
    } else if (equalsNoCase(family, "SAL")) {
        out.add("Aant. werknemers", fact("werknemers"));
    }
    const std::string count = fact("filecount");
    out.add("Filescount", count);
    const double number = analysis::leadingNumber(count).value_or(0.0);
    // Text that gives no number counts as 0, and 2.7 is cut to 2. The cap is applied before the
    // cast, so a huge stored count neither overflows int64 nor runs the loop below past 10000.
    const std::int64_t files
        = number >= 1 ? static_cast<std::int64_t>(std::min(std::trunc(number), double(kMaxSourceFiles))) : 0;
    if (files < 1) {
        out.add("SourceFile", fact("sourcefile"));
        return;
    }
    for (std::int64_t k = 1; k <= files; ++k) {
        const std::string key = fact_keys::sourceFileKey(k);
        // substr(10) drops the first ten characters of the key and leaves its tail as the label's
        // suffix; a key shorter than ten would make it throw std::out_of_range.
        out.add("SourceFile" + key.substr(10), fact(key));
    }
}

} // namespace

InformationTable Laadgegevens(
    const std::filesystem::path& database, std::string_view family, database::AmountMarks marks)
{
    InformationTable result;
    result.table = std::make_shared<Dataset>();
    Dataset& table = *result.table;
    // The headings follow the order in which RowWriter::add fills a row. They are added before the
    // database is opened, so a failed open still returns a table with its four columns and no
    // rows.
    for (const char* heading : { "companyID", "year", "veld", "omschr" })
        table.AddHead(heading, Dataset::Text);
    auto db = sqlite::Database::openReadOnly(database.string());
    if (!db)
        return result;

    RowWriter out(table);
    Status step = Status::success();
    if (equalsNoCase(family, "FIN"))
        step = addAdministrations(*db, out, true);
    else if (equalsNoCase(family, "POS"))
        step = addAdministrations(*db, out, false);
    else if (equalsNoCase(family, "SAL"))
        step = addPayroll(*db, out, marks);
    // Rows added before the failure stay in the table next to the error, but the general group is
    // left out.
    if (!step.ok()) {
        result.error = step.error();
        return result;
    }
    const auto facts = readFacts(*db);
    db->close();
    addGeneralGroup(out, facts, family, marks);
    return result;
}

// The result has the spelling of the list, not of the label, so COMPANYNAME gives companyName.
// updateGeneralValue puts it into SQL as a column name, which cannot be a bound parameter, so this
// list also bounds which columns can be edited.
std::optional<std::string> editableField(std::string_view label)
{
    for (const char* name :
        { "companyName", "fiscalYear", "taxRegIdent", "companyIdent", "softwareDesc", "Commercenr" })
        if (equalsNoCase(label, name))
            return std::string(name);
    return std::nullopt;
}

// Commercenr can be edited but is not shaded; the comparison can be exact because editableField
// has already settled the spelling.
bool isShadedField(std::string_view label)
{
    const auto name = editableField(label);
    return name && *name != "Commercenr";
}

Status updateGeneralValue(const std::filesystem::path& database, std::string_view family, std::string_view label,
    std::string_view entity, std::string_view year, std::string_view value)
{
    if (equalsNoCase(family, "SAL"))
        return Error::make(ErrorKind::Invalid,
            "De algemene gegevens van een loonadministratie kunnen hier niet worden aangepast.", database.string());
    const auto column = editableField(label);
    if (!column)
        return Error::make(
            ErrorKind::Invalid, "Het veld " + std::string(label) + " kan niet worden aangepast.", database.string());
    auto db = database::openWorking(database, database::Access::Maintenance);
    if (!db)
        return db.error();
    sqlite::Transaction transaction(*db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus();
    auto update = db->prepare(
        "UPDATE Algemeen SET " + sqlite::quoteIdentifier(*column) + " = ? WHERE companyIdent = ? AND fiscalYear = ?");
    if (!update)
        return update.error();
    update->bind(1, value).bind(2, entity).bind(3, year);
    if (Status s = update->run(); !s)
        return s;
    // An update that matches no row still succeeds, so the count has to be checked. It is read
    // straight after the update because SQLite's change count follows the latest INSERT, UPDATE or
    // DELETE. This return comes before the commit.
    if (db->changes() == 0)
        return Error::make(ErrorKind::Invalid,
            "Geen administratie gevonden met companyIdent " + std::string(entity) + " en jaar " + std::string(year),
            database.string());
    // A cache that cannot be dropped undoes the edit: no stale result is served.
    if (Status s = DatasetCACHE::dropWithin(*db); !s)
        return s;
    return transaction.commit();
}

Status renameEntity(const std::filesystem::path& database, std::string_view oldKey, std::string_view newKey)
{
    if (newKey.empty())
        return Error::make(ErrorKind::Invalid, "Een lege companyIdent is niet toegestaan.", database.string());
    // Equal keys must leave here, or the search below would find the new key in use and refuse.
    if (oldKey == newKey)
        return Status::success();
    {
        auto db = database::openWorking(database, database::Access::Maintenance);
        if (!db)
            return db.error();
        auto schema = database::SchemaSnapshot::read(*db);
        if (!schema)
            return schema.error();
        bool holdsOld = false;
        // All tables with companyIdent are searched, not Algemeen alone, because the rename covers
        // each of them and a new key already present in one would mix the rows of two entities.
        for (const std::string& table : schema->tables()) {
            const std::string column = schema->columnName(table, "companyIdent");
            if (column.empty())
                continue;
            auto holds = db->prepare("SELECT EXISTS (SELECT 1 FROM " + sqlite::quoteIdentifier(table) + " WHERE "
                + sqlite::quoteIdentifier(column) + " = ?)");
            if (!holds)
                return holds.error();
            holds->bind(1, newKey);
            // SELECT EXISTS gives one row whatever it finds, so a false step() means a failure,
            // not an absent key.
            if (!holds->step())
                return holds->error();
            if (holds->int64(0) != 0)
                return Error::make(ErrorKind::Invalid,
                    "De companyIdent " + std::string(newKey) + " is al in gebruik (tabel " + table + ")",
                    database.string());
            holds->reset();
            holds->bind(1, oldKey);
            if (!holds->step())
                return holds->error();
            // One table with the old key is enough, but the loop goes on, as a later table may
            // still hold the new key.
            holdsOld = holdsOld || holds->int64(0) != 0;
        }
        if (!holdsOld)
            return Error::make(ErrorKind::Invalid, "Geen gegevens gevonden met companyIdent " + std::string(oldKey),
                database.string());
    }
    // The cache is dropped inside the rename's transaction.
    return database::UPDATEinALLtables(database, "companyIdent", oldKey, newKey);
}

} // namespace tallyrin::views
