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

// The terms of an ORDER BY that name one of the statement's result columns (a
// table name before them left out), as column indexes; rowid needs no key.
std::vector<int> orderKeyColumns(const std::string& orderBy, sqlite::Statement& statement)
{
    std::vector<int> keys;
    std::size_t from = 0;
    while (from < orderBy.size()) {
        std::size_t to = orderBy.find(',', from);
        if (to == std::string::npos)
            to = orderBy.size();
        std::string term = orderBy.substr(from, to - from);
        term.erase(0, term.find_first_not_of(' '));
        term.erase(term.find_last_not_of(' ') + 1);
        if (const std::size_t dot = term.rfind('.'); dot != std::string::npos)
            term.erase(0, dot + 1);
        if (term != "rowid") {
            const int column = statement.columnIndex(term);
            if (column < 0)
                fail("cannot sort on " + term);
            keys.push_back(column);
        }
        from = to + 1;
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
    require(out->commit(), "floor commit");
}

void stepWriterStatements(const std::string& database, const std::vector<std::string>& statements, bool asWritten)
{
    auto db = sqlite::Database::open(database, sqlite::OpenMode::ReadOnly);
    if (!db)
        fail(db.error().message);
    require(db->exec(exports::ExportRun::kConnectionSettings), "settings");
    std::size_t bytes = 0;
    double sum = 0;
    constexpr std::string_view kOrderBy = " ORDER BY ";
    for (const std::string& sql : statements) {
        const std::size_t order = sql.rfind(kOrderBy);
        const bool sorted = !asWritten && order != std::string::npos && needsSort(*db, sql);
        auto statement = db->prepare(sorted ? sql.substr(0, order) : sql);
        if (!statement)
            fail(statement.error().message);
        const std::vector<int> keyColumns
            = sorted ? orderKeyColumns(sql.substr(order + kOrderBy.size()), *statement) : std::vector<int> {};
        std::vector<std::pair<std::string, std::int64_t>> keys;
        const int columns = statement->columnCount();
        while (statement->step()) {
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement->handle(), c) == SQLITE_FLOAT)
                    sum += statement->real(c);
                else
                    bytes += statement->textView(c).size();
            }
            if (sorted) {
                std::string key;
                for (int c : keyColumns) {
                    key += statement->textView(c);
                    key += '\0';
                }
                keys.emplace_back(std::move(key), static_cast<std::int64_t>(keys.size()));
            }
        }
        if (!statement->ok())
            fail(statement->error().message);
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(sum);
}

} // namespace tallyrin::bench
