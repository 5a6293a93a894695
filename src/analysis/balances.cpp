/*
 * Turns an analysis type number into the SQL of a balance report. balanceQuery picks the builder;
 * the spread types go through spreadBalance, which lets buildKeySums prepare the sums per account
 * and spread value and then writes a SELECT over temp.KeySums with one output column per value.
 * Because that table is temporary, the SELECT has to run on the connection that holds it. Failures
 * travel up through Result, while a ledger account without an RGS code only adds a warning to the
 * output of the cash and bank balances.
 */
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
    // The casts matter: std::tolower is undefined for negative values other than EOF, which a
    // signed char outside ASCII would give.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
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
    // An incomplete chart of accounts does not stop the analysis; the query is returned with the
    // warning beside it.
    if (!complete.value())
        in.out.sExtraInfo = std::string(kRgsWarning);
    return q;
}

// The period numbers in the order of their numbers, case ignored, equal
// keys in the order given.
std::vector<std::string> orderedPeriods(std::vector<std::string>&& values)
{
    std::size_t longest = 0;
    for (const std::string& v : values)
        longest = std::max(longest, v.size());
    std::vector<std::pair<std::string, std::string>> keyed; // padded key, value
    keyed.reserve(values.size());
    // The padded key is a finished string before emplace_back moves v, so the value is not emptied
    // too early. With 1, 10 and 2 the longest has two characters, the keys are 01, 10 and 02, and
    // the order becomes 1, 2, 10.
    for (std::string& v : values)
        keyed.emplace_back(ADFanalyse::Repeat("0", static_cast<std::int64_t>(longest - v.size())) + v, std::move(v));
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return lessIgnoringCase(a.first, b.first); });
    std::vector<std::string> periods;
    periods.reserve(keyed.size());
    for (auto& [key, value] : keyed)
        periods.push_back(std::move(value));
    return periods;
}

// Type 7's columns: the periods of all lines. Without a filter, and without an
// index that would give the distinct periods in its own order, they are the
// periods the summing read meets.
Result<AnalysisQuery> periodBalance(QueryInput& in)
{
    auto indexed = distinctReadsIndex(in, "periodNumber");
    if (!indexed.ok())
        return indexed.error();
    std::optional<std::vector<std::string>> periods;
    if (*indexed || !in.engine.filterClause(EntityYearFilter::Clause::Where).empty()) {
        auto all = periodList(in);
        if (!all)
            return all.error();
        periods = std::move(*all);
    }
    return spreadBalance(
        in, "periodNumber",
        [&](const std::vector<LineValue>& met) -> Result<std::vector<std::string>> {
            // Refers to the local periods, so it may run only while periodBalance is active; the
            // returned query holds text and no callback.
            return periods ? *periods : orderedPeriods(distinctTexts(met));
        },
        [](std::string value) { return "P" + value; });
}

} // namespace

Result<AnalysisQuery> spreadBalance(QueryInput& in, std::string_view column,
    const std::function<Result<std::vector<std::string>>(const std::vector<LineValue>& met)>& columns,
    const std::function<std::string(std::string)>& heading)
{
    auto values = buildKeySums(
        in, { .keyColumn = "accID", .masterTable = "Grootboek", .spreadColumn = column, .columns = columns });
    if (!values)
        return values.error();
    AnalysisQuery q;
    q.sql = "SELECT t.accID AS accID, g.accDesc AS accDesc, g.accTp AS accTp";
    q.letters = "CSC";
    // Column s.c1 belongs to the first value and s.c2 to the second, so the order of values must
    // be that of the summed columns. letters gets one character per selected column: two values
    // give CSCRRR, the last R being Saldo.
    for (std::size_t i = 0; i < values->size(); ++i) {
        q.sql += ", s.c" + std::to_string(i + 1) + " AS " + sqlite::quoteIdentifier(heading((*values)[i]));
        q.letters += 'R';
    }
    // s.line and s.master are row ids and both joins are inner, so a sum without a matching
    // Grootboek row drops out of the result.
    q.sql += ", s.saldo AS Saldo FROM temp.KeySums s JOIN Transactieregels t ON t.rowid = s.line "
             "JOIN Grootboek g ON g.rowid = s.master ORDER BY t.accID";
    q.letters += 'R';
    return q;
}

Result<std::vector<std::string>> periodList(QueryInput& in)
{
    auto values = distinctLineValues(in, "periodNumber");
    if (!values)
        return values.error();
    return orderedPeriods(std::move(*values));
}

Result<AnalysisQuery> balanceQuery(std::int64_t type, QueryInput& in)
{
    switch (type) {
    case 7:
        return periodBalance(in);
    case 10:
    case 11: {
        auto ascending
            = [](const std::vector<LineValue>& met) -> Result<std::vector<std::string>> { return ascendingTexts(met); };
        return spreadBalance(
            in, type == 10 ? "fiscalYear" : "companyIdent", ascending, [](std::string value) { return value; });
    }
    case 12:
        return periodTrialBalance(in);
    case 30:
        return cashOrBankBalances(in, true);
    case 31:
        return cashOrBankBalances(in, false);
    default:
        return unknownAnalysisType(type);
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
    // The count is read as text. A Grootboek without rows gives 0 and passes as complete; an empty
    // list does not.
    return !count->empty() && count->front() == "0";
}

} // namespace tallyrin
