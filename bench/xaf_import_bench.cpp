// Import of a generated XAF 3.2 file into a fresh working database, beside two
// floors in the same run: raw expat parsing of the same file, and inserting the
// same rows from memory through the same statements (the import's row writer on
// a connection with the import's settings). The import timed beside them is
// the user's whole path (support/user_import.h: integrity checks, summary,
// sync and rename included), TALLYRIN_BENCH_PAIRS times (default 10). Reported:
// MB/s, transaction lines per second, the median over the runs of the import
// time over the larger floor (over_floor_median) and of the import's CPU time
// in all threads over the larger floor's CPU time (cpu_over_floor_cpu_median),
// the import's time without its waits for a CPU over the larger floor's CPU
// time (unloaded_over_floor_cpu), the CPU of the import's own thread (the
// parser's steps) over the raw parse's and the time it slept waiting for the
// XML reader's thread or the writing thread (support/measure.h), and the peak
// memory of the import.
// The file has TALLYRIN_BENCH_XAF_LINES transaction lines (default 1,000,000); a
// file of a quarter of that size is imported too, to show that the peak memory
// does not grow with the file. A split set whose second part is mostly
// relations with accented names is imported with the relations of later parts
// read and skipped: the peak memory is the same either way.

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "import/financial_xml_reader.h"
#include "support/insert_floor.h"
#include "support/measure.h"
#include "support/user_import.h"
#include "support/xaf_generator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kChunkSize = 5'000'000;
constexpr std::int64_t kDefaultLines = 1'000'000;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "xaf_import_bench: %s\n", message.c_str());
    std::exit(1);
}

struct Input {
    std::string path;
    double megabytes = 0;
    std::int64_t lines = 0;
};

Input g_large;
Input g_small;
Input g_splitFirst;
Input g_splitSecond;
std::string g_folder;
std::string g_rowsFile;
std::int64_t g_rowCount = 0;

struct Best {
    double rawSeconds = std::numeric_limits<double>::max();
    double insertSeconds = std::numeric_limits<double>::max();
    double importSeconds = std::numeric_limits<double>::max();
    double swappedSeconds = std::numeric_limits<double>::max(); // with the other writing thread choice
    std::int64_t peakLargeKb = 0;
    std::int64_t peakSmallKb = 0;
    std::int64_t peakRelationsReadKb = 0;
    std::int64_t peakRelationsSkippedKb = 0;
    tallyrin::bench::ImportCpu cpu;
    // Each run's import over the larger of the floors measured just before it,
    // by wall-clock time and by CPU time (all threads).
    std::vector<double> runRatios;
    std::vector<double> runCpuRatios;
} g_best;

// One import of `files` (a split set when more than one) into a fresh working
// database; returns its time.
double importSeconds(
    const std::vector<std::string>& files, tallyrin::import::XmlImportOptions options, std::int64_t* peakKb = nullptr)
{
    options.readerThread = tallyrin::bench::readerThreadFromEnvironment(options.readerThread, fail);
    const std::string database = g_folder + "/data.sqlite";
    fs::remove(database);
    if (auto created = tallyrin::database::createWorkingDatabase(database, tallyrin::database::financialTables());
        !created)
        fail("creating the database: " + created.error().message);
    tallyrin::ROZazude engine;
    engine.fDatabase = database;
    engine.fAuditfileIN.assign(files.begin(), files.end());
    tallyrin::ROZazude::ReadRequest request;
    request.typeCode = "30";
    tallyrin::JobContext job;
    tallyrin::bench::resetPeakMemory();
    const auto start = Clock::now();
    const tallyrin::Status read = tallyrin::import::ReadXAF3bf(engine, request, job, options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (peakKb)
        *peakKb = tallyrin::bench::peakMemoryKb();
    if (!read.ok())
        fail("import: " + read.error().message);
    return seconds;
}

// The import's own choice of a writing thread, or the one the environment asks for.
bool standardWriterThread()
{
    return tallyrin::bench::writerThreadFromEnvironment(tallyrin::import::XmlImportOptions {}.writerThread, fail);
}

double importSeconds(const Input& input, bool writerThread, std::int64_t* peakKb = nullptr)
{
    tallyrin::import::XmlImportOptions options;
    options.writerThread = writerThread;
    return importSeconds({ input.path }, options, peakKb);
}

// Alternates the two floors and the import so all see the same machine load;
// keeps the fastest run of each.
void BM_ImportBesideRawParse(benchmark::State& state)
{
    for (auto _ : state) {
        const tallyrin::bench::ThreadClock rawClock;
        const double raw = tallyrin::bench::rawExpatParseSeconds(g_large.path, kChunkSize);
        g_best.rawSeconds = std::min(g_best.rawSeconds, raw);
        const tallyrin::bench::ThreadTimes rawTimes = rawClock.elapsed();
        g_best.cpu.addRaw(rawTimes);
        const tallyrin::bench::Timing insert
            = tallyrin::bench::insertFromMemory(g_rowsFile, g_folder + "/floor.sqlite");
        g_best.insertSeconds = std::min(g_best.insertSeconds, insert.seconds);
        g_best.cpu.addInsert(insert.cpuSeconds);
        tallyrin::bench::resetPeakMemory();
        const tallyrin::bench::ThreadClock importClock;
        const tallyrin::bench::UserImport imported
            = tallyrin::bench::importAsUser({ g_large.path }, g_folder + "/user.sqlite", fail);
        g_best.cpu.addImport(importClock.elapsed());
        const double seconds = imported.seconds;
        g_best.importSeconds = std::min(g_best.importSeconds, seconds);
        g_best.runRatios.push_back(seconds / std::max(raw, insert.seconds));
        g_best.runCpuRatios.push_back(imported.cpuSeconds / std::max(rawTimes.cpu, insert.cpuSeconds));
        g_best.peakLargeKb = std::max(g_best.peakLargeKb, tallyrin::bench::peakMemoryKb());
        state.SetIterationTime(seconds);
    }
    state.counters["raw_MBps"] = g_large.megabytes / g_best.rawSeconds;
    state.counters["import_MBps"] = g_large.megabytes / g_best.importSeconds;
    state.counters["lines_per_s"] = static_cast<double>(g_large.lines) / g_best.importSeconds;
    state.counters["import_over_raw"] = g_best.importSeconds / g_best.rawSeconds;
    state.counters["insert_MBps"] = g_large.megabytes / g_best.insertSeconds;
    state.counters["over_floor"] = g_best.importSeconds / std::max(g_best.rawSeconds, g_best.insertSeconds);
    state.counters["peak_MB"] = static_cast<double>(g_best.peakLargeKb) / 1024.0;
    state.counters["over_floor_median"] = tallyrin::bench::medianOf(g_best.runRatios);
    state.counters["cpu_over_floor_cpu_median"] = tallyrin::bench::medianOf(g_best.runCpuRatios);
    state.counters["unloaded_over_floor_cpu"] = g_best.cpu.overFloor();
    state.counters["parse_cpu_over_raw"] = g_best.cpu.parseOverRaw();
    state.counters["parse_asleep_ms"] = g_best.cpu.import.asleep * 1000.0;
    state.counters["cpu_over_parse_plus_insert"] = g_best.cpu.allOverParsePlusInsert();
}

// The same import with the other choice: the rows inserted on a writing thread
// when the import inserts them on the thread of the parser's steps, or there
// when it has a writing thread.
void BM_ImportWriterThreadSwapped(benchmark::State& state)
{
    const bool writerThread = !standardWriterThread();
    for (auto _ : state) {
        const double seconds = importSeconds(g_large, writerThread);
        g_best.swappedSeconds = std::min(g_best.swappedSeconds, seconds);
        state.SetIterationTime(seconds);
    }
    state.SetLabel(writerThread ? "with a writing thread" : "inserting on the parser's thread");
    state.counters["import_MBps"] = g_large.megabytes / g_best.swappedSeconds;
    state.counters["import_over_raw"] = g_best.swappedSeconds / g_best.rawSeconds;
    state.counters["over_floor"] = g_best.swappedSeconds / std::max(g_best.rawSeconds, g_best.insertSeconds);
}

// A file of a quarter the size: the peak memory stays the same.
void BM_ImportSmallFile(benchmark::State& state)
{
    for (auto _ : state) {
        std::int64_t peak = 0;
        state.SetIterationTime(importSeconds(g_small, standardWriterThread(), &peak));
        g_best.peakSmallKb = std::max(g_best.peakSmallKb, peak);
    }
    state.counters["peak_MB"] = static_cast<double>(g_best.peakSmallKb) / 1024.0;
}

// The split set, its later part's relations read (argument 1) or skipped (0).
void BM_SplitSetLaterRelations(benchmark::State& state)
{
    const bool read = state.range(0) != 0;
    tallyrin::import::XmlImportOptions options;
    options.multipleFiles = true;
    options.checkRelations = read;
    std::int64_t& best = read ? g_best.peakRelationsReadKb : g_best.peakRelationsSkippedKb;
    for (auto _ : state) {
        std::int64_t peak = 0;
        state.SetIterationTime(importSeconds({ g_splitFirst.path, g_splitSecond.path }, options, &peak));
        best = std::max(best, peak);
    }
    state.counters["peak_MB"] = static_cast<double>(best) / 1024.0;
}

std::int64_t lineCount()
{
    return tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_XAF_LINES", kDefaultLines, 8, fail);
}

Input generate(std::int64_t lines, const std::string& name, std::int64_t accentedRelations = 0)
{
    Input input;
    input.path = g_folder + "/" + name;
    tallyrin::bench::XafGeneratorOptions options { lines, 42 };
    options.relationCount = accentedRelations;
    options.accentedNames = accentedRelations > 0;
    auto generated = tallyrin::bench::generateXafFile(options, input.path);
    if (!generated.ok())
        fail("generating: " + generated.error().message);
    input.megabytes = static_cast<double>(generated.value().bytes) / 1e6;
    input.lines = generated.value().transactionLines;
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    g_folder = (fs::temp_directory_path() / "tallyrin-importbench-XXXXXX").string();
    if (!mkdtemp(g_folder.data()))
        fail("cannot create a temporary folder");
    const std::int64_t lines = lineCount();
    g_large = generate(lines, "large.xaf");
    g_small = generate(lines / 4, "small.xaf");
    g_splitFirst = generate(1000, "split_1.xaf");
    g_splitSecond = generate(1000, "split_2.xaf", std::max<std::int64_t>(lines / 16, 10));
    importSeconds(g_large, standardWriterThread());
    g_rowsFile = g_folder + "/rows.bin";
    g_rowCount = tallyrin::bench::captureImportedRows(g_folder + "/data.sqlite", g_rowsFile);

    benchmark::RegisterBenchmark("BM_ImportBesideRawParse", BM_ImportBesideRawParse)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_PAIRS", 10, 1, fail));
    benchmark::RegisterBenchmark("BM_ImportWriterThreadSwapped", BM_ImportWriterThreadSwapped)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ImportSmallFile", BM_ImportSmallFile)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_SplitSetLaterRelations", BM_SplitSetLaterRelations)
        ->Arg(1)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_folder);

    if (g_best.importSeconds < std::numeric_limits<double>::max()) {
        // The headline: the median of the pairs' ratios, each run over the
        // floors of its own pair; the best run beside the best floors after it.
        const double headline = g_best.runRatios.empty()
            ? g_best.importSeconds / std::max(g_best.rawSeconds, g_best.insertSeconds)
            : tallyrin::bench::medianOf(g_best.runRatios);
        std::printf("xaf_import_bench: %.2f x the larger floor (median of %zu interleaved pairs); %.1f MB, %lld "
                    "lines, %lld rows; best runs: raw expat %.2f s (%.0f MB/s), insert from memory %.2f s, import "
                    "%.2f s (%.0f MB/s, %.0f lines/s), %.2f x the raw parse; peak memory %.0f MB",
            headline, g_best.runRatios.size(), g_large.megabytes, static_cast<long long>(g_large.lines),
            static_cast<long long>(g_rowCount), g_best.rawSeconds, g_large.megabytes / g_best.rawSeconds,
            g_best.insertSeconds, g_best.importSeconds, g_large.megabytes / g_best.importSeconds,
            static_cast<double>(g_large.lines) / g_best.importSeconds, g_best.importSeconds / g_best.rawSeconds,
            static_cast<double>(g_best.peakLargeKb) / 1024.0);
        if (g_best.peakSmallKb > 0)
            std::printf(" (%.0f MB for a file of %.1f MB)", static_cast<double>(g_best.peakSmallKb) / 1024.0,
                g_small.megabytes);
        std::printf("\n");
        if (!g_best.runRatios.empty()) {
            std::printf("xaf_import_bench: wall over the larger floor %s\n",
                tallyrin::bench::spreadText(g_best.runRatios).c_str());
            std::printf("xaf_import_bench: CPU (all threads) over the larger floor's CPU %s\n",
                tallyrin::bench::spreadText(g_best.runCpuRatios).c_str());
        }
        std::printf("xaf_import_bench: %s; %s, the XML reader %s, the rows inserted %s\n",
            g_best.cpu.describe().c_str(), tallyrin::bench::cpusText().c_str(),
            tallyrin::bench::readerThreadFromEnvironment(tallyrin::import::XmlImportOptions {}.readerThread, fail)
                ? "on a thread of its own"
                : "calling the parser's steps",
            standardWriterThread() ? "on a writing thread" : "by the parser's steps");
    }
    if (g_best.peakRelationsReadKb > 0 && g_best.peakRelationsSkippedKb > 0)
        std::printf(
            "xaf_import_bench: split set with a later part of %.1f MB of accented relations: peak memory %.0f MB "
            "with its relations read, %.0f MB with them skipped\n",
            g_splitSecond.megabytes, static_cast<double>(g_best.peakRelationsReadKb) / 1024.0,
            static_cast<double>(g_best.peakRelationsSkippedKb) / 1024.0);
    return 0;
}
