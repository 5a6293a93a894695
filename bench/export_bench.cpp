// The auditfile writers on a working database of a million transaction lines
// (TALLYRIN_BENCH_EXPORT_LINES) with accented texts, each beside its floor
// measured in the same run: writing the same bytes through the staged output
// file, plus stepping the writer's line statements reading every column. Each
// writer is a benchmark named after its output code; it reports MB/s, lines/s,
// its time over the floor ("over_floor") and its peak memory for the database
// and for one of a quarter of its lines, which should be the same.

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/csv_writer.h"
#include "export/export_run.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "export/staged_output_file.h"
#include "export/xaf2_writer.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "platform/sqlite.h"
#include "support/measure.h"
#include "support/working_database.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kDefaultLines = 1'000'000;

std::string g_folder;
std::int64_t g_lines = kDefaultLines;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "export_bench: %s\n", what.c_str());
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

struct Writer {
    const char* code;
    std::function<Status(ROZazude&, JobContext&)> write;
    std::function<std::vector<std::string>()> statements;
};

// The floor's first half: the written file's bytes, written again in blocks
// through the staged output file.
void writeSameBytes(const fs::path& written)
{
    std::FILE* in = std::fopen(written.c_str(), "rb");
    if (!in)
        fail("cannot read " + written.string());
    auto out = exports::StagedOutputFile::create(fs::path(g_folder) / "floor.out");
    if (!out)
        fail(out.error().message);
    std::vector<char> block(1 << 16);
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), in)) > 0)
        require(out->write(std::string_view(block.data(), n)), "floor write");
    std::fclose(in);
    require(out->commit(), "floor commit");
}

// The floor's second half: the writer's line statements stepped, every column read.
void stepStatements(const std::string& database, const std::vector<std::string>& statements)
{
    auto db = sqlite::Database::open(database, sqlite::OpenMode::ReadOnly);
    if (!db)
        fail(db.error().message);
    require(db->exec(exports::ExportRun::kConnectionSettings), "settings");
    std::size_t bytes = 0;
    double sum = 0;
    for (const std::string& sql : statements) {
        auto statement = db->prepare(sql);
        if (!statement)
            fail(statement.error().message);
        const int columns = statement->columnCount();
        while (statement->step()) {
            for (int c = 0; c < columns; ++c) {
                // Each column read once, in the form the writers read it.
                if (sqlite3_column_type(statement->handle(), c) == SQLITE_FLOAT)
                    sum += statement->real(c);
                else
                    bytes += statement->textView(c).size();
            }
        }
        if (!statement->ok())
            fail(statement->error().message);
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(sum);
}

struct Figures {
    double writerSeconds = std::numeric_limits<double>::max();
    double bytesSeconds = std::numeric_limits<double>::max();
    double statementsSeconds = std::numeric_limits<double>::max();
    std::int64_t peakKb = 0;
    std::int64_t peakQuarterKb = 0;
    double megabytes = 0;
};

std::string g_database;
std::string g_quarterDatabase;

void runWriter(benchmark::State& state, const Writer& writer)
{
    Figures f;
    const fs::path target = fs::path(g_folder) / (std::string("out.") + writer.code);
    const auto write = [&](const std::string& database, std::int64_t* peakKb) {
        ROZazude engine;
        engine.fDatabase = database;
        engine.fAuditfileOUT = target;
        engine.software = "Bench";
        JobContext job;
        bench::resetPeakMemory();
        Status status;
        const double seconds = secondsOf([&] { status = writer.write(engine, job); });
        *peakKb = std::max(*peakKb, bench::peakMemoryKb());
        require(status, writer.code);
        return seconds;
    };
    for (auto _ : state) {
        // Floor and writer alternate, so both see the same load of the machine.
        const double seconds = write(g_database, &f.peakKb);
        f.writerSeconds = std::min(f.writerSeconds, seconds);
        f.bytesSeconds = std::min(f.bytesSeconds, secondsOf([&] { writeSameBytes(target); }));
        f.statementsSeconds
            = std::min(f.statementsSeconds, secondsOf([&] { stepStatements(g_database, writer.statements()); }));
        state.SetIterationTime(seconds);
    }
    f.megabytes = static_cast<double>(fs::file_size(target)) / 1e6;
    write(g_quarterDatabase, &f.peakQuarterKb);

    const double floor = f.bytesSeconds + f.statementsSeconds;
    state.counters["MB/s"] = f.megabytes / f.writerSeconds;
    state.counters["lines/s"] = static_cast<double>(g_lines) / f.writerSeconds;
    state.counters["floor_bytes_ms"] = f.bytesSeconds * 1000;
    state.counters["floor_statements_ms"] = f.statementsSeconds * 1000;
    state.counters["over_floor"] = f.writerSeconds / floor;
    state.counters["peak_MB"] = static_cast<double>(f.peakKb) / 1024.0;
    state.counters["peak_quarter_MB"] = static_cast<double>(f.peakQuarterKb) / 1024.0;
    std::printf("export_bench %s: %.1f MB, %lld lines in %.0f ms: %.0f MB/s, %.0f lines/s; floor %.0f ms (bytes "
                "%.0f ms + statements %.0f ms); over_floor %.2f; peak memory %.1f MB (%.1f MB for a quarter of "
                "the lines)\n",
        writer.code, f.megabytes, static_cast<long long>(g_lines), f.writerSeconds * 1000,
        f.megabytes / f.writerSeconds, static_cast<double>(g_lines) / f.writerSeconds, floor * 1000,
        f.bytesSeconds * 1000, f.statementsSeconds * 1000, f.writerSeconds / floor,
        static_cast<double>(f.peakKb) / 1024.0, static_cast<double>(f.peakQuarterKb) / 1024.0);
}

std::int64_t lineCount()
{
    const char* text = std::getenv("TALLYRIN_BENCH_EXPORT_LINES");
    if (!text || !*text)
        return kDefaultLines;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || value < 8)
        fail(std::string("TALLYRIN_BENCH_EXPORT_LINES is not a number of at least 8: ") + text);
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_folder = (fs::temp_directory_path() / "tallyrin-exportbench-XXXXXX").string();
    if (!mkdtemp(g_folder.data()))
        fail("cannot create a temporary folder");
    g_lines = lineCount();
    g_database = bench::makeWorkingDatabase(g_folder + "/data.sqlite", g_lines);
    g_quarterDatabase = bench::makeWorkingDatabase(g_folder + "/quarter.sqlite", g_lines / 4);

    static const Writer writers[] = {
        { "32", [](ROZazude& engine, JobContext& job) { return exports::WriteXAF3(engine, "32", job); },
            [] { return exports::xaf3LineStatements(); } },
        { "40", [](ROZazude& engine, JobContext& job) { return exports::WriteXAF4(engine, job); },
            [] { return exports::xaf4LineStatements(); } },
        { "10", [](ROZazude& engine, JobContext& job) { return exports::WriteADF(engine, job); },
            [] { return std::vector<std::string> { exports::flatLineStatement() }; } },
        { "20", [](ROZazude& engine, JobContext& job) { return exports::WriteXAF2(engine, job); },
            [] { return exports::xaf2LineStatements(); } },
        { "97", [](ROZazude& engine, JobContext& job) { return exports::WriteCSV(engine, {}, job); },
            [] { return std::vector<std::string> { exports::csvLineStatement() }; } },
        { "96", [](ROZazude& engine, JobContext& job) { return exports::WriteFECflat(engine, job); },
            [] { return std::vector<std::string> { exports::fecFlatLineStatement() }; } },
    };
    for (const Writer& writer : writers) {
        benchmark::RegisterBenchmark(writer.code, [&writer](benchmark::State& state) { runWriter(state, writer); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return 0;
}
