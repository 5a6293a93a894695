// The ledger analyses on a generated working database of
// TALLYRIN_BENCH_LINES transaction lines (default 1,000,000): two entities,
// two years, 500 accounts, 20 journals, a trial balance of every account;
// one transaction in four has its credit split over two to five lines on
// their own accounts (a third of those in equal parts), the others have two
// lines; one transaction in twenty repeats an earlier one (possible doubles)
// and one in 97 does not balance by a cent. Type 61 takes the period its
// dialog preselects (the first of the lines' periods) and must find an
// opening balance. Written by direct inserts into a file in the
// temp folder (kept and reused for the same size), then given the drill-down
// indexes as every import leaves them. Each analysis is timed beside its
// floor, taken five times beside each of its runs: one read of every line,
// "SELECT COUNT(*), SUM(amnt) FROM Transactieregels" on a read-only
// connection opened once (the least any analysis of all lines does). The
// counters: xFloor, the median run over the median floor; xFloorMin, the
// least run over the least floor; xFloorCpu, the medians in process CPU time;
// the floor's least and median in ms; peakMiB, the process's peak memory
// during the analysis's runs, and growthMiB, that peak less the memory held
// when they started. For comparison, xFloorOneRun: the runs' total
// over the total of one floor run beside each. "IndexBuild/worker" drops the
// drill-down indexes and builds them as the program does after an import, on
// a worker with its own connection; the first ledger card and journal list
// after it ("firstAfterWorker") are then as fast as later ones. The line list
// of about 1,000,000 rows reports its peak memory. "Type/19/withoutTable"
// steps the rows of type 19's query and keeps none: its time and peak are
// those of the analysis's own work, without the result table.

#include "analysis/analysis_engine.h"
#include "analysis/ledger_queries.h"
#include "database/drilldown_indexes.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/measure.h"
#include "writable_database.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace tallyrin;

namespace {

constexpr int kAccounts = 500;
constexpr int kJournals = 20;
constexpr int kRelations = 1000;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "analysis_bench: %s\n", what.c_str());
    std::exit(2);
}

void must(const Status& status, const char* what)
{
    if (!status.ok())
        fail(std::string(what) + ": " + status.error().message);
}

std::int64_t benchLines()
{
    return bench::countFromEnvironment("TALLYRIN_BENCH_LINES", 1'000'000, 1000, fail);
}

std::string accountCode(int a)
{
    return std::to_string(1000 + a);
}
std::string journalCode(int j)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "J%02d", j + 1);
    return buf;
}

// Cash, bank, balance and profit-and-loss codes spread over the accounts.
std::string rgsCode(int a)
{
    if (a % 50 == 0)
        return "BLimKas" + std::to_string(a);
    if (a % 50 == 1)
        return "BLimBan" + std::to_string(a);
    return (a % 2 ? "BVor" : "WOmz") + std::to_string(a);
}

void generate(const std::filesystem::path& file, std::int64_t lines)
{
    std::filesystem::remove(file);
    must(database::createWorkingDatabase(file, database::financialTables()), "create database");
    auto db = tallyrin::testing::openWritable(file.string());
    if (!db)
        fail(db.error().message);
    must(db->exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF"), "pragmas");
    sqlite::Transaction tx(*db);
    const char* const entities[] = { "E1", "E2" };
    const char* const years[] = { "2023", "2024" };
    {
        auto account = db->prepare("INSERT INTO Grootboek (accID, accDesc, accTp, leadReference, companyIdent, "
                                   "fiscalYear) VALUES (?, ?, ?, ?, ?, ?)");
        auto journal
            = db->prepare("INSERT INTO Dagboek (jrnID, desc, jrnTp, companyIdent, fiscalYear) VALUES (?, ?, ?, ?, ?)");
        auto relation = db->prepare("INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, custSupTp, "
                                    "companyIdent, fiscalYear) VALUES (?, 'C', ?, 'C', ?, ?)");
        if (!account || !journal || !relation)
            fail("prepare master data");
        for (const char* e : entities) {
            for (const char* y : years) {
                for (int a = 0; a < kAccounts; ++a) {
                    account->bind(1, accountCode(a)).bind(2, "Rekening " + std::to_string(a));
                    account->bind(3, rgsCode(a)[0] == 'W' ? "P" : "B").bind(4, rgsCode(a)).bind(5, e).bind(6, y);
                    must(account->run(), "account");
                }
                for (int j = 0; j < kJournals; ++j) {
                    journal->bind(1, journalCode(j)).bind(2, "Dagboek " + std::to_string(j)).bind(3, "M");
                    journal->bind(4, e).bind(5, y);
                    must(journal->run(), "journal");
                }
                for (int r = 0; r < kRelations; ++r) {
                    relation->bind(1, "R" + std::to_string(r)).bind(2, "Relatie " + std::to_string(r));
                    relation->bind(3, e).bind(4, y);
                    must(relation->run(), "relation");
                }
            }
        }
    }
    auto line = db->prepare("INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, periodNumber, trDt, "
                            "Trnr, accID, amnt, amntTp, custSupID, docRef, Trdesc, desc, vatID, effDate) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!line)
        fail(line.error().message);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    auto mixed = [](std::uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return x;
    };
    char date[16];
    std::vector<std::int64_t> cents;
    std::int64_t i = 0;
    for (std::int64_t transaction = 0; i < lines; ++transaction) {
        // One transaction in twenty repeats the one four before it (same
        // entity, year, journal, date, amounts, document and relation): a
        // possible double. One in 97 does not balance by a cent.
        const std::int64_t source = transaction % 20 == 4 ? transaction - 4 : transaction;
        const int entity = static_cast<int>(source % 2);
        const int year = static_cast<int>((source / 2) % 2);
        const std::uint64_t h = mixed(static_cast<std::uint64_t>(source) + 1);
        const std::int64_t total = h % 3 == 0 ? static_cast<std::int64_t>(h / 3 % 20 + 1) * 100'000
                                              : static_cast<std::int64_t>(h / 3 % 10'000'000);
        // One debit line and its credit lines: one in four transactions is
        // split over two to five credit lines on their own accounts, one in
        // three of those in equal parts (lines of one transaction alike but
        // for the account), the others in uneven parts.
        const std::uint64_t split = h >> 40;
        const int credits = split % 4 == 0 ? static_cast<int>(split / 4 % 4) + 2 : 1;
        cents.assign(1, total);
        std::int64_t left = total;
        for (int c = 0; c < credits; ++c) {
            std::int64_t part = left;
            if (c + 1 < credits)
                part = split / 16 % 3 == 0 ? total / credits
                                           : left * static_cast<std::int64_t>(split / 64 % 50 + 25) / 100;
            cents.push_back(part);
            left -= part;
        }
        if (transaction % 97 == 5)
            cents.back() += 1;
        const int month = static_cast<int>(source % 12) + 1;
        const int day = static_cast<int>(source % 28) + 1;
        std::snprintf(date, sizeof date, "%s-%02d-%02d", years[year], month, day);
        for (std::size_t l = 0; l < cents.size() && i < lines; ++l, ++i) {
            const bool first = l == 0;
            line->bind(1, entities[entity]).bind(2, years[year]);
            line->bind(3, journalCode(static_cast<int>(source % kJournals))).bind(4, std::to_string(month));
            line->bind(5, date).bind(6, "T" + std::to_string(transaction));
            line->bind(7, accountCode(static_cast<int>(next() % kAccounts)));
            line->bind(8, static_cast<double>(cents[l]) / 100.0);
            line->bind(9, first ? "D" : "C");
            if (source % 3 == 0)
                line->bind(10, "R" + std::to_string(h % kRelations));
            else
                line->bind(10, nullptr);
            line->bind(11, "DOC" + std::to_string(source)).bind(12, "Boeking " + std::to_string(transaction % 997));
            line->bind(13, first ? "debet" : "credit").bind(14, transaction % 4 == 0 ? "V21" : "").bind(15, date);
            must(line->run(), "line");
        }
    }
    // A trial balance of every account, so that types 60 and 61 join both sides.
    must(db->exec("INSERT INTO Kolommenbalans (accID, accDesc, AmtCurrent, AmtPrevious, companyIdent, fiscalYear) "
                  "SELECT accID, accDesc, 0, 0, companyIdent, fiscalYear FROM Grootboek"),
        "trial balance");
    must(tx.commit(), "commit");
}

std::filesystem::path g_database;
double g_floorSeconds = 0;

double floorSeconds(int runs)
{
    return bench::countSumFloorSeconds(g_database, runs);
}

void dropDrillDownIndexes()
{
    auto db = tallyrin::testing::openWritable(g_database.string());
    if (!db)
        fail(db.error().message);
    for (const char* column : { "accID", "jrnID", "Trnr", "docRef", "custSupID", "amnt" })
        must(db->exec(std::string("DROP INDEX IF EXISTS Transactieregels_") + column), "drop index");
    must(db->exec("DROP INDEX IF EXISTS Transactieregels_account_key"), "drop index");
    must(db->exec(std::string("DROP INDEX IF EXISTS ") + database::kPeriodIndexName), "drop index");
}

// The period the opening-balance dialog preselects: the first of the lines'
// distinct periods in ascending order.
std::string firstPeriod()
{
    auto db = sqlite::Database::openReadOnly(g_database.string());
    if (!db)
        fail(db.error().message);
    auto first = db->prepare("SELECT DISTINCT periodNumber FROM Transactieregels ORDER BY periodNumber ASC LIMIT 1");
    if (!first || !first->step())
        fail("no period");
    return first->text(0);
}

// Whether a row of type 61 has an opening balance ("Begin") from the lines.
bool hasOpeningBalance(const Dataset& table)
{
    const std::int64_t column = table.SearchCol("Begin") + 1; // SearchCol counts from 0
    for (std::int64_t row = 1; column > 0 && row <= table.rowcount(); ++row)
        if (!table.cellView(row, column).empty())
            return true;
    return false;
}

using Run = std::function<AnalysisResult(ADFanalyse&)>;

// Runs of the floor taken beside each run of an analysis.
constexpr int kFloorRuns = 5;

// The runs of an analysis and the floor runs beside them, wall-clock and CPU.
struct Samples {
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    std::vector<double> floorRuns;
    std::vector<double> floorCpuRuns;

    void addFloor()
    {
        for (const bench::Timing& t : bench::countSumFloorRuns(g_database, kFloorRuns)) {
            floorRuns.push_back(t.seconds);
            floorCpuRuns.push_back(t.cpuSeconds);
        }
    }

    // xFloor: the median run over the median floor; xFloorMin: the least over
    // the least; xFloorCpu: the same medians in CPU time.
    void report(benchmark::State& state, const std::string& name) const
    {
        const double floorMin = bench::leastOf(floorRuns);
        const double floorMedian = bench::medianOf(floorRuns);
        state.counters["floorMin_ms"] = floorMin * 1000;
        state.counters["floorMedian_ms"] = floorMedian * 1000;
        state.counters["xFloor"] = bench::medianOf(seconds) / floorMedian;
        state.counters["xFloorMin"] = bench::leastOf(seconds) / floorMin;
        state.counters["xFloorCpu"] = bench::medianOf(cpuSeconds) / bench::medianOf(floorCpuRuns);
        // One floor run per run, totals over totals, for comparison.
        double total = 0;
        double firstFloors = 0;
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            total += seconds[i];
            firstFloors += floorRuns[i * kFloorRuns];
        }
        state.counters["xFloorOneRun"] = total / firstFloors;
        std::printf(
            "analysis_bench %s: median %.0f ms (CPU %.0f ms), least %.0f ms; floor of %zu runs: median "
            "%.1f ms (CPU %.1f ms), least %.1f ms; xFloor %.2f, xFloorMin %.2f, xFloorCpu %.2f, xFloorOneRun %.2f\n",
            name.c_str(), bench::medianOf(seconds) * 1000, bench::medianOf(cpuSeconds) * 1000,
            bench::leastOf(seconds) * 1000, floorRuns.size(), floorMedian * 1000, bench::medianOf(floorCpuRuns) * 1000,
            floorMin * 1000, state.counters["xFloor"].value, state.counters["xFloorMin"].value,
            state.counters["xFloorCpu"].value, state.counters["xFloorOneRun"].value);
    }
};

// What a timed run keeps until its time is taken: the result, or the number
// of rows stepped.
std::int64_t rowsOf(AnalysisResult& result)
{
    return result->table->rowcount();
}
std::int64_t rowsOf(std::int64_t rows)
{
    return rows;
}

// The floor is taken again beside every iteration, several times, so that the
// ratio holds while other work loads the machine.
template <class Each> void runTimed(benchmark::State& state, Each&& each, const std::string& name)
{
    Samples samples;
    std::int64_t rows = 0;
    bench::resetPeakMemory();
    const std::int64_t before = bench::peakMemoryKb();
    for (auto _ : state) {
        state.PauseTiming();
        samples.addFloor();
        state.ResumeTiming();
        const double cpu = bench::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        ADFanalyse engine;
        engine.fDatabase = g_database;
        auto kept = each(engine);
        rows = rowsOf(kept);
        benchmark::DoNotOptimize(rows);
        samples.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        samples.cpuSeconds.push_back(bench::processCpuSeconds() - cpu);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peakMiB"] = static_cast<double>(bench::peakMemoryKb()) / 1024.0;
    state.counters["growthMiB"] = static_cast<double>(bench::peakMemoryKb() - before) / 1024.0;
    samples.report(state, name);
    std::printf("analysis_bench %s: %lld rows, peak %.1f MiB, growth %.1f MiB\n", name.c_str(),
        static_cast<long long>(rows), state.counters["peakMiB"].value, state.counters["growthMiB"].value);
}

void runAnalysis(benchmark::State& state, const Run& run, const std::string& name)
{
    runTimed(
        state,
        [&run](ADFanalyse& engine) {
            auto result = run(engine);
            if (!result.ok())
                fail(result.error().message);
            return result;
        },
        name);
}

// The work of control view `code` without its result table: the query the
// analysis composes, its rows stepped and let go.
std::int64_t stepControlView(ADFanalyse& engine, std::int64_t code)
{
    auto db = engine.connect();
    if (!db)
        fail(db.error().message);
    AnalysisOutput out;
    analysis::QueryInput in { engine, *db, out };
    auto query = analysis::controlViewQuery(code, in);
    if (!query)
        fail(query.error().message);
    auto rows = db->prepare(query->sql);
    if (!rows)
        fail(rows.error().message);
    for (std::size_t i = 0; i < query->params.size(); ++i)
        rows->bind(static_cast<int>(i + 1), query->params[i]);
    std::int64_t count = 0;
    while (rows->step())
        ++count;
    if (!rows->ok())
        fail(rows->error().message);
    return count;
}

void registerAnalysis(const std::string& name, Run run, int iterations)
{
    benchmark::RegisterBenchmark(name.c_str(), [run, name](benchmark::State& state) { runAnalysis(state, run, name); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->UseRealTime();
}

Run type(std::int64_t code)
{
    return [code](ADFanalyse& e) { return e.DSanalyse(code); };
}

} // namespace

int main(int argc, char** argv)
{
    const std::int64_t lines = benchLines();
    g_database
        = std::filesystem::temp_directory_path() / ("tallyrin_analysis_bench3_" + std::to_string(lines) + ".sqlite");
    if (!std::filesystem::exists(g_database)) {
        const auto start = std::chrono::steady_clock::now();
        generate(g_database, lines);
        std::fprintf(stderr, "generated %lld lines in %.1f s: %s\n", static_cast<long long>(lines),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), g_database.c_str());
    }
    // The drill-down indexes, as every import leaves them.
    {
        database::DrilldownIndexBuilder builder;
        builder.start(g_database);
        while (!builder.waitFor(std::chrono::seconds(60))) { }
    }
    g_floorSeconds = floorSeconds(3);
    std::fprintf(stderr, "floor SELECT COUNT(*), SUM(amnt): %.3f s\n", g_floorSeconds);

    const int n = lines > 3'000'000 ? 1 : 3;
    benchmark::RegisterBenchmark("Floor/CountSum",
        [](benchmark::State& state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(floorSeconds(1));
            state.counters["xFloor"] = 1;
        })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    for (std::int64_t code : { 1, 2, 3, 4, 7, 10, 11, 12, 17, 18, 19, 30, 60 })
        registerAnalysis("Type/" + std::to_string(code), type(code), n);
    // Type 19's own memory: its groups, the query's sort and the page cache,
    // without the result table of some 7 % of the lines.
    benchmark::RegisterBenchmark("Type/19/withoutTable",
        [](benchmark::State& state) {
            runTimed(
                state, [](ADFanalyse& e) { return stepControlView(e, 19); }, "Type/19/withoutTable");
        })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(n)
        ->UseRealTime();
    // The opening balance against the previous year's column, for the period
    // the dialog offers first.
    registerAnalysis(
        "Type/61",
        [period = firstPeriod()](ADFanalyse& e) {
            e.period = period;
            auto result = e.DSanalyse(61);
            if (result.ok() && !hasOpeningBalance(*result->table))
                fail("type 61 for period " + period + " found no opening balance");
            return result;
        },
        n);
    // The amounts of one first digit, grouped: a sort of a ninth of the lines.
    registerAnalysis(
        "Type/8",
        [](ADFanalyse& e) {
            e.getal = 1;
            return e.DSanalyse(8);
        },
        n);
    registerAnalysis(
        "Benford/plain", [](ADFanalyse& e) { return e.DSbenfordLaw(false, false); }, n);
    registerAnalysis(
        "Benford/perJournal", [](ADFanalyse& e) { return e.DSbenfordLaw(true, false); }, n);
    registerAnalysis(
        "Weekday", [](ADFanalyse& e) { return e.DSdayoftheweek(); }, n);
    registerAnalysis(
        "Holidays", [](ADFanalyse& e) { return e.DSfeestdagen(); }, n);
    registerAnalysis(
        "RoundAmounts", [](ADFanalyse& e) { return e.DSrondeBedragen(1000); }, n);

    // Drill-downs: the first run builds the index.
    auto card = [](ADFanalyse& e) {
        e.accID = accountCode(123);
        return e.DSanalyse(5);
    };
    auto journal = [](ADFanalyse& e) {
        e.jrnID = journalCode(7);
        return e.DSanalyse(13);
    };
    registerAnalysis("LedgerCard/first", card, 1);
    registerAnalysis("LedgerCard/indexed", card, 5);
    registerAnalysis("JournalList/first", journal, 1);
    registerAnalysis("JournalList/indexed", journal, 5);
    benchmark::RegisterBenchmark("IndexBuild/worker",
        [](benchmark::State& state) {
            Samples samples;
            bench::resetPeakMemory();
            for (auto _ : state) {
                state.PauseTiming();
                dropDrillDownIndexes();
                samples.addFloor();
                state.ResumeTiming();
                const double cpu = bench::processCpuSeconds();
                const auto start = std::chrono::steady_clock::now();
                database::DrilldownIndexBuilder builder;
                builder.start(g_database);
                while (!builder.waitFor(std::chrono::seconds(60))) { }
                samples.seconds.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                samples.cpuSeconds.push_back(bench::processCpuSeconds() - cpu);
            }
            state.counters["peakMiB"] = static_cast<double>(bench::peakMemoryKb()) / 1024.0;
            samples.report(state, "IndexBuild/worker");
        })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    registerAnalysis("LedgerCard/firstAfterWorker", card, 1);
    registerAnalysis("JournalList/firstAfterWorker", journal, 1);

    // The overviews stay whole-table scans with an index on the account key present.
    benchmark::RegisterBenchmark("Type/1/withAccountKeyIndex",
        [](benchmark::State& state) {
            auto db = tallyrin::testing::openWritable(g_database.string());
            if (!db)
                fail(db.error().message);
            must(db->exec("CREATE INDEX IF NOT EXISTS Transactieregels_account_key ON Transactieregels "
                          "(accID, companyIdent, fiscalYear)"),
                "account key index");
            runAnalysis(state, type(1), "Type/1/withAccountKeyIndex");
            must(db->exec("DROP INDEX Transactieregels_account_key"), "drop account key index");
        })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(n)
        ->UseRealTime();

    // Peak memory of a line list of about 1,000,000 rows: the lines of enough accounts.
    benchmark::RegisterBenchmark("LineList/peakMemory",
        [lines](benchmark::State& state) {
            const std::int64_t accounts
                = std::min<std::int64_t>(kAccounts, (kAccounts * 1'000'000 + lines - 1) / lines);
            std::string codes;
            for (int a = 0; a < accounts; ++a)
                codes += (a ? "|" : "") + accountCode(a);
            bench::resetPeakMemory();
            const std::int64_t before = bench::peakMemoryKb();
            const Run list = [codes](ADFanalyse& e) {
                e.accID = codes;
                return e.DSanalyse(25);
            };
            runAnalysis(state, list, "LineList/peakMemory");
            state.counters["peakMiB"] = static_cast<double>(bench::peakMemoryKb()) / 1024.0;
            state.counters["growthMiB"] = static_cast<double>(bench::peakMemoryKb() - before) / 1024.0;
        })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
