/*
 * Corrects a loaded working database in place: fixed repairs chosen by a Repair value, and the
 * merge of several administrations into the first one. repairRefusal tells beforehand whether the
 * file's header suits a repair; runRepair does not ask it, so that is up to the caller. runRepair
 * and mergeAdministrations each do their rewriting in one transaction that commits last, so a
 * failing step leaves nothing committed. The division of amounts also keeps state outside the SQL:
 * a function registered on the connection fills an AmountTotals during the UPDATE, and the totals
 * are stored before the commit.
 */
#include "database/repairs.h"

#include "core/amount_rule.h"
#include "core/dataset_cache.h"
#include "core/string_helpers.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

namespace tallyrin::database {

namespace {

// repairText falls back on the first row, so a Repair without a row of its own would get the texts
// of AmountsFromCents. The closing flag is dropsCache, on which runRepair drops the cached
// datasets.
constexpr RepairText kTexts[] = {
    { Repair::AmountsFromCents, "MIcentenNAAReuro",
        "Hiermee worden alle bedragen gedeeld door 100. Dit kan niet ongedaan gemaakt worden. Weet u zeker dat u wilt "
        "doorgaan?",
        "Succesvol alle bedragen gedeeld door 100!", true },
    { Repair::UsDates, "MIUSAtoEURdatumADF",
        "Hiermee wordt de datum van USA naar NL notatie gebracht. Dit kan ongedaan gemaakt worden door deze conversie "
        "weer te doen. Weet u zeker dat u wilt doorgaan?",
        "Succesvol datumnotatie aangepast", true },
    { Repair::LeadingZeros, "MIvoorloopnullen",
        "Hiermee worden voorloopnullen grootboekrekening verwijderd. Dit kan niet ongedaan gemaakt worden. Weet u "
        "zeker dat u wilt doorgaan?",
        "Succesvol voorloopnullen verwijderd", true },
    { Repair::TrnrFromDocRef, "MItranIDfill",
        "Hiermee wordt Trnr vervangen door docRef. Dit kan niet ongedaan gemaakt worden. Weet u zeker dat u wilt "
        "doorgaan?",
        "Succesvol Trnr vervangen door docRef", true },
    { Repair::SwapDates, "MItranWisseldatums",
        "Hiermee wordt trDt en effDate omgedraaid. Dit kan niet ongedaan gemaakt worden. Weet u zeker dat u wilt "
        "doorgaan?",
        "Succesvol trDt en effDate omgedraaid.", true },
    { Repair::PackageChart, "MIEpicor",
        "Hiermee wordt Epicor grootboekschema gerepareerd. Dit kan  niet ongedaan gemaakt worden. Weet u zeker dat u "
        "wilt doorgaan?",
        "Succesvol grootboekschema Epicor aangepast", true },
    { Repair::PackageYearEnd, "MITwinfieldJaareinde",
        "Hiermee wordt jaarafsluiting (periode 56) verwijderd. Dit kan niet ongedaan gemaakt worden. Weet u zeker dat "
        "u wilt doorgaan?",
        "Succesvol jaarafsluiting (periode 56) verwijderd.", true },
    { Repair::RemoveBsn, "MIxasREMOVEbsn",
        "Hiermee worden BSN nummers verwijderd. Dit kan niet ongedaan gemaakt worden. Weet u zeker dat u wilt "
        "doorgaan?",
        "Succesvol BSN nummers verwijderd", true },
};

// The statements of each repair, in order.
std::vector<std::string> statements(Repair repair)
{
    switch (repair) {
    case Repair::AmountsFromCents:
        // The column is REAL, so the division keeps the cents: 12345 becomes 123.45. The function
        // hands its first argument back and only tallies it. The second and third arguments are
        // opposites, so a line counts for either debit or credit.
        return { "UPDATE Transactieregels SET amnt = tallyrin_amount_totals(amnt / 100, " + core::debitSideSql("amntTp")
            + ", 1 - " + core::debitSideSql("amntTp") + ")" };
    case Repair::UsDates:
        // Swaps month and day in yyyy-mm-dd text: "2023-04-12" is rebuilt from "2023-", "12" and
        // "-04" into "2023-12-04". A second run swaps them back.
        return { "UPDATE Transactieregels SET trDt = substr(trDt,1,5)||substr(trDt,9,2)||substr(trDt,5,3)",
            "UPDATE Transactieregels SET effDate = substr(effDate,1,5)||substr(effDate,9,2)||substr(effDate,5,3)" };
    case Repair::LeadingZeros:
        // Both tables follow the same rule, so the lines keep matching their accounts: "0400"
        // becomes "400" in each.
        return { "UPDATE Transactieregels SET accID = ltrim(accID, '0') WHERE accID LIKE '0%'",
            "UPDATE Grootboek SET accID = ltrim(accID, '0') WHERE accID LIKE '0%'" };
    case Repair::TrnrFromDocRef:
        return { "UPDATE Transactieregels SET Trnr = docRef" };
    case Repair::SwapDates:
        // SQL works out both right-hand sides from the old row, so the swap needs no helper
        // column.
        return { "UPDATE Transactieregels SET trDt = effDate, effDate = trDt" };
    case Repair::PackageChart:
        // Accounts with a hyphen have to go first, because the second statement makes codes that
        // contain one: "1234567" becomes "567-1234". In the other order the new codes would be
        // deleted.
        return { "DELETE FROM Grootboek WHERE accID LIKE '%-%'",
            "UPDATE Grootboek SET accID = substr(accID,-3,3)||'-'||substr(accID,1,4)" };
    case Repair::PackageYearEnd:
        return { "DELETE FROM Transactieregels WHERE periodNumber = '56'",
            "DELETE FROM Transacties WHERE periodNumber = '56'" };
    case Repair::RemoveBsn:
        return {}; // replaceCitizenServiceNumbers
    }
    return {};
}

// Every citizen service number becomes the same pseudonym in each table that
// holds it, so the payroll tables stay linked; numbered by first appearance,
// the employees first.
Status replaceCitizenServiceNumbers(sqlite::Database& db)
{
    auto schema = SchemaSnapshot::read(db);
    if (!schema)
        return schema.error();
    std::vector<std::pair<std::string, std::string>> holders; // table, column
    for (const std::string& table : schema->tables()) {
        std::string column = schema->columnName(table, "SofiNr");
        if (column.empty())
            continue;
        if (equalsNoCase(table, "werknemer"))
            holders.insert(holders.begin(), { table, std::move(column) });
        else
            holders.emplace_back(table, std::move(column));
    }
    // A text key leaves the table its separate rowid, which counts the distinct numbers in order
    // of insertion and later supplies the digits of the pseudonym.
    if (Status s = db.exec("CREATE TEMP TABLE bsn_pseudonyms (number TEXT PRIMARY KEY, pseudonym TEXT)"); !s)
        return s;
    for (const auto& [table, column] : holders) {
        const std::string c = sqlite::quoteIdentifier(column);
        // A number met before is ignored and keeps its first rowid. If the first table holds A and
        // B and the next one B and C, they become ANON000001, ANON000002 and ANON000003. NULL and
        // empty texts fail the length test here and in the update below, so they stay as they are.
        if (Status s = db.exec("INSERT OR IGNORE INTO temp.bsn_pseudonyms (number) SELECT " + c + " FROM "
                + sqlite::quoteIdentifier(table) + " WHERE length(" + c + ") > 0 ORDER BY rowid");
            !s)
            return s;
    }
    if (Status s = db.exec("UPDATE temp.bsn_pseudonyms SET pseudonym = 'ANON' || printf('%06d', rowid)"); !s)
        return s;
    // The rewriting starts only when the numbers of all tables have been collected and numbered,
    // since the subquery needs the complete mapping.
    for (const auto& [table, column] : holders) {
        const std::string t = sqlite::quoteIdentifier(table);
        const std::string c = sqlite::quoteIdentifier(column);
        if (Status s = db.exec("UPDATE " + t + " SET " + c + " = (SELECT p.pseudonym FROM temp.bsn_pseudonyms p WHERE "
                + "p.number = " + t + "." + c + ") WHERE length(" + c + ") > 0");
            !s)
            return s;
    }
    return db.exec("DROP TABLE temp.bsn_pseudonyms");
}

Status writeFact(sqlite::Database& db, const std::string& key, const std::string& value)
{
    // Deleting first leaves one row for the key, whether there were none, one or several before.
    // The caller's transaction makes the delete and the insert take effect together.
    auto remove = db.prepare("DELETE FROM Generiek WHERE veld = ?");
    if (!remove)
        return remove.error();
    remove->bind(1, key);
    if (Status removed = remove->run(); !removed)
        return removed;
    return db.insertRecord("Generiek", { { "veld", key }, { "info", value } });
}

// SQLite's sum() step by step for the values the totals add: exact integers
// (here only zeros) until the first real, then Kahan-Babuska-Neumaier. A total
// kept here equals the one a query over the same rows in the same order gives.
class QuerySum {
public:
    void addZero()
    {
        // Before the first real a zero is only counted, as the exact sum stays 0. After it the
        // zero takes the same step as a real.
        ++m_count;
        if (m_approximate)
            step(0.0);
    }
    void addReal(double value)
    {
        ++m_count;
        // The sum can start at 0.0 because the integers before the first real were all zeros;
        // another integer would have to be carried over here.
        if (!m_approximate) {
            m_approximate = true;
            m_sum = 0.0;
            m_error = 0.0;
        }
        step(value);
    }
    // As read with real(): no rows or only integers read 0.0.
    double value() const
    {
        if (m_count == 0 || !m_approximate)
            return 0.0;
        // When the sum overflows to infinity the error term is no longer finite, and adding it
        // could turn the result into NaN; the sum is then returned alone.
        return std::isfinite(m_error) ? m_sum + m_error : m_sum;
    }

private:
    void step(double value)
    {
        // The rounding loss of each addition is gathered in m_error, worked out from the larger
        // operand. Adding 1, 1e100, 1 and -1e100 leaves m_sum at 0 and m_error at 2, so value()
        // gives 2 where plain addition gives 0.
        const double total = m_sum + value;
        if (std::fabs(m_sum) > std::fabs(value))
            m_error += (m_sum - total) + value;
        else
            m_error += (value - total) + m_sum;
        m_sum = total;
    }

    std::int64_t m_count = 0;
    bool m_approximate = false;
    double m_sum = 0.0;
    double m_error = 0.0;
};

// The Debet and Credit sums of the amount rule (core/amount_rule.h), summed
// while the division rewrites the lines, in the order a scan reads them.
struct AmountTotals {
    QuerySum debit;
    QuerySum credit;
};

bool isTrue(sqlite3_value* condition)
{
    // A NULL condition counts as false. As 1 - NULL is NULL too, such a line adds a zero to both
    // totals.
    return sqlite3_value_type(condition) == SQLITE_INTEGER && sqlite3_value_int64(condition) != 0;
}

// tallyrin_amount_totals(new amount, is debit, is credit): returns the amount
// unchanged and adds it as the REAL column will read it back.
void tallyAmount(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto* totals = static_cast<AmountTotals*>(sqlite3_user_data(context));
    sqlite3_value* amount = argv[0];
    const int type = sqlite3_value_type(amount);
    // Integers read back as reals; an integral real is stored as an integer,
    // so a negative zero reads back as zero.
    double stored = 0.0;
    if (type == SQLITE_INTEGER)
        stored = static_cast<double>(sqlite3_value_int64(amount));
    else if (type != SQLITE_NULL)
        stored = sqlite3_value_double(amount) == 0.0 ? 0.0 : sqlite3_value_double(amount);
    const std::pair<QuerySum*, sqlite3_value*> sums[] = { { &totals->debit, argv[1] }, { &totals->credit, argv[2] } };
    // A debit line of 123.45 adds a real to debit and a zero to credit. A NULL amount is left out
    // of its own side, as sum() skips NULL, but still adds a zero to the other side.
    for (const auto& [sum, condition] : sums) {
        if (!isTrue(condition))
            sum->addZero();
        else if (type != SQLITE_NULL)
            sum->addReal(stored);
    }
    sqlite3_result_value(context, amount);
}

Status registerAmountTotals(sqlite::Database& db, AmountTotals* totals)
{
    // Not flagged as deterministic, because each call adds to the totals. SQLITE_DIRECTONLY keeps
    // the function out of triggers and views. No destructor is passed: the caller owns the totals
    // and must keep them alive while a statement uses the function.
    const int code = sqlite3_create_function_v2(db.handle(), "tallyrin_amount_totals", 3,
        SQLITE_UTF8 | SQLITE_DIRECTONLY, totals, tallyAmount, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        return Status::success();
    Error error = Error::make(ErrorKind::Database, db.lastErrorMessage(), db.path());
    error.code = code;
    return error;
}

// The debit and credit totals after the division, as the import wrote them.
Status writeTotals(sqlite::Database& db, const AmountTotals& totals, AmountMarks marks)
{
    // Runs after the UPDATE that fills the totals; before it both would read 0.
    if (Status s = writeFact(db, "totaldebit", formatAmount(totals.debit.value(), marks)); !s)
        return s;
    return writeFact(db, "totalcredit", formatAmount(totals.credit.value(), marks));
}

// Two accounts of one administration that differ only in leading zeros.
Status refuseEqualAccounts(sqlite::Database& db)
{
    // "0400" and "400" of the same company and year both trim to "400" and form a group of two,
    // which is a clash. The inner ORDER BY is there for the order of the accounts in the message,
    // and LIMIT 1 reports a single clash even when there are more.
    auto clash = db.prepare("SELECT group_concat(accID, ' en ') FROM (SELECT accID, companyIdent, fiscalYear FROM "
                            "Grootboek ORDER BY accID) GROUP BY ltrim(accID, '0'), companyIdent, fiscalYear "
                            "HAVING count(*) > 1 LIMIT 1");
    if (!clash)
        return clash.error();
    if (clash->step())
        return Error::make(ErrorKind::Invalid,
            "De grootboekrekeningen " + clash->text(0)
                + " worden zonder voorloopnullen gelijk. Er is niets aangepast.");
    // Finding no row means no clash only when the query itself did not fail.
    return clash->ok() ? Status::success() : Status(clash->error());
}

Result<std::optional<std::string>> firstHeaderValue(sqlite::Database& db, std::string_view column)
{
    auto header = db.prepare("SELECT " + sqlite::quoteIdentifier(column) + " FROM Algemeen ORDER BY rowid LIMIT 1");
    if (!header)
        return header.error();
    // An Algemeen without rows gives an empty optional, which the caller can tell from a failed
    // query.
    if (!header->step()) {
        if (!header->ok())
            return header->error();
        return std::optional<std::string>();
    }
    return std::optional<std::string>(header->text(0));
}

} // namespace

std::span<const RepairText> repairTexts()
{
    return kTexts;
}

const RepairText& repairText(Repair repair)
{
    for (const RepairText& text : kTexts) {
        if (text.repair == repair)
            return text;
    }
    return kTexts[0];
}

Result<std::optional<std::string>> repairRefusal(const std::filesystem::path& database, Repair repair)
{
    // There are three outcomes: an error when the database cannot be read, a text when the repair
    // does not suit the file, and an empty optional when it may run.
    std::string_view column;
    std::string_view expected;
    std::string_view refusal;
    switch (repair) {
    case Repair::AmountsFromCents:
    case Repair::UsDates:
        column = "ADFtype";
        expected = "1.0";
        refusal = "Deze functie is alleen voor ADF bestanden bedoeld.";
        break;
    case Repair::PackageChart:
        column = "ADFtype";
        expected = "2.0";
        refusal = "Deze functie is alleen voor Epicor XAF 2.0 bestanden bedoeld.";
        break;
    case Repair::PackageYearEnd:
        column = "softwareDesc";
        expected = "twinfield";
        refusal = "Deze functie is alleen voor Twinfield auditfiles bedoeld.";
        break;
    default:
        // The other repairs set no condition on the header, so the database is not opened for
        // them.
        return std::optional<std::string>();
    }
    auto db = openReadOnly(database);
    if (!db)
        return db.error();
    auto value = firstHeaderValue(*db, column);
    if (!value)
        return value.error();
    // The repair is also refused when Algemeen has no row, since there is then no value to
    // compare.
    if (*value && equalsNoCase(**value, expected))
        return std::optional<std::string>();
    return std::optional<std::string>(std::string(refusal));
}

Status runRepair(const std::filesystem::path& database, Repair repair, AmountMarks marks)
{
    auto opened = openWorking(database, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    // The registered function writes here through a pointer during the UPDATE, so the object has
    // to stay in place until writeTotals has read it.
    AmountTotals totals;
    if (repair == Repair::AmountsFromCents) {
        if (Status s = registerAmountTotals(db, &totals); !s)
            return s;
    }
    // Comes before the rewriting, because the setting works only on content that is freed after
    // it.
    if (repair == Repair::RemoveBsn) {
        // The numbers must not stay readable in freed pages.
        if (Status s = db.exec("PRAGMA secure_delete = ON"); !s)
            return s;
    }
    {
        // The block ends the transaction before the compaction below, because VACUUM is refused
        // while one is open.
        sqlite::Transaction transaction(db, true);
        if (!transaction.beginStatus())
            return transaction.beginStatus();
        // Checked before the first update, so a refusal comes while the accounts are still
        // unchanged.
        if (repair == Repair::LeadingZeros) {
            if (Status s = refuseEqualAccounts(db); !s)
                return s;
        }
        for (const std::string& sql : statements(repair)) {
            if (Status s = db.exec(sql); !s)
                return s;
        }
        // Has to follow the deletes, because it looks for row ids that no longer occur in
        // Transactieregels.
        if (repair == Repair::PackageYearEnd) {
            if (Status s = deleteWhatNamedDeletedLines(db); !s)
                return s;
        }
        if (repair == Repair::RemoveBsn) {
            if (Status s = replaceCitizenServiceNumbers(db); !s)
                return s;
        }
        if (repair == Repair::AmountsFromCents) {
            if (Status s = writeTotals(db, totals, marks); !s)
                return s;
        }
        // Results cached from the old rows would not match the rewritten ones, so both change in
        // the same commit.
        if (repairText(repair).dropsCache) {
            if (Status s = DatasetCACHE::dropWithin(db); !s)
                return s;
        }
        if (Status s = transaction.commit(); !s)
            return s;
    }
    // The repair is committed by now, so an error from here on concerns the compaction alone;
    // onlyCompactionFailed lets a caller see the difference.
    if (repair == Repair::RemoveBsn)
        return compact(db);
    return Status::success();
}

namespace {

struct MasterTable {
    const char* name;
    std::vector<const char*> key; // besides entity and year; empty: every row stays
};

// Rows with the same key in several administrations are reduced to one. BTWcodes lists no key, so
// its rows are only relabelled.
const MasterTable kMasterTables[] = {
    { "Adressen", { "custSupID", "ADRESsoort" } },
    { "Relaties", { "custSupID" } },
    { "Grootboek", { "accID" } },
    { "BTWcodes", {} },
    { "Dagboek", { "jrnID" } },
};

// Nothing is merged away here: the rows of all administrations stay and only take over the
// target's company and year.
const char* const kTransactionTables[] = { "Transacties", "Transactieregels" };

Status runBound(sqlite::Database& db, const std::string& sql, const std::vector<sqlite::Value>& values)
{
    auto statement = db.prepare(sql);
    if (!statement)
        return statement.error();
    // The first value goes to ?1 and the second to ?2. Numbered parameters let the SQL use one
    // value in several places with a single bind.
    for (std::size_t i = 0; i < values.size(); ++i)
        statement->bind(static_cast<int>(i + 1), values[i]);
    return statement->run();
}

sqlite::Value textOrNull(const std::optional<std::string>& value)
{
    // A NULL in the header stays NULL. As an empty text it would no longer equal the stored NULL
    // in the IS comparisons.
    return value ? sqlite::Value(*value) : sqlite::Value(nullptr);
}

// Keeps per key the target's own row, else the first in stored order; rows
// with an empty key part never clash and all stay. Then relabels the rest.
Status mergeMasterTable(
    sqlite::Database& db, const MasterTable& table, const sqlite::Value& entity, const sqlite::Value& year)
{
    const std::string name = sqlite::quoteIdentifier(table.name);
    if (!table.key.empty()) {
        std::string keyList;
        std::string keyNotNull;
        for (const char* column : table.key) {
            keyList += (keyList.empty() ? "" : ", ") + sqlite::quoteIdentifier(column);
            keyNotNull += (keyNotNull.empty() ? "" : " AND ") + sqlite::quoteIdentifier(column) + " IS NOT NULL";
        }
        // Take key D1 at rowid 3 for another company and at rowid 7 for the target. The CASE
        // yields a rowid for 7 only, so 7 stays and 3 goes; without row 7, coalesce falls back on
        // min(rowid) and 3 stays. IS lets a NULL company or year match as well. A key part counts
        // as empty only when it is NULL; an empty text is grouped like other values.
        const std::string sql = "DELETE FROM " + name + " WHERE " + keyNotNull
            + " AND rowid NOT IN (SELECT coalesce(min(CASE WHEN companyIdent IS ?1 AND fiscalYear IS ?2 THEN rowid "
              "END), min(rowid)) FROM "
            + name + " WHERE " + keyNotNull + " GROUP BY " + keyList + ")";
        if (Status s = runBound(db, sql, { entity, year }); !s)
            return s;
    }
    // Must come after the delete, which can prefer the target's rows only while the labels still
    // differ. Rows that already carry the target's labels are not written again.
    return runBound(db,
        "UPDATE " + name
            + " SET fiscalYear = ?2, companyIdent = ?1 WHERE companyIdent IS NOT ?1 OR fiscalYear IS NOT ?2",
        { entity, year });
}

} // namespace

Result<MergeOutcome> mergeAdministrations(const std::filesystem::path& database)
{
    auto opened = openWorking(database, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    sqlite::Transaction transaction(db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus().error();

    // This row names the target administration. The delete on Algemeen below keeps the lowest
    // rowid, which is the same row.
    auto header = db.prepare("SELECT companyIdent, fiscalYear FROM Algemeen ORDER BY rowid LIMIT 1");
    if (!header)
        return header.error();
    if (!header->step()) {
        if (!header->ok())
            return header->error();
        return Error::make(ErrorKind::Invalid, "Er is geen administratie om samen te voegen: tabel Algemeen is leeg.");
    }
    const std::optional<std::string> entity
        = header->isNull(0) ? std::nullopt : std::optional<std::string>(header->text(0));
    const std::optional<std::string> year
        = header->isNull(1) ? std::nullopt : std::optional<std::string>(header->text(1));
    // Both values have been copied into strings; the reset ends the open read of Algemeen before
    // rows are deleted from it.
    header->reset();
    const sqlite::Value entityValue = textOrNull(entity);
    const sqlite::Value yearValue = textOrNull(year);

    auto schema = SchemaSnapshot::read(db);
    if (!schema)
        return schema.error();
    if (Status s = db.exec("DELETE FROM Algemeen WHERE rowid <> (SELECT min(rowid) FROM Algemeen)"); !s)
        return s.error();
    for (const MasterTable& table : kMasterTables) {
        // A table that this database does not have is skipped and does not fail the merge.
        if (!schema->hasTable(table.name))
            continue;
        if (Status s = mergeMasterTable(db, table, entityValue, yearValue); !s)
            return s.error();
    }
    for (const char* table : kTransactionTables) {
        if (!schema->hasTable(table))
            continue;
        const std::string sql = "UPDATE " + sqlite::quoteIdentifier(table)
            + " SET companyIdent = ?1, fiscalYear = ?2 WHERE companyIdent IS NOT ?1 OR fiscalYear IS NOT ?2";
        if (Status s = runBound(db, sql, { entityValue, yearValue }); !s)
            return s.error();
    }
    // Written inside the transaction, so this fact changes only together with the merged rows.
    if (Status s = writeFact(db, "Multiple", "false"); !s)
        return s.error();
    if (Status s = DatasetCACHE::dropWithin(db); !s)
        return s.error();
    if (Status s = transaction.commit(); !s)
        return s.error();
    // A NULL company or year is reported as an empty text, although the rows hold NULL.
    return MergeOutcome { entity.value_or(""), year.value_or("") };
}

} // namespace tallyrin::database
