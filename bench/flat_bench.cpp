// Flat auditfiles of a million transaction lines: the writer (working database
// to file) and the reader (file to a fresh working database), each beside its
// floor measured in the same run. The writer's floor: its line statement
// stepped with every column read, plus the written file's bytes written again
// in blocks through the staged output file (no formatting). The reader's
// floor: the file's lines split without parsing, plus the rows the reader
// stored inserted again from memory into a fresh working database in one
// transaction (support/insert_floor.h); the reader does both on one thread,
// so its floor is their sum. Each pair alternates, iteration by iteration, so
// both see the same machine load; "over_floor" is the least run over the least
// floor, "over_floor_cpu" the same in process CPU time, "over_first_part" the
// least run over the floor's first part alone (the bytes, the split lines).

#include "core/job_context.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "export/flat_writer.h"
#include "import/flat_line_reader.h"
#include "import/flat_reader.h"
#include "platform/sqlite.h"

#include "support/insert_floor.h"
#include "support/measure.h"
#include "support/writer_floor.h"
#include "writable_database.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// TALLYRIN_BENCH_LINES transaction lines (default 1,000,000).
const std::int64_t kLines
    = tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_LINES", 1'000'000, 3, [](const std::string& what) {
          std::fprintf(stderr, "%s\n", what.c_str());
          std::exit(1);
      });
constexpr int kJournals = 50;
constexpr int kAccounts = 500;
constexpr int kRelations = 2000;

const fs::path& folder()
{
    static const fs::path path = [] {
        auto p = fs::temp_directory_path() / ("tallyrin-bench-flat-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

void require(const Status& status, const char* what)
{
    if (!status.ok()) {
        std::fprintf(stderr, "%s: %s\n", what, status.error().message.c_str());
        std::abort();
    }
}

std::string label(const char* prefix, long n)
{
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

// One administration: 50 journals, 500 accounts, 2,000 relations with a street
// address, and a million lines with every field filled, one in ten with an
// accented description.
const fs::path& workingDatabase()
{
    static const fs::path file = [] {
        ROZazude engine;
        engine.fDatabase = folder() / "source.sqlite";
        require(engine.CreateDatabase(false), "create");
        auto db = tallyrin::testing::openWritable(engine.fDatabase.string());
        sqlite::Transaction t(*db);
        require(db->exec("INSERT INTO Algemeen (softwareDesc, softwareVersion, companyIdent, fiscalYear, taxRegIdent, "
                         "companyName, dateCreated) VALUES ('Bench', '1.0', 'BENCH', '2023', 'NL001', "
                         "'Bench B.V.', '2023-12-31')"),
            "general");
        for (int j = 0; j < kJournals; ++j)
            require(db->insertRecord("Dagboek",
                        { { "jrnID", label("J", j) }, { "desc", label("Dagboek ", j) },
                            { "companyIdent", std::string("BENCH") }, { "fiscalYear", std::string("2023") } }),
                "journal");
        for (int a = 0; a < kAccounts; ++a)
            require(db->insertRecord("Grootboek",
                        { { "accID", std::to_string(1000 + a) }, { "accDesc", label("Rekening ", a) },
                            { "accTp", std::string(a % 2 ? "B" : "P") }, { "leadCode", label("L", a % 40) },
                            { "companyIdent", std::string("BENCH") }, { "fiscalYear", std::string("2023") } }),
                "account");
        for (int r = 0; r < kRelations; ++r) {
            require(db->insertRecord("Relaties",
                        { { "custSupID", label("R", r) }, { "CUSTstatus", std::string("C") },
                            { "custSupName", label(r % 7 ? "Relatie " : "Caf\xC3\xA9 ", r) },
                            { "taxRegIdent", label("NL", 100000 + r) }, { "custSupTp", std::string(r % 2 ? "C" : "S") },
                            { "companyIdent", std::string("BENCH") }, { "fiscalYear", std::string("2023") } }),
                "relation");
            require(db->insertRecord("Adressen",
                        { { "custSupID", label("R", r) }, { "ADRESsoort", std::string("S") },
                            { "ADRESstatus", std::string("C") }, { "streetname", label("Straat ", r % 300) },
                            { "number", std::to_string(r % 90 + 1) },
                            { "postalCode", std::to_string(1000 + r % 8000) + " AB" },
                            { "city", std::string("Utrecht") }, { "country", std::string("NL") },
                            { "companyIdent", std::string("BENCH") }, { "fiscalYear", std::string("2023") } }),
                "address");
        }
        auto insert = db->prepare(
            "INSERT INTO Transactieregels (jrnID, periodNumber, Trnr, nr, trDt, accID, effDate, docRef, costID, "
            "prodID, \"desc\", amnt, amntTp, vatID, curCode, custSupID, companyIdent, fiscalYear) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, 'KP1', 'ART', ?, ?, ?, 'H21', 'EUR', ?, 'BENCH', '2023')");
        std::mt19937 random(11);
        char date[11];
        for (std::int64_t i = 0; i < kLines; ++i) {
            const int month = static_cast<int>(random() % 12) + 1;
            const int day = static_cast<int>(random() % 28) + 1;
            std::snprintf(date, sizeof date, "2023-%02d-%02d", month, day);
            insert->bind(1, label("J", static_cast<long>(random() % kJournals)))
                .bind(2, std::to_string(month))
                .bind(3, std::to_string(i / 4))
                .bind(4, std::to_string(i % 4 + 1))
                .bind(5, date)
                .bind(6, std::to_string(1000 + random() % kAccounts))
                .bind(7, date)
                .bind(8, label("F", static_cast<long>(i / 4)))
                .bind(9,
                    i % 10 ? std::string("Omschrijving van de regel")
                           : std::string("Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                         "e levering"))
                .bind(10, static_cast<double>(random() % 10000000) / 100.0)
                .bind(11, i % 2 ? "C" : "D")
                .bind(12, label("R", static_cast<long>(random() % kRelations)));
            require(insert->run(), "line");
        }
        require(t.commit(), "commit");
        return engine.fDatabase;
    }();
    return file;
}

// The flat auditfile of the working database, written once.
const fs::path& flatFile()
{
    static const fs::path file = [] {
        ROZazude engine;
        engine.fDatabase = workingDatabase();
        engine.fAuditfileOUT = folder() / "input.adf";
        JobContext job;
        require(exports::WriteADF(engine, job), "write");
        return engine.fAuditfileOUT;
    }();
    return file;
}

// The rows the reader stores for the flat file, packed for the insert floor.
const std::string& readerRows()
{
    static const std::string file = [] {
        ROZazude engine;
        engine.fDatabase = folder() / "rows.sqlite";
        require(engine.CreateDatabase(false), "create");
        engine.fAuditfileIN = { flatFile() };
        JobContext job;
        require(import::ReadADF(engine, {}, job), "read");
        const std::string rows = (folder() / "reader.rows").string();
        tallyrin::bench::captureImportedRows(engine.fDatabase.string(), rows);
        fs::remove(engine.fDatabase);
        return rows;
    }();
    return file;
}

void setLineCounters(benchmark::State& state, std::int64_t lines, std::uintmax_t bytes)
{
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// The least time and process CPU time of a step over the iterations.
struct Best {
    double seconds = std::numeric_limits<double>::max();
    double cpu = std::numeric_limits<double>::max();

    template <typename Work> double time(Work&& work)
    {
        const double cpuStart = tallyrin::bench::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        work();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds = std::min(seconds, took);
        cpu = std::min(cpu, tallyrin::bench::processCpuSeconds() - cpuStart);
        return took;
    }
};

void report(benchmark::State& state, const char* name, const Best& step, const Best& floor, const char* floorParts,
    double firstPartSeconds)
{
    // The floor's first part alone, for comparison.
    state.counters["over_first_part"] = step.seconds / firstPartSeconds;
    state.counters["lines/s"] = static_cast<double>(kLines) / step.seconds;
    state.counters["floor_ms"] = floor.seconds * 1000;
    state.counters["over_floor"] = step.seconds / floor.seconds;
    state.counters["over_floor_cpu"] = step.cpu / floor.cpu;
    std::printf("flat_bench %s: %.0f ms (CPU %.0f ms); floor (%s) %.0f ms (CPU %.0f ms); over_floor %.2f, "
                "over_floor_cpu %.2f\n",
        name, step.seconds * 1000, step.cpu * 1000, floorParts, floor.seconds * 1000, floor.cpu * 1000,
        step.seconds / floor.seconds, step.cpu / floor.cpu);
    std::printf("flat_bench %s: the floor's first part alone %.0f ms, over it %.2f\n", name, firstPartSeconds * 1000,
        step.seconds / firstPartSeconds);
}

void WriteFlat(benchmark::State& state)
{
    ROZazude engine;
    engine.fDatabase = workingDatabase();
    engine.fAuditfileOUT = folder() / "written.adf";
    const std::vector<std::string> statements { exports::flatLineStatement() };
    Best writer;
    Best floor;
    Best bytesAlone;
    for (auto _ : state) {
        JobContext job;
        state.SetIterationTime(writer.time([&] { require(exports::WriteADF(engine, job), "write"); }));
        // Bytes and reads run one after the other; their times add up.
        Best bytes;
        Best reads;
        bytes.time([&] { tallyrin::bench::writeBytesAgain(engine.fAuditfileOUT, folder() / "floor.adf"); });
        reads.time([&] { tallyrin::bench::stepWriterStatements(engine.fDatabase.string(), statements); });
        floor.seconds = std::min(floor.seconds, bytes.seconds + reads.seconds);
        floor.cpu = std::min(floor.cpu, bytes.cpu + reads.cpu);
        bytesAlone.seconds = std::min(bytesAlone.seconds, bytes.seconds);
    }
    setLineCounters(state, kLines, fs::file_size(engine.fAuditfileOUT));
    report(state, "WriteFlat", writer, floor, "line statement stepped + same bytes written", bytesAlone.seconds);
}

// The floor's first half for the reader: the file's lines, split but not parsed.
void splitLines(const fs::path& input)
{
    auto reader = import::FlatLineReader::open(input);
    std::string_view line;
    std::int64_t lines = 0;
    std::size_t bytes = 0;
    while (reader->next(line)) {
        ++lines;
        bytes += line.size();
    }
    benchmark::DoNotOptimize(bytes);
    if (lines != kLines + 1) {
        std::fprintf(stderr, "unexpected line count %lld\n", static_cast<long long>(lines));
        std::exit(1);
    }
}

void ReadFlat(benchmark::State& state)
{
    const fs::path input = flatFile();
    const std::string& rows = readerRows();
    Best reader;
    Best floor;
    Best splitAlone;
    for (auto _ : state) {
        ROZazude engine;
        engine.fDatabase = folder() / "read.sqlite";
        require(engine.Deletedatabase(), "delete");
        require(engine.CreateDatabase(false), "create");
        engine.fAuditfileIN = { input };
        JobContext job;
        state.SetIterationTime(reader.time([&] { require(import::ReadADF(engine, {}, job), "read"); }));
        Best split;
        split.time([&] { splitLines(input); });
        const tallyrin::bench::Timing insert
            = tallyrin::bench::insertFromMemory(rows, (folder() / "floor.sqlite").string());
        floor.seconds = std::min(floor.seconds, split.seconds + insert.seconds);
        floor.cpu = std::min(floor.cpu, split.cpu + insert.cpuSeconds);
        splitAlone.seconds = std::min(splitAlone.seconds, split.seconds);
    }
    setLineCounters(state, kLines, fs::file_size(input));
    report(state, "ReadFlat", reader, floor, "lines split + same rows inserted from memory", splitAlone.seconds);
}

} // namespace

BENCHMARK(WriteFlat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ReadFlat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
