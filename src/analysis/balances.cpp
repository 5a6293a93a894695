#include "analysis/key_sums.h"
#include "analysis/ledger_queries.h"
#include "analysis/line_groups.h"

#include <algorithm>
#include <cctype>

namespace tallyrin::analysis {

namespace {

constexpr std::string_view kRgsWarning
    = "Er zijn grootboekrekeningen zonder RGS-code! De uitkomst kan dus onbetrouwbaar zijn!";

bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// accID, accDesc, accTp, one signed-sum column per value of `column`, Saldo:
// the sums of one pass over the lines (buildAccountSpread). `values` null:
// the values of the filtered lines, ascending.
Result<AnalysisQuery> spreadBalance(
    QueryInput& in, std::string_view column, const std::vector<std::string>* values, std::string_view headingPrefix)
{
    auto columns = buildAccountSpread(in.engine, in.db, column, values);
    if (!columns)
        return columns.error();
    AnalysisQuery q;
    q.sql = "SELECT s.key AS accID, Grootboek.accDesc, Grootboek.accTp";
    q.letters = "CSC";
    for (std::size_t i = 0; i < columns->size(); ++i) {
        q.sql += ", (SELECT c.v FROM temp.KeyCells c WHERE c.key = s.key AND c.col = ?) AS "
            + sqlite::quoteIdentifier(std::string(headingPrefix) + (*columns)[i]);
        q.params.emplace_back(static_cast<std::int64_t>(i + 1));
        q.letters += 'R';
    }
    q.sql += ", s.saldo AS Saldo FROM temp.KeySums s INNER JOIN Grootboek ON Grootboek.accID = s.key "
             "AND Grootboek.companyIdent = s.companyIdent AND Grootboek.fiscalYear = s.fiscalYear ORDER BY s.key";
    q.letters += 'R';
    return q;
}

// Balance at the end of each period of the cash (30) or bank (31) accounts.
// The account is looked up in the line's own entity and year, so an account
// that two entities share is counted once.
Result<AnalysisQuery> cashOrBankBalances(QueryInput& in, bool cash)
{
    auto periods = periodList(in);
    if (!periods)
        return periods.error();
    auto q = cashOrBankCourse(in, cash, *periods);
    if (!q)
        return q.error();
    auto complete = in.engine.bRGScompleetCHECK();
    if (!complete.ok())
        return complete.error();
    if (!complete.value())
        in.out.sExtraInfo = std::string(kRgsWarning);
    return q;
}

} // namespace

Result<std::vector<std::string>> periodList(QueryInput& in)
{
    auto values = distinctLineValues(in, "periodNumber");
    if (!values)
        return values.error();
    std::size_t longest = 0;
    for (const std::string& v : *values)
        longest = std::max(longest, v.size());
    std::vector<std::pair<std::string, std::string>> keyed; // padded key, value
    keyed.reserve(values->size());
    for (std::string& v : *values)
        keyed.emplace_back(ADFanalyse::Repeat("0", static_cast<std::int64_t>(longest - v.size())) + v, std::move(v));
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return lessIgnoringCase(a.first, b.first); });
    std::vector<std::string> periods;
    periods.reserve(keyed.size());
    for (auto& [key, value] : keyed)
        periods.push_back(std::move(value));
    return periods;
}

Result<AnalysisQuery> balanceQuery(std::int64_t type, QueryInput& in)
{
    switch (type) {
    case 7: {
        auto periods = periodList(in);
        if (!periods)
            return periods.error();
        return spreadBalance(in, "periodNumber", &*periods, "P");
    }
    case 10:
        return spreadBalance(in, "fiscalYear", nullptr, "");
    case 11:
        return spreadBalance(in, "companyIdent", nullptr, "");
    case 12:
        return periodTrialBalance(in);
    case 30:
        return cashOrBankBalances(in, true);
    case 31:
        return cashOrBankBalances(in, false);
    default:
        return AnalysisQuery {};
    }
}

} // namespace tallyrin::analysis

namespace tallyrin {

Result<bool> ADFanalyse::bRGScompleetCHECK()
{
    auto db = connect();
    if (!db)
        return db.error();
    auto count = readList(*db,
        "SELECT COUNT(*) AS iAantalZonderRGS FROM Grootboek WHERE leadReference IS NULL OR TRIM(leadReference) = ''");
    if (!count)
        return count.error();
    return !count->empty() && count->front() == "0";
}

} // namespace tallyrin
