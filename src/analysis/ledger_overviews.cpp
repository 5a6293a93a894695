#include "analysis/ledger_queries.h"
#include "analysis/line_groups.h"

#include <string>

namespace tallyrin::analysis {

namespace {

using Clause = EntityYearFilter::Clause;

// The trial balance, journal and relation overviews sum the lines in one read
// (buildKeySums) and join each key's first line and its master row back.
Result<AnalysisQuery> trialBalance(QueryInput& in)
{
    auto summed = buildKeySums(in, { .keyColumn = "accID", .masterTable = "Grootboek" });
    if (!summed)
        return summed.error();
    AnalysisQuery q;
    q.sql = "SELECT t.accID AS accID, g.accDesc AS accDesc, g.accTp AS accTp, g.leadReference AS RGScode, "
            "s.n AS LinesCount, s.debet AS Debet, s.credit AS Credit, s.saldo AS Saldo FROM temp.KeySums s "
            "JOIN Transactieregels t ON t.rowid = s.line JOIN Grootboek g ON g.rowid = s.master ORDER BY t.accID";
    q.letters = "CSCCIRRR";
    return q;
}

// Every line counts, with or without a journal row; the journal row is that
// of the first line of the code.
Result<AnalysisQuery> journals(QueryInput& in)
{
    auto summed = buildKeySums(in, { .keyColumn = "jrnID", .nullKey = "[LEEG]" });
    if (!summed)
        return summed.error();
    AnalysisQuery q;
    q.sql = "SELECT COALESCE(t.jrnID, '[LEEG]') AS jrnID, COALESCE(Dagboek.desc, 'Geen dagboek gekoppeld') AS desc, "
            "COALESCE(Dagboek.jrnTp, '') AS jrnTp, s.n AS LinesCount, s.debet AS Debet, s.credit AS Credit, "
            "s.saldo AS Saldo, COALESCE(Dagboek.bankAccNr, '') AS bankAccNr FROM temp.KeySums s "
            "JOIN Transactieregels t ON t.rowid = s.line LEFT JOIN Dagboek ON Dagboek.jrnID = t.jrnID "
            "AND Dagboek.companyIdent = t.companyIdent AND Dagboek.fiscalYear = t.fiscalYear "
            "ORDER BY COALESCE(t.jrnID, '[LEEG]')";
    q.letters = "CSCIRRRS";
    return q;
}

Result<AnalysisQuery> relations(QueryInput& in)
{
    auto summed = buildKeySums(in, { .keyColumn = "custSupID", .masterTable = "Relaties" });
    if (!summed)
        return summed.error();
    AnalysisQuery q;
    q.sql = "SELECT t.custSupID AS custSupID, r.custSupName AS custSupName, r.custSupTp AS custSupTp, "
            "s.n AS LinesCount, s.debet AS Debet, s.credit AS Credit, s.saldo AS Saldo FROM temp.KeySums s "
            "JOIN Transactieregels t ON t.rowid = s.line JOIN Relaties r ON r.rowid = s.master ORDER BY t.custSupID";
    q.letters = "CSCIRRR";
    return q;
}

// One balance column per journal of Dagboek, named after its code without "*".
Result<AnalysisQuery> accountsVersusJournals(QueryInput& in)
{
    auto journalCodes = in.engine.readList(in.db, "SELECT DISTINCT jrnID FROM Dagboek");
    if (!journalCodes)
        return journalCodes.error();
    return spreadBalance(
        in, "jrnID", [&](const std::vector<LineValue>&) { return *journalCodes; },
        [](std::string value) {
            std::erase(value, '*');
            return value;
        });
}

// While the account index is in the making the card is a plain scan of the
// lines, beside the build. SQLite tests accID before it reads the card's
// other columns, and the card reads only those it shows. Measured on two
// cores at 10 M lines (a card of 1.75 M lines), a memory-mapped read of the
// database and a page cache of 256 MB for this connection gained nothing
// beyond the run-to-run spread (mapped: median of 6 cards 4.48 s against
// 4.53 s, median pair ratio 1.07; cache: 5.12 s against 4.84 s, 1.10), so
// the connection keeps its settings.
AnalysisQuery ledgerCard(QueryInput& in)
{
    const ADFanalyse& e = in.engine;
    in.engine.ensureLineIndex(in.db, ADFanalyse::LineIndex::Account);
    AnalysisQuery q;
    const std::string columns = "SELECT Transactieregels.rowid, Transactieregels.jrnID, "
                                "Transactieregels.periodNumber, Transactieregels.trDt, Transactieregels.Trnr, "
        + lineAmountColumns()
        + ", Transactieregels.vatID, Transactieregels.Trdesc, Transactieregels.effDate, "
          "Transactieregels.custSupID, Transactieregels.docRef, Transactieregels.desc, Transactieregels.sourceID, "
          "Transactieregels.userID, Transactieregels.companyIdent, Transactieregels.fiscalYear "
          "FROM Transactieregels";
    q.sql = columns + " WHERE Transactieregels.accID = ?";
    q.readLinesBy(columns, "Transactieregels");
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
    // The card's scan finds the row ids alone; the reader reads the cells.
    // Measured on two cores, the first card of 1.75 M lines after a 10 M-line
    // import, median of 3 interleaved runs: 2.65 s against 3.75 s for the
    // query of every cell.
    q.rowIds = "SELECT Transactieregels.rowid" + q.sql.substr(columns.find(" FROM Transactieregels"));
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
    const std::string columns = "SELECT Transactieregels.rowid, Transactieregels.jrnID, "
                                "Transactieregels.periodNumber, Transactieregels.trDt, Transactieregels.accID, "
                                "Grootboek.accDesc, "
        + lineAmountColumns()
        + ", Transactieregels.vatID, Transactieregels.Trdesc, Transactieregels.effDate, Transactieregels.custSupID, "
        + (byDocument ? "Transactieregels.Trnr" : "Transactieregels.docRef")
        + ", Transactieregels.desc, Transactieregels.sourceID, Transactieregels.userID, "
          "Transactieregels.companyIdent, Transactieregels.fiscalYear "
          "FROM Transactieregels LEFT JOIN Grootboek ON (Transactieregels.accID=Grootboek.accID) "
          "AND (Transactieregels.companyIdent=Grootboek.companyIdent) "
          "AND (Transactieregels.fiscalYear=Grootboek.fiscalYear)";
    q.sql = columns + " WHERE " + (byDocument ? "Transactieregels.docRef = ?" : "Transactieregels.Trnr = ?");
    q.readLinesBy(columns, "Transactieregels");
    q.params.emplace_back(byDocument ? e.docRef : e.Trnr);
    if (e.administration) {
        // A row shows a missing company or year as an empty cell.
        q.sql
            += " AND COALESCE(Transactieregels.companyIdent, '') = ? AND COALESCE(Transactieregels.fiscalYear, '') = ?";
        q.params.emplace_back(e.administration->companyIdent);
        q.params.emplace_back(e.administration->fiscalYear);
    }
    q.add(e.filterClause(Clause::And));
    q.letters = "CCDCSRRRCSDCCSCCCC";
    q.rowTag = true;
    return q;
}

} // namespace

std::string lineAmountColumns()
{
    return core::debitAmountSql("Transactieregels") + " AS Debet, " + core::creditAmountSql("Transactieregels")
        + " AS Credit, " + kSigned + " AS Saldo";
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
        return unknownAnalysisType(type);
    }
}

} // namespace tallyrin::analysis
