/*
 * Measures what an export costs at the least, in two separate parts: writing its bytes and reading
 * its rows. The first copies a finished file block by block through the staged output file. The
 * second steps the export's SQL statements and reads every column; where SQLite would sort, it
 * drops the ORDER BY, builds a byte key per row from the order terms and sorts those keys itself.
 * The helpers split the ORDER BY, tell which terms need an extra column and map each term to its
 * column index. Any failure ends the process.
 */
#include "support/writer_floor.h"

#include "export/export_run.h"
#include "export/staged_output_file.h"
#include "platform/sqlite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <sqlite3.h>

namespace tallyrin::bench {

namespace {

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "writer floor: %s\n", message.c_str());
    std::exit(1);
}

void require(const Status& status, const char* what)
{
    if (!status.ok())
        fail(std::string(what) + ": " + status.error().message);
}

// The terms of an ORDER BY, trimmed; a comma inside parentheses stays in its term.
std::vector<std::string> orderTerms(const std::string& orderBy)
{
    std::vector<std::string> terms;
    std::string term;
    // Depth of open parentheses; a comma splits terms just at depth 0, so "ifnull(a, b), c" gives
    // two terms.
    int depth = 0;
    const auto close = [&] {
        term.erase(0, term.find_first_not_of(' '));
        term.erase(term.find_last_not_of(' ') + 1);
        terms.push_back(std::move(term));
        term.clear();
    };
    for (char c : orderBy) {
        if (c == ',' && depth == 0) {
            close();
            continue;
        }
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        term += c;
    }
    // The last term has no comma after it and is closed here; an empty text gives no terms at all.
    if (!term.empty())
        close();
    return terms;
}

bool isRowId(const std::string& term)
{
    // Accepts the bare name or one behind a table name, such as "t.rowid"; the size test keeps
    // compare within the text.
    return term == "rowid" || (term.size() > 6 && term.compare(term.size() - 6, 6, ".rowid") == 0);
}

// A term that is no column of the select: the row id or an expression.
bool readApart(const std::string& term)
{
    return isRowId(term) || term.find_first_of("( =") != std::string::npos;
}

// The order terms as column indexes of `statement` (a table name before a
// term left out); the terms read apart are the columns from `firstApart` on,
// in their order.
std::vector<int> orderKeyColumns(const std::vector<std::string>& terms, sqlite::Statement& statement, int firstApart)
{
    std::vector<int> keys;
    int apart = firstApart;
    for (std::string term : terms) {
        // Must take the same terms, in the same order, as the loop in stepWriterStatements that
        // adds the columns, or the indexes shift.
        if (readApart(term)) {
            keys.push_back(apart++);
            continue;
        }
        // "t.accID" becomes "accID", as the result column is named.
        if (const std::size_t dot = term.rfind('.'); dot != std::string::npos)
            term.erase(0, dot + 1);
        const int column = statement.columnIndex(term);
        if (column < 0)
            fail("cannot sort on " + term);
        keys.push_back(column);
    }
    return keys;
}

// Whether SQLite sorts the rows of `sql` in a temporary tree.
bool needsSort(sqlite::Database& db, const std::string& sql)
{
    auto plan = db.prepare("EXPLAIN QUERY PLAN " + sql);
    if (!plan)
        fail(plan.error().message);
    while (plan->step()) {
        // Column 3 of EXPLAIN QUERY PLAN is the text that describes the step.
        if (plan->textView(3).find("TEMP B-TREE FOR ORDER BY") != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace

void writeBytesAgain(const std::filesystem::path& written, const std::filesystem::path& target)
{
    std::FILE* in = std::fopen(written.c_str(), "rb");
    if (!in)
        fail("cannot read " + written.string());
    auto out = exports::StagedOutputFile::create(target);
    if (!out)
        fail(out.error().message);
    std::vector<char> block(1 << 16);
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), in)) > 0)
        require(out->write(std::string_view(block.data(), n)), "floor write");
    std::fclose(in);
    // The commit is part of the measured work, as it is for a writer.
    require(out->commit(), "floor commit");
}

void stepWriterStatements(const std::string& database, const std::vector<std::string>& statements, bool asWritten)
{
    auto db = sqlite::Database::openReadOnly(database);
    if (!db)
        fail(db.error().message);
    require(db->exec(exports::ExportRun::kConnectionSettings), "settings");
    std::size_t bytes = 0;
    double sum = 0;
    constexpr std::string_view kOrderBy = " ORDER BY ";
    for (const std::string& sql : statements) {
        // Searched from the end, so an ORDER BY in a subquery before it is passed over.
        const std::size_t order = sql.rfind(kOrderBy);
        // A statement that an index already delivers in order is left whole, as there is no sort
        // to replace.
        const bool sorted = !asWritten && order != std::string::npos && needsSort(*db, sql);
        std::vector<std::string> terms;
        std::string unordered = sql;
        int readsApart = 0;
        int rowIdTerm = -1;
        if (sorted) {
            terms = orderTerms(sql.substr(order + kOrderBy.size()));
            unordered = sql.substr(0, order);
            // The row id and the expressions the order asks for, read as more columns.
            std::string apart;
            for (const std::string& term : terms) {
                if (!readApart(term))
                    continue;
                if (isRowId(term))
                    rowIdTerm = readsApart;
                apart += ", " + term;
                ++readsApart;
            }
            // Goes in before the first " FROM ", so the extra columns land at the end of the
            // select list and the writer's own keep their indexes.
            unordered.insert(unordered.find(" FROM "), apart);
        }
        auto statement = db->prepare(unordered);
        if (!statement)
            fail(statement.error().message);
        // The writer's own columns; those read apart after them.
        const int columns = statement->columnCount() - readsApart;
        // With 10 columns of the writer and the row id as second extra term, the row id is column
        // 11.
        const int rowIdColumn = rowIdTerm < 0 ? -1 : columns + rowIdTerm;
        const std::vector<int> keyColumns = sorted ? orderKeyColumns(terms, *statement, columns) : std::vector<int> {};
        std::vector<std::pair<std::string, std::int64_t>> keys;
        while (statement->step()) {
            for (int c = 0; c < columns; ++c) {
                // The type is asked before the value is read, because SQLite defines it just as
                // long as no conversion has taken place.
                if (sqlite3_column_type(statement->handle(), c) == SQLITE_FLOAT)
                    sum += statement->real(c);
                else
                    bytes += statement->textView(c).size();
            }
            if (sorted) {
                std::string key;
                for (int c : keyColumns) {
                    if (c == rowIdColumn) {
                        // Big-endian, so that the bytes sort as the numbers.
                        const auto id = static_cast<std::uint64_t>(statement->int64(c)) ^ (std::uint64_t { 1 } << 63);
                        for (int shift = 56; shift >= 0; shift -= 8)
                            key += static_cast<char>(id >> shift);
                    } else {
                        key += statement->textView(c);
                        // The NUL ends the text, so a shorter one sorts first: "a","c" comes
                        // before "ab","", where the bare bytes "ac" would come after "ab".
                        key += '\0';
                    }
                }
                // The row number breaks ties, which keeps rows with equal keys in the order they
                // were read.
                keys.emplace_back(std::move(key), static_cast<std::int64_t>(keys.size()));
            }
        }
        // step() ends the loop on an error as well as after the last row.
        if (!statement->ok())
            fail(statement->error().message);
        std::sort(keys.begin(), keys.end());
        // Keeps the compiler from dropping the sort, whose result nothing else uses.
        benchmark::DoNotOptimize(keys.data());
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(sum);
}

} // namespace tallyrin::bench
