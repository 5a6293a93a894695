/*
 * Collects the distinct values of a column of the transaction lines and puts values already read
 * in order. distinctLineValues first asks distinctReadsIndex how SQLite would run the query: with
 * an index it leaves the work to SQL, otherwise it scans the table once and keeps values in order
 * of first appearance. distinctTexts and ascendingTexts work on values in memory, the first by
 * appearance and the second in SQL's order.
 */
#include "analysis/line_groups.h"

#include "analysis/line_scan.h"
#include "analysis/sql_values.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include <sqlite3.h>

namespace tallyrin::analysis {

namespace {

// SQL's order of the values of a column (NULL, numbers, texts, blobs).
bool sqlLess(const LineValue& a, const LineValue& b)
{
    // Integers and floats share a rank, so 2 sorts before 2.5 by value.
    auto rank = [](const LineValue& v) {
        switch (v.type) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return 1;
        case SQLITE_TEXT:
            return 2;
        default:
            return 3;
        }
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    if (rank(a) == 1)
        return a.number < b.number;
    return a.text < b.text;
}

} // namespace

Result<std::vector<std::string>> distinctLineValues(QueryInput& in, std::string_view column)
{
    // Over an index the distinct query reads the index, in its order.
    auto indexed = distinctReadsIndex(in, column);
    if (!indexed.ok())
        return indexed.error();
    if (*indexed)
        return in.engine.readList(in.db, "SELECT DISTINCT " + std::string(column) + " FROM Transactieregels");
    CancelWatch watch(in.engine, in.db);
    const std::string sql = "SELECT " + std::string(column) + " FROM Transactieregels NOT INDEXED";
    auto lines = in.db.prepare(sql);
    if (!lines)
        return in.engine.cancelled() ? Error::cancelled() : queryError(lines.error(), in.db, sql);
    sqlite3_stmt* row = lines->handle();
    std::vector<std::string> values;
    // The kind (NULL, text or blob), then the bytes.
    std::unordered_set<std::string, KeyHash, std::equal_to<>> seen;
    std::string key;
    // Differs from any real key, since those start with byte 1, 2 or 3; the first row therefore
    // reaches the set.
    std::string last = "?";
    std::int64_t count = 0;
    while (lines->step()) {
        if (++count % kCancelCheckRows == 0 && in.engine.cancelled())
            return Error::cancelled();
        const int type = sqlite3_column_type(row, 0);
        // The leading byte keeps NULL apart from an empty text. Numbers share the byte of texts,
        // so 5 and '5' count as one value.
        key.assign(1, type == SQLITE_NULL ? '\x01' : type == SQLITE_BLOB ? '\x03' : '\x02');
        key.append(lines->textView(0));
        // A run of equal neighbours costs one comparison per row instead of a hash lookup.
        if (key != last) {
            if (seen.insert(key).second)
                values.emplace_back(lines->textView(0));
            last = key;
        }
    }
    // Tested before the statement's own error, so that a scan stopped by cancelling is reported as
    // cancelled and not as a failed query.
    if (in.engine.cancelled())
        return Error::cancelled();
    if (!lines->ok())
        return queryError(lines->error(), in.db, sql);
    return values;
}

Result<bool> distinctReadsIndex(QueryInput& in, std::string_view column)
{
    const std::string distinct = "SELECT DISTINCT " + std::string(column) + " FROM Transactieregels";
    auto plan = in.db.prepare("EXPLAIN QUERY PLAN " + distinct);
    if (!plan)
        return queryError(plan.error(), in.db, distinct);
    bool indexed = false;
    // Column 3 of the plan holds the description; "USING INDEX" and "USING COVERING INDEX" both
    // match.
    while (plan->step())
        indexed = indexed || plan->textView(3).find("INDEX") != std::string_view::npos;
    if (!plan->ok())
        return queryError(plan->error(), in.db, distinct);
    return indexed;
}

// Uses the same keys as distinctLineValues: NULL, '', 'a', '' gives two empty texts and "a".
std::vector<std::string> distinctTexts(const std::vector<LineValue>& met)
{
    std::vector<std::string> texts;
    std::unordered_set<std::string, KeyHash, std::equal_to<>> seen;
    std::string key;
    for (const LineValue& v : met) {
        key.assign(1, v.type == SQLITE_NULL ? '\x01' : v.type == SQLITE_BLOB ? '\x03' : '\x02');
        key += v.text;
        if (seen.insert(key).second)
            texts.push_back(v.text);
    }
    return texts;
}

// Sorts its own copy and moves the texts out. Duplicates stay, and equal values keep their given
// order.
std::vector<std::string> ascendingTexts(std::vector<LineValue> met)
{
    std::stable_sort(met.begin(), met.end(), sqlLess);
    std::vector<std::string> texts;
    texts.reserve(met.size());
    for (LineValue& v : met)
        texts.push_back(std::move(v.text));
    return texts;
}

} // namespace tallyrin::analysis
