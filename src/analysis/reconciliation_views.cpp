/*
 * Builds the SQL behind two balance reconciliations (60, 61) and four risk views (70 to 73).
 * reconciliationQuery picks a builder by type number, and the builder returns an AnalysisQuery
 * holding the text, its parameters and a string of column letters. Parameters are positional, so
 * text and values must grow in the same order. The trial balance also sums movements while its
 * query is being built, which is why it alone takes the whole QueryInput. One flag table serves
 * both the per-flag summary and the line view, so their wording agrees.
 */
#include "analysis/ledger_queries.h"
#include "analysis/line_groups.h"

#include <array>

namespace tallyrin::analysis {

namespace {

using Clause = EntityYearFilter::Clause;

// The signed amounts summed, rounded to cents.
const std::string kRoundedMovement = "ROUND(SUM(" + core::signedAmountSql("COALESCE(amnt,0)", "amntTp") + "), 2)";

// Both texts are pasted into SQL between single quotes, and column is also used as a bare column
// name. An entry must therefore be a real column of RisicoclassificatieTR, and neither text may
// contain a single quote.
struct Flag {
    std::string_view column;
    std::string_view explanation;
};

// In the order of the per-flag summary.
constexpr std::array<Flag, 10> kFlags { {
    { "flag_Z2", "Z-score" },
    { "flag_Round", "Round amount" },
    { "flag_jrnID", "Manual booking" },
    { "flag_sign", "Sign anomaly" },
    { "flag_words", "Keywords" },
    { "flag_weekend", "Weekend" },
    { "flag_holiday", "Holiday" },
    { "flag_error", "Error" },
    { "flag_amnt", "Amnt size" },
    { "flag_rare", "Rare use AccID" },
} };

// In the order the explanation of a line spells them.
constexpr std::array<std::string_view, 10> kExplanationOrder { "flag_Z2", "flag_Round", "flag_jrnID", "flag_sign",
    "flag_words", "flag_weekend", "flag_amnt", "flag_rare", "flag_error", "flag_holiday" };

// Linear, case-sensitive lookup in kFlags. An unknown column gives an empty view, which riskLines
// uses as its test for a valid flag.
std::string_view explanationOf(std::string_view column)
{
    for (const Flag& f : kFlags)
        if (f.column == column)
            return f.explanation;
    return {};
}

// The movements per account come from one read of the lines (line_groups.h),
// the grouped query standing by for a whole sum out of range.
Result<AnalysisQuery> trialBalanceAgainstMovements(QueryInput& in)
{
    const ADFanalyse& e = in.engine;
    auto summed = buildMovementSums(in);
    if (!summed.ok())
        return summed.error();
    AnalysisQuery q;
    // When true, the sums are in temp.MovementGroups, and each group's line is a rowid through
    // which its account, entity and year are read back. SQLite ties temp tables to one connection,
    // so this query must run on the connection that filled the table. Otherwise the same three
    // keys are grouped in SQL; both forms define MutAgg with the same columns, so the rest of the
    // text fits either.
    if (*summed) {
        q.sql = "WITH MutAgg AS (SELECT t.accID AS accID, t.companyIdent AS companyIdent, t.fiscalYear AS fiscalYear, "
                "ROUND(s.saldo, 2) AS saldoMut FROM temp.MovementGroups s JOIN Transactieregels t ON t.rowid = s.line) "
                "SELECT";
    } else {
        q.sql = "WITH MutAgg AS (SELECT accID, companyIdent, fiscalYear, " + std::string(kRoundedMovement)
            + " AS saldoMut FROM Transactieregels";
        q.add(e.filterClause(Clause::Where));
        q.sql += " GROUP BY accID, companyIdent, fiscalYear) SELECT";
    }
    // First half: the accounts in Kolommenbalans, with or without movements. A missing side counts
    // as zero in verschil but stays NULL in its own column, so AmtCurrent 100 without movements
    // shows an empty saldoMut and verschil 100.
    q.sql += " COALESCE(k.accID, m.accID) AS accID, k.accDesc AS omschrijvingKoBa, g.accDesc AS omschrijvingGB, "
             "g.accTp AS accTp, k.AmtCurrent AS saldoKoBa, m.saldoMut AS saldoMut, "
             "ROUND(COALESCE(k.AmtCurrent,0) - COALESCE(m.saldoMut,0), 2) AS verschil, "
             "k.companyIdent AS companyIdent, k.fiscalYear AS fiscalYear FROM Kolommenbalans k "
             "LEFT JOIN MutAgg m ON m.accID = k.accID AND m.companyIdent = k.companyIdent "
             "AND m.fiscalYear = k.fiscalYear "
             "LEFT JOIN Grootboek g ON g.accID = k.accID AND g.companyIdent = k.companyIdent "
             "AND g.fiscalYear = k.fiscalYear";
    q.add(e.filterClause(Clause::Where, "k"));
    // Second half: accounts with movements but no Kolommenbalans row. NOT EXISTS keeps an account
    // from appearing in both halves. Movements of 40 show here with verschil -40. The closing
    // ORDER BY sorts the whole union and uses the column names of the first SELECT.
    q.sql += " UNION ALL SELECT m.accID, NULL, g.accDesc, g.accTp, NULL, m.saldoMut, "
             "ROUND(0 - COALESCE(m.saldoMut,0), 2), g.companyIdent, g.fiscalYear FROM MutAgg m "
             "LEFT JOIN Grootboek g ON g.accID = m.accID AND g.companyIdent = m.companyIdent "
             "AND g.fiscalYear = m.fiscalYear WHERE NOT EXISTS (SELECT 1 FROM Kolommenbalans k2 "
             "WHERE k2.accID = m.accID AND k2.companyIdent = m.companyIdent AND k2.fiscalYear = m.fiscalYear) "
             "ORDER BY companyIdent, fiscalYear, accID";
    q.letters = "CSSCRRRCC";
    return q;
}

// Compares AmtPrevious with the movements booked in the engine's period. Accs joins the keys of
// both sources with UNION, which drops duplicates, so an account known to either side gets its
// place and the LEFT JOINs fill in what exists. With AmtPrevious 250 and no opening lines,
// Verschil is 250.
AnalysisQuery openingBalanceAgainstPreviousYear(const ADFanalyse& e)
{
    AnalysisQuery q;
    q.sql = "WITH Beg AS (SELECT accID, companyIdent, fiscalYear, " + std::string(kRoundedMovement)
        + " AS \"Begin\" FROM Transactieregels WHERE Transactieregels.periodNumber = ?";
    // The period's placeholder is already in the text, so its value goes in before the filter can
    // add its own.
    q.params.emplace_back(e.period);
    q.add(e.filterClause(Clause::And));
    // Begin is an SQL keyword, hence the double quotes wherever it serves as a column name.
    q.sql += " GROUP BY accID, companyIdent, fiscalYear), "
             "Accs AS (SELECT accID, companyIdent, fiscalYear FROM Beg "
             "UNION SELECT accID, companyIdent, fiscalYear FROM Kolommenbalans) "
             "SELECT a.accID AS accID, k.accDesc AS omschrijvingKoBa, g.accDesc AS omschrijvingGB, g.accTp AS accTp, "
             "k.AmtPrevious AS saldoKoBaPrev, b.\"Begin\" AS \"Begin\", "
             "ROUND(COALESCE(k.AmtPrevious,0) - COALESCE(b.\"Begin\",0), 2) AS Verschil, "
             "a.companyIdent AS companyIdent, a.fiscalYear AS fiscalYear FROM Accs a "
             "LEFT JOIN Beg b ON b.accID = a.accID AND b.companyIdent = a.companyIdent AND b.fiscalYear = a.fiscalYear "
             "LEFT JOIN Kolommenbalans k ON k.accID = a.accID AND k.companyIdent = a.companyIdent "
             "AND k.fiscalYear = a.fiscalYear "
             "LEFT JOIN Grootboek g ON g.accID = a.accID AND g.companyIdent = a.companyIdent "
             "AND g.fiscalYear = a.fiscalYear";
    q.add(e.filterClause(Clause::Where, "a"));
    q.sql += " ORDER BY a.companyIdent, a.fiscalYear, a.accID";
    q.letters = "CSSCRRRCC";
    return q;
}

// Lines without a score are counted under score 0, and the highest score comes first. Amounts are
// summed as absolute values, so debit and credit don't cancel out.
AnalysisQuery riskSummary()
{
    AnalysisQuery q;
    q.sql = "SELECT COALESCE(RiskScore, 0) AS RiskScore, COUNT(*) AS LinesCount, "
            "SUM(ABS(COALESCE(amnt, 0))) AS TotalABSamnt FROM RisicoclassificatieTR GROUP BY COALESCE(RiskScore, 0) "
            "ORDER BY COALESCE(RiskScore, 0) DESC";
    q.letters = "CIR";
    return q;
}

// Joins one SELECT per flag with UNION ALL, which keeps duplicates. A line with three raised flags
// is counted three times, once under each, so the counts can add up to more than the number of
// lines. A flag without lines gets no row.
AnalysisQuery riskPerFlag()
{
    AnalysisQuery q;
    q.sql = "SELECT flag, Explanation, COUNT(*) AS LinesCount, SUM(ABS(COALESCE(amnt, 0))) AS TotalABSamnt FROM (";
    for (std::size_t i = 0; i < kFlags.size(); ++i) {
        if (i)
            q.sql += " UNION ALL ";
        q.sql += "SELECT '" + std::string(kFlags[i].column) + "' AS flag, '" + std::string(kFlags[i].explanation)
            + "' AS Explanation, amnt FROM RisicoclassificatieTR WHERE " + std::string(kFlags[i].column) + " = 1";
    }
    q.sql += ") GROUP BY flag, Explanation ORDER BY LinesCount DESC, flag";
    q.letters = "CSIR";
    return q;
}

// The lines of one score (72) or one raised flag (73), flags spelled out:
// every line the summaries (70, 71) count, the account text empty where the
// line's entity and year have no row for its account.
AnalysisQuery riskLines(const ADFanalyse& e, bool byFlag)
{
    // The flag name later becomes part of the SQL text, where it can't be a bound parameter. Only
    // a name found in kFlags gets that far.
    const std::string_view flag = byFlag ? explanationOf(e.sFlag) : std::string_view {};
    if (byFlag && flag.empty())
        return {}; // only the ten flag columns
    // Each raised flag adds its explanation and ", ". RTRIM then strips trailing commas and
    // spaces, and NULLIF turns an empty result into NULL. With flag_Z2 and flag_weekend raised,
    // "Z-score, Weekend, " becomes "Z-score, Weekend".
    std::string explanation = "NULLIF(RTRIM(";
    for (std::size_t i = 0; i < kExplanationOrder.size(); ++i) {
        if (i)
            explanation += " || ";
        explanation += "CASE WHEN RisicoclassificatieTR." + std::string(kExplanationOrder[i]) + " = 1 THEN '"
            + std::string(explanationOf(kExplanationOrder[i])) + ", ' ELSE '' END";
    }
    explanation += ", ', '), '')";

    AnalysisQuery q;
    q.sql = "SELECT Transactieregels.rowid, Transactieregels.jrnID, Transactieregels.periodNumber, "
            "Transactieregels.Trnr, Transactieregels.trDt, Transactieregels.accID, Grootboek.accDesc, "
        + lineAmountColumns()
        + ", Transactieregels.vatID, Transactieregels.Trdesc, Transactieregels.effDate, Transactieregels.custSupID, "
          "Transactieregels.docRef, Transactieregels.desc, Transactieregels.sourceID, Transactieregels.userID, "
          "RisicoclassificatieTR.RiskScore, "
        + explanation
        + " AS Explanation, Transactieregels.companyIdent, Transactieregels.fiscalYear FROM Transactieregels "
          "LEFT JOIN Grootboek ON (Transactieregels.accID=Grootboek.accID) "
          "AND (Transactieregels.companyIdent=Grootboek.companyIdent) "
          "AND (Transactieregels.fiscalYear=Grootboek.fiscalYear) "
          "INNER JOIN RisicoclassificatieTR ON Transactieregels.rowid = RisicoclassificatieTR.trRowID";
    // The risk row of a line is found by its unique trRowID.
    q.readLinesBy(q.sql, "Transactieregels");
    q.sql += " WHERE ";
    if (byFlag) {
        q.sql += "RisicoclassificatieTR." + e.sFlag + " = 1";
    } else {
        q.sql += "RisicoclassificatieTR.RiskScore = ?";
        q.params.emplace_back(e.iRiskScore);
    }
    q.add(e.filterClause(Clause::And));
    q.sql += " ORDER BY Transactieregels.trDt, Transactieregels.jrnID, Transactieregels.Trnr";
    // One letter per column after rowid, which leads the SELECT and has none. The three R's stand
    // for the columns from lineAmountColumns(). Moving or adding a column means changing the same
    // place here.
    q.letters = "CCCDCSRRRCSDCCSCCCSCC";
    q.rowTag = true;
    return q;
}

} // namespace

// Types 72 and 73 share one builder; the boolean decides whether it selects by the engine's sFlag
// or by its iRiskScore.
Result<AnalysisQuery> reconciliationQuery(std::int64_t type, QueryInput& in)
{
    switch (type) {
    case 60:
        return trialBalanceAgainstMovements(in);
    case 61:
        return openingBalanceAgainstPreviousYear(in.engine);
    case 70:
        return riskSummary();
    case 71:
        return riskPerFlag();
    case 72:
        return riskLines(in.engine, false);
    case 73:
        return riskLines(in.engine, true);
    default:
        return unknownAnalysisType(type);
    }
}

} // namespace tallyrin::analysis
