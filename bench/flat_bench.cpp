// Flat auditfiles of a million transaction lines: the writer (working database
// to file) and the reader (file to a fresh working database), each beside its
// floor measured in the same run: writing the same bytes line by line with no
// formatting, and reading the file's lines without parsing them.

#include "core/job_context.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "export/flat_writer.h"
#include "export/staged_output_file.h"
#include "import/flat_line_reader.h"
#include "import/flat_reader.h"
#include "platform/sqlite.h"

#include "support/measure.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// TALLYRIN_BENCH_LINES transaction lines (default 1,000,000).
const std::int64_t kLines = tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_LINES", 1'000'000, 3, [](const std::string& what) {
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
        auto db = sqlite::Database::open(engine.fDatabase.string());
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

void setLineCounters(benchmark::State& state, std::int64_t lines, std::uintmax_t bytes)
{
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["lines/s"]
        = benchmark::Counter(static_cast<double>(state.iterations() * lines), benchmark::Counter::kIsRate);
}

void WriteFlat(benchmark::State& state)
{
    ROZazude engine;
    engine.fDatabase = workingDatabase();
    engine.fAuditfileOUT = folder() / "written.adf";
    for (auto _ : state) {
        JobContext job;
        require(exports::WriteADF(engine, job), "write");
    }
    setLineCounters(state, kLines, fs::file_size(engine.fAuditfileOUT));
}

// The floor of the writer: the same lines, already formatted, written one by
// one through the same staged file.
void WriteFloor(benchmark::State& state)
{
    std::vector<std::string> sample;
    {
        auto reader = import::FlatLineReader::open(flatFile());
        std::string_view line;
        while (sample.size() < 1000 && reader->next(line))
            sample.emplace_back(std::string(line) + "\r\n");
    }
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        auto out = exports::StagedOutputFile::create(folder() / "floor.adf");
        for (std::int64_t i = 0; i <= kLines; ++i)
            require(out->write(sample[static_cast<std::size_t>(i) % sample.size()]), "floor write");
        bytes = out->size();
        require(out->commit(), "floor commit");
    }
    setLineCounters(state, kLines, bytes);
}

void ReadFlat(benchmark::State& state)
{
    const fs::path input = flatFile();
    for (auto _ : state) {
        state.PauseTiming();
        ROZazude engine;
        engine.fDatabase = folder() / "read.sqlite";
        require(engine.Deletedatabase(), "delete");
        require(engine.CreateDatabase(false), "create");
        engine.fAuditfileIN = { input };
        state.ResumeTiming();
        JobContext job;
        require(import::ReadADF(engine, {}, job), "read");
    }
    setLineCounters(state, kLines, fs::file_size(input));
}

// The floor of the reader: the file's lines, split but not parsed.
void ReadFloor(benchmark::State& state)
{
    const fs::path input = flatFile();
    for (auto _ : state) {
        auto reader = import::FlatLineReader::open(input);
        std::string_view line;
        std::int64_t lines = 0;
        std::size_t bytes = 0;
        while (reader->next(line)) {
            ++lines;
            bytes += line.size();
        }
        benchmark::DoNotOptimize(bytes);
        if (lines != kLines + 1)
            state.SkipWithError("unexpected line count");
    }
    setLineCounters(state, kLines, fs::file_size(input));
}

} // namespace

BENCHMARK(WriteFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WriteFlat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadFlat)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
