// The Smart Filter's job on the generated working database of a million
// transaction lines (TALLYRIN_BENCH_QUERY_LINES), beside its floor measured in
// the same run: stepping the same SQL with the same values, reading each column
// as text. Each query is a benchmark; it reports rows/s, its time over the floor
// ("over_floor", goal at most 1.3) and its peak memory for the database and for
// one of a quarter of its lines, which should be in proportion to the result.

#include "core/dataset.h"
#include "jobs/filter_query.h"
#include "platform/sqlite.h"
#include "support/measure.h"
#include "support/working_database.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kDefaultLines = 1'000'000;

// main sets these before any benchmark runs; runQuery then only reads them.
std::string g_folder;
std::int64_t g_lines = kDefaultLines;
std::string g_database;
std::string g_quarterDatabase;

// Because this never returns, callers can use a result right after their check without an else
// branch.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "query_builder_bench: %s\n", what.c_str());
    std::exit(1);
}

// Wall time on a clock that never jumps back. The work returns nothing, so callers take results
// out through captured references.
double secondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Query {
    const char* name;
    jobs::SmartFilterChoices choices;
};

// The choices travel inside the request as well as beside it in the job call, so both must come
// from the same object.
jobs::JobRequest requestFor(const std::string& database, const jobs::SmartFilterChoices& choices)
{
    jobs::JobRequest request(JobCode::FilterQuery);
    request.database = database;
    request.family = "FIN";
    request.inputs = choices;
    return request;
}

// The job; its result table's row count.
std::int64_t runJob(const std::string& database, const jobs::SmartFilterChoices& choices)
{
    jobs::JobProgress progress;
    auto output = jobs::filterQueryJob(requestFor(database, choices), choices, progress);
    if (!output)
        fail(output.error().message);
    return output->table->rowcount();
}

// The floor: the job's own SQL and values, stepped with every column read as text.
std::int64_t stepSameQuery(const std::string& database, const jobs::FilterQuery& query)
{
    // Opening, preparing and binding happen inside the timed call, so they count towards the floor
    // too.
    auto db = sqlite::Database::openReadOnly(database);
    if (!db)
        fail(db.error().message);
    auto statement = db->prepare(query.sql);
    if (!statement)
        fail(statement.error().message);
    // SQLite numbers parameters from 1, so values[0] goes to parameter 1.
    for (std::size_t i = 0; i < query.values.size(); ++i)
        statement->bind(static_cast<int>(i + 1), query.values[i]);
    const int columns = statement->columnCount();
    // Summing the text lengths makes use of each column; DoNotOptimize below keeps the compiler
    // from dropping the sum.
    std::size_t bytes = 0;
    std::int64_t rows = 0;
    while (statement->step()) {
        for (int c = 0; c < columns; ++c)
            bytes += statement->textView(c).size();
        ++rows;
    }
    // The loop ends both after the last row and on an error, so without this check a broken read
    // would pass as a short result.
    if (!statement->ok())
        fail(statement->error().message);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

// Called once before the measuring loop, so the floor does not pay for building the SQL. The query
// is returned by value and outlives this connection.
jobs::FilterQuery builtQuery(const std::string& database, const jobs::SmartFilterChoices& choices)
{
    auto db = sqlite::Database::openReadOnly(database);
    if (!db)
        fail(db.error().message);
    auto query = jobs::buildFilterQuery(*db, choices, "FIN");
    if (!query)
        fail(query.error().message);
    return *query;
}

// Takes the fastest job and the fastest floor over the iterations, which filters out disturbance
// by other processes, but the highest memory peak. The two fastest times may come from different
// iterations.
void runQuery(benchmark::State& state, const Query& q)
{
    const jobs::FilterQuery query = builtQuery(g_database, q.choices);
    double jobSeconds = std::numeric_limits<double>::max();
    double floorSeconds = std::numeric_limits<double>::max();
    std::int64_t rows = 0;
    std::int64_t peakKb = 0;
    for (auto _ : state) {
        // Job and floor alternate, so both see the same load of the machine.
        bench::resetPeakMemory();
        const double seconds = secondsOf([&] { rows = runJob(g_database, q.choices); });
        // Read before the floor runs, so that the floor's memory is not counted as the job's.
        peakKb = std::max(peakKb, bench::peakMemoryKb());
        jobSeconds = std::min(jobSeconds, seconds);
        std::int64_t floorRows = 0;
        floorSeconds = std::min(floorSeconds, secondsOf([&] { floorRows = stepSameQuery(g_database, query); }));
        // A ratio only means something if both sides did the same work, so differing row counts
        // end the program.
        if (floorRows != rows)
            fail(std::string(q.name) + ": the job gave " + std::to_string(rows) + " rows, the query "
                + std::to_string(floorRows));
        // Only the job's seconds are reported as iteration time; the floor shows up in the
        // counters. This call is required because the benchmarks are registered with
        // UseManualTime.
        state.SetIterationTime(seconds);
    }
    // The quarter database is run once, outside the loop and untimed, for its memory peak alone.
    // The reset is needed, or the peak of the larger runs would still stand.
    bench::resetPeakMemory();
    const std::int64_t quarterRows = runJob(g_quarterDatabase, q.choices);
    const std::int64_t peakQuarterKb = bench::peakMemoryKb();

    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows/s"] = static_cast<double>(rows) / jobSeconds;
    state.counters["floor_ms"] = floorSeconds * 1000;
    // A job of 0.52 s over a floor of 0.40 s gives 1.3, just at the goal.
    state.counters["over_floor"] = jobSeconds / floorSeconds;
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["peak_quarter_MB"] = static_cast<double>(peakQuarterKb) / 1024.0;
    std::printf("query_builder_bench %s: %lld lines, %lld rows in %.0f ms: %.0f rows/s; floor %.0f ms; over_floor "
                "%.2f; peak memory %.1f MB (%.1f MB for a quarter of the lines, %lld rows)\n",
        q.name, static_cast<long long>(g_lines), static_cast<long long>(rows), jobSeconds * 1000,
        static_cast<double>(rows) / jobSeconds, floorSeconds * 1000, jobSeconds / floorSeconds,
        static_cast<double>(peakKb) / 1024.0, static_cast<double>(peakQuarterKb) / 1024.0,
        static_cast<long long>(quarterRows));
}

std::int64_t lineCount()
{
    return tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_QUERY_LINES", kDefaultLines, 8, fail);
}

jobs::SmartFilterChoices flatChoices()
{
    jobs::SmartFilterChoices c;
    c.table = "Transactieregels";
    c.fields = { "jrnID", "Trnr", "trDt", "accID", "docRef", "desc", "amnt", "custSupID" };
    return c;
}

// The three criterion lists are read side by side by position: jrnID goes with "ongelijk aan" and
// J1|J2|J3, desc with "bevat niet" and caf. Adding a criterion means adding to all three.
jobs::SmartFilterChoices signedWithDetails()
{
    jobs::SmartFilterChoices c = flatChoices();
    c.signedAmounts = true;
    c.ledgerDetails = true;
    c.criterionFields = { "jrnID", "desc" };
    c.criterionOperators = { "ongelijk aan", "bevat niet" };
    c.criterionValues = { "J1|J2|J3", "caf" };
    return c;
}

// A pivot names its row, column and value fields instead of a field list, so fields stays at its
// default.
jobs::SmartFilterChoices pivotChoices()
{
    jobs::SmartFilterChoices c;
    c.table = "Transactieregels";
    c.pivot = true;
    c.pivotRowField = "accID";
    c.pivotColumnField = "periodNumber";
    c.pivotValueField = "amnt";
    c.pivotOperation = "Som";
    c.signedAmounts = true;
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    // Initialize takes its own flags out of argv, so whatever remains is unknown. Checking this
    // first means a mistyped flag does not cost the building of two databases.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_folder = (fs::temp_directory_path() / "tallyrin-querybench-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer, and
    // g_folder holds the real name afterwards.
    if (!mkdtemp(g_folder.data()))
        fail("cannot create a temporary folder");
    g_lines = lineCount();
    g_database = bench::makeWorkingDatabase(g_folder + "/data.sqlite", g_lines);
    // The division rounds down: 1,000,000 lines give 250,000 here, and 10 would give 2.
    g_quarterDatabase = bench::makeWorkingDatabase(g_folder + "/quarter.sqlite", g_lines / 4);

    static const Query queries[] = {
        { "flat", flatChoices() },
        { "flat_signed_details_criteria", signedWithDetails() },
        { "pivot", pivotChoices() },
    };
    for (const Query& q : queries) {
        // The lambda keeps a reference to the array element and runs only in
        // RunSpecifiedBenchmarks, so the queries must stay alive until then; capturing a loop copy
        // would leave it dangling.
        benchmark::RegisterBenchmark(q.name, [&q](benchmark::State& state) { runQuery(state, q); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code remove_all reports a failure instead of throwing, so a folder that cannot
    // be removed does not spoil a finished run.
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return 0;
}
