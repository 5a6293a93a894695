// Import of generated XAA cash-register files into a fresh working database,
// beside raw expat parsing of the same file in the same run: MB/s, transaction
// lines per second, the ratio of the two times, and the peak memory of the
// import. Each file has TALLYRIN_BENCH_XAF_LINES cash lines (default
// 1,000,000); a file of a quarter of that size is imported too, to show that
// the peak memory does not grow with the file.

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "import/financial_xml_reader.h"
#include "platform/sqlite.h"
#include "support/measure.h"
#include "support/xaa_generator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    std::fprintf(stderr, "xaa_import_bench: %s\n", message.c_str());
    std::exit(1);
}

struct Input {
    std::string path;
    double megabytes = 0;
    std::int64_t lines = 0;
};

// One format: its type code, its files and the best times of the run.
struct Format {
    const char* name;
    const char* typeCode;
    Input large;
    Input small;
    double rawSeconds = std::numeric_limits<double>::max();
    double importSeconds = std::numeric_limits<double>::max();
    std::int64_t peakLargeKb = 0;
    std::int64_t peakSmallKb = 0;
};

Format g_formats[] = { { "XAA", "XAA", {}, {} } };
std::string g_folder;

// One import into a fresh working database; returns its time. Every line must
// be stored.
double importSeconds(const Format& format, const Input& input, std::int64_t* peakKb)
{
    const std::string database = g_folder + "/data.sqlite";
    fs::remove(database);
    if (auto created = tallyrin::database::createWorkingDatabase(database, tallyrin::database::cashRegisterTables());
        !created)
        fail("creating the database: " + created.error().message);
    tallyrin::ROZazude engine;
    engine.fDatabase = database;
    engine.fAuditfileIN.assign({ input.path });
    tallyrin::ROZazude::ReadRequest request;
    request.typeCode = format.typeCode;
    tallyrin::JobContext job;
    tallyrin::bench::resetPeakMemory();
    const auto start = Clock::now();
    const tallyrin::Status read
        = tallyrin::import::ReadXAA(engine, request, job, tallyrin::import::XmlImportOptions::of(request.options));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *peakKb = tallyrin::bench::peakMemoryKb();
    if (!read.ok())
        fail(std::string(format.name) + " import: " + read.error().message);
    std::int64_t stored = -1;
    if (auto db = tallyrin::sqlite::Database::open(database, tallyrin::sqlite::OpenMode::ReadOnly)) {
        if (auto count = db->prepare("SELECT count(*) FROM Kassatransactieregels"); count && count->step())
            stored = std::atoll(count->text(0).c_str());
    }
    if (stored != input.lines)
        fail(std::string(format.name) + " import stored " + std::to_string(stored) + " of "
            + std::to_string(input.lines) + " lines");
    return seconds;
}

// Alternates raw parse and import so both see the same machine load; keeps the
// fastest run of each.
void BM_ImportBesideRawParse(benchmark::State& state)
{
    Format& format = g_formats[state.range(0)];
    for (auto _ : state) {
        format.rawSeconds
            = std::min(format.rawSeconds, tallyrin::bench::rawExpatParseSeconds(format.large.path, kChunkSize));
        std::int64_t peak = 0;
        const double seconds = importSeconds(format, format.large, &peak);
        format.importSeconds = std::min(format.importSeconds, seconds);
        format.peakLargeKb = std::max(format.peakLargeKb, peak);
        state.SetIterationTime(seconds);
    }
    state.SetLabel(format.name);
    state.counters["raw_MBps"] = format.large.megabytes / format.rawSeconds;
    state.counters["import_MBps"] = format.large.megabytes / format.importSeconds;
    state.counters["lines_per_s"] = static_cast<double>(format.large.lines) / format.importSeconds;
    state.counters["import_over_raw"] = format.importSeconds / format.rawSeconds;
    state.counters["peak_MB"] = static_cast<double>(format.peakLargeKb) / 1024.0;
}

// A file of a quarter the size: the peak memory stays the same.
void BM_ImportSmallFile(benchmark::State& state)
{
    Format& format = g_formats[state.range(0)];
    for (auto _ : state) {
        std::int64_t peak = 0;
        state.SetIterationTime(importSeconds(format, format.small, &peak));
        format.peakSmallKb = std::max(format.peakSmallKb, peak);
    }
    state.SetLabel(format.name);
    state.counters["peak_MB"] = static_cast<double>(format.peakSmallKb) / 1024.0;
}

std::int64_t lineCount()
{
    return tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_XAF_LINES", kDefaultLines, 20, fail);
}

Input generate(std::int64_t lines, const std::string& name)
{
    Input input;
    input.path = g_folder + "/" + name;
    const tallyrin::bench::XaaGeneratorOptions options { lines, 42 };
    auto generated = tallyrin::bench::generateXaaFile(options, input.path);
    if (!generated.ok())
        fail("generating: " + generated.error().message);
    input.megabytes = static_cast<double>(generated.value().bytes) / 1e6;
    input.lines = generated.value().lines;
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    g_folder = (fs::temp_directory_path() / "tallyrin-xaabench-XXXXXX").string();
    if (!mkdtemp(g_folder.data()))
        fail("cannot create a temporary folder");
    const std::int64_t lines = lineCount();
    g_formats[0].large = generate(lines, "large.xaa");
    g_formats[0].small = generate(lines / 4, "small.xaa");

    benchmark::RegisterBenchmark("BM_ImportBesideRawParse", BM_ImportBesideRawParse)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_ImportSmallFile", BM_ImportSmallFile)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_folder);

    for (const Format& f : g_formats) {
        if (f.importSeconds == std::numeric_limits<double>::max())
            continue;
        std::printf("xaa_import_bench: %s %.1f MB, %lld lines; raw expat %.0f MB/s; import %.0f MB/s, %.0f "
                    "lines/s, %.2f x the raw parse; peak memory %.0f MB",
            f.name, f.large.megabytes, static_cast<long long>(f.large.lines), f.large.megabytes / f.rawSeconds,
            f.large.megabytes / f.importSeconds, static_cast<double>(f.large.lines) / f.importSeconds,
            f.importSeconds / f.rawSeconds, static_cast<double>(f.peakLargeKb) / 1024.0);
        if (f.peakSmallKb > 0)
            std::printf(" (%.0f MB for %lld lines)", static_cast<double>(f.peakSmallKb) / 1024.0,
                static_cast<long long>(f.small.lines));
        std::printf("\n");
    }
    return 0;
}
