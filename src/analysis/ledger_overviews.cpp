#include "analysis/ledger_queries.h"

#include <string>

namespace tallyrin::analysis {

namespace {

using Clause = EntityYearFilter::Clause;

std::string amountColumns()
{
    std::string s;
    s += kDebet;
    s += " AS Debet, ";
    s += kCredit;
    s += " AS Credit, SUM";
    s += kSigned;
    s += " AS Saldo";
    return s;
}

// The whole-table overviews read every line once; NOT INDEXED keeps a
// drill-down index from turning that scan into one lookup per line.
AnalysisQuery trialBalance(const ADFanalyse& engine)
{
    AnalysisQuery q;
    q.sql = "SELECT Transactieregels.accID, Grootboek.accDesc, Grootboek.accTp, Grootboek.leadReference AS RGScode, "
            "COUNT(Transactieregels.amnt) AS LinesCount, "
        + amountColumns()
        + " FROM Transactieregels NOT INDEXED INNER JOIN Grootboek ON (Transactieregels.accID=Grootboek.accID) "
          "AND (Transactieregels.companyIdent=Grootboek.companyIdent) "
          "AND (Transactieregels.fiscalYear=Grootboek.fiscalYear)";
    q.add(engine.filterClause(Clause::And));
    q.sql += " GROUP BY Transactieregels.accID";
    q.letters = "CSCCIRRR";
    return q;
}

AnalysisQuery journals(const ADFanalyse& engine)
{
    AnalysisQuery q;
    q.sql = "SELECT COALESCE(Transactieregels.jrnID, '[LEEG]') AS jrnID, "
            "COALESCE(Dagboek.desc, 'Geen dagboek gekoppeld') AS desc, COALESCE(Dagboek.jrnTp, '') AS jrnTp, "
            "COUNT(Transactieregels.amnt) AS LinesCount, "
        + amountColumns()
        + ", COALESCE(Dagboek.bankAccNr, '') AS bankAccNr "
          "FROM Transactieregels NOT INDEXED LEFT JOIN Dagboek ON Transactieregels.jrnID = Dagboek.jrnID "
          "AND Transactieregels.companyIdent = Dagboek.companyIdent "
          "AND Transactieregels.fiscalYear = Dagboek.fiscalYear";
    q.add(engine.filterClause(Clause::Where));
    q.sql += " GROUP BY COALESCE(Transactieregels.jrnID, '[LEEG]')";
    q.letters = "CSCIRRRS";
    return q;
}

AnalysisQuery relations(const ADFanalyse& engine)
{
    AnalysisQuery q;
    q.sql = "SELECT Transactieregels.custSupID, Relaties.custSupName, Relaties.custSupTp, "
            "COUNT(Transactieregels.amnt) AS LinesCount, "
        + amountColumns()
        + " FROM Transactieregels NOT INDEXED INNER JOIN Relaties ON (Transactieregels.custSupID=Relaties.custSupID) "
          "AND (Transactieregels.companyIdent=Relaties.companyIdent) "
          "AND (Transactieregels.fiscalYear=Relaties.fiscalYear)";
    q.add(engine.filterClause(Clause::And));
    q.sql += " GROUP BY Transactieregels.custSupID";
    q.letters = "CSCIRRR";
    return q;
}

// One balance column per journal of Dagboek, named after its code without "*".
Result<AnalysisQuery> accountsVersusJournals(QueryInput& in)
{
    auto journalCodes = in.engine.readList(in.db, "SELECT DISTINCT jrnID FROM Dagboek");
    if (!journalCodes)
        return journalCodes.error();
    AnalysisQuery q;
    q.sql = "SELECT Transactieregels.accID, Grootboek.accDesc, Grootboek.accTp";
    q.letters = "CSC";
    for (const std::string& code : *journalCodes) {
        std::string name;
        for (char c : code)
            if (c != '*')
                name += c;
        q.sql += ", SUM(CASE WHEN Transactieregels.jrnID = ? THEN ";
        q.sql += kSigned;
        q.sql += " ELSE 0 END) AS " + sqlite::quoteIdentifier(name);
        q.params.emplace_back(code);
        q.letters += 'R';
    }
    q.sql += ", SUM";
    q.sql += kSigned;
    q.sql += " AS Saldo FROM Transactieregels NOT INDEXED INNER JOIN Grootboek "
             "ON (Transactieregels.accID=Grootboek.accID) "
             "AND (Transactieregels.companyIdent=Grootboek.companyIdent) "
             "AND (Transactieregels.fiscalYear=Grootboek.fiscalYear)";
    q.add(in.engine.filterClause(Clause::And));
    q.sql += " GROUP BY Transactieregels.accID";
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
// Each line once: the account is looked up in its own entity and year.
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
          "FROM Transactieregels INNER JOIN Grootboek ON (Transactieregels.accID=Grootboek.accID) "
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
    case 1: return trialBalance(in.engine);
    case 2: return journals(in.engine);
    case 3: return relations(in.engine);
    case 4: return accountsVersusJournals(in);
    case 5: return ledgerCard(in);
    case 6: return oneEntry(in);
    default: return AnalysisQuery {};
    }
}

} // namespace tallyrin::analysis
