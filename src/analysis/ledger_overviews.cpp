#include "analysis/key_sums.h"
#include "analysis/ledger_queries.h"

#include <string>

namespace tallyrin::analysis {

namespace {

using Clause = EntityYearFilter::Clause;

// The trial balance, journal and relation overviews sum the lines in one pass
// (buildKeySums) and join the sums to the master row of one of their
// administrations.
Result<AnalysisQuery> trialBalance(QueryInput& in)
{
    Status summed = buildKeySums(in.engine, in.db, "accID", "Grootboek");
    if (!summed.ok())
        return summed.error();
    AnalysisQuery q;
    q.sql = "SELECT s.key AS accID, Grootboek.accDesc, Grootboek.accTp, Grootboek.leadReference AS RGScode, "
            "s.n AS LinesCount, s.debet AS Debet, s.credit AS Credit, s.saldo AS Saldo FROM temp.KeySums s "
            "INNER JOIN Grootboek ON Grootboek.accID = s.key AND Grootboek.companyIdent = s.companyIdent "
            "AND Grootboek.fiscalYear = s.fiscalYear ORDER BY s.key";
    q.letters = "CSCCIRRR";
    return q;
}

// The whole-table overviews read every line once; NOT INDEXED keeps a
// drill-down index from turning that scan into one lookup per line.
// Every line counts, with or without a journal row; the journal row is that
// of one line of the code.
Result<AnalysisQuery> journals(QueryInput& in)
{
    Status summed = buildKeySumsOfAllLines(in.engine, in.db, "jrnID", "[LEEG]");
    if (!summed.ok())
        return summed.error();
    AnalysisQuery q;
    q.sql = "SELECT s.key AS jrnID, COALESCE(Dagboek.desc, 'Geen dagboek gekoppeld') AS desc, "
            "COALESCE(Dagboek.jrnTp, '') AS jrnTp, s.n AS LinesCount, s.debet AS Debet, s.credit AS Credit, "
            "s.saldo AS Saldo, COALESCE(Dagboek.bankAccNr, '') AS bankAccNr FROM temp.KeySums s "
            "LEFT JOIN Dagboek ON Dagboek.jrnID = s.key AND Dagboek.companyIdent = s.companyIdent "
            "AND Dagboek.fiscalYear = s.fiscalYear ORDER BY s.key";
    q.letters = "CSCIRRRS";
    return q;
}

Result<AnalysisQuery> relations(QueryInput& in)
{
    Status summed = buildKeySums(in.engine, in.db, "custSupID", "Relaties");
    if (!summed.ok())
        return summed.error();
    AnalysisQuery q;
    q.sql = "SELECT s.key AS custSupID, Relaties.custSupName, Relaties.custSupTp, s.n AS LinesCount, "
            "s.debet AS Debet, s.credit AS Credit, s.saldo AS Saldo FROM temp.KeySums s "
            "INNER JOIN Relaties ON Relaties.custSupID = s.key AND Relaties.companyIdent = s.companyIdent "
            "AND Relaties.fiscalYear = s.fiscalYear ORDER BY s.key";
    q.letters = "CSCIRRR";
    return q;
}

// One balance column per journal of Dagboek, named after its code without "*".
Result<AnalysisQuery> accountsVersusJournals(QueryInput& in)
{
    auto journalCodes = in.engine.readList(in.db, "SELECT DISTINCT jrnID FROM Dagboek");
    if (!journalCodes)
        return journalCodes.error();
    auto columns = buildAccountSpread(in.engine, in.db, "jrnID", &*journalCodes);
    if (!columns)
        return columns.error();
    AnalysisQuery q;
    q.sql = "SELECT s.key AS accID, Grootboek.accDesc, Grootboek.accTp";
    q.letters = "CSC";
    for (std::size_t i = 0; i < columns->size(); ++i) {
        std::string name;
        for (char c : (*columns)[i])
            if (c != '*')
                name += c;
        q.sql += ", (SELECT c.v FROM temp.KeyCells c WHERE c.key = s.key AND c.col = ?) AS "
            + sqlite::quoteIdentifier(name);
        q.params.emplace_back(static_cast<std::int64_t>(i + 1));
        q.letters += 'R';
    }
    q.sql += ", s.saldo AS Saldo FROM temp.KeySums s INNER JOIN Grootboek ON Grootboek.accID = s.key "
             "AND Grootboek.companyIdent = s.companyIdent AND Grootboek.fiscalYear = s.fiscalYear ORDER BY s.key";
    q.letters += 'R';
    return q;
}

AnalysisQuery ledgerCard(QueryInput& in)
{
    const ADFanalyse& e = in.engine;
    in.engine.ensureLineIndex(in.db, ADFanalyse::LineIndex::Account);
    AnalysisQuery q;
    q.sql = "SELECT Transactieregels.rowid, Transactieregels.jrnID, Transactieregels.periodNumber, "
            "Transactieregels.trDt, Transactieregels.Trnr, "
        + lineAmountColumns()
        + ", Transactieregels.vatID, Transactieregels.Trdesc, Transactieregels.effDate, "
          "Transactieregels.custSupID, Transactieregels.docRef, Transactieregels.desc, Transactieregels.sourceID, "
          "Transactieregels.userID, Transactieregels.companyIdent, Transactieregels.fiscalYear "
          "FROM Transactieregels WHERE Transactieregels.accID = ?";
    q.params.emplace_back(e.accID);
    if (!e.period.empty()) {
        q.sql += " AND Transactieregels.periodNumber = ?";
        q.params.emplace_back(e.period);
    }
    if (!e.jrnID.empty()) {
        q.sql += " AND Transactieregels.jrnID = ?";
        q.params.emplace_back(e.jrnID);
    }
    if (!e.FiscalYear.empty()) {
        q.sql += " AND Transactieregels.fiscalYear = ?";
        q.params.emplace_back(e.FiscalYear);
    }
    q.add(e.filterClause(Clause::And));
    q.letters = "CCDCRRRCSDCCSCCCC";
    q.rowTag = true;
    return q;
}

// The lines of one transaction number or, when given, one document reference.
// Each line once: the account is looked up in its own entity and year, its
// text empty where that administration has no row for it.
AnalysisQuery oneEntry(QueryInput& in)
{
    const ADFanalyse& e = in.engine;
    if (e.Trnr.empty() && e.docRef.empty())
        return {};
    const bool byDocument = !e.docRef.empty();
    in.engine.ensureLineIndex(in.db, byDocument ? ADFanalyse::LineIndex::Document : ADFanalyse::LineIndex::Transaction);
    AnalysisQuery q;
    q.sql = "SELECT Transactieregels.rowid, Transactieregels.jrnID, Transactieregels.periodNumber, "
            "Transactieregels.trDt, Transactieregels.accID, Grootboek.accDesc, "
        + lineAmountColumns()
        + ", Transactieregels.vatID, Transactieregels.Trdesc, Transactieregels.effDate, Transactieregels.custSupID, "
        + (byDocument ? "Transactieregels.Trnr" : "Transactieregels.docRef")
        + ", Transactieregels.desc, Transactieregels.sourceID, Transactieregels.userID, "
          "Transactieregels.companyIdent, Transactieregels.fiscalYear "
          "FROM Transactieregels LEFT JOIN Grootboek ON (Transactieregels.accID=Grootboek.accID) "
          "AND (Transactieregels.companyIdent=Grootboek.companyIdent) "
          "AND (Transactieregels.fiscalYear=Grootboek.fiscalYear) WHERE "
        + (byDocument ? "Transactieregels.docRef = ?" : "Transactieregels.Trnr = ?");
    q.params.emplace_back(byDocument ? e.docRef : e.Trnr);
    q.add(e.filterClause(Clause::And));
    q.letters = "CCDCSRRRCSDCCSCCCC";
    q.rowTag = true;
    return q;
}

} // namespace

std::string lineAmountColumns()
{
    return "CASE WHEN Transactieregels.amntTp='D' THEN Transactieregels.amnt ELSE 0 END AS Debet, "
           "CASE WHEN Transactieregels.amntTp='C' THEN Transactieregels.amnt ELSE 0 END AS Credit, "
        + std::string(kSigned) + " AS Saldo";
}

Result<AnalysisQuery> ledgerOverviewQuery(std::int64_t type, QueryInput& in)
{
    switch (type) {
    case 1:
        return trialBalance(in);
    case 2:
        return journals(in);
    case 3:
        return relations(in);
    case 4:
        return accountsVersusJournals(in);
    case 5:
        return ledgerCard(in);
    case 6:
        return oneEntry(in);
    default:
        return AnalysisQuery {};
    }
}

} // namespace tallyrin::analysis
