#include "import/manual_import_writers.h"

#include "core/code_lookups.h"
#include "core/dataset.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "database/maintenance_connection.h"
#include "import/manual_import_table.h"
#include "platform/sqlite.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <unordered_map>

namespace tallyrin::import {

namespace {

constexpr std::size_t kReportedValues = 20;

bool sameCode(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Position of a code in a fixed column list, -1 when it is not there.
int indexOf(std::span<const std::string_view> names, std::string_view code)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (sameCode(names[i], code))
            return static_cast<int>(i);
    }
    return -1;
}

// The trial balance goes into the working database itself: its connection
// holds the drill-down index build off, so the write need not wait for its lock.
// The other tables go into a new database that no build reads.
Result<sqlite::Database> connect(const std::filesystem::path& database, bool holdIndexBuild = false)
{
    auto db = database::openWorking(database, holdIndexBuild ? database::Access::Maintenance : database::Access::Build);
    if (!db) {
        Error error = db.error();
        error.message = "Databaseconnectie mislukt: " + error.message;
        return error;
    }
    return db;
}

// One row of a target table: a value per column of its fixed list, and which
// of them the row holds.
template <std::size_t N> struct RowValues {
    std::array<std::string_view, N> value {};
    std::uint64_t present = 0;
    void put(int column, std::string_view text)
    {
        value[static_cast<std::size_t>(column)] = text;
        present |= std::uint64_t { 1 } << column;
    }
    bool has(int column) const { return (present >> column) & 1U; }
    void clear() { present = 0; }
};

// Statements of one table, prepared once per column set.
class InsertStatements {
public:
    InsertStatements(
        sqlite::Database& db, std::string_view verb, std::string_view table, std::span<const std::string_view> columns)
        : m_db(db)
        , m_verb(verb)
        , m_table(table)
        , m_columns(columns)
    {
    }

    template <std::size_t N> Status insert(const RowValues<N>& row)
    {
        auto it = m_statements.find(row.present);
        if (it == m_statements.end()) {
            std::string names;
            std::string marks;
            for (std::size_t c = 0; c < m_columns.size(); ++c) {
                if (!row.has(static_cast<int>(c)))
                    continue;
                if (!names.empty()) {
                    names += ',';
                    marks += ',';
                }
                names += sqlite::quoteIdentifier(m_columns[c]);
                marks += '?';
            }
            auto prepared = m_db.prepare(
                std::string(m_verb) + " " + std::string(m_table) + " (" + names + ") VALUES (" + marks + ")");
            if (!prepared)
                return prepared.error();
            it = m_statements.emplace(row.present, std::move(prepared.value())).first;
        }
        sqlite::Statement& statement = it->second;
        int parameter = 1;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            if (row.has(static_cast<int>(c)))
                statement.bindStatic(parameter++, row.value[c]);
        }
        return statement.run();
    }

private:
    sqlite::Database& m_db;
    std::string_view m_verb;
    std::string_view m_table;
    std::span<const std::string_view> m_columns;
    std::unordered_map<std::uint64_t, sqlite::Statement> m_statements;
};

// Collects the number cells that are no number.
class UnreadableNumbers {
public:
    explicit UnreadableNumbers(WriteReport& report)
        : m_report(report)
    {
    }
    void check(std::string_view normalised, const Dataset& table, std::int64_t row, std::int64_t column)
    {
        if (normalised.empty() || readNumber(normalised).whole)
            return;
        ++m_report.unreadableCount;
        if (m_report.unreadable.size() < kReportedValues)
            m_report.unreadable.push_back(
                "rij " + std::to_string(row) + ", kolom " + table.GetHead(column) + ": " + std::string(normalised));
    }

private:
    WriteReport& m_report;
};

bool leftOut(const Dataset& table, std::int64_t row)
{
    return table.cellView(row, 1) == "1";
}

bool isLeeg(std::string_view code)
{
    return sameCode(code, "Leeg");
}

bool digitsOnly(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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
        const char separator = cell[first];
        const std::size_t second = cell.find(separator, first + 1);
        if (second == std::string_view::npos || cell.find_first_of("-/.", second + 1) != std::string_view::npos)
            return std::nullopt;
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
    if (year < 1000 || month < 1 || month > 12 || day < 1 || day > days[month - 1])
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return std::string(text, 10);
}

namespace {

// ---- Grootboek, Relaties and Kolommenbalans from the mapping window ----

enum class Conversion { None, LedgerKind, Number };

struct TableWriterLayout {
    std::string_view table;
    std::span<const std::string_view> columns; // accepted codes first, then the fixed columns
    std::size_t accepted; // how many of the columns a list column may carry
    int key; // the column a written row needs
};

constexpr std::string_view kLedgerColumns[] = { "accID", "accDesc", "accTp", "leadCode", "leadDescription",
    "leadReference", "leadCrossRef", "companyIdent", "fiscalYear" };
constexpr std::string_view kRelationColumns[]
    = { "custSupID", "custSupName", "contact", "telephone", "fax", "eMail", "website", "commerceNr",
          "taxRegistrationCountry", "taxRegIdent", "relationshipID", "custSupTp", "opBalDesc", "opBalTp", "clBalDesc",
          "clBalTp", "custSupGrpID", "custCreditLimit", "supplierLimit", "companyIdent", "fiscalYear", "CUSTstatus" };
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
        if (static_cast<std::int64_t>(c) + 1 > table.colcount())
            break;
        const int column = indexOf(layout.columns.first(layout.accepted), code);
        if (column < 0)
            continue;
        // The check-box column shows no text.
        const std::string_view value
            = c == 0 ? std::string_view {} : trimmed(table.cellView(r, static_cast<std::int64_t>(c) + 1));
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

Result<WriteReport> writeTable(const std::filesystem::path& database, const MappedTable& rows,
    const TableWriterLayout& layout, std::span<const Conversion> conversions,
    std::span<const std::pair<std::string_view, std::string_view>> fixed, bool replaceTrialBalance)
{
    WriteReport report;
    UnreadableNumbers unreadable(report);
    auto db = connect(database, replaceTrialBalance);
    if (!db)
        return db.error();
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
        if (!row.has(layout.key) || row.value[static_cast<std::size_t>(layout.key)].empty())
            continue;
        if (!replaced) {
            // The stored trial balance goes only now that a row will take its place.
            auto remove = db->prepare("DELETE FROM Kolommenbalans WHERE companyIdent = ? AND fiscalYear = ?");
            if (!remove)
                return remove.error();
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

// ---- Transactieregels with their master rows (JobCode::ManualWrite) ----

constexpr std::string_view kMutationColumns[] = { "Trnr", "jrnID", "periodNumber", "trDt", "Trdesc", "sourceID",
    "userID", "nr", "accID", "docRef", "effDate", "Settdate", "desc", "amnt", "amntTp", "amntOriginalSign", "recRef",
    "matchKeyID", "custSupID", "invRef", "orderRef", "receivingDocRef", "shipDocRef", "costID", "prodID", "projID",
    "artGrpID", "workCostArrRef", "qntityID", "qntity", "bankAccNr", "bankIdCd", "offsetBankAccNr", "curCode",
    "curAmnt", "vatID", "vatPerc", "vatAmnt", "vatAmntTp", "companyIdent", "fiscalYear" };
constexpr std::size_t kMutationFields = 39;
constexpr std::string_view kLedgerFields[]
    = { "accID", "accDesc", "accTp", "leadCode", "leadDescription", "leadReference", "leadCrossRef" };
// The Dagboek columns; the code of the description is "jrnDesc".
constexpr std::string_view kJournalColumns[]
    = { "jrnID", "desc", "jrnTp", "offsetAccID", "bankAccNr", "companyIdent", "fiscalYear" };
constexpr std::string_view kJournalFields[] = { "jrnID", "jrnDesc", "jrnTp", "offsetAccID", "bankAccNr" };
constexpr std::string_view kRelationFields[] = { "custSupID", "CUSTstatus", "custSupName", "contact", "telephone",
    "fax", "eMail", "website", "commerceNr", "taxRegistrationCountry", "taxRegIdent", "relationshipID", "custSupTp",
    "opBalDesc", "opBalTp", "clBalDesc", "clBalTp", "custSupGrpID", "custCreditLimit", "supplierLimit" };
constexpr std::string_view kRelationMasterColumns[]
    = { "custSupID", "CUSTstatus", "custSupName", "contact", "telephone", "fax", "eMail", "website", "commerceNr",
          "taxRegistrationCountry", "taxRegIdent", "relationshipID", "custSupTp", "opBalDesc", "opBalTp", "clBalDesc",
          "clBalTp", "custSupGrpID", "custCreditLimit", "supplierLimit", "companyIdent", "fiscalYear" };

// What a field code does in a mutation row, worked out once per job.
struct MutationRule {
    enum Kind {
        Skip,
        Amount,
        AmountPlus,
        AmountMinus,
        Quantity,
        JournalDescription,
        LedgerKind,
        Date,
        RelationId,
        RelationName,
        General
    };
    Kind kind = Skip;
    int mutation = -1; // column in kMutationColumns
    int ledger = -1;
    int journal = -1;
    int relation = -1;
};

MutationRule ruleFor(std::string_view code)
{
    MutationRule rule;
    if (code.empty() || isLeeg(code))
        return rule;
    if (sameCode(code, "amnt")) {
        rule.kind = MutationRule::Amount;
    } else if (sameCode(code, "amntPlus")) {
        rule.kind = MutationRule::AmountPlus;
    } else if (sameCode(code, "amntMinus")) {
        rule.kind = MutationRule::AmountMinus;
    } else if (sameCode(code, "qntity")) {
        rule.kind = MutationRule::Quantity;
    } else if (sameCode(code, "jrnDesc")) {
        rule.kind = MutationRule::JournalDescription;
    } else if (sameCode(code, "accTp")) {
        rule.kind = MutationRule::LedgerKind;
    } else if (sameCode(code, "custID") || sameCode(code, "suplID")) {
        rule.kind = MutationRule::RelationId;
    } else if (sameCode(code, "custName") || sameCode(code, "suplName")) {
        rule.kind = MutationRule::RelationName;
    } else {
        rule.kind = MutationRule::General;
        rule.mutation = indexOf(std::span(kMutationColumns).first(kMutationFields), code);
        rule.ledger = indexOf(kLedgerFields, code);
        rule.journal = indexOf(kJournalFields, code); // "jrnDesc" never comes here
        rule.relation = indexOf(kRelationFields, code);
        if (sameCode(code, "trDt") || sameCode(code, "effDate") || sameCode(code, "Settdate"))
            rule.kind = MutationRule::Date;
    }
    return rule;
}

const int kMutAmount = indexOf(kMutationColumns, "amnt");
const int kMutSide = indexOf(kMutationColumns, "amntTp");
const int kMutQuantity = indexOf(kMutationColumns, "qntity");
const int kMutRelation = indexOf(kMutationColumns, "custSupID");
const int kMutCompany = indexOf(kMutationColumns, "companyIdent");
const int kMutYear = indexOf(kMutationColumns, "fiscalYear");

// The amount and its side: greater than zero is debit, everything else credit,
// stored without its sign.
void putAmount(std::string& own, RowValues<41>& mutation)
{
    const NumberReading reading = readNumber(own);
    if (reading.value > 0) {
        mutation.put(kMutSide, "D");
    } else {
        const std::size_t minus = own.find('-');
        if (minus != std::string::npos)
            own.erase(minus, 1);
        mutation.put(kMutSide, "C");
    }
    mutation.put(kMutAmount, own);
}

std::string numberText(double value)
{
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, end.ptr);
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
        if (count > static_cast<std::int64_t>(lines.size()))
            text += "\n... en nog " + std::to_string(count - static_cast<std::int64_t>(lines.size()));
    };
    list("Deze waarden zijn geen getal en zijn opgeslagen zoals ze gelezen zijn:", unreadable, unreadableCount);
    list(
        "Deze waarden zijn geen datum en zijn opgeslagen zoals ze gelezen zijn:", unreadableDates, unreadableDateCount);
    return text;
}

Status MISchrijfBedrijfsgegevens(sqlite::Database& db, const ManualCompany& c, std::string_view today)
{
    auto header = db.prepare(
        "INSERT INTO Algemeen (fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, softwareVersion, "
        "RGSVersion, ADFtype, companyIdent, Commercenr, companyName, taxRegistrationCountry, taxRegIdent, "
        "sourceFileName) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!header)
        return header.error();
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
    auto years = db.prepare("SELECT substr(trDt, 1, 4) AS y FROM Transactieregels "
                            "WHERE companyIdent = ? AND fiscalYear = ? "
                            "AND trDt GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
                            "GROUP BY y ORDER BY COUNT(*) DESC, y LIMIT 1");
    if (!years)
        return years.error();
    years->bind(1, administration.companyIdent);
    years->bind(2, administration.fiscalYear);
    std::optional<std::string> year;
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
    const std::pair<std::string_view, std::string_view> fixed[] = { { "companyIdent", scope.companyIdent },
        { "fiscalYear", scope.fiscalYear }, { "mappingGroup", scope.mappingGroup } };
    return writeTable(database, rows, layout, conversions, fixed, true);
}

Result<WriteReport> SchrijfTransactieData(const std::filesystem::path& database, const MappedTable& rows,
    const Administration& administration, JobContext& job)
{
    WriteReport report;
    UnreadableNumbers unreadable(report);
    auto db = connect(database);
    if (!db)
        return db.error();
    sqlite::Transaction transaction(*db);
    if (!transaction.beginStatus().ok())
        return transaction.beginStatus().error();
    InsertStatements lines(*db, "INSERT INTO", "Transactieregels", kMutationColumns);
    InsertStatements ledgers(*db, "INSERT OR IGNORE INTO", "Grootboek", kLedgerColumns);
    InsertStatements journals(*db, "INSERT OR IGNORE INTO", "Dagboek", kJournalColumns);
    InsertStatements relations(*db, "INSERT OR IGNORE INTO", "Relaties", kRelationMasterColumns);

    const Dataset& table = *rows.table;
    const std::vector<std::string>& codes = *rows.fieldCodes;
    // The walk of a row ends after the table's last column.
    const std::size_t walked = std::min<std::size_t>(codes.size(), static_cast<std::size_t>(table.colcount()));
    std::vector<MutationRule> rules;
    for (std::size_t c = 0; c < walked; ++c)
        rules.push_back(ruleFor(codes[c]));

    RowValues<41> mutation;
    RowValues<9> ledger;
    RowValues<7> journal;
    RowValues<22> relation;
    std::string amountText, quantityText, kindText, plusText, minusText, netText;
    std::vector<std::string> dateTexts(walked);
    const int journalOfLine = indexOf(kMutationColumns, "jrnID");
    const int ledgerCompany = indexOf(kLedgerColumns, "companyIdent");
    const int journalCompany = indexOf(kJournalColumns, "companyIdent");
    const int relationCompany = indexOf(kRelationMasterColumns, "companyIdent");
    const int relationStatus = indexOf(kRelationMasterColumns, "CUSTstatus");
    const int relationName = indexOf(kRelationMasterColumns, "custSupName");

    const std::int64_t rowcount = table.rowcount();
    job.total = rowcount - 1;
    for (std::int64_t r = 1; r <= rowcount; ++r) {
        job.current = r - 1;
        if (job.cancelRequested())
            return Error::cancelled();
        if (leftOut(table, r))
            continue;
        mutation.clear();
        ledger.clear();
        journal.clear();
        relation.clear();
        bool plusMinus = false;
        plusText.clear();
        minusText.clear();
        std::int64_t plusColumn = 0;
        std::int64_t minusColumn = 0;
        for (std::size_t c = 0; c < walked; ++c) {
            const MutationRule& rule = rules[c];
            if (rule.kind == MutationRule::Skip)
                continue;
            const auto column = static_cast<std::int64_t>(c) + 1;
            const std::string_view value = trimmed(table.cellView(r, column));
            switch (rule.kind) {
            case MutationRule::Amount:
                amountText = manualNumberText(value);
                unreadable.check(amountText, table, r, column);
                putAmount(amountText, mutation);
                break;
            case MutationRule::AmountPlus:
                plusMinus = true;
                plusText = manualNumberText(value);
                plusColumn = column;
                break;
            case MutationRule::AmountMinus:
                plusMinus = true;
                minusText = manualNumberText(value);
                minusColumn = column;
                break;
            case MutationRule::Quantity:
                quantityText = manualNumberText(value);
                unreadable.check(quantityText, table, r, column);
                mutation.put(kMutQuantity, quantityText);
                break;
            case MutationRule::JournalDescription:
                journal.put(1, value);
                break;
            case MutationRule::Date: {
                std::optional<std::string> date = manualDateText(value);
                if (value.empty() || !date) {
                    if (!value.empty()) {
                        ++report.unreadableDateCount;
                        if (report.unreadableDates.size() < kReportedValues)
                            report.unreadableDates.push_back("rij " + std::to_string(r) + ", kolom "
                                + table.GetHead(column) + ": " + std::string(value));
                    }
                    mutation.put(rule.mutation, value);
                    break;
                }
                dateTexts[c] = std::move(*date);
                mutation.put(rule.mutation, dateTexts[c]);
                break;
            }
            case MutationRule::LedgerKind:
                kindText = codes::sGrootboeksoort(value);
                ledger.put(2, kindText);
                break;
            case MutationRule::RelationId:
                if (!value.empty()) {
                    relation.put(0, value);
                    mutation.put(kMutRelation, value);
                }
                break;
            case MutationRule::RelationName:
                if (!value.empty())
                    relation.put(relationName, value);
                break;
            case MutationRule::General:
                if (rule.mutation >= 0)
                    mutation.put(rule.mutation, value);
                if (rule.ledger >= 0)
                    ledger.put(rule.ledger, value);
                if (rule.journal >= 0)
                    journal.put(rule.journal, value);
                if (rule.relation >= 0)
                    relation.put(rule.relation, value);
                break;
            case MutationRule::Skip:
                break;
            }
        }
        if (plusMinus) {
            // Debit and credit columns: the net amount with its side.
            unreadable.check(plusText, table, r, plusColumn);
            unreadable.check(minusText, table, r, minusColumn);
            if (plusText.empty() && minusText.empty()) {
                netText.clear();
            } else if (minusText.empty() || readNumber(minusText).value == 0) {
                netText = plusText.empty() ? "0" : plusText;
            } else if (plusText.empty() || readNumber(plusText).value == 0) {
                netText = minusText[0] == '-' ? minusText.substr(1) : "-" + minusText;
            } else {
                netText = numberText(readNumber(plusText).value - readNumber(minusText).value);
            }
            putAmount(netText, mutation);
        }
        if (!mutation.has(journalOfLine) || mutation.value[static_cast<std::size_t>(journalOfLine)].empty()) {
            // A line without a journal goes to the import's own journal, so
            // that every export that reads lines by journal writes it.
            mutation.put(journalOfLine, kManualJournalID);
            journal.put(0, kManualJournalID);
            journal.put(1, kManualJournalDesc);
            journal.put(2, "Z");
        }
        mutation.put(kMutCompany, administration.companyIdent);
        mutation.put(kMutYear, administration.fiscalYear);
        ledger.put(ledgerCompany, administration.companyIdent);
        ledger.put(ledgerCompany + 1, administration.fiscalYear);
        journal.put(journalCompany, administration.companyIdent);
        journal.put(journalCompany + 1, administration.fiscalYear);
        relation.put(relationCompany, administration.companyIdent);
        relation.put(relationCompany + 1, administration.fiscalYear);
        relation.put(relationStatus, "C");

        if (Status s = lines.insert(mutation); !s.ok())
            return s.error();
        if (ledger.has(0) && !ledger.value[0].empty()) {
            if (Status s = ledgers.insert(ledger); !s.ok())
                return s.error();
        }
        if (journal.has(0) && !journal.value[0].empty()) {
            if (Status s = journals.insert(journal); !s.ok())
                return s.error();
        }
        if (relation.has(0) && !relation.value[0].empty()) {
            if (Status s = relations.insert(relation); !s.ok())
                return s.error();
        }
        ++report.rowsWritten;
    }
    job.current = rowcount - 1;
    if (Status s = transaction.commit(); !s.ok())
        return s.error();
    return report;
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
    if (sameCode(kind, kKindMutations))
        return has("trDt") && has("accID") && (has("amnt") || has("amntPlus") || has("amntMinus"));
    if (sameCode(kind, kKindLedger))
        return has("accID");
    if (sameCode(kind, kKindRelations))
        return has("custSupID");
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
