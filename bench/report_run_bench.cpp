// The report automation on the export benchmark's working database of a
// million transaction lines (TALLYRIN_BENCH_REPORT_LINES) whose 500 accounts
// carry 300 mapping codes in Kolommenbalans.
//
// "AllReports" runs every report as the window does (.xlsx, level 2); it has
// no floor of its own (its reports are measured in their own benchmarks).
// "PerMappingFiles" writes the lines of every mapping code to a file of its
// own (the run with the overview and the per-mapping files, less the run with
// the overview alone), beside the floor: every line written once through the
// same writer, from one query over all codes; "over_floor" is their ratio.
// "PeriodList" fills the opening-balance periods from 10,000,000 lines
// (TALLYRIN_BENCH_PERIOD_LINES). The window's opening spends only the check
// whether the list can be read at once; without the index on the period it is
// read on a thread, whose first fill makes the index. Reported apart: that
// check, a first fill stopped after a second (the window closed) and how long
// the stop took, and the first fill itself, beside its floor: the least work
// that gives the list without an index, one read of every line's period with
// the distinct ones kept ("first_over_floor"); and the first list after the
// index worker that follows an import has made the index
// ("first_after_worker_ms"). TALLYRIN_BENCH_KEEP keeps the generated files.

#include "analysis/analysis_engine.h"
#include "core/dataset.h"
#include "core/job_context.h"
#include "database/drilldown_indexes.h"
#include "export/spreadsheet_writer.h"
#include "jobs/report_choices.h"
#include "jobs/report_periods.h"
#include "jobs/report_run.h"
#include "platform/sqlite.h"
#include "support/measure.h"
#include "support/working_database.h"
#include "writable_database.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kMappingCodes = 300;

std::string g_folder;
std::string g_database;
std::string g_settings;
std::string g_periodDatabase;
std::int64_t g_lines = 1'000'000;
std::int64_t g_periodLines = 10'000'000;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "report_run_bench: %s\n", what.c_str());
    std::exit(1);
}

void require(const Status& status, const char* what)
{
    if (!status.ok())
        fail(std::string(what) + ": " + status.error().message);
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string mappingCode(std::int64_t n)
{
    char code[24];
    std::snprintf(code, sizeof code, "M%03lld", static_cast<long long>(n));
    return code;
}

// Every account of the generated database gets one of the 300 codes, and the
// settings database a scheme that names them.
void addMappings()
{
    auto db = tallyrin::testing::openWritable(g_database);
    if (!db)
        fail(db.error().message);
    require(db->exec("INSERT INTO Kolommenbalans (accID, accDesc, CUSTOMmap1, AmtCurrent, AmtPrevious, mappingGroup, "
                     "companyIdent, fiscalYear) SELECT accID, accDesc, 'M' || substr('00' || ((rowid - 1) % "
                + std::to_string(kMappingCodes)
                + " + 1), -3), 0, 0, 'CasewareWP', companyIdent, fiscalYear FROM Grootboek"),
        "trial balance");
    auto settings = tallyrin::testing::openWritable(g_settings, sqlite::OpenMode::ReadWriteCreate);
    if (!settings)
        fail(settings.error().message);
    require(settings->exec("CREATE TABLE Formdata (Key TEXT, Form TEXT, Value TEXT);"
                           "CREATE TABLE Mappings (Mappingnr TEXT, BP TEXT, Omschrijving TEXT, Niveau TEXT, "
                           "Mappinggroep TEXT)"),
        "settings");
    sqlite::Transaction transaction(*settings);
    auto insert = settings->prepare("INSERT INTO Mappings VALUES (?, 'B', ?, '1', 'CasewareWP')");
    for (std::int64_t n = 1; n <= kMappingCodes; ++n) {
        insert->bind(1, mappingCode(n)).bind(2, "Rubriek " + std::to_string(n));
        require(insert->run(), "scheme");
    }
    require(transaction.commit(), "scheme");
}

jobs::JobRequestOf<JobCode::ReportRun> request(const std::vector<std::string>& ticked, const fs::path& out)
{
    jobs::JobRequestOf<JobCode::ReportRun> r;
    r.database = g_database;
    r.settingsLocation.file = g_settings;
    jobs::ReportRunChoices& run = r.own();
    run.splitRows = 1'000'000;
    for (const FormInfo& e : jobs::FormADFvullen({ g_settings, "" })) {
        const bool on = std::find(ticked.begin(), ticked.end(), e.sTag) != ticked.end();
        run.entries.push_back({ e.sTag, e.sTag.empty() ? "" : on ? "true" : "false" });
    }
    run.outputFolder = out;
    run.mappingLevel = 2;
    run.period = "01";
    run.companyIdent = "A1";
    run.fiscalYear = "2023";
    run.transactionsPause = std::chrono::milliseconds(0);
    return r;
}

fs::path freshFolder(const char* name)
{
    const fs::path out = fs::path(g_folder) / name;
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    return out;
}

// The seconds of a run; every report must succeed.
double runSeconds(const std::vector<std::string>& ticked, std::int64_t* files = nullptr)
{
    const fs::path out = freshFolder("out");
    const auto r = request(ticked, out);
    jobs::JobProgress progress;
    Result<jobs::ReportRunSummary> summary = Error {};
    const double seconds = secondsOf([&] { summary = jobs::runReports(r, r.own(), progress); });
    if (!summary)
        fail(summary.error().message);
    if (summary->anyFailed())
        fail(summary->text());
    if (files)
        *files = static_cast<std::int64_t>(summary->reports.size());
    return seconds;
}

void allReports(benchmark::State& state)
{
    std::int64_t files = 0;
    double best = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const double seconds = runSeconds({ "proefsaldi", "periodebalans", "dagboeken", "kobabj", "kobavj",
                                              "transacties", "mappings", "mappingsDB", "transpermapping" },
            &files);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["files"] = static_cast<double>(files);
    std::printf("report_run_bench AllReports: %lld files from %lld lines in %.0f ms\n", static_cast<long long>(files),
        static_cast<long long>(g_lines), best * 1000);
}

// Every line once through the writer: one query over all codes, one file.
double floorSeconds()
{
    const fs::path out = freshFolder("floor");
    return secondsOf([&] {
        ADFanalyse engine;
        engine.fDatabase = g_database;
        engine.settingsLocation.file = g_settings;
        engine.sMappingnr = "M";
        AnalysisResult lines = Error {};
        const double query = secondsOf([&] { lines = engine.DSanalyse(9); });
        std::printf("report_run_bench floor query %.0f ms\n", query * 1000);
        if (!lines)
            fail(lines.error().message);
        if (lines->table->rowcount() != g_lines)
            fail("the floor's query found " + std::to_string(lines->table->rowcount()) + " lines");
        exports::ODSwrite writer;
        writer.datasetIN = lines->table;
        writer.fODSfileOUT = out / "alle.xlsx";
        writer.splitRows = 1'000'000;
        JobContext job;
        writer.job = &job;
        require(writer.XLSXcreate(), "floor");
    });
}

void perMappingFiles(benchmark::State& state)
{
    double best = std::numeric_limits<double>::max();
    double bestFloor = std::numeric_limits<double>::max();
    std::int64_t files = 0;
    for (auto _ : state) {
        // The floor and the run alternate, so both see the same load of the machine.
        const double overview = runSeconds({ "mappings" });
        const double seconds = runSeconds({ "mappings", "transpermapping" }, &files) - overview;
        bestFloor = std::min(bestFloor, floorSeconds());
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["files"] = static_cast<double>(files - 1);
    state.counters["lines/s"] = static_cast<double>(g_lines) / best;
    state.counters["floor_ms"] = bestFloor * 1000;
    state.counters["over_floor"] = best / bestFloor;
    std::printf("report_run_bench PerMappingFiles: %lld files, %lld lines in %.0f ms; floor %.0f ms; over_floor %.2f\n",
        static_cast<long long>(files - 1), static_cast<long long>(g_lines), best * 1000, bestFloor * 1000,
        best / bestFloor);
}

void makePeriodDatabase()
{
    auto db = tallyrin::testing::openWritable(g_periodDatabase, sqlite::OpenMode::ReadWriteCreate);
    if (!db)
        fail(db.error().message);
    require(db->exec("CREATE TABLE Transactieregels (Trnr TEXT, jrnID TEXT, periodNumber TEXT, trDt TEXT, accID TEXT, "
                     "amnt REAL, amntTp TEXT, companyIdent TEXT, fiscalYear TEXT)"),
        "period table");
    sqlite::Transaction transaction(*db);
    auto insert = db->prepare("INSERT INTO Transactieregels VALUES (?, 'MEM', ?, '2023-01-01', ?, ?, 'D', ?, '2023')");
    for (std::int64_t i = 0; i < g_periodLines; ++i) {
        char period[8];
        std::snprintf(period, sizeof period, "%02d", static_cast<int>(i % 12) + 1);
        insert->bind(1, std::to_string(i / 4))
            .bind(2, std::string_view(period, 2))
            .bind(3, std::to_string(1000 + i % 500))
            .bind(4, static_cast<double>(i % 10000) / 100.0)
            .bind(5, i % 3 ? "A1" : "B2");
        require(insert->run(), "period lines");
    }
    require(transaction.commit(), "period lines");
}

// The floor of a first fill: every line's period read once, the distinct
// ones kept in order.
double periodFloorSeconds()
{
    return secondsOf([] {
        auto db = sqlite::Database::openReadOnly(g_periodDatabase);
        if (!db)
            fail(db.error().message);
        auto read = db->prepare("SELECT periodNumber FROM Transactieregels");
        if (!read)
            fail(read.error().message);
        std::vector<std::string> periods;
        std::string last;
        while (read->step()) {
            const std::string_view period = read->textView(0);
            if (period == last)
                continue;
            last.assign(period);
            if (std::find(periods.begin(), periods.end(), last) == periods.end())
                periods.push_back(last);
        }
        std::sort(periods.begin(), periods.end());
        if (periods.size() != 12)
            fail("the period floor found " + std::to_string(periods.size()) + " periods");
    });
}

void periodList(benchmark::State& state)
{
    std::size_t periods = 0;
    double best = std::numeric_limits<double>::max();
    bool atOnce = true;
    const double check = secondsOf([&] { atOnce = jobs::openingBalancePeriodsAtOnce(g_periodDatabase); });
    state.counters["opening_check_ms"] = check * 1000;
    // A first fill stopped a second in, as when the window closes meanwhile.
    std::chrono::steady_clock::time_point stopped;
    std::size_t stoppedPeriods = 0;
    {
        std::jthread fill(
            [&](std::stop_token stop) { stoppedPeriods = jobs::openingBalancePeriods(g_periodDatabase, stop).size(); });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        stopped = Clock::now();
    }
    const double stopSeconds = std::chrono::duration<double>(Clock::now() - stopped).count();
    state.counters["stop_ms"] = stopSeconds * 1000;
    if (stoppedPeriods == 0 && !atOnce && jobs::openingBalancePeriodsAtOnce(g_periodDatabase))
        fail("a stopped fill left the index behind");
    // The first fill makes the index on the period; later fills seek through it.
    const double floor = periodFloorSeconds();
    const double first = secondsOf([&] { periods = jobs::openingBalancePeriods(g_periodDatabase).size(); });
    state.counters["first_fill_ms"] = first * 1000;
    state.counters["floor_ms"] = floor * 1000;
    state.counters["first_over_floor"] = first / floor;
    for (auto _ : state) {
        const double seconds = secondsOf([&] { periods = jobs::openingBalancePeriods(g_periodDatabase).size(); });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    if (periods != 12)
        fail("the period list holds " + std::to_string(periods) + " periods");
    if (!jobs::openingBalancePeriodsAtOnce(g_periodDatabase))
        fail("the period list is not read at once after the first fill");
    // As after an import: the index worker has made the index before the first list.
    {
        auto db = tallyrin::testing::openWritable(g_periodDatabase);
        if (!db)
            fail(db.error().message);
        require(db->exec(std::string("DROP INDEX ") + database::kPeriodIndexName), "drop the period index");
    }
    database::DrilldownIndexBuilder builder;
    const double worker = secondsOf([&] {
        builder.start(g_periodDatabase);
        while (!builder.waitFor(std::chrono::seconds(60))) { }
    });
    const bool atOnceAfterWorker = jobs::openingBalancePeriodsAtOnce(g_periodDatabase);
    const double afterWorker = secondsOf([&] { periods = jobs::openingBalancePeriods(g_periodDatabase).size(); });
    state.counters["first_after_worker_ms"] = afterWorker * 1000;
    std::printf("report_run_bench PeriodList: after the index worker (%.0f ms on its own thread) the first list is "
                "%s and takes %.1f ms\n",
        worker * 1000, atOnceAfterWorker ? "read at once" : "read on a thread", afterWorker * 1000);
    state.counters["periods"] = static_cast<double>(periods);
    std::printf("report_run_bench PeriodList: %zu periods from %lld lines in %.1f ms; at the first opening the "
                "window spends %.1f ms (%s), a first fill stopped after 1 s ends %.0f ms after the stop, the first "
                "fill, which makes the index, takes %.0f ms; its floor (every period read once) %.0f ms, "
                "first_over_floor %.2f\n",
        periods, static_cast<long long>(g_periodLines), best * 1000, check * 1000,
        atOnce ? "read at once" : "read on a thread", stopSeconds * 1000, first * 1000, floor * 1000, first / floor);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_lines = bench::countFromEnvironment("TALLYRIN_BENCH_REPORT_LINES", g_lines, 8, fail);
    g_periodLines = bench::countFromEnvironment("TALLYRIN_BENCH_PERIOD_LINES", g_periodLines, 12, fail);
    g_folder = (fs::temp_directory_path() / "tallyrin-reportbench-XXXXXX").string();
    if (!mkdtemp(g_folder.data()))
        fail("cannot create a temporary folder");
    g_database = bench::makeWorkingDatabase(g_folder + "/data.sqlite", g_lines);
    g_settings = g_folder + "/main.sqlite";
    addMappings();
    g_periodDatabase = g_folder + "/periods.sqlite";
    makePeriodDatabase();

    if (std::getenv("TALLYRIN_BENCH_KEEP"))
        std::printf("report_run_bench: %s\n", g_folder.c_str());
    benchmark::RegisterBenchmark("PerMappingFiles", perMappingFiles)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
    benchmark::RegisterBenchmark("AllReports", allReports)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("PeriodList", periodList)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!std::getenv("TALLYRIN_BENCH_KEEP"))
        fs::remove_all(g_folder, ec);
    return 0;
}
