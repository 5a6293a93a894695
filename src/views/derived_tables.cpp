/*
 * Derives new tables from a shown result table: column sums, searched and filtered rows, top and
 * bottom rows, a pivot, marks on amounts that cancel out, a series per date and a list of bare
 * amounts. The selecting functions collect row numbers from 1 and leave the copying to pickedRows;
 * the others build their table themselves. Where a cell becomes a number, cellAmount reads it.
 * List columns count from 0 and Dataset columns from 1, which explains the + 1 at the cell reads.
 * The shown table is only read.
 */
#include "views/derived_tables.h"

#include "analysis/number_text.h"
#include "core/dataset.h"
#include "core/string_helpers.h"
#include "views/result_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>

namespace tallyrin::views {

namespace {

constexpr double kPairBound = 0.01;

// With is_transparent here and std::equal_to<> in the map, a look-up takes a string_view as it is;
// a string is made only for a new key.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

std::shared_ptr<Dataset> withColumnsOf(const Dataset& shown)
{
    auto table = std::make_shared<Dataset>();
    for (std::int64_t c = 1; c <= shown.colcount(); ++c)
        table->AddHead(shown.GetHead(c), shown.GetType(c));
    return table;
}

// Appends row `row` (from 1) of `shown` whole.
void copyRow(const Dataset& shown, std::int64_t row, Dataset& to)
{
    for (std::int64_t c = 1; c <= shown.colcount(); ++c)
        to.appendCell(shown.cellView(row, c));
}

void copyTag(const Dataset& shown, std::int64_t row, Dataset& to)
{
    if (shown.bRowtag)
        to.appendRowTag(trimmed(shown.sRowtag(row)));
}

// The rows `rows` (from 1) of `shown`, and with `tags` their trimmed tags and
// its bRowtag. The rows of lines stay references to them.
std::shared_ptr<Dataset> pickedRows(const Dataset& shown, std::span<const std::int64_t> rows, bool tags)
{
    if (shown.holdsLines()) // row ids as tags: nothing to trim
        return std::make_shared<Dataset>(shown.withRows(rows, tags));
    auto table = withColumnsOf(shown);
    for (const std::int64_t r : rows) {
        copyRow(shown, r, *table);
        if (tags)
            copyTag(shown, r, *table);
    }
    // True under the same condition under which copyTag added a tag for each row, so the flag and
    // the tags agree.
    table->bRowtag = tags && shown.bRowtag;
    return table;
}

bool isAscii(std::string_view text)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII without the
    // cast.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Case-insensitive search for a term already lower-cased by toLowerUtf8,
// without allocating for ASCII cells.
class NoCaseFinder {
public:
    explicit NoCaseFinder(std::string_view term)
        : m_term(toLowerUtf8(term))
        , m_asciiTerm(isAscii(m_term))
    {
    }

    bool in(std::string_view cell) const
    {
        if (!isAscii(cell)) {
            return toLowerUtf8(cell).find(m_term) != std::string::npos;
        }
        // An ASCII cell lower-cases to ASCII, which holds no other character.
        if (!m_asciiTerm)
            return false;
        // An empty term is found in every cell. This also has to be settled before front() below,
        // which needs at least one character.
        if (m_term.empty())
            return true;
        // Must come before the subtraction below: the sizes are unsigned, and a shorter cell would
        // wrap round to a huge last position.
        if (cell.size() < m_term.size())
            return false;
        const char first = m_term.front();
        const std::size_t last = cell.size() - m_term.size();
        for (std::size_t at = 0; at <= last; ++at) {
            if (lowerAscii(cell[at]) != first)
                continue;
            std::size_t k = 1;
            while (k < m_term.size() && lowerAscii(cell[at + k]) == m_term[k])
                ++k;
            if (k == m_term.size())
                return true;
        }
        return false;
    }

private:
    // Declared before m_asciiTerm because members are initialised in that order and m_asciiTerm is
    // computed from this one.
    std::string m_term;
    bool m_asciiTerm;
};

bool sameNoCase(std::string_view a, std::string_view b)
{
    // Unequal lengths settle nothing outside ASCII, where the two cases of a letter may take
    // different numbers of bytes in UTF-8, so those texts go to equalsNoCase.
    if (a.size() == b.size() && isAscii(a) && isAscii(b)) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (lowerAscii(a[i]) != lowerAscii(b[i]))
                return false;
        return true;
    }
    return equalsNoCase(a, b);
}

std::string numberText(double value)
{
    return analysis::plainNumber(value);
}

// Two decimals with a point, as "-##########0.00" writes.
std::string twoDecimals(double value)
{
    // The longest finite value takes a sign, 309 digits, a point and two decimals, 313 characters
    // in all, so the call cannot run out of room. to_chars writes no terminating zero; the length
    // comes from written.ptr.
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, written.ptr);
}

Error missingColumns(std::string message)
{
    return Error::make(ErrorKind::Invalid, std::move(message));
}

// The amount of a row: "Saldo", or "Debet" less "Credit".
struct AmountColumns {
    std::int64_t saldo = -1;
    std::int64_t debet = -1;
    std::int64_t credit = -1;
    bool usable() const { return saldo >= 0 || (debet >= 0 && credit >= 0); }
    // Call only when usable() holds, otherwise a missing column (-1) would be read as column 0.
    // Saldo wins when all three columns exist; without it, Debet 0 and Credit 250 give -250.
    double of(const Dataset& shown, std::int64_t row) const
    {
        if (saldo >= 0)
            return cellAmount(shown.cellView(row, saldo + 1));
        return cellAmount(shown.cellView(row, debet + 1)) - cellAmount(shown.cellView(row, credit + 1));
    }
};

AmountColumns amountColumns(const Dataset& shown)
{
    return { findColumn(shown, "Saldo"), findColumn(shown, "Debet"), findColumn(shown, "Credit") };
}

// A minimum over positions whose entries can be removed.
class MinTree {
public:
    // The tree lies in one array: the values fill slots m_size to 2 * m_size - 1, slot i holds the
    // smaller of slots 2i and 2i + 1, and slot 0 is unused. Both remove and min therefore take a
    // number of steps that grows with the logarithm of the size.
    explicit MinTree(std::span<const std::int64_t> values)
        : m_size(values.size())
        , m_tree(2 * values.size(), kNone)
    {
        std::copy(values.begin(), values.end(), m_tree.begin() + static_cast<std::ptrdiff_t>(m_size));
        // Runs from m_size - 1 down to 1, so both children are final before their parent is
        // computed.
        for (std::size_t i = m_size; i-- > 1;)
            m_tree[i] = std::min(m_tree[2 * i], m_tree[2 * i + 1]);
    }
    void remove(std::size_t position)
    {
        std::size_t i = position + m_size;
        m_tree[i] = kNone;
        for (i /= 2; i >= 1; i /= 2)
            m_tree[i] = std::min(m_tree[2 * i], m_tree[2 * i + 1]);
    }
    // The minimum over positions [from, to); kNone when all are removed.
    std::int64_t min(std::size_t from, std::size_t to) const
    {
        std::int64_t best = kNone;
        // Climbs from both ends of the half-open range. An odd `from` is a right child whose
        // parent also covers a slot outside the range, so it is taken by itself; an odd `to` has
        // the same trouble with the slot before it. With four values and range [1, 3), slots 5 and
        // 6 are taken and the ends then meet at 3.
        for (from += m_size, to += m_size; from < to; from /= 2, to /= 2) {
            if (from & 1)
                best = std::min(best, m_tree[from++]);
            if (to & 1)
                best = std::min(best, m_tree[--to]);
        }
        return best;
    }
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();

private:
    std::size_t m_size;
    std::vector<std::int64_t> m_tree;
};

// The greedy pairing of one group of rows (positions into `amounts`, ascending).
void pairGroup(std::span<const double> amounts, std::span<const std::int64_t> rows, std::vector<bool>& matched)
{
    const std::size_t n = rows.size();
    if (n < 2)
        return;
    // Members are numbered 0..n-1 in row order; `order` lists them by amount.
    std::vector<double> value(n);
    for (std::size_t k = 0; k < n; ++k)
        value[k] = amounts[static_cast<std::size_t>(rows[k])];
    std::vector<std::int64_t> order(n);
    std::iota(order.begin(), order.end(), std::int64_t { 0 });
    // Equal amounts go by member number, which makes the order definite.
    std::sort(order.begin(), order.end(), [&value](std::int64_t a, std::int64_t b) {
        const double x = value[static_cast<std::size_t>(a)];
        const double y = value[static_cast<std::size_t>(b)];
        return x < y || (x == y && a < b);
    });
    std::vector<double> sorted(n);
    std::vector<std::size_t> where(n); // member -> position in `order`
    for (std::size_t p = 0; p < n; ++p) {
        sorted[p] = value[static_cast<std::size_t>(order[p])];
        where[static_cast<std::size_t>(order[p])] = p;
    }
    // The first unmatched later member over a range of amounts.
    MinTree open(order);
    // The last member has no later one to pair with.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const auto row = static_cast<std::size_t>(rows[k]);
        if (matched[row])
            continue;
        // Each earlier member has been removed here or as a partner, so after this line the tree
        // holds just the later unmatched members. Removing the member itself also keeps an amount
        // near zero, such as 0.00, from pairing with itself.
        open.remove(where[k]);
        const double a = value[k];
        // |b + a| < bound holds on one interval of b, since rounding keeps order.
        const auto from = static_cast<std::size_t>(std::partition_point(sorted.begin(), sorted.end(), [a](double b) {
            // Negated because partition_point needs the elements that answer true to come first,
            // and the low amounts are the ones that fail this bound.
            return !(b + a > -kPairBound);
        }) - sorted.begin());
        const auto to = static_cast<std::size_t>(std::partition_point(sorted.begin(), sorted.end(), [a](double b) {
            return b + a < kPairBound;
        }) - sorted.begin());
        if (from >= to)
            continue;
        // The tree holds member numbers, so the minimum is the earliest row that fits, not the
        // closest amount. For 100, 50, -100, -100 the order is 2, 3, 1, 0; member 0 finds
        // positions 0 to 1 and takes member 2, and member 3 stays unmatched.
        const std::int64_t partner = open.min(from, to);
        if (partner == MinTree::kNone)
            continue;
        open.remove(where[static_cast<std::size_t>(partner)]);
        matched[row] = true;
        matched[static_cast<std::size_t>(rows[static_cast<std::size_t>(partner)])] = true;
    }
}

} // namespace

double cellAmount(std::string_view text)
{
    return readStoredNumber(text);
}

// Gives the leftmost match as a list column, counted from 0, so callers add 1 before reading
// cells; -1 means there is none.
std::int64_t findColumn(const Dataset& table, std::string_view name)
{
    for (std::int64_t c = 1; c <= table.colcount(); ++c)
        if (sameNoCase(table.GetHead(c), name))
            return c - 1;
    return -1;
}

DerivedTable sumCols(const Dataset& shown, std::span<const std::int64_t> types)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("Veld", 1);
    table->AddHead("Som", 2);
    for (std::size_t j = 0; j < types.size(); ++j) {
        // Entry j describes column j + 1, so `types` must not be longer than the table is wide.
        // MaakDraaitabel sums the same two types.
        if (types[j] != 2 && types[j] != 5)
            continue;
        const auto column = static_cast<std::int64_t>(j) + 1;
        double sum = 0;
        for (std::int64_t r = 1; r <= shown.rowcount(); ++r)
            sum += cellAmount(shown.cellView(r, column));
        table->appendRow({ shown.GetHead(column), numberText(sum) });
    }
    return { table, "Som velden" };
}

DerivedTable SearchINdataSet(const Dataset& shown, std::string_view term)
{
    std::vector<std::int64_t> rows;
    const NoCaseFinder finder(term);
    for (std::int64_t r = 1; r <= shown.rowcount(); ++r) {
        bool keep = false;
        for (std::int64_t c = 1; c <= shown.colcount() && !keep; ++c)
            keep = finder.in(shown.cellView(r, c));
        if (keep)
            rows.push_back(r);
    }
    return { pickedRows(shown, rows, true), "Zoek op " + std::string(term) };
}

DerivedTable QuickFilterdataSet(const Dataset& shown, std::string_view value, std::int64_t listColumn)
{
    std::vector<std::int64_t> rows;
    const std::string_view wanted = trimmed(value);
    for (std::int64_t r = 1; r <= shown.rowcount(); ++r) {
        // Compares whole cells without regard to case or outer blanks, so a blank value keeps the
        // rows whose cell is blank.
        if (sameNoCase(trimmed(shown.cellView(r, listColumn + 1)), wanted))
            rows.push_back(r);
    }
    return { pickedRows(shown, rows, true),
        "Quickfilter op kolom " + shown.GetHead(listColumn + 1) + " met waarde " + std::string(value) };
}

DerivedTable FilterOpBereik(const Dataset& shown, std::int64_t listColumn, std::string_view op, double low, double high,
    bool negate, std::string_view heading)
{
    enum class Test { Below, Above, Between, None };
    Test test = Test::None;
    if (op == "<")
        test = Test::Below;
    else if (op == ">")
        test = Test::Above;
    else if (sameNoCase(op, "tussen"))
        test = Test::Between;
    std::vector<std::int64_t> rows;
    for (std::int64_t r = 1; r <= shown.rowcount(); ++r) {
        const double v = cellAmount(shown.cellView(r, listColumn + 1));
        bool pass = false;
        switch (test) {
        case Test::Below:
            pass = v < low;
            break;
        case Test::Above:
            pass = v > low;
            break;
        case Test::Between:
            pass = low <= v && v <= high;
            break;
        case Test::None:
            break;
        }
        // With "tussen" 10 and 20 both bounds pass, and negate keeps 9.99 and 20.01 instead. An
        // unknown operator passes no row, so it gives an empty table, or all rows when negated.
        if (pass != negate)
            rows.push_back(r);
    }
    return { pickedRows(shown, rows, true),
        "Filter (" + std::string(negate ? "niet " : "") + std::string(op) + ") op kolom " + std::string(heading) };
}

// Compares amounts only. Rows with equal amounts count as equal, and the stable sort in
// ZoekTopBottom then leaves them in table order.
int SorteerPairsOpWaarde(const ValueRow& first, const ValueRow& second)
{
    if (second.first > first.first)
        return -1;
    if (first.first > second.first)
        return 1;
    return 0;
}

DerivedTable ZoekTopBottom(const Dataset& shown, std::int64_t listColumn, std::int64_t count, bool highest, bool lowest,
    std::string_view heading)
{
    std::vector<ValueRow> values;
    values.reserve(static_cast<std::size_t>(shown.rowcount()));
    for (std::int64_t r = 0; r < shown.rowcount(); ++r)
        values.emplace_back(cellAmount(shown.cellView(r + 1, listColumn + 1)), r);
    std::stable_sort(values.begin(), values.end(),
        [](const ValueRow& a, const ValueRow& b) { return SorteerPairsOpWaarde(a, b) < 0; });
    const auto size = static_cast<std::int64_t>(values.size());
    std::vector<std::int64_t> rows;
    if (count > 0) {
        if (lowest)
            for (std::int64_t j = 0; j < std::min(count, size); ++j)
                rows.push_back(values[static_cast<std::size_t>(j)].second + 1);
        // The values are sorted upwards, so the highest stand at the end: of 5 rows with count 2,
        // positions 3 and 4. The max keeps the start at 0 when count exceeds the table. The result
        // follows the amounts, not the table.
        if (highest)
            for (std::int64_t j = std::max<std::int64_t>(0, size - count); j < size; ++j)
                rows.push_back(values[static_cast<std::size_t>(j)].second + 1);
    }
    return { pickedRows(shown, rows, false), "Top/Laagste uit kolom " + std::string(heading) };
}

DerivedTable MaakDraaitabel(const Dataset& shown, std::int64_t listColumn)
{
    std::vector<std::int64_t> summed;
    for (std::int64_t c = 1; c <= shown.colcount(); ++c)
        if (shown.GetType(c) == 2 || shown.GetType(c) == 5)
            summed.push_back(c);
    const std::size_t width = summed.size();

    // The keys are held as texts of their own: a line's cell is read again
    // once its page has gone.
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> groupOf;
    std::vector<std::string> keys;
    std::vector<double> sums;
    for (std::int64_t r = 1; r <= shown.rowcount(); ++r) {
        const std::string_view key = shown.cellView(r, listColumn + 1);
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            it = groupOf.emplace(std::string(key), keys.size()).first;
            keys.emplace_back(key);
            sums.resize(sums.size() + width, 0.0);
        }
        // The sums of all groups lie in one array, `width` per group, so with width 2 the third
        // group starts at 4. The pointer is taken after the resize above, which may move the
        // array.
        double* sum = sums.data() + it->second * width;
        for (std::size_t k = 0; k < width; ++k)
            sum[k] += cellAmount(shown.cellView(r, summed[k]));
    }

    auto table = std::make_shared<Dataset>();
    table->AddHead(shown.GetHead(listColumn + 1), 1);
    for (const std::int64_t c : summed)
        table->AddHead(shown.GetHead(c), shown.GetType(c));
    // Groups come out in the order in which their key first appeared, since `keys` grew that way.
    for (std::size_t g = 0; g < keys.size(); ++g) {
        table->appendCell(keys[g]);
        for (std::size_t k = 0; k < width; ++k)
            table->appendCell(numberText(sums[g * width + k]));
    }
    return { table, "Draaitabel op kolom " + std::to_string(listColumn) };
}

std::vector<bool> cancellingPairs(std::span<const double> amounts, std::span<const std::int32_t> groups)
{
    std::vector<bool> matched(amounts.size(), false);
    // No group numbers means that all rows form one group and may pair with each other.
    if (groups.empty()) {
        std::vector<std::int64_t> rows(amounts.size());
        std::iota(rows.begin(), rows.end(), std::int64_t { 0 });
        pairGroup(amounts, rows, matched);
        return matched;
    }
    std::int32_t count = 0;
    for (const std::int32_t g : groups)
        count = std::max(count, g + 1);
    std::vector<std::vector<std::int64_t>> members(static_cast<std::size_t>(count));
    // Group numbers index `members` directly and must not be negative. Going through the rows in
    // order keeps each list ascending, which pairGroup relies on to prefer the earliest partner.
    for (std::size_t r = 0; r < groups.size() && r < amounts.size(); ++r)
        members[static_cast<std::size_t>(groups[r])].push_back(static_cast<std::int64_t>(r));
    for (const auto& rows : members)
        pairGroup(amounts, rows, matched);
    return matched;
}

DerivedTable ZoekWegvallers(const Dataset& shown, std::int64_t listColumn, std::int64_t keyColumn)
{
    const std::int64_t rows = shown.rowcount();
    std::vector<double> amounts(static_cast<std::size_t>(rows));
    for (std::int64_t r = 0; r < rows; ++r)
        amounts[static_cast<std::size_t>(r)] = cellAmount(shown.cellView(r + 1, listColumn + 1));
    std::vector<std::int32_t> groups;
    if (keyColumn > 0) {
        // Keys differing only in case share a group. The size is read before the insertion, so new
        // keys get 0, 1, 2 and so on; for a known key the offered number is ignored. keyColumn
        // counts from 1, and 0 or less leaves `groups` empty.
        std::unordered_map<std::string, std::int32_t> groupOf;
        groups.resize(static_cast<std::size_t>(rows));
        for (std::int64_t r = 0; r < rows; ++r) {
            const auto [it, added] = groupOf.try_emplace(
                toLowerUtf8(shown.cellView(r + 1, keyColumn)), static_cast<std::int32_t>(groupOf.size()));
            groups[static_cast<std::size_t>(r)] = it->second;
        }
    }
    const std::vector<bool> matched = cancellingPairs(amounts, groups);

    if (shown.holdsLines()) { // the lines stay references, "Match" beside them
        Dataset match;
        match.AddHead("Match", 7);
        match.reserve(static_cast<std::size_t>(rows), 0);
        for (std::int64_t r = 1; r <= rows; ++r)
            match.appendCell(matched[static_cast<std::size_t>(r - 1)] ? "true" : "false");
        return { std::make_shared<Dataset>(shown.withColumnsOf(match, shown.colcount())),
            "Grootboek: met MatchStatus" };
    }
    auto table = withColumnsOf(shown);
    // contextMenu recognises this column by its heading "Match" and offers only the RemoveMatches
    // command on it, so both places must keep the same name.
    table->AddHead("Match", 7);
    table->reserve(static_cast<std::size_t>(rows * table->colcount()), 0);
    for (std::int64_t r = 1; r <= rows; ++r) {
        copyRow(shown, r, *table);
        table->appendCell(matched[static_cast<std::size_t>(r - 1)] ? "true" : "false");
    }
    table->bRowtag = false;
    return { table, "Grootboek: met MatchStatus" };
}

Result<std::shared_ptr<Dataset>> chartInput(const Dataset& shown, const ChartInputOptions& options)
{
    const std::int64_t date = findColumn(shown, options.dateColumn);
    if (date < 0)
        return missingColumns("De tabel heeft geen kolom " + options.dateColumn + ".");
    const AmountColumns amount = amountColumns(shown);
    if (!amount.usable())
        return missingColumns("De tabel heeft geen kolom Saldo, en ook niet Debet en Credit samen.");
    const double sign = options.flipSign ? -1.0 : 1.0;
    // The map sorts dates as text, and the running total below follows that order. It is the order
    // of time for texts such as 2024-01-31, but not when the day comes first.
    std::map<std::string, double, std::less<>> perDate;
    for (std::int64_t r = 1; r <= shown.rowcount(); ++r) {
        const std::string_view key = shown.cellView(r, date + 1);
        auto it = perDate.find(key);
        if (it == perDate.end())
            it = perDate.emplace(std::string(key), 0.0).first;
        it->second += amount.of(shown, r) * sign;
    }
    auto input = std::make_shared<Dataset>();
    input->AddHead("Date", 3);
    input->AddHead("Data", 2);
    double running = 0;
    for (const auto& [key, sum] : perDate) {
        running += sum;
        // Sums of 100 and -30 on two dates give 100 and 70 when cumulative, and 100 and -30
        // otherwise.
        input->appendRow({ key, numberText(options.cumulative ? running : sum) });
    }
    return input;
}

Result<std::shared_ptr<Dataset>> firstDigitInput(const Dataset& shown)
{
    const AmountColumns amount = amountColumns(shown);
    if (!amount.usable())
        return missingColumns("De tabel heeft geen kolom Saldo, en ook niet Debet en Credit samen.");
    auto input = std::make_shared<Dataset>();
    input->AddHead("Data", 2);
    for (std::int64_t r = 1; r <= shown.rowcount(); ++r) {
        // A Saldo cell is passed on as its stored text. A difference is rounded to two decimals,
        // because 0.3 - 0.1 in doubles lies just below 0.2 and would otherwise start with the
        // digit 1 instead of 2.
        if (amount.saldo >= 0)
            input->appendCell(shown.cellView(r, amount.saldo + 1));
        else
            input->appendCell(twoDecimals(amount.of(shown, r)));
    }
    return input;
}

} // namespace tallyrin::views
