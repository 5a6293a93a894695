// The RGS balance sheet and profit and loss, and the period ratio tables.

#include "analysis/analysis_engine.h"
#include "analysis/number_text.h"
#include "core/string_helpers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tallyrin {

namespace {

constexpr std::string_view kRgsWarning
    = "Er zijn grootboekrekeningen zonder RGS-code! De uitkomst kan dus onbetrouwbaar zijn!";

Error cancelledError() { return Error::make(ErrorKind::Cancelled, "Geannuleerd"); }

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

std::string valueText(double value) { return analysis::plainNumber(value == 0.0 ? 0.0 : value); }

} // namespace

AnalysisResult ADFanalyse::DSrgsFS()
{
    AnalysisOutput out;
    Dataset& table = *out.table;
    static constexpr std::array<std::pair<std::string_view, Dataset::Type>, 11> kHeads { {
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
    for (const auto& [head, type] : kHeads)
        table.AddHead(head, type);

    std::error_code ec;
    if (fDatabase.empty() || !std::filesystem::is_regular_file(fDatabase, ec))
        return Error::make(ErrorKind::Io, "Hoofddatabase niet gevonden.", fDatabase.string());
    // Only the digits of a version name a file: nothing else reaches the path.
    const std::filesystem::path reference = resourcesFolder / ("RGS" + rgsVersion + ".sqlite");
    if (!digitsOnly(rgsVersion) || !std::filesystem::is_regular_file(reference, ec))
        return Error::make(ErrorKind::Io, "RGS database niet gevonden: RGS" + rgsVersion + ".sqlite",
            reference.string());

    auto db = connect();
    if (!db) {
        Error e = db.error();
        e.message = "Fout bij openen hoofd-database: " + e.message;
        return e;
    }
    const std::string file = fDatabase.string();
    for (const char* pragma : { "PRAGMA temp_store = MEMORY", "PRAGMA case_sensitive_like = ON" }) {
        if (Status s = db->exec(pragma); !s)
            return databaseError(s.error(), pragma, file);
    }
    if (Status s = db->attachReadOnly(reference.string(), "rgsdb"); !s) {
        Error e = s.error();
        e.kind = ErrorKind::Database;
        e.message = "Fout bij openen RGS-database: " + e.message;
        e.file = reference.string();
        return e;
    }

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

    static constexpr std::array<std::string_view, 6> kSteps {
        "CREATE INDEX IF NOT EXISTS idx_tr_acc_comp_year ON Transactieregels(accID, companyIdent, fiscalYear)",
        "CREATE INDEX IF NOT EXISTS idx_gb_acc_comp_year ON Grootboek(accID, companyIdent, fiscalYear)",
        "CREATE INDEX IF NOT EXISTS idx_gb_leadReference ON Grootboek(leadReference)",
        "DROP TABLE IF EXISTS temp.tmp_accsaldo",
        "CREATE TEMP TABLE tmp_accsaldo AS SELECT gb.leadReference AS leadReference, "
        "SUM(CASE WHEN tr.amntTp = 'D' THEN tr.amnt ELSE -tr.amnt END) AS saldo "
        "FROM Transactieregels tr JOIN Grootboek gb ON gb.accID = tr.accID AND gb.companyIdent = tr.companyIdent "
        "AND gb.fiscalYear = tr.fiscalYear GROUP BY gb.leadReference "
        "HAVING ABS(SUM(CASE WHEN tr.amntTp = 'D' THEN tr.amnt ELSE -tr.amnt END)) > 0.005",
        "CREATE INDEX IF NOT EXISTS temp.idx_tmp_accsaldo_leadReference ON tmp_accsaldo(leadReference)",
    };
    for (std::string_view step : kSteps) {
        if (Status s = db->exec(std::string(step)); !s)
            return cancelled() ? cancelledError() : databaseError(s.error(), step, file);
    }

    auto stmt = db->prepare(kStatementQuery);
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
    if (cancelled())
        return cancelledError();
    if (!stmt->ok())
        return databaseError(stmt->error(), "RGS-overzicht", file);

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

    // Periods as stored, ordered by their number left-filled with zeros; equal
    // keys keep the order of the query.
    auto periods = engine.readList(*db, "SELECT DISTINCT periodNumber FROM Transactieregels");
    if (!periods)
        return periods.error();
    std::size_t longest = 0;
    for (const std::string& p : *periods)
        longest = std::max(longest, p.size());
    std::vector<std::pair<std::string, std::string>> keyed; // key, period
    keyed.reserve(periods->size());
    for (std::string& p : *periods)
        keyed.emplace_back(toLowerUtf8(std::string(longest - p.size(), '0') + p), std::move(p));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // One pass over the lines: the signed sum per period number and prefix.
    std::string sql = "SELECT CAST(t.periodNumber AS INTEGER) AS pn";
    for (std::string_view prefix : kRatioPrefixes) {
        sql += ", SUM(CASE WHEN g.leadReference GLOB '";
        sql += prefix;
        sql += "*' THEN (CASE WHEN t.amntTp = 'D' THEN t.amnt ELSE -t.amnt END) ELSE 0 END)";
    }
    sql += " FROM Transactieregels t JOIN Grootboek g ON g.accID = t.accID AND g.companyIdent = t.companyIdent "
           "AND g.fiscalYear = t.fiscalYear WHERE t.periodNumber IS NOT NULL GROUP BY pn ORDER BY pn";
    struct PeriodSums {
        std::int64_t period = 0;
        std::array<double, kRatioPrefixes.size()> sums {};
    };
    std::vector<PeriodSums> groups;
    {
        CancelWatch watch(engine, *db);
        auto stmt = db->prepare(sql);
        if (!stmt)
            return engine.cancelled() ? cancelledError() : databaseError(stmt.error(), "ratio's", db->path());
        while (stmt->step()) {
            PeriodSums g;
            g.period = stmt->int64(0);
            for (std::size_t i = 0; i < kRatioPrefixes.size(); ++i)
                g.sums[i] = stmt->real(static_cast<int>(i + 1));
            groups.push_back(g);
        }
        if (engine.cancelled())
            return cancelledError();
        if (!stmt->ok())
            return databaseError(stmt->error(), "ratio's", db->path());
    }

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
