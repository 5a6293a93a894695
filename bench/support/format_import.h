#pragma once

// The import benchmarks of XML formats: each format's large file imported
// beside its floors in the same run, and a file of a quarter the size, to show
// that the peak memory does not grow with the file. The floors: raw expat
// parsing of the same file, and, where the format has captured rows, inserting
// the same rows from memory (support/insert_floor.h). The import parses and
// inserts on two threads at once, so its floor is the larger of the two.

#include "support/insert_floor.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace tallyrin::bench {

struct ImportInput {
    std::string path;
    double megabytes = 0;
    std::int64_t lines = 0;
};

// One format: its type code, its files and the best times of the run.
struct ImportFormat {
    const char* name;
    const char* typeCode;
    ImportInput large;
    ImportInput small;
    // The rows of the large file's import, packed; empty: no insert floor.
    std::string rowsFile;
    ImportFamily family = ImportFamily::Financial;
    std::int64_t rows = 0;
    double rawSeconds = std::numeric_limits<double>::max();
    double insertSeconds = std::numeric_limits<double>::max();
    double importSeconds = std::numeric_limits<double>::max();
    std::int64_t peakLargeKb = 0;
    std::int64_t peakSmallKb = 0;
    ImportCpu cpu;
    // Each run's import over the larger of the floors measured just before it,
    // by wall-clock time and by CPU time (all threads): their medians are the
    // figures to go by.
    std::vector<double> runRatios;
    std::vector<double> runCpuRatios;
};

// One import of `input` into a fresh working database: its time in seconds,
// with the peak memory of the import in *peakKb.
using ImportRun = std::function<double(const ImportFormat& format, const ImportInput& input, std::int64_t* peakKb)>;

// Registers BM_ImportBesideRawParse (TALLYRIN_BENCH_PAIRS runs, default 10,
// alternating the floors and the import so all see the same machine load; the
// import is the user's, support/user_import.h; the insert floor and the working
// database in `folder`) and BM_ImportSmallFile (one iteration of `run`), with
// one argument per format: its index in `formats`, which must outlive the run.
void registerFormatImports(std::span<ImportFormat> formats, ImportRun run, const std::string& folder);

// A line per format that ran, "<program>: <name> ...": size, lines, the
// floors, the import's speed and its ratio to them, and the peak memory.
void printFormatImports(const char* program, std::span<const ImportFormat> formats);

} // namespace tallyrin::bench
