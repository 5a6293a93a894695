// Import of generated XAA cash-register files into a fresh working database,
// beside two floors in the same run: raw expat parsing of the same file, and
// inserting the same rows from memory through the import's row writer (the
// rows of a first import, captured before the runs). The import timed beside
// them is the user's whole path (support/user_import.h). Reported: MB/s,
// transaction lines per second, the median over the runs of the import time
// over the larger floor (over_floor_median) and of its CPU time in all threads
// over the larger floor's CPU time (cpu_over_floor_cpu_median), and the peak
// memory of the import. Each file has TALLYRIN_BENCH_XAF_LINES cash
// lines (default 1,000,000); a file of a quarter of that size is imported too, to show that the peak memory does not
// grow with the file.

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "import/financial_xml_reader.h"
#include "platform/sqlite.h"
#include "support/format_import.h"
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

constexpr std::int64_t kDefaultLines = 1'000'000;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "xaa_import_bench: %s\n", message.c_str());
    std::exit(1);
}

tallyrin::bench::ImportFormat g_formats[] = { { "XAA", "XAA", {}, {} } };
std::string g_folder;

// One import into a fresh working database; returns its time. Every line must
// be stored.
double importSeconds(
    const tallyrin::bench::ImportFormat& format, const tallyrin::bench::ImportInput& input, std::int64_t* peakKb)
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
    tallyrin::import::XmlImportOptions options = tallyrin::import::XmlImportOptions::of(request.options);
    options.readerThread = tallyrin::bench::readerThreadFromEnvironment(options.readerThread, fail);
    options.writerThread = tallyrin::bench::writerThreadFromEnvironment(options.writerThread, fail);
    const tallyrin::Status read = tallyrin::import::ReadXAA(engine, request, job, options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *peakKb = tallyrin::bench::peakMemoryKb();
    if (!read.ok())
        fail(std::string(format.name) + " import: " + read.error().message);
    std::int64_t stored = -1;
    if (auto db = tallyrin::sqlite::Database::openReadOnly(database)) {
        if (auto count = db->prepare("SELECT count(*) FROM Kassatransactieregels"); count && count->step())
            stored = std::atoll(count->text(0).c_str());
    }
    if (stored != input.lines)
        fail(std::string(format.name) + " import stored " + std::to_string(stored) + " of "
            + std::to_string(input.lines) + " lines");
    return seconds;
}

std::int64_t lineCount()
{
    return tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_XAF_LINES", kDefaultLines, 20, fail);
}

tallyrin::bench::ImportInput generate(std::int64_t lines, const std::string& name)
{
    tallyrin::bench::ImportInput input;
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

    // A first import of the large file gives the rows of its insert floor.
    {
        std::int64_t peak = 0;
        importSeconds(g_formats[0], g_formats[0].large, &peak);
        g_formats[0].family = tallyrin::bench::ImportFamily::CashRegister;
        g_formats[0].rowsFile = g_folder + "/xaa.rows";
        g_formats[0].rows = tallyrin::bench::captureImportedRows(
            g_folder + "/data.sqlite", g_formats[0].rowsFile, tallyrin::bench::ImportFamily::CashRegister);
    }
    tallyrin::bench::registerFormatImports(g_formats, importSeconds, g_folder);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_folder);

    tallyrin::bench::printFormatImports("xaa_import_bench", g_formats);
    return 0;
}
