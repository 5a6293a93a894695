/*
 * Builds the SQL of the control analyses, numbered 14 to 19 and 50 to 52. controlViewQuery picks a
 * builder by number, and each builder here returns an AnalysisQuery holding the text, the values
 * for its question marks in order of appearance, and one type letter per result column. These
 * builders run nothing themselves; they read the choices made on the engine. The subledger balance
 * and the subledger lines share one source clause, so both select from the same set of lines.
 */
#include "analysis/ledger_queries.h"
#include "analysis/line_groups.h"

namespace tallyrin::analysis {

namespace {

using Clause = EntityYearFilter::Clause;

// Gives one row per custSupID. The joins can repeat a relation per bank account, address, company
// and year, and the GROUP BY folds these together; SQLite then takes the columns outside an
// aggregate from one row of the group. The left joins keep relations that have no bank account or
// address.
AnalysisQuery relationDetails()
{
    // Each address column is a subquery of its own, so the "S" and "P" addresses can stand side by
    // side in one row, with NULL where the relation has none. The arguments are pasted into the
    // text, so they must stay fixed words from this code.
    auto address = [](std::string_view column, std::string_view kind, std::string_view alias) {
        return "(SELECT Adressen." + std::string(column) + " FROM Adressen WHERE Adressen.ADRESsoort ='"
            + std::string(kind) + "' AND Relaties.custSupID = Adressen.custSupID LIMIT 1) AS " + std::string(alias);
    };
    AnalysisQuery q;
    q.sql
        = "SELECT Relaties.custSupID, Relaties.custSupName, Relaties.custSupTp, Relaties.contact, Relaties.telephone, "
          "Relaties.fax, Relaties.eMail, Relaties.website, Relaties.commerceNr, Relaties.taxRegistrationCountry, "
          "Relaties.taxRegIdent, Relaties.relationshipID, Relaties.custSupGrpID, Bankrekeningen.bankAccNr, "
          "Relaties.custCreditLimit, Relaties.supplierLimit, "
        + address("streetname", "S", "STREETstreetname") + ", " + address("postalCode", "S", "STREETpostalCode") + ", "
        + address("city", "S", "STREETcity") + ", " + address("country", "S", "STREETcountry") + ", "
        + address("streetname", "P", "POSTALstreetname") + ", " + address("postalCode", "P", "POSTALpostalCode") + ", "
        + address("city", "P", "POSTALcity") + ", " + address("country", "P", "POSTALcountry")
        + ", Relaties.companyIdent, Relaties.fiscalYear FROM Relaties LEFT OUTER JOIN Bankrekeningen "
          "ON (Relaties.custSupID=Bankrekeningen.custSupID) AND (Relaties.companyIdent=Bankrekeningen.companyIdent) "
          "AND (Relaties.fiscalYear=Bankrekeningen.fiscalYear) LEFT OUTER JOIN Adressen "
          "ON (Relaties.custSupID=Adressen.custSupID) AND (Relaties.companyIdent=Adressen.companyIdent) "
          "AND (Relaties.fiscalYear=Adressen.fiscalYear) GROUP BY Relaties.custSupID";
    // The 26 letters follow the select list: 16 columns before the addresses, S C S C for each of
    // the two addresses, then the company and the year. A column added above needs its letter at
    // the same position.
    q.letters = "CSCSCCSSCSCCCCCCSCSCSCSCCC";
    return q;
}

AnalysisQuery sharedBankAccounts()
{
    AnalysisQuery q;
    // count() of a column skips NULL, so the group of relations without a bank account counts 0
    // and drops out at HAVING. The number counts joined rows, each for one company and year.
    q.sql = "SELECT Bankrekeningen.bankAccNr, count(Bankrekeningen.bankAccNr) AS Aantal FROM Relaties "
            "LEFT OUTER JOIN Bankrekeningen ON (Relaties.custSupID=Bankrekeningen.custSupID) "
            "AND (Relaties.companyIdent=Bankrekeningen.companyIdent) "
            "AND (Relaties.fiscalYear=Bankrekeningen.fiscalYear) "
            "GROUP BY Bankrekeningen.bankAccNr HAVING count(Bankrekeningen.bankAccNr)>1";
    q.letters = "SI";
    return q;
}

AnalysisQuery relationsOfBankAccount(const ADFanalyse& e)
{
    AnalysisQuery q;
    // An inner join is enough here, because the condition on bankAccNr would drop relations
    // without an account anyway. The number is bound as a parameter, so quotes in it cannot change
    // the statement.
    q.sql = "SELECT Bankrekeningen.bankAccNr, Relaties.custSupID, Relaties.custSupName FROM Relaties "
            "INNER JOIN Bankrekeningen ON (Relaties.custSupID=Bankrekeningen.custSupID) "
            "AND (Relaties.companyIdent=Bankrekeningen.companyIdent) "
            "AND (Relaties.fiscalYear=Bankrekeningen.fiscalYear) WHERE Bankrekeningen.bankAccNr = ?";
    q.params.emplace_back(e.bankAccNr);
    q.letters = "SCS";
    return q;
}

// The unbalanced transactions as one grouped query.
AnalysisQuery groupedUnbalancedTransactions(const ADFanalyse& e)
{
    AnalysisQuery q;
    // The fragment kSigned follows SUM directly and so has to bring its own parentheses. Rounding
    // to cents before the comparison with 0 keeps floating-point residue out: 0.1 + 0.2 - 0.3 is
    // not exactly 0, but rounds to it. The date and description are not grouped on and come from
    // one line of the transaction.
    q.sql = "SELECT companyIdent, fiscalYear, jrnID, trNr, trDt, Trdesc, round(SUM" + std::string(kSigned)
        + ",2) AS Saldo FROM Transactieregels NOT INDEXED";
    // The filter has to land between FROM and GROUP BY. It is asked for as Clause::Where because
    // the text has no WHERE yet, unlike the subledger source, which asks for Clause::And.
    q.add(e.filterClause(Clause::Where));
    q.sql += " GROUP BY companyIdent, fiscalYear, jrnID, trNr HAVING Saldo <> 0";
    q.letters = "CCCCDSR";
    return q;
}

// Subledger type and scope from "type|scope".
struct SubledgerChoice {
    std::string type;
    std::string scope;
};

// "X|bb" gives type "X" and scope "bb"; "X" alone gives scope "all". Anything after a second bar
// is ignored: in "X|bb|7" the bars are at 1 and 4, so the scope is the 4 - 1 - 1 = 2 characters
// from position 2.
SubledgerChoice subledgerChoice(std::string_view share)
{
    const auto bar = share.find('|');
    if (bar == std::string_view::npos)
        return { std::string(share), "all" };
    const auto next = share.find('|', bar + 1);
    return { std::string(share.substr(0, bar)),
        std::string(share.substr(bar + 1, next == std::string_view::npos ? next : next - bar - 1)) };
}

// The join, type, scope and filter conditions shared by types 50 and 51.
void addSubledgerSource(AnalysisQuery& q, const ADFanalyse& e)
{
    const SubledgerChoice choice = subledgerChoice(e.sSHARE);
    q.sql += " FROM Subadmregel INNER JOIN Relaties ON (Subadmregel.custSupID=Relaties.custSupID) "
             "AND (Subadmregel.companyIdent=Relaties.companyIdent) AND (Subadmregel.fiscalYear=Relaties.fiscalYear) "
             "WHERE Subadmregel.sbType = ?";
    // Bound before the filter is added, because the question mark of sbType comes first in the
    // text.
    q.params.emplace_back(choice.type);
    // Any other scope, "all" included, adds no condition. A line whose jrnID is NULL meets neither
    // comparison, so it shows only without one.
    if (choice.scope == "year")
        q.sql += " AND Subadmregel.jrnID <> '*BB*'";
    else if (choice.scope == "bb")
        q.sql += " AND Subadmregel.jrnID = '*BB*'";
    q.add(e.filterClause(Clause::And, "Subadmregel"));
}

// These are expressions for a single line: the balance wraps them in SUM and the line list selects
// them as they are. They carry the table name because the query joins a second table.
const std::string kSubledgerDebet = core::debitAmountSql("Subadmregel");
const std::string kSubledgerCredit = core::creditAmountSql("Subadmregel");
const std::string kSubledgerSigned = core::signedAmountSql("Subadmregel");

AnalysisQuery subledgerBalance(QueryInput& in)
{
    AnalysisQuery q;
    q.sql = "SELECT Subadmregel.custSupID, Relaties.custSupName, Relaties.custSupTp, "
            "COUNT(Subadmregel.amnt) AS LinesCount, SUM("
        + std::string(kSubledgerDebet) + ") AS Debet, SUM(" + std::string(kSubledgerCredit) + ") AS Credit, SUM("
        + std::string(kSubledgerSigned) + ") AS Saldo";
    // The source ends in its conditions, so it goes after the complete select list and before the
    // GROUP BY.
    addSubledgerSource(q, in.engine);
    q.sql += " GROUP BY Subadmregel.custSupID";
    q.letters = "CSCIRRR";
    // Hands the type and scope back with the result, in the form in which they were given.
    in.out.sVALUE = in.engine.sSHARE;
    return q;
}

// Lists the lines behind the balance of type 50: the same sSHARE selects the same lines, and
// custSupID narrows them to one relation. When custSupID is empty, the lines of all relations are
// listed.
AnalysisQuery subledgerLines(const ADFanalyse& e)
{
    AnalysisQuery q;
    q.sql = "SELECT Subadmregel.sbType, Subadmregel.custSupID, Relaties.custSupName, Subadmregel.invRef, "
            "Subadmregel.invPurSalTp, Subadmregel.invTp, Subadmregel.invDt, Subadmregel.invDueDt, "
        + std::string(kSubledgerDebet) + " AS Debet, " + std::string(kSubledgerCredit) + " AS Credit, "
        + std::string(kSubledgerSigned)
        + " AS Saldo, Subadmregel.jrnID, Subadmregel.nr, Subadmregel.trNr, Subadmregel.trLineNr, Subadmregel.desc, "
          "Subadmregel.docRef, Subadmregel.recRef, Subadmregel.matchKeyID, Subadmregel.mutTp, Subadmregel.costID, "
          "Subadmregel.prodID, Subadmregel.projID, Subadmregel.artGrpID, Subadmregel.qntityID, Subadmregel.qntity, "
          "Subadmregel.curCode, Subadmregel.curAmnt, Subadmregel.vatID, Subadmregel.vatPerc, "
          "Subadmregel.companyIdent, Subadmregel.fiscalYear";
    addSubledgerSource(q, e);
    if (!e.custSupID.empty()) {
        // Can simply be appended, since the shared source has already opened the WHERE and its
        // parameters were bound earlier.
        q.sql += " AND Subadmregel.custSupID = ?";
        q.params.emplace_back(e.custSupID);
    }
    q.letters = "CCSCCCDDRRRCCCCSCCCCCCCCCCCCCCCC";
    return q;
}

// Reads the totals stored in Subadministratie and adds up no lines, so they can be set against the
// balances computed from Subadmregel. Saldo is NULL when either total is NULL.
AnalysisQuery subledgerOverview(const ADFanalyse& e)
{
    AnalysisQuery q;
    q.sql = "SELECT sbType, sbSoort, sbDesc, linesCount, totalDebit, totalCredit, totalDebit - totalCredit AS Saldo, "
            "companyIdent, fiscalYear FROM Subadministratie";
    q.add(e.filterClause(Clause::Where, "Subadministratie"));
    q.letters = "CCSIRRRCC";
    return q;
}

} // namespace

// Types 17 and 19 are built by functions that receive the whole input, and type 18 is also handed
// the grouped query ready-made. A number outside the list gives an error.
Result<AnalysisQuery> controlViewQuery(std::int64_t type, QueryInput& in)
{
    switch (type) {
    case 14:
        return relationDetails();
    case 15:
        return sharedBankAccounts();
    case 16:
        return relationsOfBankAccount(in.engine);
    case 17:
        return accountStatistics(in);
    case 18:
        return unbalancedTransactions(in, groupedUnbalancedTransactions(in.engine));
    case 19:
        return possibleDoubles(in);
    case 50:
        return subledgerBalance(in);
    case 51:
        return subledgerLines(in.engine);
    case 52:
        return subledgerOverview(in.engine);
    default:
        return unknownAnalysisType(type);
    }
}

} // namespace tallyrin::analysis
