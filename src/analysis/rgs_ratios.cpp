// The RGS ratio tables: per period the ratios of the cumulated sums of the
// RGS codes' prefixes.

#include "analysis/analysis_engine.h"
#include "analysis/number_text.h"
#include "analysis/rgs_ledger_sums.h"
#include "core/amount_rule.h"
#include "core/string_helpers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tallyrin {

namespace {

using rgs::accountKey;
using rgs::databaseError;
using rgs::ExactSum;
using rgs::kCancelRows;
using rgs::kRgsWarning;

// The ratio prefixes in the order of their sums; the W sums enter negated.
constexpr std::array<std::string_view, 14> kRatioPrefixes { "BLim", "BEff", "BVor", "BPro", "BVrd", "BSch", "BEiv",
    "BAad", "BVrz", "BLas", "W", "WFbeRls", "WAfs", "WBel" };
// Indexes into the sums, so the order must match kRatioPrefixes exactly. A prefix added to one
// needs the same place in the other.
enum RatioSum { BLim, BEff, BVor, BPro, BVrd, BSch, BEiv, BAad, BVrz, BLas, W, WFbeRls, WAfs, WBel };

// The number a period text stands for in "CAST(periodNumber AS INTEGER) <= p":
// SQLite reads a numeric text as its number; any other text is above every number.
double periodBound(std::string_view period)
{
    const std::string_view text = trimmed(period);
    double value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "07" gives 7, while "12a" and an empty text give infinity,
    // so such a period takes in every group.
    if (text.empty() || read.ec != std::errc() || read.ptr != text.data() + text.size())
        return std::numeric_limits<double>::infinity();
    return value;
}

// A zero denominator or a result that isn't finite gives an empty cell. Negating a zero sum yields
// -0.0, which compares equal to 0.0 and is replaced by plain zero before it is written.
std::string ratioText(double numerator, double denominator)
{
    if (denominator == 0.0)
        return {};
    const double value = numerator / denominator;
    return std::isfinite(value) ? analysis::plainNumber(value == 0.0 ? 0.0 : value) : std::string();
}

std::string valueText(double value)
{
    return analysis::plainNumber(value == 0.0 ? 0.0 : value);
}

// The last two row labels, the only part in which the two public tables differ inside ratioTable.
struct RatioLabels {
    std::string_view row7;
    std::string_view row8;
};

} // namespace

// Works in three stages: give each ledger account its prefixes, add the lines up per period
// number, then cumulate those sums for each period column. Lines are read once, however many
// periods there are.
static AnalysisResult ratioTable(ADFanalyse& engine, const RatioLabels& labels)
{
    AnalysisOutput out;
    Dataset& table = *out.table;
    auto db = engine.connect();
    if (!db)
        return db.error();

    // The prefixes each ledger row's code falls under (GLOB: case-sensitive).
    std::unordered_map<std::string, std::vector<std::uint32_t>> ledger;
    std::string key;
    {
        CancelWatch watch(engine, *db);
        auto rows
            = db->prepare("SELECT accID, companyIdent, fiscalYear, leadReference FROM Grootboek WHERE accID IS NOT "
                          "NULL AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL AND leadReference IS NOT NULL");
        if (!rows)
            return databaseError(rows.error(), "Grootboek", db->path());
        while (rows->step()) {
            const std::string_view code = rows->textView(3);
            std::uint32_t mask = 0;
            // One bit per prefix, and prefixes may overlap. A code starting with "WFbeRls" also
            // starts with "W", so it sets bits 10 and 11 (1024 + 2048 = 3072) and its lines count
            // in both sums.
            for (std::size_t i = 0; i < kRatioPrefixes.size(); ++i) {
                if (code.starts_with(kRatioPrefixes[i]))
                    mask |= 1u << i;
            }
            if (mask == 0)
                continue;
            accountKey(key, rows->textView(0), rows->textView(1), rows->textView(2));
            // A key can occur on several ledger rows. Keeping a mask for each adds a line once per
            // matching row, as an SQL join would.
            ledger[key].push_back(mask);
        }
        // step() also ends the loop on failure, so the cause is checked afterwards. A cancelled
        // run is reported as such and not as a database error.
        if (!rows->ok())
            return engine.cancelled() ? Error::cancelled() : databaseError(rows->error(), "Grootboek", db->path());
    }

    // One pass over the lines: the periods as stored, in the order met, and the
    // signed sum per period number and prefix of the lines joined on the full key.
    std::vector<std::string> periods;
    // The flag keeps a NULL period apart from an empty text; both would otherwise be the same
    // string.
    std::set<std::pair<bool, std::string>, std::less<>> seen; // NULL, text
    using Sums = std::array<ExactSum, kRatioPrefixes.size()>;
    std::map<std::int64_t, Sums> perPeriod;
    {
        CancelWatch watch(engine, *db);
        auto lines = db->prepare("SELECT periodNumber, CAST(periodNumber AS INTEGER), accID, companyIdent, fiscalYear, "
                                 "amnt, amntTp FROM Transactieregels");
        if (!lines)
            return databaseError(lines.error(), "Transactieregels", db->path());
        std::int64_t n = 0;
        std::pair<bool, std::string> period;
        while (lines->step()) {
            if (++n % kCancelRows == 0 && engine.cancelled())
                return Error::cancelled();
            period.first = lines->isNull(0);
            period.second.assign(lines->textView(0));
            if (seen.find(period) == seen.end()) {
                seen.insert(period);
                periods.push_back(period.second);
            }
            // The period has been recorded by now, so one whose lines are all skipped still gets
            // its column. NULL keys match nothing, as in an SQL join, and a NULL amount adds
            // nothing.
            if (period.first || lines->isNull(5) || lines->isNull(2) || lines->isNull(3) || lines->isNull(4))
                continue;
            accountKey(key, lines->textView(2), lines->textView(3), lines->textView(4));
            const auto found = ledger.find(key);
            if (found == ledger.end())
                continue;
            const double amount = core::signedAmount(lines->real(5), lines->textView(6));
            // Keyed by the integer SQLite casts the period to, so "1" and "01" share one group
            // although each has its own column.
            Sums& sums = perPeriod[lines->int64(1)];
            for (std::uint32_t mask : found->second) {
                for (std::size_t i = 0; i < kRatioPrefixes.size(); ++i) {
                    if (mask & (1u << i))
                        sums[i].add(amount);
                }
            }
        }
        if (engine.cancelled())
            return Error::cancelled();
        if (!lines->ok())
            return databaseError(lines->error(), "Transactieregels", db->path());
    }
    struct PeriodSums {
        std::int64_t period = 0;
        std::array<double, kRatioPrefixes.size()> sums {};
    };
    std::vector<PeriodSums> groups;
    // The map runs in ascending period number, and so does groups. The cumulating loop below
    // relies on that order to stop early.
    for (const auto& [number, sums] : perPeriod) {
        PeriodSums g;
        g.period = number;
        for (std::size_t i = 0; i < sums.size(); ++i)
            g.sums[i] = sums[i].value();
        groups.push_back(g);
    }

    // Periods as stored, ordered by their number left-filled with zeros; equal
    // keys keep the order in which they were met.
    std::size_t longest = 0;
    for (const std::string& p : periods)
        longest = std::max(longest, p.size());
    std::vector<std::pair<std::string, std::string>> keyed; // key, period
    keyed.reserve(periods.size());
    // Periods "1", "10" and "2" get the keys "01", "10" and "02" and so sort as 1, 2, 10.
    // std::move is only a cast here: the key is complete before the pair takes over p.
    for (std::string& p : periods)
        keyed.emplace_back(toLowerUtf8(std::string(longest - p.size(), '0') + p), std::move(p));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    table.AddHead("Ratio", Dataset::Text);
    for (const auto& [key, period] : keyed)
        table.AddHead("P" + period, Dataset::Amount);
    // The order must match the values array below, since both are written by row index.
    const std::array<std::string_view, 8> rowLabels { "Current Ratio", "Quick Ratio", "Solvabiliteit",
        "Rentabiliteit eigen vermogen", "Rentabiliteit vreemd vermogen", "Rentabiliteit totaal vermogen", labels.row7,
        labels.row8 };
    for (std::size_t r = 0; r < rowLabels.size(); ++r)
        table.AddCell(rowLabels[r], static_cast<std::int64_t>(r + 1), 1);

    // Each column starts again from zero and adds the groups up to its own period: column "P3"
    // holds periods 1 to 3 and any lower number, such as an opening period 0.
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const double bound = periodBound(keyed[i].second);
        std::array<double, kRatioPrefixes.size()> s {};
        for (const PeriodSums& g : groups) {
            // Groups are ascending, so the ones after this are out of range too.
            if (static_cast<double>(g.period) > bound)
                break;
            for (std::size_t k = 0; k < s.size(); ++k)
                s[k] += g.sums[k];
        }
        // Done once, after cumulating and before any ratio is taken. A W sum of -500 enters the
        // ratios as 500; the B sums keep their sign.
        for (RatioSum negated : { W, WFbeRls, WAfs, WBel })
            s[negated] = -s[negated];
        // The steps build on each other: quick is current without BPro and BVrd, and total is BEiv
        // plus foreign. With BEiv 40 and foreign 60, Solvabiliteit is 40 / 100 = 0.4.
        const double current = s[BLim] + s[BEff] + s[BVor] + s[BPro] + s[BVrd];
        const double quick = s[BLim] + s[BEff] + s[BVor];
        const double foreign = s[BAad] + s[BVrz] + s[BLas] + s[BSch];
        const double total = s[BEiv] + foreign;
        const std::array<std::string, 8> values { ratioText(current, s[BSch]), ratioText(quick, s[BSch]),
            ratioText(s[BEiv], total), ratioText(s[W], s[BEiv]), ratioText(s[WFbeRls], foreign),
            ratioText(s[WFbeRls] + s[W], total), valueText(s[W]), valueText(s[W] + s[WAfs] + s[WBel]) };
        // Column 1 holds the labels, so the first period goes into column 2.
        const auto column = static_cast<std::int64_t>(i + 2);
        for (std::size_t r = 0; r < values.size(); ++r)
            table.AddCell(values[r], static_cast<std::int64_t>(r + 1), column);
    }
    return out;
}

// The completeness check runs after the table is built and only adds a warning: accounts without
// an RGS code don't stop the result. If the check itself fails, its error is returned instead of
// the table.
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

// Same table as DSrgsRATIO, with its own spelling of the last two labels and without the
// completeness check, so this one sets no warning.
AnalysisResult ADFanalyse::DSbeneishMscore()
{
    return ratioTable(*this, { "Winst na belastingen (cummulatief)", "EBITDA (cummulatief)" });
}

} // namespace tallyrin
