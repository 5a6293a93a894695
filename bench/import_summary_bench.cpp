// The work that ends a financial import on a large working database: the
// integrity checks and the summary facts, beside a plain scan of the lines as
// the floor.

#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "platform/sqlite.h"
#include "support/must.h"

#include "support/measure.h"
#include "writable_database.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

using namespace tallyrin;

namespace {

// Joins the prefix and the bare number without padding, so label('R', 7) gives "R7". Master data
// and lines both take their codes from here, which is what makes them match.
std::string label(char prefix, long n)
{
    std::string s(1, prefix);
    s += std::to_string(n);
    return s;
}

// TALLYRIN_BENCH_LINES transaction lines (default 1,000,000).
const std::int64_t kLines
    = tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_LINES", 1'000'000, 3, [](const std::string& what) {
          // The callback prints the text it is given and ends the process. kLines is initialised
          // at namespace scope, so this happens before main.
          std::fprintf(stderr, "%s\n", what.c_str());
          std::exit(1);
      });
// Set once the database is committed. main tests it first, because calling benchDatabase() there
// would otherwise build the whole database just to delete it when no benchmark asked for it.
bool g_created = false;

// Two administrations, 2,000 relations, 50 journals and 500 accounts each; the
// master data of the second misses one relation in ten.
const std::filesystem::path& benchDatabase()
{
    // Runs on the first call only; the three benchmarks then share one file. Each of them calls
    // benchDatabase() before its loop, so the building is not timed.
    static const std::filesystem::path file = [] {
        auto path = std::filesystem::temp_directory_path() / ("tallyrin-bench-summary-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ROZazude engine;
        engine.fDatabase = path / "data.sqlite";
        if (!engine.CreateDatabase(false))
            std::abort();
        auto db = bench::must(tallyrin::testing::openWritable(engine.fDatabase.string()), "open");
        // One transaction holds all the inserts; without it SQLite would commit each row by
        // itself.
        sqlite::Transaction t(db);
        for (const char* company : { "A", "B" }) {
            for (int r = 0; r < 2000; ++r) {
                // Leaves out R0, R10, R20 and so on for B, 200 of the 2,000. The lines below still
                // draw from all 2,000 codes, so a line of B can name a relation without a master
                // row.
                if (company[0] == 'B' && r % 10 == 0)
                    continue;
                bench::must(db.insertRecord("Relaties",
                                { { "custSupID", label('R', r) }, { "companyIdent", std::string(company) },
                                    { "fiscalYear", std::string("2023") } }),
                    "insert");
            }
            for (int j = 0; j < 50; ++j)
                bench::must(db.insertRecord("Dagboek",
                                { { "jrnID", label('J', j) }, { "companyIdent", std::string(company) },
                                    { "fiscalYear", std::string("2023") } }),
                    "insert");
            for (int a = 0; a < 500; ++a)
                bench::must(db.insertRecord("Grootboek",
                                { { "accID", std::to_string(1000 + a) }, { "companyIdent", std::string(company) },
                                    { "fiscalYear", std::string("2023") } }),
                    "insert");
        }
        auto insert
            = bench::must(db.prepare("INSERT INTO Transactieregels (Trnr, jrnID, accID, custSupID, amnt, amntTp, "
                                     "companyIdent, fiscalYear) VALUES (?, ?, ?, ?, ?, ?, ?, '2023')"),
                "prepare");
        // The fixed seed gives the same lines on every run with the same kLines, so timings stay
        // comparable.
        std::mt19937 random(7);
        for (std::int64_t i = 0; i < kLines; ++i) {
            // Four lines in a row share a number: i = 0 to 3 all get "0". The company follows i %
            // 3 instead, so those four belong to B, A, A and B. Amounts are whole cents from 0.00
            // to 999.99.
            insert.bind(1, std::to_string(i / 4))
                .bind(2, label('J', static_cast<long>(random() % 50)))
                .bind(3, std::to_string(1000 + random() % 500))
                .bind(4, label('R', static_cast<long>(random() % 2000)))
                .bind(5, static_cast<double>(random() % 100000) / 100.0)
                .bind(6, i % 2 ? "C" : "D")
                .bind(7, i % 3 ? "A" : "B");
            bench::must(insert.run(), "insert");
        }
        bench::must(t.commit(), "commit");
        g_created = true;
        return engine.fDatabase;
    }();
    return file;
}

void ScanLines(benchmark::State& state)
{
    auto db = tallyrin::testing::openWritable(benchDatabase().string());
    for (auto _ : state) {
        // Counting named columns makes SQLite look at their values in each row, which count(*)
        // would not need.
        auto v = db->scalar("SELECT count(custSupID) + count(jrnID) + count(accID) + sum(amnt) FROM Transactieregels");
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void IntegrityChecks(benchmark::State& state)
{
    ROZazude engine;
    engine.fDatabase = benchDatabase();
    auto db = tallyrin::testing::openWritable(benchDatabase().string());
    for (auto _ : state) {
        if (!engine.Checks())
            state.SkipWithError("checks failed");
        state.PauseTiming();
        // Undoes, with the clock stopped, relations of this name, so that they don't carry over to
        // the next pass. The seeded relations have no custSupName and are never matched.
        if (!db->exec("DELETE FROM Relaties WHERE custSupName LIKE '** RELATION NUMBER:%'"))
            state.SkipWithError("cleanup failed");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void SummaryFacts(benchmark::State& state)
{
    ROZazude engine;
    engine.fDatabase = benchDatabase();
    // No import runs here, so the list of files read and its count are filled in by hand and must
    // agree: one path, count 1.
    engine.filesRead = { "/in/a.xaf" };
    engine.importFileCount = 1;
    for (auto _ : state) {
        if (!engine.AddGenerikData())
            state.SkipWithError("summary failed");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

BENCHMARK(ScanLines)->Unit(benchmark::kMillisecond);
BENCHMARK(IntegrityChecks)->Unit(benchmark::kMillisecond);
BENCHMARK(SummaryFacts)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_created) {
        std::error_code ec;
        // Removes the whole process folder, with anything SQLite left beside the data file. With
        // the error code a failed removal does not throw, and the exit code stays 0.
        std::filesystem::remove_all(benchDatabase().parent_path(), ec);
    }
    return 0;
}
