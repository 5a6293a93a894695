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
constexpr int kJournals = 50;
constexpr int kAccounts = 500;
constexpr int kRelations = 2000;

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

std::string label(const char* prefix, long n)
{
    return prefix + std::to_string(n);
}

// One administration: 50 journals, 500 accounts, 2,000 relations with a street
// address and a bank account, and `lines` lines of four per transaction with
// VAT and currency filled, one in ten with accented descriptions.
std::string makeWorkingDatabase(const std::string& name, std::int64_t lines)
{
    ROZazude engine;
    engine.fDatabase = g_folder + "/" + name;
    require(engine.CreateDatabase(false), "create");
    auto db = sqlite::Database::open(engine.fDatabase.string());
    require(db->exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"), "pragma");
    sqlite::Transaction t(*db);
    require(db->exec("INSERT INTO Algemeen (fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, "
                     "softwareVersion, companyIdent, companyName, taxRegistrationCountry, taxRegIdent) VALUES "
                     "('2023', '2023-01-01', '2023-12-31', 'EUR', '2024-01-15', 'Bench', '1.0', 'BENCH', "
                     "'Caf\xC3\xA9 Bench B.V.', 'NL', 'NL001B01')"),
        "general");
    for (int j = 0; j < kJournals; ++j)
        require(db->insertRecord("Dagboek",
                    { { "jrnID", label("J", j) }, { "desc", label("Dagboek ", j) }, { "jrnTp", std::string("G") },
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
                        { "ADRESstatus", std::string("C") },
                        { "streetname",
                            label("Stra\xC3\x9F"
                                  "e ",
                                r % 300) },
                        { "number", std::to_string(r % 90 + 1) }, { "city", std::string("Utrecht") },
                        { "postalCode", std::to_string(1000 + r % 8000) + " AB" }, { "country", std::string("NL") },
                        { "companyIdent", std::string("BENCH") }, { "fiscalYear", std::string("2023") } }),
            "address");
        require(db->insertRecord("Bankrekeningen",
                    { { "custSupID", label("R", r) }, { "BANKstatus", std::string("C") },
                        { "bankAccNr", label("NL00BANK0", 100000 + r) }, { "companyIdent", std::string("BENCH") },
                        { "fiscalYear", std::string("2023") } }),
            "bank");
    }
    auto insert = db->prepare(
        "INSERT INTO Transactieregels (jrnID, periodNumber, Trnr, nr, trDt, Trdesc, userID, accID, effDate, docRef, "
        "costID, \"desc\", amnt, amntTp, custSupID, vatID, vatPerc, vatAmnt, vatAmntTp, curCode, curAmnt, "
        "companyIdent, fiscalYear) VALUES (?, ?, ?, ?, ?, ?, 'bench', ?, ?, ?, 'KP1', ?, ?, ?, ?, 'H21', 21, ?, ?, "
        "'EUR', ?, 'BENCH', '2023')");
    std::mt19937 random(11);
    char date[11];
    std::string journal;
    for (std::int64_t i = 0; i < lines; ++i) {
        if (i % 4 == 0)
            journal = label("J", static_cast<long>(random() % kJournals));
        const int month = static_cast<int>(random() % 12) + 1;
        const int day = static_cast<int>(random() % 28) + 1;
        std::snprintf(date, sizeof date, "2023-%02d-%02d", month, day);
        const double amount = static_cast<double>(random() % 10000000) / 100.0;
        const bool accented = i % 10 == 0;
        insert->bind(1, journal)
            .bind(2, std::to_string(month))
            .bind(3, std::to_string(i / 4))
            .bind(4, std::to_string(i % 4 + 1))
            .bind(5, date)
            .bind(6,
                accented ? "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                           "e & co"
                         : "Verkoopfactuur")
            .bind(7, std::to_string(1000 + random() % kAccounts))
            .bind(8, date)
            .bind(9, label("F", static_cast<long>(i / 4)))
            .bind(10, accented ? "Levering caf\xC3\xA9 \xE2\x82\xAC" : "Omschrijving van de regel")
            .bind(11, amount)
            .bind(12, i % 2 ? "C" : "D")
            .bind(13, label("R", static_cast<long>(random() % kRelations)))
            .bind(14, amount * 0.21)
            .bind(15, i % 2 ? "C" : "D")
            .bind(16, amount);
        require(insert->run(), "line");
    }
    require(t.commit(), "commit");
    return engine.fDatabase.string();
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
    g_database = makeWorkingDatabase("data.sqlite", g_lines);
    g_quarterDatabase = makeWorkingDatabase("quarter.sqlite", g_lines / 4);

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
