// The editors' writes on a generated working database of TALLYRIN_BENCH_LINES
// transaction lines (default 5,000,000), laid out as the analysis benchmark's:
// two entities, two years, 500 accounts, 20 journals, two lines per
// transaction. It is written once into the temp folder and reused for the
// same size. Each case is timed beside its floor measured in the same run;
// the counter over_floor is its time as a multiple of that floor.
//
// - JournalCounts: the three counts of the deletion question for one journal
//   of one administration, beside one read of every line, "SELECT COUNT(*),
//   SUM(amnt) FROM Transactieregels";
// - JournalDeletion: the counts and the deletion of that journal (1/20 of
//   the lines), each time on a fresh copy of the database (not timed, synced
//   to disk and read whole before the timing), beside the least work that
//   gives the same database: the same rows deleted by row id (found before
//   the timing) from another fresh copy with the same indexes and cache, in
//   one transaction, committed to disk; the two take turns at going first and
//   are also given in process CPU time. Left out: finding the rows.
//   "over_read" puts it beside the read of every line as well;
// - AccountRename: one account of 500 renamed through its journals and lines
//   within one administration.
// The drill-down indexes are made before the timing, as the first use does.
//
// ParkRestore: a working database of TALLYRIN_BENCH_PARK_MB MiB (default 2048,
// grown from the lines database by copying its lines) parked and restored
// through the parked store; over_floor is its time over a plain copy of the
// same file with fsync, measured in the same run.

#include "app/working_database_file.h"
#include "database/drilldown_indexes.h"
#include "database/parked_store.h"
#include "database/working_schema.h"
#include "platform/file_sync.h"
#include "platform/sqlite.h"
#include "reference/master_data_edits.h"
#include "support/measure.h"
#include "support/must.h"
#include "writable_database.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

constexpr int kAccounts = 500;
constexpr int kJournals = 20;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "editors_bench: %s\n", what.c_str());
    std::exit(2);
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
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

void generate(const fs::path& file, std::int64_t lines)
{
    fs::remove(file);
    bench::must(database::createWorkingDatabase(file, database::financialTables()), "create database");
    auto db = bench::must(tallyrin::testing::openWritable(file.string()), "open");
    bench::must(db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF"), "pragmas");
    sqlite::Transaction tx(db);
    const char* const entities[] = { "E1", "E2" };
    const char* const years[] = { "2023", "2024" };
    auto account = bench::must(db.prepare("INSERT INTO Grootboek (accID, accDesc, accTp, companyIdent, fiscalYear) "
                                          "VALUES (?, ?, ?, ?, ?)"),
        "prepare");
    auto journal = bench::must(db.prepare("INSERT INTO Dagboek (jrnID, desc, jrnTp, offsetAccID, companyIdent, "
                                          "fiscalYear) VALUES (?, ?, 'M', ?, ?, ?)"),
        "prepare");
    auto header = bench::must(
        db.prepare("INSERT INTO Algemeen (companyIdent, fiscalYear, companyName) VALUES (?, ?, 'Bench')"), "prepare");
    for (const char* e : entities) {
        for (const char* y : years) {
            header.bind(1, e).bind(2, y);
            bench::must(header.run(), "header");
            for (int a = 0; a < kAccounts; ++a) {
                account.bind(1, accountCode(a)).bind(2, "Rekening " + std::to_string(a)).bind(3, a % 2 ? "B" : "P");
                account.bind(4, e).bind(5, y);
                bench::must(account.run(), "account");
            }
            for (int j = 0; j < kJournals; ++j) {
                journal.bind(1, journalCode(j)).bind(2, "Dagboek " + std::to_string(j)).bind(3, accountCode(j));
                journal.bind(4, e).bind(5, y);
                bench::must(journal.run(), "journal");
            }
        }
    }
    auto transaction = bench::must(db.prepare("INSERT INTO Transacties (nr, jrnID, desc, periodNumber, trDt, amnt, "
                                              "amntTp, companyIdent, fiscalYear) VALUES (?, ?, ?, ?, ?, ?, 'D', ?, ?)"),
        "prepare");
    auto line = bench::must(db.prepare("INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, periodNumber, "
                                       "trDt, Trnr, accID, amnt, amntTp, docRef, Trdesc, desc, effDate) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        "prepare");
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    double amount = 0;
    char date[16];
    for (std::int64_t i = 0; i < lines; ++i) {
        const std::int64_t number = i / 2;
        const bool first = i % 2 == 0;
        const char* entity = entities[number % 2];
        const char* year = years[(number / 2) % 2];
        const int month = static_cast<int>(number % 12) + 1;
        std::snprintf(date, sizeof date, "%s-%02d-%02d", year, month, static_cast<int>(number % 28) + 1);
        const std::string jrn = journalCode(static_cast<int>(number % kJournals));
        std::string nr = "T";
        nr += std::to_string(number);
        if (first) {
            amount = static_cast<double>(next() % 10'000'000) / 100.0;
            transaction.bind(1, nr).bind(2, jrn).bind(3, "Boeking").bind(4, std::to_string(month)).bind(5, date);
            transaction.bind(6, amount).bind(7, entity).bind(8, year);
            bench::must(transaction.run(), "transaction");
        }
        line.bind(1, entity).bind(2, year).bind(3, jrn).bind(4, std::to_string(month)).bind(5, date).bind(6, nr);
        line.bind(7, accountCode(static_cast<int>(next() % kAccounts))).bind(8, amount).bind(9, first ? "D" : "C");
        line.bind(10, "DOC" + std::to_string(number)).bind(11, "Boeking").bind(12, first ? "debet" : "credit");
        line.bind(13, date);
        bench::must(line.run(), "line");
    }
    bench::must(tx.commit(), "commit");
}

std::int64_t benchLines()
{
    return bench::countFromEnvironment(
        "TALLYRIN_BENCH_LINES", 5'000'000, 1000, [](const std::string& what) { fail(what); });
}

const fs::path& baseDatabase()
{
    static const fs::path file = [] {
        const std::int64_t lines = benchLines();
        fs::path path = fs::temp_directory_path() / ("tallyrin_editors_bench_" + std::to_string(lines) + ".sqlite");
        if (!fs::exists(path)) {
            const auto start = Clock::now();
            generate(path, lines);
            std::fprintf(stderr, "generated %lld lines in %.1f s: %s\n", static_cast<long long>(lines), since(start),
                path.c_str());
        }
        auto db = bench::must(tallyrin::testing::openWritable(path.string()), "open");
        database::ensureDrilldownIndex(db, database::DrilldownIndex::Account);
        database::ensureDrilldownIndex(db, database::DrilldownIndex::Journal);
        db.close();
        // The first use makes the journal indexes.
        (void)bench::must(reference::countJournal(path, "J05", "2023", "E1"), "first count");
        return path;
    }();
    return file;
}

fs::path workFolder()
{
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("tallyrin-editors-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

double floorSeconds(const fs::path& file)
{
    auto db = bench::must(sqlite::Database::openReadOnly(file.string()), "open");
    const auto start = Clock::now();
    auto statement = bench::must(db.prepare("SELECT COUNT(*), SUM(amnt) FROM Transactieregels"), "floor");
    if (!statement.step())
        fail("floor query");
    benchmark::DoNotOptimize(statement.real(1));
    return since(start);
}

// Copies a file and forces it to disk: the floor of parking and restoring.
double plainCopySeconds(const fs::path& from, const fs::path& to)
{
    const auto start = Clock::now();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    bench::must(files::syncFile(to), "sync");
    const double seconds = since(start);
    fs::remove(to);
    return seconds;
}

void report(benchmark::State& state, double seconds, double floor)
{
    state.counters["seconds"] = seconds / static_cast<double>(state.iterations());
    state.counters["floor_s"] = floor / static_cast<double>(state.iterations());
    state.counters["over_floor"] = floor > 0 ? seconds / floor : 0;
}

void JournalCounts(benchmark::State& state)
{
    const fs::path& file = baseDatabase();
    double seconds = 0;
    double floor = 0;
    for (auto _ : state) {
        floor += floorSeconds(file);
        const auto start = Clock::now();
        auto counts = bench::must(reference::countJournal(file, "J05", "2023", "E1"), "count");
        seconds += since(start);
        benchmark::DoNotOptimize(counts.lines);
    }
    report(state, seconds, floor);
}

// A fresh copy of the lines database at `copy`, its bytes on disk.
void freshCopy(const fs::path& copy)
{
    fs::copy_file(baseDatabase(), copy, fs::copy_options::overwrite_existing);
    bench::must(files::syncFile(copy), "sync copy");
}

// The floor of the deletion: the journal's rows of each table, found before
// the timing, deleted by row id in one transaction on the deletion's settings.
double deleteByRowIdSeconds(const fs::path& copy, double& cpuSeconds)
{
    auto db = bench::must(tallyrin::testing::openWritable(copy.string()), "open");
    bench::must(db.exec("CREATE INDEX IF NOT EXISTS Transactieregels_jrnID_fiscalYear_companyIdent ON "
                        "Transactieregels (jrnID, fiscalYear, companyIdent); CREATE INDEX IF NOT EXISTS "
                        "Transacties_jrnID_fiscalYear_companyIdent ON Transacties (jrnID, fiscalYear, companyIdent); "
                        "PRAGMA cache_size = -262144"),
        "floor settings");
    const char* const tables[] = { "Transactieregels", "Transacties", "Dagboek" };
    std::vector<std::int64_t> rowIds[3];
    for (int t = 0; t < 3; ++t) {
        auto rows = bench::must(db.prepare(std::string("SELECT rowid FROM ") + tables[t]
                                    + " WHERE jrnID = 'J05' AND fiscalYear = '2023' AND companyIdent = 'E1'"),
            "floor rows");
        while (rows.step())
            rowIds[t].push_back(rows.int64(0));
    }
    const double cpu = bench::processCpuSeconds();
    const auto start = Clock::now();
    {
        sqlite::Transaction transaction(db, true);
        for (int t = 0; t < 3; ++t) {
            auto remove
                = bench::must(db.prepare(std::string("DELETE FROM ") + tables[t] + " WHERE rowid = ?"), "floor delete");
            for (std::int64_t id : rowIds[t]) {
                remove.reset();
                remove.bind(1, id);
                bench::must(remove.run(), "floor delete");
            }
        }
        bench::must(transaction.commit(), "floor commit");
    }
    const double seconds = since(start);
    cpuSeconds += bench::processCpuSeconds() - cpu;
    return seconds;
}

void JournalDeletion(benchmark::State& state)
{
    const fs::path copy = workFolder() / "deletion.sqlite";
    const fs::path floorCopy = workFolder() / "floor.sqlite";
    double seconds = 0;
    double floor = 0;
    double read = 0;
    double cpu = 0;
    double floorCpu = 0;
    bool floorFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        // The copies' own bytes go to disk here, not in the commits, and both
        // are read whole once, so that each deletion starts from the same
        // state; the floor and the deletion take turns at going first.
        freshCopy(floorCopy);
        freshCopy(copy);
        (void)floorSeconds(floorCopy);
        read += floorSeconds(copy);
        if (floorFirst)
            floor += deleteByRowIdSeconds(floorCopy, floorCpu);
        state.ResumeTiming();
        const double cpuStart = bench::processCpuSeconds();
        const auto start = Clock::now();
        auto counts = bench::must(reference::countJournal(copy, "J05", "2023", "E1"), "count");
        bench::must(reference::deleteJournal(copy, "J05", "2023", "E1"), "delete");
        seconds += since(start);
        cpu += bench::processCpuSeconds() - cpuStart;
        state.counters["lines"] = static_cast<double>(counts.lines);
        if (!floorFirst) {
            state.PauseTiming();
            floor += deleteByRowIdSeconds(floorCopy, floorCpu);
            state.ResumeTiming();
        }
        floorFirst = !floorFirst;
    }
    fs::remove(copy);
    fs::remove(floorCopy);
    report(state, seconds, floor);
    state.counters["over_read"] = read > 0 ? seconds / read : 0;
    state.counters["over_floor_cpu"] = floorCpu > 0 ? cpu / floorCpu : 0;
    std::printf("editors_bench JournalDeletion: %.0f ms (CPU %.0f ms); the same rows deleted by row id %.0f ms (CPU "
                "%.0f ms; over_floor %.2f, CPU %.2f); one read of every line %.0f ms (over_read %.2f)\n",
        seconds * 1000 / static_cast<double>(state.iterations()), cpu * 1000 / static_cast<double>(state.iterations()),
        floor * 1000 / static_cast<double>(state.iterations()),
        floorCpu * 1000 / static_cast<double>(state.iterations()), seconds / floor, cpu / floorCpu,
        read * 1000 / static_cast<double>(state.iterations()), seconds / read);
}

void AccountRename(benchmark::State& state)
{
    const fs::path& file = baseDatabase();
    double seconds = 0;
    double floor = 0;
    bool renamed = false;
    for (auto _ : state) {
        floor += floorSeconds(file);
        const auto start = Clock::now();
        auto change = renamed ? reference::UpdateACCid(file, { "E1", "2023" }, "X1042", "1042")
                              : reference::UpdateACCid(file, { "E1", "2023" }, "1042", "X1042");
        seconds += since(start);
        if (bench::must(std::move(change), "rename") != reference::AccountIdChange::Renamed)
            fail("rename refused");
        renamed = !renamed;
    }
    if (renamed)
        (void)reference::UpdateACCid(file, { "E1", "2023" }, "X1042", "1042");
    report(state, seconds, floor);
}

// The lines database grown to the parking size by copying its lines.
fs::path parkDatabase()
{
    const std::int64_t megabytes
        = bench::countFromEnvironment("TALLYRIN_BENCH_PARK_MB", 2048, 1, [](const std::string& what) { fail(what); });
    const fs::path path = workFolder() / "data.sqlite";
    fs::copy_file(baseDatabase(), path, fs::copy_options::overwrite_existing);
    auto db = bench::must(tallyrin::testing::openWritable(path.string()), "open");
    bench::must(db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF"), "pragmas");
    bench::must(db.exec("DROP INDEX IF EXISTS Transactieregels_accID; DROP INDEX IF EXISTS Transactieregels_jrnID"),
        "drop indexes");
    while (static_cast<std::int64_t>(fs::file_size(path)) < megabytes * 1024 * 1024) {
        const auto size = fs::file_size(path);
        bench::must(db.exec("INSERT INTO Transactieregels SELECT * FROM Transactieregels LIMIT "
                        + std::to_string(std::max<std::int64_t>(
                            1000, (megabytes * 1024 * 1024 - static_cast<std::int64_t>(size)) / 150))),
            "grow");
    }
    return path;
}

void ParkRestore(benchmark::State& state)
{
    const fs::path working = parkDatabase();
    const fs::path settingsFile = workFolder() / "main.sqlite";
    auto settings = bench::must(tallyrin::testing::openWritable(settingsFile.string()), "settings");
    bench::must(
        settings.exec("CREATE TABLE IF NOT EXISTS Swap (Code TEXT, Naam TEXT, Jaar TEXT, Datum TEXT, Soort TEXT)"),
        "swap table");
    database::ParkedFiles files { working, workFolder(), app::exportWorkingDatabase, app::importWorkingDatabase };
    double seconds = 0;
    double floor = 0;
    for (auto _ : state) {
        floor += plainCopySeconds(working, workFolder() / "plain-out.sqlite");
        floor += plainCopySeconds(working, workFolder() / "plain-in.sqlite");
        const auto start = Clock::now();
        const std::string code
            = bench::must(database::parkWorkingDatabase(settings, files, "Bench", "2023", "FIN", "2026-01-01"), "park");
        auto restored = bench::must(database::restoreParkedCopy(settings, files, code, "FIN"), "restore");
        seconds += since(start);
        if (restored.missing)
            fail("parked copy missing");
        bench::must(database::deleteParkedCopy(settings, files, code), "delete");
    }
    state.counters["megabytes"] = static_cast<double>(fs::file_size(working)) / (1024.0 * 1024.0);
    report(state, seconds, floor);
    fs::remove(working);
}

} // namespace

BENCHMARK(JournalCounts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(AccountRename)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(JournalDeletion)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(ParkRestore)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(workFolder(), ignored);
    return 0;
}
