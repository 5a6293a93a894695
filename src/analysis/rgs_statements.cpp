// The RGS balance sheet and profit and loss, and the period ratio tables.

#include "analysis/analysis_engine.h"
#include "analysis/number_text.h"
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

constexpr std::string_view kRgsWarning
    = "Er zijn grootboekrekeningen zonder RGS-code! De uitkomst kan dus onbetrouwbaar zijn!";

Error databaseError(const Error& cause, std::string_view what, const std::string& file)
{
    Error e = cause;
    e.kind = ErrorKind::Database;
    e.message = "Databasefout: " + std::string(what) + ": " + cause.message;
    if (e.file.empty())
        e.file = file;
    return e;
}

// "-#0.00" with a point.
std::string twoDecimals(double value)
{
    char buffer[64];
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, done.ptr);
    if (text == "-0.00")
        return "0.00";
    return text;
}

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

// The ratio prefixes in the order of their sums; the W sums enter negated.
constexpr std::array<std::string_view, 14> kRatioPrefixes { "BLim", "BEff", "BVor", "BPro", "BVrd", "BSch", "BEiv",
    "BAad", "BVrz", "BLas", "W", "WFbeRls", "WAfs", "WBel" };
enum RatioSum { BLim, BEff, BVor, BPro, BVrd, BSch, BEiv, BAad, BVrz, BLas, W, WFbeRls, WAfs, WBel };

// The number a period text stands for in "CAST(periodNumber AS INTEGER) <= p":
// SQLite reads a numeric text as its number; any other text is above every number.
double periodBound(std::string_view period)
{
    const std::string_view text = trimmed(period);
    double value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || read.ec != std::errc() || read.ptr != text.data() + text.size())
        return std::numeric_limits<double>::infinity();
    return value;
}

std::string ratioText(double numerator, double denominator)
{
    if (denominator == 0.0)
        return {};
    const double value = numerator / denominator;
    return std::isfinite(value) ? analysis::plainNumber(value == 0.0 ? 0.0 : value) : std::string();
}

// A ledger row's key (accID, companyIdent, fiscalYear) as one text, each part
// behind its length so that no two keys run together.
void accountKey(std::string& key, std::string_view account, std::string_view company, std::string_view year)
{
    key.clear();
    for (std::string_view part : { account, company, year }) {
        const auto n = static_cast<std::uint32_t>(part.size());
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
        key.append(part);
    }
}

// A compensated sum (Neumaier), as SQLite sums.
struct ExactSum {
    double sum = 0;
    double carry = 0;
    bool any = false;
    void add(double x)
    {
        const double t = sum + x;
        carry += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
        any = true;
    }
    double value() const { return sum + carry; }
};

constexpr std::int64_t kCancelRows = 4096;

std::string valueText(double value)
{
    return analysis::plainNumber(value == 0.0 ? 0.0 : value);
}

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
    std::error_code ec;
    if (database.empty() || !std::filesystem::is_regular_file(database, ec))
        return Error::make(ErrorKind::Io, "Hoofddatabase niet gevonden.", database.string());
    // Only the digits of a version name a file: nothing else reaches the path.
    std::filesystem::path reference = resources / ("RGS" + version + ".sqlite");
    if (!digitsOnly(version) || !std::filesystem::is_regular_file(reference, ec))
        return Error::make(ErrorKind::Io, "RGS database niet gevonden: RGS" + version + ".sqlite", reference.string());
    return reference;
}

// The connection's settings for the statement, and the reference file
// attached as rgsdb.
Status attachReference(sqlite::Database& db, const std::filesystem::path& reference, const std::string& file)
{
    for (const char* pragma : { "PRAGMA temp_store = MEMORY", "PRAGMA case_sensitive_like = ON" }) {
        if (Status s = db.exec(pragma); !s)
            return databaseError(s.error(), pragma, file);
    }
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
        if (Status s = index ? db.execSortingToFile(std::string(step)) : db.exec(std::string(step)); !s)
            return engine.cancelled() ? Error::cancelled() : databaseError(s.error(), step, file);
    }
    return Status::success();
}

// The RGS codes of the ledger rows, each once (NULL apart), and per ledger
// key the codes of its rows.
struct LedgerCodes {
    std::vector<std::optional<std::string>> codes;
    std::unordered_map<std::string, std::vector<std::size_t>> ledger; // accountKey -> code numbers
};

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
        if (rows->isNull(3)) {
            if (!nullCode) {
                nullCode = read.codes.size();
                read.codes.emplace_back(std::nullopt);
            }
            code = *nullCode;
        } else {
            auto [at, added] = codeIndex.try_emplace(rows->text(3), read.codes.size());
            if (added)
                read.codes.emplace_back(at->first);
            code = at->second;
        }
        accountKey(key, rows->textView(0), rows->textView(1), rows->textView(2));
        read.ledger[key].push_back(code);
    }
    if (!rows->ok())
        return engine.cancelled() ? Error::cancelled() : databaseError(rows->error(), "Grootboek", file);
    return read;
}

// The signed sum per code of the lines joined to their ledger rows on the
// full key, in one pass over the lines.
Result<std::vector<ExactSum>> sumCodes(
    const ADFanalyse& engine, sqlite::Database& db, const LedgerCodes& ledger, const std::string& file)
{
    std::vector<ExactSum> saldo(ledger.codes.size());
    auto lines
        = db.prepare("SELECT accID, companyIdent, fiscalYear, amnt, amntTp FROM Transactieregels WHERE amnt "
                     "IS NOT NULL AND accID IS NOT NULL AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL");
    if (!lines)
        return databaseError(lines.error(), "Transactieregels", file);
    std::string key;
    std::int64_t n = 0;
    while (lines->step()) {
        if (++n % kCancelRows == 0 && engine.cancelled())
            return Error::cancelled();
        accountKey(key, lines->textView(0), lines->textView(1), lines->textView(2));
        const auto found = ledger.ledger.find(key);
        if (found == ledger.ledger.end())
            continue;
        const double amount = core::signedAmount(lines->real(3), lines->textView(4));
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
        if (!saldo[c].any || !(std::fabs(saldo[c].value()) > 0.005))
            continue;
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
    auto stmt = db.prepare(kStatementQuery);
    if (!stmt)
        return databaseError(stmt.error(), "RGS-overzicht", file);
    stmt->bind(1, "[Ongemapt binnen RGS versie " + rgsVersion + "]");
    stmt->bind(2, "[Geen match in RGS versie " + rgsVersion + "]");
    std::array<std::string, 11> cells;
    while (stmt->step()) {
        const std::string code = stmt->text(2);
        const double saldo = stmt->real(5);
        const std::string amount = twoDecimals(saldo);
        const bool balance = !code.empty() && (code[0] == 'B' || code[0] == 'b');
        const std::string side = stmt->text(1);
        const bool debit = equalsNoCase(trimmed(side), "D");
        cells[0] = code;
        cells[1] = stmt->text(3);
        cells[2] = stmt->text(4);
        cells[3] = balance ? "B" : "P";
        for (std::size_t c = 4; c < 10; ++c)
            cells[c] = "0.0";
        const std::size_t first = balance ? 4 : 7;
        cells[first + (debit ? 0 : 1)] = amount;
        cells[first + 2] = amount;
        cells[10] = amount;
        table.appendRow(cells);
    }
    if (engine.cancelled())
        return Error::cancelled();
    if (!stmt->ok())
        return databaseError(stmt->error(), "RGS-overzicht", file);
    return Status::success();
}

} // namespace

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
    if (!complete.value())
        out.sExtraInfo = kRgsWarning;
    return out;
}

namespace {

struct RatioLabels {
    std::string_view row7;
    std::string_view row8;
};

} // namespace

static AnalysisResult ratioTable(ADFanalyse& engine, const RatioLabels& labels)
{
    AnalysisOutput out;
    Dataset& table = *out.table;
    auto db = engine.connect();
    if (!db)
        return db.error();

    // The prefixes each ledger row's code falls under (GLOB: case-sensitive).
    std::unordered_map<std::string, std::vector<std::uint32_t>> ledger;
    std::string key;
    {
        CancelWatch watch(engine, *db);
        auto rows
            = db->prepare("SELECT accID, companyIdent, fiscalYear, leadReference FROM Grootboek WHERE accID IS NOT "
                          "NULL AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL AND leadReference IS NOT NULL");
        if (!rows)
            return databaseError(rows.error(), "Grootboek", db->path());
        while (rows->step()) {
            const std::string_view code = rows->textView(3);
            std::uint32_t mask = 0;
            for (std::size_t i = 0; i < kRatioPrefixes.size(); ++i) {
                if (code.starts_with(kRatioPrefixes[i]))
                    mask |= 1u << i;
            }
            if (mask == 0)
                continue;
            accountKey(key, rows->textView(0), rows->textView(1), rows->textView(2));
            ledger[key].push_back(mask);
        }
        if (!rows->ok())
            return engine.cancelled() ? Error::cancelled() : databaseError(rows->error(), "Grootboek", db->path());
    }

    // One pass over the lines: the periods as stored, in the order met, and the
    // signed sum per period number and prefix of the lines joined on the full key.
    std::vector<std::string> periods;
    std::set<std::pair<bool, std::string>, std::less<>> seen; // NULL, text
    using Sums = std::array<ExactSum, kRatioPrefixes.size()>;
    std::map<std::int64_t, Sums> perPeriod;
    {
        CancelWatch watch(engine, *db);
        auto lines = db->prepare("SELECT periodNumber, CAST(periodNumber AS INTEGER), accID, companyIdent, fiscalYear, "
                                 "amnt, amntTp FROM Transactieregels");
        if (!lines)
            return databaseError(lines.error(), "Transactieregels", db->path());
        std::int64_t n = 0;
        std::pair<bool, std::string> period;
        while (lines->step()) {
            if (++n % kCancelRows == 0 && engine.cancelled())
                return Error::cancelled();
            period.first = lines->isNull(0);
            period.second.assign(lines->textView(0));
            if (seen.find(period) == seen.end()) {
                seen.insert(period);
                periods.push_back(period.second);
            }
            if (period.first || lines->isNull(5) || lines->isNull(2) || lines->isNull(3) || lines->isNull(4))
                continue;
            accountKey(key, lines->textView(2), lines->textView(3), lines->textView(4));
            const auto found = ledger.find(key);
            if (found == ledger.end())
                continue;
            const double amount = core::signedAmount(lines->real(5), lines->textView(6));
            Sums& sums = perPeriod[lines->int64(1)];
            for (std::uint32_t mask : found->second) {
                for (std::size_t i = 0; i < kRatioPrefixes.size(); ++i) {
                    if (mask & (1u << i))
                        sums[i].add(amount);
                }
            }
        }
        if (engine.cancelled())
            return Error::cancelled();
        if (!lines->ok())
            return databaseError(lines->error(), "Transactieregels", db->path());
    }
    struct PeriodSums {
        std::int64_t period = 0;
        std::array<double, kRatioPrefixes.size()> sums {};
    };
    std::vector<PeriodSums> groups;
    for (const auto& [number, sums] : perPeriod) {
        PeriodSums g;
        g.period = number;
        for (std::size_t i = 0; i < sums.size(); ++i)
            g.sums[i] = sums[i].value();
        groups.push_back(g);
    }

    // Periods as stored, ordered by their number left-filled with zeros; equal
    // keys keep the order in which they were met.
    std::size_t longest = 0;
    for (const std::string& p : periods)
        longest = std::max(longest, p.size());
    std::vector<std::pair<std::string, std::string>> keyed; // key, period
    keyed.reserve(periods.size());
    for (std::string& p : periods)
        keyed.emplace_back(toLowerUtf8(std::string(longest - p.size(), '0') + p), std::move(p));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    table.AddHead("Ratio", Dataset::Text);
    for (const auto& [key, period] : keyed)
        table.AddHead("P" + period, Dataset::Amount);
    const std::array<std::string_view, 8> rowLabels { "Current Ratio", "Quick Ratio", "Solvabiliteit",
        "Rentabiliteit eigen vermogen", "Rentabiliteit vreemd vermogen", "Rentabiliteit totaal vermogen", labels.row7,
        labels.row8 };
    for (std::size_t r = 0; r < rowLabels.size(); ++r)
        table.AddCell(rowLabels[r], static_cast<std::int64_t>(r + 1), 1);

    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const double bound = periodBound(keyed[i].second);
        std::array<double, kRatioPrefixes.size()> s {};
        for (const PeriodSums& g : groups) {
            if (static_cast<double>(g.period) > bound)
                break;
            for (std::size_t k = 0; k < s.size(); ++k)
                s[k] += g.sums[k];
        }
        for (RatioSum negated : { W, WFbeRls, WAfs, WBel })
            s[negated] = -s[negated];
        const double current = s[BLim] + s[BEff] + s[BVor] + s[BPro] + s[BVrd];
        const double quick = s[BLim] + s[BEff] + s[BVor];
        const double foreign = s[BAad] + s[BVrz] + s[BLas] + s[BSch];
        const double total = s[BEiv] + foreign;
        const std::array<std::string, 8> values { ratioText(current, s[BSch]), ratioText(quick, s[BSch]),
            ratioText(s[BEiv], total), ratioText(s[W], s[BEiv]), ratioText(s[WFbeRls], foreign),
            ratioText(s[WFbeRls] + s[W], total), valueText(s[W]), valueText(s[W] + s[WAfs] + s[WBel]) };
        const auto column = static_cast<std::int64_t>(i + 2);
        for (std::size_t r = 0; r < values.size(); ++r)
            table.AddCell(values[r], static_cast<std::int64_t>(r + 1), column);
    }
    return out;
}

AnalysisResult ADFanalyse::DSrgsRATIO()
{
    auto result = ratioTable(*this, { "Winst na belastingen (cumulatief)", "EBITDA (cumulatief)" });
    if (!result)
        return result;
    auto complete = bRGScompleetCHECK();
    if (!complete.ok())
        return complete.error();
    if (!complete.value())
        result->sExtraInfo = kRgsWarning;
    return result;
}

AnalysisResult ADFanalyse::DSbeneishMscore()
{
    return ratioTable(*this, { "Winst na belastingen (cummulatief)", "EBITDA (cummulatief)" });
}

} // namespace tallyrin
