/*
 * Stores the data of a manual import in the SQLite database and reads the dates and column codes
 * it needs. The Schrijf... functions here each describe a target table by its columns, conversions
 * and fixed values, and hand that to writeTable, which opens a connection, maps every row that is
 * not left out through mapTableRow and inserts it in one transaction. The company data and fiscal
 * year functions work on a connection the caller has already opened. Failures travel back as
 * Status or Result, while cells that could not be read as numbers are gathered in the WriteReport,
 * whose notice() words them for the user.
 */
#include "import/manual_import_writers.h"

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "database/maintenance_connection.h"
#include "import/manual_import_rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <span>

namespace tallyrin::import {

using namespace manual;

Result<sqlite::Database> manual::connect(const std::filesystem::path& database, bool holdIndexBuild)
{
    auto db = database::openWorking(database, holdIndexBuild ? database::Access::Maintenance : database::Access::Build);
    if (!db) {
        // Works on a copy of the error, so only its message changes and the rest reaches the
        // caller as it was.
        Error error = db.error();
        error.message = "Databaseconnectie mislukt: " + error.message;
        return error;
    }
    return db;
}

namespace {

bool digitsOnly(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The result of from_chars is not looked at, so the caller must pass digits only and few enough
// for an int. manualDateText checks both first, with four digits at most.
int wholeOf(std::string_view digits)
{
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

} // namespace

std::optional<std::string> manualDateText(std::string_view cell)
{
    // A time after the date is dropped.
    if (const std::size_t at = cell.find_first_of(" T"); at != std::string_view::npos)
        cell = cell.substr(0, at);
    std::string_view parts[3];
    if (cell.size() == 8 && digitsOnly(cell)) {
        parts[0] = cell.substr(0, 4);
        parts[1] = cell.substr(4, 2);
        parts[2] = cell.substr(6, 2);
    } else {
        const std::size_t first = cell.find_first_of("-/.");
        if (first == std::string_view::npos)
            return std::nullopt;
        // The second separator must be the same as the first and no third may follow: "1-2/2024"
        // and "1-2-20-24" are both refused.
        const char separator = cell[first];
        const std::size_t second = cell.find(separator, first + 1);
        if (second == std::string_view::npos || cell.find_first_of("-/.", second + 1) != std::string_view::npos)
            return std::nullopt;
        // "31-1-2024" splits into 31, 1 and 2024, and the four-character last part then trades
        // places with the first, giving year, month, day. "2024-1-31" is in that order already.
        // "31-1-24" has no four-digit year and fails the length check below.
        parts[0] = cell.substr(0, first);
        parts[1] = cell.substr(first + 1, second - first - 1);
        parts[2] = cell.substr(second + 1);
        // Day first unless the year leads.
        if (parts[2].size() == 4)
            std::swap(parts[0], parts[2]);
    }
    if (parts[0].size() != 4 || parts[1].empty() || parts[1].size() > 2 || parts[2].empty() || parts[2].size() > 2)
        return std::nullopt;
    for (std::string_view part : parts) {
        if (!digitsOnly(part))
            return std::nullopt;
    }
    const int year = wholeOf(parts[0]);
    const int month = wholeOf(parts[1]);
    const int day = wholeOf(parts[2]);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days[] = { 31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // The month is tested before it indexes days, so the order of these conditions matters. Years
    // below 1000 are refused, which also keeps the text built below at exactly 10 characters.
    if (year < 1000 || month < 1 || month > 12 || day < 1 || day > days[month - 1])
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return std::string(text, 10);
}

namespace {

// ---- Grootboek, Relaties and Kolommenbalans from the mapping window ----

enum class Conversion { None, LedgerKind, Number };

// A column's position in `columns` is its number everywhere: in the row's values, in the
// conversions and in `owned`. Adding or moving a column therefore means adapting `accepted`, `key`
// and the conversions that go with the layout.
struct TableWriterLayout {
    std::string_view table;
    std::span<const std::string_view> columns; // accepted codes first, then the fixed columns
    std::size_t accepted; // how many of the columns a list column may carry
    int key; // the column a written row needs
};

constexpr std::string_view kRelationColumns[]
    = { "custSupID", "custSupName", "contact", "telephone", "fax", "eMail", "website", "commerceNr",
          "taxRegistrationCountry", "taxRegIdent", "relationshipID", "custSupTp", "opBalDesc", "opBalTp", "clBalDesc",
          "clBalTp", "custSupGrpID", "custCreditLimit", "supplierLimit", "companyIdent", "fiscalYear", "CUSTstatus" };
// The first five may be mapped from the file; the last three are filled from the scope. AmtCurrent
// and AmtPrevious, at positions 3 and 4, line up with the two Number conversions in
// SchrijfKolommenbalansTabel.
constexpr std::string_view kTrialBalanceColumns[]
    = { "accID", "accDesc", "CUSTOMmap1", "AmtCurrent", "AmtPrevious", "companyIdent", "fiscalYear", "mappingGroup" };

using TableRow = RowValues<32>;

// Fills `row` from the mapped cells of table row r; conversions into `owned`.
void mapTableRow(const TableWriterLayout& layout, const MappedTable& rows, std::int64_t r,
    std::span<const Conversion> conversions, TableRow& row, std::array<std::string, 32>& owned,
    UnreadableNumbers& unreadable)
{
    const Dataset& table = *rows.table;
    const std::vector<std::string>& codes = *rows.fieldCodes;
    row.clear();
    for (std::size_t c = 0; c < codes.size(); ++c) {
        const std::string& code = codes[c];
        if (isLeeg(code))
            continue;
        // Entry c belongs to table column c + 1, as Dataset columns count from 1. There may be
        // more codes than columns, and the codes past the last column have no cell to read.
        if (static_cast<std::int64_t>(c) + 1 > table.colcount())
            break;
        // The search covers only the accepted columns, so a list column that carries
        // "companyIdent" or "fiscalYear" is passed over and cannot compete with the fixed values.
        const int column = indexOf(layout.columns.first(layout.accepted), code);
        if (column < 0)
            continue;
        // The check-box column shows no text.
        const std::string_view value
            = c == 0 ? std::string_view {} : trimmed(table.cellView(r, static_cast<std::int64_t>(c) + 1));
        // Converted text goes into the caller's array, one string per column, so that it outlives
        // this call and is still there when the row is inserted.
        std::string& own = owned[static_cast<std::size_t>(column)];
        switch (conversions[static_cast<std::size_t>(column)]) {
        case Conversion::LedgerKind:
            own = codes::sGrootboeksoort(value);
            row.put(column, own);
            break;
        case Conversion::Number:
            own = manualNumberText(value);
            unreadable.check(own, table, r, static_cast<std::int64_t>(c) + 1);
            row.put(column, own);
            break;
        case Conversion::None:
            row.put(column, value);
            break;
        }
    }
}

// Each row is mapped, completed with the fixed values, tested for its key and inserted. Any error
// returns before the commit, so the rows inserted up to then do not stay. With
// `replaceTrialBalance` the first two entries of `fixed` must be the company and the year, in that
// order.
Result<WriteReport> writeTable(const std::filesystem::path& database, const MappedTable& rows,
    const TableWriterLayout& layout, std::span<const Conversion> conversions,
    std::span<const std::pair<std::string_view, std::string_view>> fixed, bool replaceTrialBalance)
{
    WriteReport report;
    UnreadableNumbers unreadable(report);
    auto db = connect(database, replaceTrialBalance);
    if (!db)
        return db.error();
    // Destruction runs in reverse order of declaration: the insert statements go first, then the
    // transaction, and the connection last. Keep the three in this order.
    sqlite::Transaction transaction(*db);
    if (!transaction.beginStatus().ok())
        return transaction.beginStatus().error();
    InsertStatements inserts(*db, "INSERT OR IGNORE INTO", layout.table, layout.columns);
    TableRow row;
    std::array<std::string, 32> owned;
    bool replaced = !replaceTrialBalance;
    for (std::int64_t r = 1; r <= rows.table->rowcount(); ++r) {
        if (leftOut(*rows.table, r))
            continue;
        mapTableRow(layout, rows, r, conversions, row, owned, unreadable);
        for (const auto& [name, value] : fixed)
            row.put(indexOf(layout.columns, name), value);
        // Mapped text has been trimmed, so a key cell of spaces counts as empty too. Such a row is
        // neither inserted nor counted.
        if (!row.has(layout.key) || row.value[static_cast<std::size_t>(layout.key)].empty())
            continue;
        if (!replaced) {
            // The stored trial balance goes only now that a row will take its place.
            auto remove = db->prepare("DELETE FROM Kolommenbalans WHERE companyIdent = ? AND fiscalYear = ?");
            if (!remove)
                return remove.error();
            // The values are taken by position from `fixed`. The mapping group is not part of the
            // condition, so rows of the same company and year go whatever their group.
            remove->bind(1, fixed[0].second).bind(2, fixed[1].second);
            if (Status s = remove->run(); !s.ok())
                return s.error();
            replaced = true;
        }
        if (Status s = inserts.insert(row); !s.ok())
            return s.error();
        ++report.rowsWritten;
    }
    if (Status s = transaction.commit(); !s.ok())
        return s.error();
    return report;
}

} // namespace

std::string WriteReport::notice() const
{
    std::string text;
    const auto list = [&text](const char* heading, const std::vector<std::string>& lines, std::int64_t count) {
        if (count == 0)
            return;
        if (!text.empty())
            text += "\n\n";
        text += heading;
        for (const std::string& line : lines)
            text += "\n" + line;
        // The count covers every such cell but the list may hold fewer lines: a count of 25 with
        // 20 lines ends in "... en nog 5".
        if (count > static_cast<std::int64_t>(lines.size()))
            text += "\n... en nog " + std::to_string(count - static_cast<std::int64_t>(lines.size()));
    };
    list("Deze waarden zijn geen getal en zijn opgeslagen zoals ze gelezen zijn:", unreadable, unreadableCount);
    list(
        "Deze waarden zijn geen datum en zijn opgeslagen zoals ze gelezen zijn:", unreadableDates, unreadableDateCount);
    return text;
}

// No transaction is begun here, so a caller that wants both rows or neither must have one open.
// The header row goes first, and when it fails no address is tried.
Status MISchrijfBedrijfsgegevens(sqlite::Database& db, const ManualCompany& c, std::string_view today)
{
    auto header = db.prepare(
        "INSERT INTO Algemeen (fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, softwareVersion, "
        "RGSVersion, ADFtype, companyIdent, Commercenr, companyName, taxRegistrationCountry, taxRegIdent, "
        "sourceFileName) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!header)
        return header.error();
    // The values are bound by position, so their order must follow the column list of the
    // statement above; the same holds for `own` and the address statement.
    const std::string_view values[] = { c.sMIFiscalYear, c.sMIStartDate, c.sMIEndDate, c.sMICurrency, today,
        c.sMIsoftware, "", "", "", c.sMICompanyID, c.sMICompanyKvK, c.sMICompanyName, c.sMIcountry, c.sMIfiscalID, "" };
    for (std::size_t i = 0; i < std::size(values); ++i)
        header->bind(static_cast<int>(i + 1), values[i]);
    if (Status s = header->run(); !s.ok())
        return s;
    auto address = db.prepare(
        "INSERT OR IGNORE INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, number, numberExtension, "
        "property, city, postalCode, region, country, companyIdent, fiscalYear) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!address)
        return address.error();
    const std::string_view own[] = { "****", "S", "C", c.sMIstreetname, "", "", "", c.sMIcity, c.sMIpc, "",
        c.sMIcountry, c.sMICompanyID, c.sMIFiscalYear };
    for (std::size_t i = 0; i < std::size(own); ++i)
        address->bind(static_cast<int>(i + 1), own[i]);
    return address->run();
}

Result<std::optional<std::string>> yearOfLineDates(sqlite::Database& db, const Administration& administration)
{
    // The GLOB pattern lets through only dates that start with four digits, so y is a usable year.
    // With 40 lines in 2023 and 40 in 2024 the counts tie, and the ascending order on y picks
    // 2023.
    auto years = db.prepare("SELECT substr(trDt, 1, 4) AS y FROM Transactieregels "
                            "WHERE companyIdent = ? AND fiscalYear = ? "
                            "AND trDt GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
                            "GROUP BY y ORDER BY COUNT(*) DESC, y LIMIT 1");
    if (!years)
        return years.error();
    years->bind(1, administration.companyIdent);
    years->bind(2, administration.fiscalYear);
    std::optional<std::string> year;
    // step() returning false can mean no row or a failure; the ok() test below tells them apart,
    // so an error is not taken for "no dates".
    if (years->step())
        year = years->text(0);
    if (!years->ok())
        return Error::make(ErrorKind::Database, db.lastErrorMessage());
    return year;
}

Status settleFiscalYear(
    sqlite::Database& db, const Administration& administration, std::string_view year, bool wholeYear)
{
    sqlite::Transaction transaction(db);
    if (!transaction.beginStatus().ok())
        return transaction.beginStatus();
    static constexpr const char* kTables[]
        = { "Algemeen", "Adressen", "Transactieregels", "Grootboek", "Dagboek", "Relaties" };
    const std::string start = std::string(year) + "-01-01";
    const std::string end = std::string(year) + "-12-31";
    for (const char* table : kTables) {
        // A table name cannot be a bound parameter, so it is joined into the text; it comes only
        // from kTables. The parameters are numbered because ?4 and ?5 occur only in the Algemeen
        // statement, and only with `wholeYear`, which is why the binding below repeats that
        // condition.
        std::string sql = std::string("UPDATE ") + table + " SET fiscalYear = ?3";
        if (wholeYear && std::string_view(table) == "Algemeen")
            sql += ", startDate = ?4, endDate = ?5";
        sql += " WHERE companyIdent = ?1 AND fiscalYear = ?2";
        auto update = db.prepare(sql);
        if (!update)
            return update.error();
        update->bind(1, administration.companyIdent);
        update->bind(2, administration.fiscalYear);
        update->bind(3, year);
        if (wholeYear && std::string_view(table) == "Algemeen") {
            update->bind(4, start);
            update->bind(5, end);
        }
        if (Status s = update->run(); !s.ok())
            return s;
    }
    return transaction.commit();
}

Result<WriteReport> SchrijfGrootboekTabel(
    const std::filesystem::path& database, const MappedTable& rows, const Administration& administration)
{
    // One entry per accepted column, in the order of kLedgerColumns; only the third, at position
    // 2, is converted to a ledger kind.
    static constexpr Conversion conversions[] = { Conversion::None, Conversion::None, Conversion::LedgerKind,
        Conversion::None, Conversion::None, Conversion::None, Conversion::None };
    const TableWriterLayout layout { "Grootboek", kLedgerColumns, 7, 0 };
    const std::pair<std::string_view, std::string_view> fixed[]
        = { { "companyIdent", administration.companyIdent }, { "fiscalYear", administration.fiscalYear } };
    return writeTable(database, rows, layout, conversions, fixed, false);
}

Result<WriteReport> SchrijfRelatietabel(
    const std::filesystem::path& database, const MappedTable& rows, const Administration& administration)
{
    // Value-initialised entries are Conversion::None, the first enumerator, so all 19 accepted
    // columns are stored as trimmed text.
    static constexpr std::array<Conversion, 19> conversions {};
    const TableWriterLayout layout { "Relaties", kRelationColumns, 19, 0 };
    const std::pair<std::string_view, std::string_view> fixed[] = { { "companyIdent", administration.companyIdent },
        { "fiscalYear", administration.fiscalYear }, { "CUSTstatus", "C" } };
    return writeTable(database, rows, layout, conversions, fixed, false);
}

Result<WriteReport> SchrijfKolommenbalansTabel(
    const std::filesystem::path& database, const MappedTable& rows, const TrialBalanceScope& scope)
{
    static constexpr Conversion conversions[]
        = { Conversion::None, Conversion::None, Conversion::None, Conversion::Number, Conversion::Number };
    const TableWriterLayout layout { "Kolommenbalans", kTrialBalanceColumns, 5, 0 };
    // Company and year must stay the first two entries, because writeTable binds them by position
    // when it deletes the stored trial balance.
    const std::pair<std::string_view, std::string_view> fixed[] = { { "companyIdent", scope.companyIdent },
        { "fiscalYear", scope.fiscalYear }, { "mappingGroup", scope.mappingGroup } };
    return writeTable(database, rows, layout, conversions, fixed, true);
}

bool bCheckVerplichteKolommen(std::string_view kind, const std::vector<std::string>& fieldCodes)
{
    const auto has = [&](std::string_view code) {
        for (const std::string& c : fieldCodes) {
            if (c == code)
                return true;
        }
        return false;
    };
    // The date and the account are both needed, but one of the three amount codes is enough.
    if (sameCode(kind, kKindMutations))
        return has("trDt") && has("accID") && (has("amnt") || has("amntPlus") || has("amntMinus"));
    if (sameCode(kind, kKindLedger))
        return has("accID");
    if (sameCode(kind, kKindRelations))
        return has("custSupID");
    // Other kinds pass without a check, "KOB" among them; requiredColumnsText has an empty text
    // for the same kinds, so the two functions must change together.
    return true;
}

std::string requiredColumnsText(std::string_view kind)
{
    if (sameCode(kind, kKindMutations))
        return "Transactiedatum, Grootboeknummer en Bedrag";
    if (sameCode(kind, kKindLedger))
        return "Grootboeknummer";
    if (sameCode(kind, kKindRelations))
        return "Relatienummer";
    return {};
}

} // namespace tallyrin::import
