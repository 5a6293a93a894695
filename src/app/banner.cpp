/*
 * Turns the working database into the banner's texts and the shared filter state, in two steps.
 * readBanner opens the database read-only, picks a family by the fact "Type" and lets
 * readAdministration run that family's query; the result is a BannerReading in which a field
 * without a value means "leave as it was". Only applyBannerToSharedState then writes to the shared
 * state, so a reading can be inspected before it takes effect. The filter line and the file stamp
 * are separate helpers that depend on neither step.
 */
#include "app/banner.h"

#include "core/generic_facts.h"
#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "platform/sqlite.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

namespace tallyrin::app {

namespace {

enum class Family { FIN, SAL, POS, RIT };

// Describes how one family is read. The query must yield every column named here, because a
// missing one makes readAdministration fail; an empty suffix or ident column means the family has
// none.
struct FamilyRow {
    std::string_view typeLetter;
    Family family;
    std::string_view code;
    std::string_view line;
    std::string_view query;
    std::string_view yearColumn;
    std::string_view nameColumn;
    std::string_view nameSuffixColumn; // appended to the name without a blank
    std::string_view identColumn;
};

// Only the first row of each query is used. The salary query pairs two tables, so it has no row
// when either of them is empty.
constexpr std::array<FamilyRow, 4> kFamilies = { {
    { "A", Family::FIN, "FIN", "Financiele auditfile :", "SELECT * FROM Algemeen", "fiscalYear", "companyName", "",
        "companyIdent" },
    { "S", Family::SAL, "SAL", "Salaris auditfile :",
        "SELECT Algemeen.Bljr, Inhoudingsplichtige.Nm, Inhoudingsplichtige.TwDlNm FROM Algemeen, Inhoudingsplichtige",
        "Bljr", "Nm", "TwDlNm", "" },
    { "P", Family::POS, "POS", "Auditfile Afrekensystemen :", "SELECT * FROM Algemeen", "fiscalYear", "companyName", "",
        "companyIdent" },
    { "R", Family::RIT, "RIT", "Auditfile Ritregistratiesystemen :", "SELECT * FROM Algemeen", "reportingStartDateTime",
        "employerName", "", "registrationNr" },
} };

constexpr std::string_view kReadPrefix = "Ingelezen: ";
constexpr std::string_view kMultiplePrefix = "Multiple auditfiles (zie details) o.a. : ";
constexpr std::string_view kUnknownName = "Onbekend";

// One column part of the first row: the text, or nothing for NULL.
std::optional<std::string> part(const sqlite::Statement& statement, int column, bool haveRow)
{
    // A column of -1 stands for one the family does not have. The row test comes first, so the
    // statement is not asked for values when there is no row.
    if (!haveRow || column < 0 || statement.isNull(column))
        return std::nullopt;
    return statement.text(column);
}

// Each list goes into the reading only after its query has run to the end, so a failure never
// leaves a partial list there. The years may already be stored when the entities fail.
bool readOptions(sqlite::Database& db, BannerReading& reading)
{
    auto years = db.prepare("SELECT DISTINCT fiscalYear FROM Algemeen ORDER BY fiscalYear ASC");
    if (!years)
        return false;
    std::vector<FilterOption> yearOptions;
    while (years->step())
        yearOptions.push_back({ true, years->text(0), {} });
    // step() gives false both at the end of the rows and on an error; ok() tells the two apart.
    if (!years->ok())
        return false;
    reading.yearOptions = std::move(yearOptions);

    auto entities = db.prepare("SELECT DISTINCT companyIdent, companyName FROM Algemeen ORDER BY companyIdent ASC");
    if (!entities)
        return false;
    std::vector<FilterOption> entityOptions;
    while (entities->step())
        entityOptions.push_back({ true, entities->text(0), entities->text(1) });
    if (!entities->ok())
        return false;
    reading.entityOptions = std::move(entityOptions);
    return true;
}

// Reads the family's first row into the banner lines; false when a query or
// a column fails.
bool readAdministration(
    sqlite::Database& db, const std::filesystem::path& file, const FamilyRow& row, BannerReading& reading)
{
    auto statement = db.prepare(row.query);
    if (!statement)
        return false;
    const int yearColumn = statement->columnIndex(row.yearColumn);
    const int nameColumn = statement->columnIndex(row.nameColumn);
    const int suffixColumn = row.nameSuffixColumn.empty() ? -1 : statement->columnIndex(row.nameSuffixColumn);
    const int identColumn = row.identColumn.empty() ? -1 : statement->columnIndex(row.identColumn);
    // An index of -1 is an error only for a column the family names; for an empty suffix or ident
    // name it is the expected value.
    if (yearColumn < 0 || nameColumn < 0 || (!row.nameSuffixColumn.empty() && suffixColumn < 0)
        || (!row.identColumn.empty() && identColumn < 0))
        return false;

    // An empty table is not a failure: the line is then built from the fallbacks, giving
    // "Ingelezen: Onbekend " for financial data.
    const bool haveRow = statement->step();
    if (!haveRow && !statement->ok())
        return false;

    const std::optional<std::string> year = part(*statement, yearColumn, haveRow);
    const std::optional<std::string> ident = part(*statement, identColumn, haveRow);
    // A row with a NULL year or ident leaves that field without a value, so the shared one
    // survives; no row at all stores empty strings, which clear it.
    if (row.family == Family::FIN && haveRow) {
        if (year)
            reading.fiscalYear = *year;
        if (ident)
            reading.companyIdent = *ident;
    } else if (row.family == Family::FIN) {
        // No administration: the one loaded before is no longer there.
        reading.fiscalYear = std::string();
        reading.companyIdent = std::string();
    }
    std::string name = part(*statement, nameColumn, haveRow).value_or("");
    name += part(*statement, suffixColumn, haveRow).value_or("");
    std::string identPart = ident.value_or("");

    // Salary data gets no fallback name and has no ident. For the others, name "X", ident "123"
    // and year "2023" end up as "Ingelezen: X (123)  2023", the second blank coming from the
    // separator added below.
    if (row.family != Family::SAL) {
        if (name.empty())
            name = kUnknownName;
        if (!identPart.empty())
            identPart = " (" + identPart + ") ";
    }

    std::string_view prefix = kReadPrefix;
    if ((row.family == Family::FIN || row.family == Family::POS)
        && equalsNoCase(DeclaratiesADF::getFact(file, "Multiple"), "true"))
        prefix = kMultiplePrefix;

    std::string line(prefix);
    line += name;
    line += identPart;
    line += ' ';
    line += year.value_or("");
    reading.fileLine = std::move(line);

    // The file line is already set here, so it is still shown when reading the option lists fails.
    if (row.family == Family::FIN)
        return readOptions(db, reading);
    return true;
}

// Appends column('A' , 'B') to the text. An empty list would give "column()", so filterLineText
// calls this only for lists with values.
void appendClause(std::string& text, std::string_view column, const std::vector<std::string>& values)
{
    text += column;
    text += '(';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += " , ";
        text += '\'';
        text += values[i];
        text += '\'';
    }
    text += ')';
}

} // namespace

BannerReading readBanner(const std::filesystem::path& workingDatabase)
{
    BannerReading reading;
    std::error_code error;
    // With the error code overload a failed check does not throw but counts as "not there".
    if (!std::filesystem::exists(workingDatabase, error)) {
        // One line: no family names a database that is not there.
        reading.familyLine = std::string();
        reading.fileLine = kNoAuditfileText;
        reading.goOn = false;
        return reading;
    }
    auto db = sqlite::Database::openReadOnly(workingDatabase.string());
    if (!db) {
        // The banner stays; upgrade and enabling follow the family in force.
        reading.problem
            = "De werkdatabase " + workingDatabase.string() + " kan niet worden geopend: " + db.error().message;
        return reading;
    }

    const std::string type = DeclaratiesADF::getFact(workingDatabase, "Type");
    // Without the fact only the family code is set, to FIN; the lines keep their text and goOn
    // stays true.
    if (type.empty()) {
        reading.familyCode = "FIN";
        return reading;
    }
    const auto row = std::find_if(
        kFamilies.begin(), kFamilies.end(), [&](const FamilyRow& r) { return equalsNoCase(r.typeLetter, type); });
    // An unknown letter returns a reading without values, so applying it changes nothing.
    if (row == kFamilies.end())
        return reading;

    // The family is set before the query runs, so it takes effect even when reading the
    // administration fails and goOn becomes false.
    reading.familyCode = std::string(row->code);
    reading.familyLine = std::string(row->line);
    if (!readAdministration(*db, workingDatabase, *row, reading))
        reading.goOn = false;
    return reading;
}

// Tests whether a field has a value, not whether it is empty: an empty year or company overwrites
// the shared one, a field without a value does not touch it.
void applyBannerToSharedState(const BannerReading& reading)
{
    using namespace DeclaratiesADF;
    if (reading.familyCode)
        sADFmainType.set(*reading.familyCode);
    if (reading.fiscalYear)
        sADFyear.set(*reading.fiscalYear);
    if (reading.companyIdent)
        sADFcompID.set(*reading.companyIdent);
    if (reading.yearOptions)
        DECLenFUNCTIES::sFILTERoptionsYEAR = *reading.yearOptions;
    if (reading.entityOptions)
        DECLenFUNCTIES::sFILTERoptionsENTITY = *reading.entityOptions;
}

std::string filterLineText(const EntityYearFilter& filter)
{
    if (filter.empty())
        return {};
    std::string text = "Filter actief: ";
    const std::vector<std::string> companies = filter.shownCompanies();
    const std::vector<std::string> years = filter.shownYears();
    if (!companies.empty())
        appendClause(text, "companyIdent", companies);
    if (!companies.empty() && !years.empty())
        text += " | ";
    if (!years.empty())
        appendClause(text, "fiscalYear", years);
    return text;
}

// A missing file gives the default stamp, so two stamps of a missing file are equal. Failures
// after that do not throw: an unreadable size counts as 0 and exists stays true.
FileStamp fileStamp(const std::filesystem::path& file)
{
    FileStamp stamp;
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status))
        return stamp;
    stamp.exists = true;
    stamp.size = std::filesystem::file_size(file, error);
    if (error)
        stamp.size = 0;
    stamp.modified = std::filesystem::last_write_time(file, error);
    return stamp;
}

} // namespace tallyrin::app
