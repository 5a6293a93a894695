// The RGS balance sheet and profit and loss.

#include "analysis/analysis_engine.h"
#include "analysis/number_text.h"
#include "analysis/rgs_ledger_sums.h"
#include "core/amount_rule.h"
#include "core/string_helpers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tallyrin {

namespace {

using rgs::accountKey;
using rgs::databaseError;
using rgs::ExactSum;
using rgs::kCancelRows;
using rgs::kRgsWarning;

// "-#0.00" with a point.
std::string twoDecimals(double value)
{
    char buffer[64];
    // std::to_chars does not consult the locale, so the decimal mark stays a point whatever the
    // regional settings are.
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, done.ptr);
    // A small negative such as -0.004 rounds to "-0.00"; dropping the sign gives zero a single
    // spelling.
    if (text == "-0.00")
        return "0.00";
    return text;
}

// An empty text is refused explicitly, because std::all_of is true for an empty range.
bool digitsOnly(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The statement query: level-2 and level-3 descriptions of every saldo code,
// in three sort groups. ?1 and ?2 are the markers of groups 2 and 3.
constexpr std::string_view kStatementQuery = R"sql(WITH
rgs2 AS (SELECT ROWID AS ROWIDRGS, Referentiecode, "Omschrijving(verkort)" AS Oms2, "D/C" AS DC
         FROM rgsdb.RGScodes WHERE Nivo = 2),
rgs3 AS (SELECT Referentiecode, "Omschrijving(verkort)" AS Oms3 FROM rgsdb.RGScodes WHERE Nivo = 3),
best_rgs3 AS (
  SELECT t.leadReference, r3.Referentiecode AS MatchRGS3Code, r3.Oms3 AS Niveau3Omschrijving,
         LENGTH(r3.Referentiecode) AS MatchLen,
         ROW_NUMBER() OVER (PARTITION BY t.leadReference ORDER BY LENGTH(r3.Referentiecode) DESC) AS rn
  FROM temp.tmp_accsaldo t JOIN rgs3 r3 ON t.leadReference LIKE r3.Referentiecode || '%'),
mapped_best AS (
  SELECT r2.ROWIDRGS, r2.DC, t.leadReference AS Niveau3Code, r2.Oms2 AS Niveau2Omschrijving,
         b.Niveau3Omschrijving, t.saldo AS Saldo, 1 AS sortGroup
  FROM best_rgs3 b JOIN temp.tmp_accsaldo t ON t.leadReference = b.leadReference
  JOIN rgs2 r2 ON b.MatchRGS3Code LIKE r2.Referentiecode || '%'
  WHERE b.rn = 1),
unmapped_under_rgs2 AS (
  SELECT r2.ROWIDRGS, r2.DC, t.leadReference AS Niveau3Code, r2.Oms2 AS Niveau2Omschrijving,
         ?1 AS Niveau3Omschrijving, t.saldo AS Saldo, 2 AS sortGroup
  FROM temp.tmp_accsaldo t JOIN rgs2 r2 ON t.leadReference LIKE r2.Referentiecode || '%'
  WHERE NOT EXISTS (SELECT 1 FROM rgs3 r3 WHERE t.leadReference LIKE r3.Referentiecode || '%')),
unmapped_total AS (
  SELECT 999999 AS ROWIDRGS, 'D' AS DC, COALESCE(NULLIF(t.leadReference, ''), '[Leeg]') AS Niveau3Code,
         '[Niet gekoppeld aan RGS]' AS Niveau2Omschrijving, ?2 AS Niveau3Omschrijving, t.saldo AS Saldo,
         3 AS sortGroup
  FROM temp.tmp_accsaldo t
  WHERE NOT EXISTS (SELECT 1 FROM rgs2 r2 WHERE t.leadReference LIKE r2.Referentiecode || '%'))
SELECT ROWIDRGS, DC, Niveau3Code, Niveau2Omschrijving, Niveau3Omschrijving, Saldo, sortGroup FROM mapped_best
UNION ALL SELECT ROWIDRGS, DC, Niveau3Code, Niveau2Omschrijving, Niveau3Omschrijving, Saldo, sortGroup
FROM unmapped_under_rgs2
UNION ALL SELECT ROWIDRGS, DC, Niveau3Code, Niveau2Omschrijving, Niveau3Omschrijving, Saldo, sortGroup
FROM unmapped_total
ORDER BY sortGroup, ROWIDRGS, Niveau3Code)sql";

// The position of a head is also the index of its cell in appendStatementRows, which counts on 4
// to 6 being the balance columns, 7 to 9 the result columns and 10 the total. Moving or inserting
// a head means changing those indexes too.
constexpr std::array<std::pair<std::string_view, Dataset::Type>, 11> kStatementHeads { {
    { "RGScode", Dataset::Code },
    { "Hoofdpost", Dataset::Text },
    { "Subpost", Dataset::Text },
    { "accTp", Dataset::Code },
    { "BalansDT", Dataset::Amount },
    { "BalansCR", Dataset::Amount },
    { "BalansTOT", Dataset::Amount },
    { "ResultaatDT", Dataset::Amount },
    { "ResultaatCR", Dataset::Amount },
    { "ResultaatTOT", Dataset::Amount },
    { "Totaalsaldo", Dataset::Amount },
} };

// The RGS reference file of `version` in `resources`, once the working
// database and that file are there.
Result<std::filesystem::path> rgsReference(
    const std::filesystem::path& database, const std::filesystem::path& resources, const std::string& version)
{
    // With an error_code, is_regular_file does not throw: a path that cannot be examined counts as
    // absent and ends in the same error.
    std::error_code ec;
    if (database.empty() || !std::filesystem::is_regular_file(database, ec))
        return Error::make(ErrorKind::Io, "Hoofddatabase niet gevonden.", database.string());
    // Only the digits of a version name a file: nothing else reaches the path.
    std::filesystem::path reference = resources / ("RGS" + version + ".sqlite");
    // A version such as "3.5" or an empty one fails the digits test before the file is looked for,
    // and gets the same message as a reference file that does not exist.
    if (!digitsOnly(version) || !std::filesystem::is_regular_file(reference, ec))
        return Error::make(ErrorKind::Io, "RGS database niet gevonden: RGS" + version + ".sqlite", reference.string());
    return reference;
}

// The connection's settings for the statement, and the reference file
// attached as rgsdb.
Status attachReference(sqlite::Database& db, const std::filesystem::path& reference, const std::string& file)
{
    // SQLite deletes the existing temporary tables when temp_store changes, so this has to come
    // before makeSaldoTable. The case-sensitive LIKE governs the prefix matching in
    // kStatementQuery: a code "bx" does not match a reference code "Bx".
    for (const char* pragma : { "PRAGMA temp_store = MEMORY", "PRAGMA case_sensitive_like = ON" }) {
        if (Status s = db.exec(pragma); !s)
            return databaseError(s.error(), pragma, file);
    }
    // The name rgsdb is fixed in kStatementQuery and in the detach of DSrgsFS. A failure here
    // names the reference file in the error and not the working database, as that is the file that
    // could not be opened.
    if (Status s = db.attachReadOnly(reference.string(), "rgsdb"); !s) {
        Error e = s.error();
        e.kind = ErrorKind::Database;
        e.message = "Fout bij openen RGS-database: " + e.message;
        e.file = reference.string();
        return e;
    }
    return Status::success();
}

// The indexes the statement reads and an empty temp.tmp_accsaldo.
Status makeSaldoTable(const ADFanalyse& engine, sqlite::Database& db, const std::string& file)
{
    // The order matters: the DROP removes a table left on this connection, without which the plain
    // CREATE TEMP TABLE would fail, and the temporary index needs its table first. The first three
    // indexes are on stored tables and remain in the working database after the run.
    static constexpr std::array<std::string_view, 6> kSteps {
        "CREATE INDEX IF NOT EXISTS idx_tr_acc_comp_year ON Transactieregels(accID, companyIdent, fiscalYear)",
        "CREATE INDEX IF NOT EXISTS idx_gb_acc_comp_year ON Grootboek(accID, companyIdent, fiscalYear)",
        "CREATE INDEX IF NOT EXISTS idx_gb_leadReference ON Grootboek(leadReference)",
        "DROP TABLE IF EXISTS temp.tmp_accsaldo",
        "CREATE TEMP TABLE tmp_accsaldo (leadReference TEXT, saldo REAL)",
        "CREATE INDEX IF NOT EXISTS temp.idx_tmp_accsaldo_leadReference ON tmp_accsaldo(leadReference)",
    };
    for (std::string_view step : kSteps) {
        // The index builds sort in a file, so that memory stays flat.
        const bool index = step.starts_with("CREATE INDEX IF NOT EXISTS idx_");
        // The prefix test picks out the three indexes on stored tables. The temporary index is
        // named "temp.idx_..." after the same opening words, so it runs through plain exec like
        // the table steps.
        if (Status s = index ? db.execSortingToFile(std::string(step)) : db.exec(std::string(step)); !s)
            return engine.cancelled() ? Error::cancelled() : databaseError(s.error(), step, file);
    }
    return Status::success();
}

// The RGS codes of the ledger rows, each once, and per ledger key the codes of
// its rows. NULL and the empty code are one code, no code: the one "[Leeg]"
// row, whose drill-down lists the lines of both.
struct LedgerCodes {
    // The position in this list is the code number used in `ledger` and in the sums of sumCodes,
    // so entries may be appended but not reordered. At most one entry is nullopt.
    std::vector<std::optional<std::string>> codes;
    std::unordered_map<std::string, std::vector<std::size_t>> ledger; // accountKey -> code numbers
};

// Rows with a NULL in the key are left out, as NULL equals nothing in an SQL join; sumCodes leaves
// out such lines for the same reason.
Result<LedgerCodes> readLedgerCodes(const ADFanalyse& engine, sqlite::Database& db, const std::string& file)
{
    auto rows = db.prepare("SELECT accID, companyIdent, fiscalYear, leadReference FROM Grootboek WHERE accID IS NOT "
                           "NULL AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL");
    if (!rows)
        return databaseError(rows.error(), "Grootboek", file);
    LedgerCodes read;
    std::unordered_map<std::string, std::size_t> codeIndex;
    std::optional<std::size_t> nullCode;
    std::string key;
    while (rows->step()) {
        std::size_t code = 0;
        if (rows->isNull(3) || rows->textView(3).empty()) {
            if (!nullCode) {
                nullCode = read.codes.size();
                read.codes.emplace_back(std::nullopt);
            }
            code = *nullCode;
        } else {
            // The size of the list before the push is the position the new code will get. With the
            // codes X, Y, X the numbers are 0, 1 and again 0: the third call finds X, `added` is
            // false and nothing is appended.
            auto [at, added] = codeIndex.try_emplace(rows->text(3), read.codes.size());
            if (added)
                read.codes.emplace_back(at->first);
            code = at->second;
        }
        // sumCodes builds its lookup key with the same function and the same column order. If one
        // of the two changes alone, the lines no longer find their ledger rows.
        accountKey(key, rows->textView(0), rows->textView(1), rows->textView(2));
        // Numbers are not made unique within a key: two ledger rows with the same key and the same
        // code leave that number twice, which keeps the row count of a join.
        read.ledger[key].push_back(code);
    }
    // step() returns false at the end of the rows as well as on a failure, so only ok() tells
    // whether the list is complete.
    if (!rows->ok())
        return engine.cancelled() ? Error::cancelled() : databaseError(rows->error(), "Grootboek", file);
    return read;
}

// The signed sum per code of the lines joined to their ledger rows on the
// full key, in one pass over the lines of the entity and year filter (the
// lines a row's drill-down lists).
Result<std::vector<ExactSum>> sumCodes(
    const ADFanalyse& engine, sqlite::Database& db, const LedgerCodes& ledger, const std::string& file)
{
    // One sum per code, in the numbering of ledger.codes; writeCodeSaldos walks both lists with
    // one index.
    std::vector<ExactSum> saldo(ledger.codes.size());
    const SqlFilter filter = engine.filterClause(EntityYearFilter::Clause::And);
    // The filter text is glued on behind the last condition, which is why it is asked for as an
    // And clause. The query has no parameters of its own, so the filter's values are bound from 1.
    auto lines = db.prepare(
        "SELECT accID, companyIdent, fiscalYear, amnt, amntTp FROM Transactieregels WHERE amnt IS NOT NULL AND "
        "accID IS NOT NULL AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL"
        + filter.sql);
    if (!lines)
        return databaseError(lines.error(), "Transactieregels", file);
    (void)filter.bind(*lines, 1);
    std::string key;
    std::int64_t n = 0;
    while (lines->step()) {
        // The cancel request is polled once per kCancelRows lines, which keeps its cost out of the
        // inner loop.
        if (++n % kCancelRows == 0 && engine.cancelled())
            return Error::cancelled();
        accountKey(key, lines->textView(0), lines->textView(1), lines->textView(2));
        const auto found = ledger.ledger.find(key);
        // A line without a ledger row adds to no code at all, as in an inner join.
        if (found == ledger.ledger.end())
            continue;
        const double amount = core::signedAmount(lines->real(3), lines->textView(4));
        // The line counts once for every ledger row of its key. With the numbers {0, 2} an amount
        // of 100 goes to both codes; with {0, 0} it adds 200 to code 0.
        for (std::size_t code : found->second)
            saldo[code].add(amount);
    }
    if (!lines->ok())
        return engine.cancelled() ? Error::cancelled() : databaseError(lines->error(), "Transactieregels", file);
    return saldo;
}

// The saldo of each code into temp.tmp_accsaldo; codes netting to at most
// 0.005 have none.
Status writeCodeSaldos(
    sqlite::Database& db, const LedgerCodes& ledger, const std::vector<ExactSum>& saldo, const std::string& file)
{
    auto insert = db.prepare("INSERT INTO temp.tmp_accsaldo (leadReference, saldo) VALUES (?, ?)");
    if (!insert)
        return databaseError(insert.error(), "tmp_accsaldo", file);
    for (std::size_t c = 0; c < ledger.codes.size(); ++c) {
        // The comparison is written as a negation so that a NaN is skipped too. A sum of 0.004
        // gets no row, one of -0.01 does.
        if (!saldo[c].any || !(std::fabs(saldo[c].value()) > 0.005))
            continue;
        // The missing code is stored as NULL. NULL matches no LIKE, so in kStatementQuery it ends
        // up in the third group, where COALESCE shows it as "[Leeg]".
        if (ledger.codes[c])
            insert->bind(1, *ledger.codes[c]);
        else
            insert->bind(1, nullptr);
        insert->bind(2, saldo[c].value());
        if (Status s = insert->run(); !s)
            return databaseError(s.error(), "tmp_accsaldo", file);
    }
    return Status::success();
}

// A row per code of kStatementQuery: its amount under the balance or the
// profit and loss columns of its side, and in the total.
Status appendStatementRows(const ADFanalyse& engine, sqlite::Database& db, Dataset& table,
    const std::string& rgsVersion, const std::string& file)
{
    // Where several level-3 codes are a prefix of a saldo code, the query takes the longest (rn =
    // 1): with reference codes BAb and BAbc, the code BAbcd gets the description of BAbc.
    auto stmt = db.prepare(kStatementQuery);
    if (!stmt)
        return databaseError(stmt.error(), "RGS-overzicht", file);
    stmt->bind(1, "[Ongemapt binnen RGS versie " + rgsVersion + "]");
    stmt->bind(2, "[Geen match in RGS versie " + rgsVersion + "]");
    // The array is reused for all rows. Each pass assigns all eleven cells, so no value of the
    // previous row can remain.
    std::array<std::string, 11> cells;
    while (stmt->step()) {
        const std::string code = stmt->text(2);
        const double saldo = stmt->real(5);
        const std::string amount = twoDecimals(saldo);
        // The first letter of the code alone decides between balance and result. Anything that
        // does not start with a B, "[Leeg]" included, goes to the profit and loss columns.
        const bool balance = !code.empty() && (code[0] == 'B' || code[0] == 'b');
        const std::string side = stmt->text(1);
        // Only a D, in either case and with blanks around it, means debit; any other side falls in
        // the credit column.
        const bool debit = equalsNoCase(trimmed(side), "D");
        cells[0] = code;
        cells[1] = stmt->text(3);
        cells[2] = stmt->text(4);
        cells[3] = balance ? "B" : "P";
        for (std::size_t c = 4; c < 10; ++c)
            cells[c] = "0.0";
        // `first` is the debit column of the chosen block, with credit and total right behind it.
        // A balance code on the debit side fills 4 and 6, a result code on the credit side fills 8
        // and 9. The amount keeps its own sign in either column.
        const std::size_t first = balance ? 4 : 7;
        cells[first + (debit ? 0 : 1)] = amount;
        cells[first + 2] = amount;
        cells[10] = amount;
        table.appendRow(cells);
    }
    // Cancellation is tested before ok(), since an interrupted query also ends as a failed one and
    // would otherwise be reported as a database error.
    if (engine.cancelled())
        return Error::cancelled();
    if (!stmt->ok())
        return databaseError(stmt->error(), "RGS-overzicht", file);
    return Status::success();
}

} // namespace

// The amounts are added up in C++ and the mapping to RGS is left to SQL: readLedgerCodes numbers
// the codes, sumCodes adds the lines per number, writeCodeSaldos puts the results in
// temp.tmp_accsaldo, and appendStatementRows joins that table with the attached reference. Each
// step needs the one before it, and all of them need the same connection, because the temporary
// table and the attachment exist only there.
AnalysisResult ADFanalyse::DSrgsFS()
{
    AnalysisOutput out;
    Dataset& table = *out.table;
    for (const auto& [head, type] : kStatementHeads)
        table.AddHead(head, type);

    auto reference = rgsReference(fDatabase, resourcesFolder, rgsVersion);
    if (!reference)
        return reference.error();
    auto db = connect();
    if (!db) {
        Error e = db.error();
        e.message = "Fout bij openen hoofd-database: " + e.message;
        return e;
    }
    const std::string file = fDatabase.string();
    if (Status s = attachReference(*db, *reference, file); !s)
        return s.error();

    CancelWatch watch(*this, *db);
    // The temporary table and the attachment end on every path.
    struct Cleanup {
        sqlite::Database& db;
        // Locals are destroyed in reverse order, so this runs while the connection is still open.
        // The helpers' statements are local to them and have ended by then; SQLite refuses to
        // detach a database that a statement is still reading. Errors are ignored, as the result
        // of the run is already settled.
        ~Cleanup()
        {
            (void)db.exec("DROP TABLE IF EXISTS temp.tmp_accsaldo");
            (void)db.detach("rgsdb");
        }
    } cleanup { *db };
    if (Status s = makeSaldoTable(*this, *db, file); !s)
        return s.error();

    auto ledger = readLedgerCodes(*this, *db, file);
    if (!ledger)
        return ledger.error();
    auto saldo = sumCodes(*this, *db, *ledger, file);
    if (!saldo)
        return saldo.error();
    if (Status s = writeCodeSaldos(*db, *ledger, *saldo, file); !s)
        return s.error();
    if (Status s = appendStatementRows(*this, *db, table, rgsVersion, file); !s)
        return s.error();

    auto complete = bRGScompleetCHECK();
    if (!complete.ok())
        return complete.error();
    // An incomplete mapping is no failure: the statement is returned in full, with the warning
    // beside it. Only a check that could not be carried out discards the table.
    if (!complete.value())
        out.sExtraInfo = kRgsWarning;
    return out;
}
} // namespace tallyrin
