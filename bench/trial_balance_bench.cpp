// The external trial balance editor's list on a Kolommenbalans of 20,000
// accounts of one administration, written once into the temp folder.
//
// - ReadList: the whole list read as the editor reads it.
// - MapAccounts: 5,000 of its accounts mapped onto one mapping number in one
//   transaction, as a drop on the mapping tree does.
//
// Each is timed beside the floor measured in the same run: a plain read of
// the administration's rows of Kolommenbalans; the counter over_floor is its
// time as a multiple of that floor.

#include "platform/sqlite.h"
#include "reference/trial_balance.h"
#include "support/must.h"
#include "writable_database.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

constexpr int kAccounts = 20000;
constexpr int kMapped = 5000;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string accountId(int i)
{
    char id[16];
    std::snprintf(id, sizeof id, "R%05d", i);
    return id;
}

sqlite::Database& database()
{
    static sqlite::Database db = [] {
        const fs::path file = fs::temp_directory_path() / "tallyrin_trial_balance_bench.sqlite";
        fs::remove(file);
        auto opened = bench::must(tallyrin::testing::openWritable(file.string()), "open");
        bench::must(
            opened.exec("CREATE TABLE Grootboek (accID TEXT, companyIdent TEXT, fiscalYear TEXT)"), "create Grootboek");
        bench::must(opened.exec("CREATE TABLE Kolommenbalans (accID TEXT, accDesc TEXT, CUSTOMmap1 TEXT, "
                                "AmtCurrent REAL, AmtPrevious REAL, mappingGroup TEXT, companyIdent TEXT, "
                                "fiscalYear TEXT, UNIQUE (accID, companyIdent, fiscalYear))"),
            "create Kolommenbalans");
        bench::must(opened.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        + std::to_string(kAccounts)
                        + ") INSERT INTO Kolommenbalans (accID, accDesc, AmtCurrent, AmtPrevious, companyIdent, "
                          "fiscalYear) SELECT printf('R%05d', i), 'Rekening ' || i, i * 1.25, -i, 'C', '2024' FROM n"),
            "fill");
        return opened;
    }();
    return db;
}

double floorSeconds(sqlite::Database& db)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        auto rows = bench::must(db.prepare("SELECT accID, accDesc, CUSTOMmap1, AmtCurrent, AmtPrevious FROM "
                                           "Kolommenbalans WHERE companyIdent = 'C' AND fiscalYear = '2024'"),
            "prepare floor");
        std::int64_t n = 0;
        while (rows.step())
            ++n;
        if (n != kAccounts)
            bench::must(Status(Error::make(ErrorKind::Database, "floor read too few rows")), "floor");
        best = std::min(best, since(start));
    }
    return best;
}

void BM_ReadList(benchmark::State& state)
{
    sqlite::Database& db = database();
    const double floor = floorSeconds(db);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        reference::TrialBalance list = reference::readTrialBalance(db, "C", "2024");
        total += since(start);
        if (list.rows.size() != static_cast<std::size_t>(kAccounts))
            state.SkipWithError("the list is incomplete");
        benchmark::DoNotOptimize(list);
    }
    state.counters["over_floor"] = total / static_cast<double>(state.iterations()) / floor;
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(kAccounts) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MapAccounts(benchmark::State& state)
{
    sqlite::Database& db = database();
    const double floor = floorSeconds(db);
    std::vector<std::string> ids;
    for (int i = 1; i <= kMapped; ++i)
        ids.push_back(accountId(i));
    double total = 0;
    int round = 0;
    for (auto _ : state) {
        const std::string mapping = "7." + std::to_string(++round % 2);
        const auto start = Clock::now();
        bench::must(reference::mapAccounts(db, "C", "2024", ids, mapping), "map accounts");
        total += since(start);
    }
    state.counters["over_floor"] = total / static_cast<double>(state.iterations()) / floor;
}
BENCHMARK(BM_MapAccounts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
