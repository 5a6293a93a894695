/*
 * Runs one fixed query per reference list, chosen by number, and returns its rows as a table.
 */
#include "analysis/analysis_engine.h"

namespace tallyrin {

// Projects, products, cost carriers, sources, users, periods and VAT codes of
// every entity and year; kinds outside 1 to 7 give a table without columns.
AnalysisResult ADFanalyse::DSbasics(std::int64_t kind)
{
    auto db = connect();
    if (!db)
        return db.error();
    AnalysisQuery q;
    // Fills the outer q, captured by reference. The type is pasted into the text, which works
    // because the calls below pass literals.
    auto basics = [&q](std::string_view basicType) {
        q.sql = "SELECT basicID, basicDesc, companyIdent, fiscalYear FROM Basics WHERE basicType='"
            + std::string(basicType) + "'";
        q.letters = "CSCC";
    };
    switch (kind) {
    case 1:
        basics("04");
        break;
    case 2:
        basics("03");
        break;
    case 3:
        basics("02");
        break;
    case 4:
        basics("29");
        break;
    case 5:
        basics("30");
        break;
    case 6:
        // The aliases become the column names of the result. The letters follow the order of the
        // selected columns, so change both together.
        q.sql = "SELECT periodNumber as Period, periodDesc, startDatePeriod as Startdate, endDatePeriod as Enddate, "
                "companyIdent, fiscalYear FROM Perioden";
        q.letters = "CSCCCC";
        break;
    case 7:
        q.sql = "SELECT vatID, vatDesc, vatToPayAccID, vattoClaimAccID, companyIdent, fiscalYear FROM BTWcodes";
        q.letters = "CSCCCC";
        break;
    default:
        // Leaves before execute(), since q has no text here.
        return unknownAnalysisType(kind);
    }
    AnalysisOutput out;
    auto table = execute(*db, q);
    if (!table)
        return table.error();
    // Moves the table out of the result instead of copying it.
    out.table = std::move(*table);
    return out;
}

} // namespace tallyrin
