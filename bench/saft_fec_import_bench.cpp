// Import of generated SAF-T and FEC XML files into a fresh working database,
// beside two floors in the same run: raw expat parsing of the same file, and
// inserting the same rows from memory through the import's row writer (the
// rows of a first import, captured before the runs). The import timed beside
// them is the user's whole path (support/user_import.h). Reported: MB/s,
// transaction lines per second, the median over the runs of the import time
// over the larger floor (over_floor_median) and of its CPU time in all threads
// over the larger floor's CPU time (cpu_over_floor_cpu_median), the waits of
// the thread of the parser's steps (parse_asleep_ms; support/measure.h), and
// the peak memory of the import. Each file has
// TALLYRIN_BENCH_XAF_LINES transaction lines (default 1,000,000); a file of a quarter of that size is imported too, to
// show that the peak memory does not grow with the file.

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "import/financial_xml_reader.h"
#include "support/format_import.h"
#include "support/measure.h"
#include "support/saft_fec_generator.h"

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
    std::fprintf(stderr, "saft_fec_import_bench: %s\n", message.c_str());
    std::exit(1);
}

tallyrin::bench::ImportFormat g_formats[] = { { "SAF-T", "saft", {}, {} }, { "FEC XML", "fecxml", {}, {} } };
std::string g_folder;

// One import into a fresh working database; returns its time. Every line must
// arrive.
double importSeconds(
    const tallyrin::bench::ImportFormat& format, const tallyrin::bench::ImportInput& input, std::int64_t* peakKb)
{
    const std::string database = g_folder + "/data.sqlite";
    fs::remove(database);
    if (auto created = tallyrin::database::createWorkingDatabase(database, tallyrin::database::financialTables());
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
    const tallyrin::Status read = tallyrin::import::ReadXAF3bf(engine, request, job, options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *peakKb = tallyrin::bench::peakMemoryKb();
    if (!read.ok())
        fail(std::string(format.name) + " import: " + read.error().message);
    if (job.current.load() != input.lines)
        fail(std::string(format.name) + " import counted " + std::to_string(job.current.load()) + " of "
            + std::to_string(input.lines) + " lines");
    return seconds;
}

std::int64_t lineCount()
{
    return tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_XAF_LINES", kDefaultLines, 20, fail);
}

tallyrin::bench::ImportInput generate(bool saft, std::int64_t lines, const std::string& name)
{
    tallyrin::bench::ImportInput input;
    input.path = g_folder + "/" + name;
    const tallyrin::bench::SaftFecGeneratorOptions options { lines, 42 };
    auto generated = saft ? tallyrin::bench::generateSaftFile(options, input.path)
                          : tallyrin::bench::generateFecXmlFile(options, input.path);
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

    g_folder = (fs::temp_directory_path() / "tallyrin-saftfecbench-XXXXXX").string();
    if (!mkdtemp(g_folder.data()))
        fail("cannot create a temporary folder");
    const std::int64_t lines = lineCount();
    g_formats[0].large = generate(true, lines, "large_saft.xml");
    g_formats[0].small = generate(true, lines / 4, "small_saft.xml");
    g_formats[1].large = generate(false, lines, "large_fec.xml");
    g_formats[1].small = generate(false, lines / 4, "small_fec.xml");

    // A first import of each large file gives the rows of its insert floor.
    for (tallyrin::bench::ImportFormat& format : g_formats) {
        std::int64_t peak = 0;
        importSeconds(format, format.large, &peak);
        format.rowsFile = g_folder + "/" + format.typeCode + ".rows";
        format.rows = tallyrin::bench::captureImportedRows(g_folder + "/data.sqlite", format.rowsFile);
    }
    tallyrin::bench::registerFormatImports(g_formats, importSeconds, g_folder);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_folder);

    tallyrin::bench::printFormatImports("saft_fec_import_bench", g_formats);
    return 0;
}
