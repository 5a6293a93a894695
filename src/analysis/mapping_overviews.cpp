// The mapping overviews: transaction lines totalled per mapping code of the
// trial balance, cut to a level.

#include "analysis/analysis_engine.h"
#include "core/string_helpers.h"

#include <set>
#include <string>
#include <vector>

namespace tallyrin {

std::string ADFanalyse::BuildMapLevelExpr(std::string_view column, std::string_view separator, std::int64_t level)
{
    const std::string c(column);
    const std::string s(separator);
    const std::string blank = "CASE WHEN " + c + " IS NULL OR TRIM(" + c + ") = '' THEN NULL ";
    if (level <= 1) {
        return blank + "WHEN instr(" + c + ", '" + s + "') = 0 THEN " + c + " " + "ELSE substr(" + c
            + ", 1, instr(" + c + ", '" + s + "') - 1) END";
    }
    std::string p = "instr(" + c + ", '" + s + "')";
    for (std::int64_t k = 2; k <= level; ++k) {
        const std::string rest = "substr(" + c + ", (" + p + ") + 1)";
        const std::string step = "instr(" + rest + ", '" + s + "')";
        p = "(CASE WHEN (" + p + ") = 0 THEN 0 " + "WHEN " + step + " = 0 THEN 0 " + "ELSE (" + p + " + " + step
            + ") END)";
    }
    return blank + "WHEN (" + p + ") = 0 THEN " + c + " " + "ELSE substr(" + c + ", 1, (" + p + ") - 1) END";
}

namespace {

constexpr std::string_view kUnknown = "[ONBEKEND]";
constexpr std::string_view kUnmapped = "[ONGEMAPT]";

// A journal id as a column name: quotes dropped, blanks, "-", "/" and "." as "_".
std::string journalColumn(std::string_view id)
{
    std::string name;
    for (char ch : id) {
        if (ch == '"')
            continue;
        name += (ch == ' ' || ch == '-' || ch == '/' || ch == '.') ? '_' : ch;
    }
    return name;
}

// The name itself, or with "_2", "_3" … when an earlier column has it (case ignored).
std::string distinctName(std::string name, std::set<std::string>& used)
{
    std::string candidate = name;
    for (int n = 2; !used.insert(toLowerUtf8(candidate)).second; ++n)
        candidate = name + "_" + std::to_string(n);
    return candidate;
}

std::string orderByKey(std::string_view key)
{
    return " ORDER BY CASE WHEN " + std::string(key) + " IN ('" + std::string(kUnmapped) + "','"
        + std::string(kUnknown) + "') THEN 1 ELSE 0 END, " + std::string(key);
}

std::string descriptionOf(std::string_view key)
{
    return "CASE WHEN " + std::string(key) + " = '" + std::string(kUnmapped) + "' THEN '" + std::string(kUnmapped)
        + "' WHEN m.Mappingnr IS NULL THEN '" + std::string(kUnknown) + "' ELSE m.Omschrijving END AS MappingNaam";
}

constexpr std::string_view kMappingsJoin
    = " LEFT JOIN alg.Mappings m ON m.Mappingnr = {key} AND m.Mappinggroep = 'CasewareWP'";

std::string mappingsJoin(std::string_view key)
{
    std::string join(kMappingsJoin);
    join.replace(join.find("{key}"), 5, key);
    return join;
}

// The lines joined to their trial-balance row, which carries the key.
constexpr std::string_view kLinesJoin = " FROM Transactieregels t JOIN KB kb ON kb.accID = t.accID "
                                        "AND kb.companyIdent = t.companyIdent AND kb.fiscalYear = t.fiscalYear";

} // namespace

AnalysisResult ADFanalyse::DSanalyseMapping(std::int64_t type)
{
    if (type < 1 || type > 3)
        return AnalysisOutput {};
    auto db = connect();
    if (!db)
        return db.error();

    // The key is computed once per trial-balance row: at deep levels the
    // expression is long, and the lines only look it up.
    const SqlFilter trialBalance = filterClause(EntityYearFilter::Clause::Where, "k");
    AnalysisQuery query;
    query.attachSettings = true;
    query.sql = "WITH KB AS MATERIALIZED (SELECT k.accID, k.companyIdent, k.fiscalYear, CASE WHEN k.CUSTOMmap1 IS "
                "NULL THEN '"
        + std::string(kUnknown) + "' WHEN TRIM(k.CUSTOMmap1) = '' THEN '" + std::string(kUnmapped) + "' ELSE "
        + BuildMapLevelExpr("k.CUSTOMmap1", ".", iMappingLevel) + " END AS mapLevel FROM Kolommenbalans k";
    query.add(trialBalance);
    query.sql += ")";

    if (type == 1) {
        query.sql += ", Agg AS (SELECT kb.mapLevel AS mapLevel, COUNT(t.amnt) AS LinesCount, "
                     "ROUND(SUM(CASE t.amntTp WHEN 'D' THEN COALESCE(t.amnt,0) ELSE 0 END), 2) AS Debet, "
                     "ROUND(SUM(CASE t.amntTp WHEN 'C' THEN COALESCE(t.amnt,0) ELSE 0 END), 2) AS Credit";
        query.sql += kLinesJoin;
        query.sql += " GROUP BY kb.mapLevel) SELECT ml.mapLevel AS Mapping, " + descriptionOf("ml.mapLevel")
            + ", COALESCE(a.LinesCount, 0) AS LinesCount, COALESCE(a.Debet, 0) AS Debet, "
              "COALESCE(a.Credit, 0) AS Credit, ROUND(COALESCE(a.Debet,0) - COALESCE(a.Credit,0), 2) AS Saldo "
              "FROM (SELECT DISTINCT mapLevel FROM KB) ml LEFT JOIN Agg a ON a.mapLevel = ml.mapLevel"
            + mappingsJoin("ml.mapLevel") + orderByKey("ml.mapLevel");
        query.letters = "CSIRRR";
    } else {
        const bool perEntity = type == 2;
        const std::string dimension = perEntity ? "companyIdent" : "jrnID";
        const SqlFilter lines = filterClause(EntityYearFilter::Clause::And, "Transactieregels");
        std::vector<sqlite::Value> listParams(lines.values.begin(), lines.values.end());
        auto list = readList(*db,
            "SELECT DISTINCT " + dimension + " FROM Transactieregels WHERE " + dimension + " IS NOT NULL AND TRIM("
                + dimension + ") <> ''" + lines.sql + " ORDER BY " + dimension,
            listParams);
        if (!list)
            return list.error();

        query.sql += ", Base AS (SELECT kb.mapLevel AS mapLevel, t." + dimension
            + " AS dim, SUM(CASE t.amntTp WHEN 'D' THEN COALESCE(t.amnt,0) WHEN 'C' THEN -COALESCE(t.amnt,0) "
              "ELSE 0 END) AS Saldo";
        query.sql += kLinesJoin;
        query.sql += " GROUP BY kb.mapLevel, t." + dimension + ") SELECT b.mapLevel AS Mapping, "
            + descriptionOf("b.mapLevel");
        query.letters = "CS";
        std::set<std::string> used { "mapping", "mappingnaam", "saldo" };
        std::set<std::string> seen;
        for (const std::string& stored : *list) {
            const std::string value(trimmed(stored));
            if (value.empty() || !seen.insert(value).second)
                continue;
            const std::string name = distinctName(perEntity ? value : journalColumn(value), used);
            query.sql += ", ROUND(SUM(CASE WHEN b.dim = ? THEN b.Saldo ELSE 0 END), 2) AS " + sqlite::quoteIdentifier(name);
            query.params.emplace_back(value);
            query.letters += 'R';
        }
        if (query.letters.size() == 2) {
            query.sql += perEntity ? ", 0 AS GeenEntiteit" : ", 0 AS GeenDagboek";
            query.letters += 'R';
        }
        query.sql += ", ROUND(SUM(b.Saldo), 2) AS Saldo FROM Base b" + mappingsJoin("b.mapLevel")
            + " GROUP BY b.mapLevel, MappingNaam" + orderByKey("b.mapLevel");
        query.letters += 'R';
    }

    auto table = execute(*db, query);
    if (!table)
        return table.error();
    AnalysisOutput out;
    out.table = std::move(*table);
    return out;
}

} // namespace tallyrin
