// The manual import on a million rows of ten fields, each part beside its
// floor measured in the same run ("over_floor"):
// - the CSV reader beside the least work that gives its table: the file read
//   in chunks, split at the separators and line ends, and each field stored as
//   a cell of a table (no quotes, no character set to check);
// - the .xlsx reader beside the sheet part inflated and parsed by expat with
//   no handlers;
// - job 82 beside the same rows inserted from memory through the same
//   statements.
// The readers' peak memory growth is put beside the table's own size
// ("memory_over_table"). TALLYRIN_BENCH_ROWS sets the row count.

#include "core/dataset.h"
#include "core/job_context.h"
#include "database/working_schema.h"
#include "import/manual_csv_reader.h"
#include "import/manual_import_writers.h"
#include "platform/sqlite.h"
#include "platform/xlsx_book.h"
#include "support/measure.h"

#include <benchmark/benchmark.h>

#include <expat.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void stop(const std::string& message)
{
    std::fprintf(stderr, "manual_import_bench: %s\n", message.c_str());
    std::exit(1);
}

std::int64_t rows()
{
    static const std::int64_t n = bench::countFromEnvironment("TALLYRIN_BENCH_ROWS", 1'000'000, 1, stop);
    return n;
}

const fs::path& folder()
{
    static const fs::path path = [] {
        auto p = fs::temp_directory_path() / ("tallyrin-bench-manual-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The ten fields of row i.
void fieldsOf(std::int64_t i, std::vector<std::string>& f)
{
    char amount[32];
    std::snprintf(amount, sizeof amount, "%lld,%02lld", static_cast<long long>((i * 7919) % 100000),
        static_cast<long long>(i % 100));
    f = { "", std::to_string(1000 + i % 500), "Omschrijving van regel " + std::to_string(i),
        (i % 2 ? "-" : "") + std::string(amount), "J" + std::to_string(i % 50), "R" + std::to_string(i % 2000),
        "DOC" + std::to_string(i / 4), "BTW" + std::to_string(i % 3), "K" + std::to_string(i % 40),
        std::to_string(1 + i % 12) };
    f[0] = "2024-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) + "-15";
}

const fs::path& csvFile()
{
    static const fs::path file = [] {
        const fs::path path = folder() / "mutaties.csv";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            stop("cannot write " + path.string());
        std::vector<std::string> f;
        std::string line;
        for (std::int64_t i = 0; i < rows(); ++i) {
            fieldsOf(i, f);
            line.clear();
            for (std::size_t k = 0; k < f.size(); ++k) {
                if (k)
                    line += ';';
                line += f[k];
            }
            line += "\r\n";
            std::fwrite(line.data(), 1, line.size(), out);
        }
        if (std::fclose(out) != 0)
            stop("cannot write " + path.string());
        return path;
    }();
    return file;
}

const fs::path& xlsxFile()
{
    static const fs::path file = [] {
        const fs::path path = folder() / "mutaties.xlsx";
        auto book = xlsx::Book::create(path, { true, false });
        if (!book)
            stop(book.error().message);
        auto sheet = (*book)->addSheet("Mutaties");
        if (!sheet)
            stop(sheet.error().message);
        std::vector<std::string> f;
        for (std::int64_t i = 0; i < rows(); ++i) {
            fieldsOf(i, f);
            const auto r = static_cast<std::uint32_t>(i);
            for (std::uint16_t k = 0; k < 10; ++k) {
                Status s = k == 3
                    ? (*sheet)->writeNumber(r, k, static_cast<double>((i * 7919) % 100000) + (i % 100) / 100.0)
                    : k == 1 || k == 9 ? (*sheet)->writeNumber(r, k, std::stod(f[k]))
                                       : (*sheet)->writeString(r, k, f[k]);
                if (!s.ok())
                    stop(s.error().message);
            }
        }
        if (Status s = (*book)->save(); !s.ok())
            stop(s.error().message);
        return path;
    }();
    return file;
}

// The table's own size: its text bytes and an offset and a length per cell.
double tableMiB(const Dataset& table)
{
    std::size_t bytes = 0;
    for (std::int64_t i = 0; i < table.storedCells(); ++i)
        bytes += table.storedCell(i).size();
    return static_cast<double>(bytes + static_cast<std::size_t>(table.storedCells()) * 12) / (1024.0 * 1024.0);
}

volatile std::int64_t g_tally = 0;

// The file read in chunks with each byte looked at once, for comparison.
double csvScanSeconds()
{
    const auto start = std::chrono::steady_clock::now();
    std::FILE* in = std::fopen(csvFile().c_str(), "rb");
    if (!in)
        stop("cannot read the CSV file");
    std::vector<char> buffer(1 << 20);
    std::int64_t separators = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        for (std::size_t i = 0; i < got; ++i)
            separators += buffer[i] == ';' || buffer[i] == '\n';
        if (got < buffer.size())
            break;
    }
    std::fclose(in);
    g_tally = separators;
    return seconds(start);
}

double csvFloorSeconds()
{
    const auto start = std::chrono::steady_clock::now();
    std::FILE* in = std::fopen(csvFile().c_str(), "rb");
    if (!in)
        stop("cannot read the CSV file");
    Dataset table;
    for (int c = 0; c < 10; ++c)
        table.AddHead("Kolom" + std::to_string(c + 1), Dataset::Text);
    // The room at once, as the reader reserves it: the file's bytes, ten cells a row.
    table.reserve(static_cast<std::size_t>(rows()) * 10, static_cast<std::size_t>(fs::file_size(csvFile())));
    std::vector<char> buffer(1 << 20);
    std::size_t kept = 0; // the unfinished line of the chunk before, moved to the front
    for (;;) {
        const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, in);
        const bool last = got < buffer.size() - kept;
        const char* p = buffer.data();
        const char* end = p + kept + got;
        for (;;) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!newline && !(last && p < end))
                break;
            const char* lineEnd = newline ? newline : end;
            std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            for (std::size_t from = 0;;) {
                const std::size_t to = line.find(';', from);
                table.appendCell(line.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
                if (to == std::string_view::npos)
                    break;
                from = to + 1;
            }
            p = newline ? newline + 1 : end;
        }
        if (last)
            break;
        kept = static_cast<std::size_t>(end - p);
        std::memmove(buffer.data(), p, kept);
        if (kept == buffer.size())
            stop("a line longer than the buffer");
    }
    std::fclose(in);
    if (table.rowcount() != rows())
        stop("the floor's table has " + std::to_string(table.rowcount()) + " rows");
    g_tally = table.storedCells();
    return seconds(start);
}

double xlsxFloorSeconds()
{
    const auto start = std::chrono::steady_clock::now();
    int code = 0;
    zip_t* zip = zip_open(xlsxFile().c_str(), ZIP_RDONLY, &code);
    if (!zip)
        stop("cannot open the workbook");
    zip_file_t* part = zip_fopen(zip, "xl/worksheets/sheet1.xml", 0);
    if (!part)
        stop("no sheet part");
    XML_Parser parser = XML_ParserCreate(nullptr);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const zip_int64_t got = zip_fread(part, buffer.data(), buffer.size());
        if (got < 0)
            stop("cannot inflate the sheet");
        if (XML_Parse(parser, buffer.data(), static_cast<int>(got), got == 0) != XML_STATUS_OK)
            stop("expat failed on the sheet");
        if (got == 0)
            break;
    }
    XML_ParserFree(parser);
    zip_fclose(part);
    zip_discard(zip);
    return seconds(start);
}

void report(benchmark::State& state, double subject, double floor)
{
    state.counters["rows/s"] = static_cast<double>(rows()) / subject;
    state.counters["floor_ms"] = floor * 1000;
    state.counters["over_floor"] = subject / floor;
}

void readerBench(benchmark::State& state, bool workbook)
{
    const fs::path& file = workbook ? xlsxFile() : csvFile();
    for (auto _ : state) {
        const double floor = workbook ? xlsxFloorSeconds() : csvFloorSeconds();
        const double scan = workbook ? 0 : csvScanSeconds();
        JobContext job;
        const import::ManualReadRequest request { { file }, true };
        bench::resetPeakMemory();
        const std::int64_t before = bench::peakMemoryKb();
        const auto start = std::chrono::steady_clock::now();
        auto read = workbook ? import::ImportEXCELdata(request, job) : import::ImportCSVdata(request, job);
        const double subject = seconds(start);
        const double growth = static_cast<double>(bench::peakMemoryKb() - before) / 1024.0;
        if (!read)
            stop(read.error().message);
        report(state, subject, floor);
        const double own = tableMiB(*read->table);
        state.counters["table_MiB"] = own;
        state.counters["growth_MiB"] = growth;
        state.counters["memory_over_table"] = growth / own;
        std::printf("%s: %lld rows in %.0f ms, floor %.0f ms, over_floor %.2f; peak growth %.0f MiB for a table "
                    "of %.0f MiB (%.2f)\n",
            workbook ? "xlsx" : "csv", static_cast<long long>(read->table->rowcount()), subject * 1000, floor * 1000,
            subject / floor, growth, own, growth / own);
        if (!workbook) {
            state.counters["over_scan"] = subject / scan;
            std::printf("csv: the bytes scanned once %.0f ms, the reader over it %.2f\n", scan * 1000, subject / scan);
        }
    }
}

void CsvRead(benchmark::State& state)
{
    readerBench(state, false);
}

void XlsxRead(benchmark::State& state)
{
    readerBench(state, true);
}

fs::path freshDatabase(const char* name)
{
    const fs::path path = folder() / name;
    std::error_code ec;
    fs::remove(path, ec);
    if (Status s = database::createWorkingDatabase(path, database::financialTables()); !s.ok())
        stop(s.error().message);
    return path;
}

// The rows inserted straight from the table through the statements job 82
// prepares for this column set, in one transaction.
double insertFloorSeconds(const Dataset& table)
{
    const fs::path path = freshDatabase("floor.sqlite");
    auto db = sqlite::Database::open(path.string(), sqlite::OpenMode::ReadWrite);
    if (!db)
        stop(db.error().message);
    const auto start = std::chrono::steady_clock::now();
    sqlite::Transaction transaction(*db);
    auto lines = db->prepare("INSERT INTO Transactieregels (\"periodNumber\",\"trDt\",\"accID\",\"docRef\",\"desc\","
                             "\"amnt\",\"amntTp\",\"custSupID\",\"costID\",\"vatID\",\"jrnID\",\"companyIdent\","
                             "\"fiscalYear\") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    auto ledger
        = db->prepare("INSERT OR IGNORE INTO Grootboek (\"accID\",\"companyIdent\",\"fiscalYear\") VALUES (?,?,?)");
    auto journal
        = db->prepare("INSERT OR IGNORE INTO Dagboek (\"jrnID\",\"companyIdent\",\"fiscalYear\") VALUES (?,?,?)");
    auto relation = db->prepare("INSERT OR IGNORE INTO Relaties "
                                "(\"custSupID\",\"CUSTstatus\",\"companyIdent\",\"fiscalYear\") VALUES (?,?,?,?)");
    if (!lines || !ledger || !journal || !relation)
        stop("cannot prepare the floor's statements");
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        const auto cell = [&](int c) { return table.cellView(r, c + 1); };
        const std::string_view amount = cell(4);
        lines->bindStatic(1, cell(10)).bindStatic(2, cell(1)).bindStatic(3, cell(2)).bindStatic(4, cell(7));
        lines->bindStatic(5, cell(3)).bindStatic(6, amount).bindStatic(7, "D").bindStatic(8, cell(6));
        lines->bindStatic(9, cell(9)).bindStatic(10, cell(8)).bindStatic(11, cell(5)).bindStatic(12, "F");
        lines->bindStatic(13, "2024");
        if (!lines->run().ok())
            stop("floor insert failed");
        ledger->bindStatic(1, cell(2)).bindStatic(2, "F").bindStatic(3, "2024");
        journal->bindStatic(1, cell(5)).bindStatic(2, "F").bindStatic(3, "2024");
        relation->bindStatic(1, cell(6)).bindStatic(2, "C").bindStatic(3, "F").bindStatic(4, "2024");
        if (!ledger->run().ok() || !journal->run().ok() || !relation->run().ok())
            stop("floor insert failed");
    }
    if (!transaction.commit().ok())
        stop("floor commit failed");
    return seconds(start);
}

void MutationWriter(benchmark::State& state)
{
    JobContext job;
    auto read = import::ImportCSVdata({ { csvFile() }, true }, job);
    if (!read)
        stop(read.error().message);
    const std::vector<std::string> codes
        = { "", "trDt", "accID", "desc", "amnt", "jrnID", "custSupID", "docRef", "vatID", "costID", "periodNumber" };
    for (auto _ : state) {
        const double floor = insertFloorSeconds(*read->table);
        const fs::path path = freshDatabase("job82.sqlite");
        const auto start = std::chrono::steady_clock::now();
        auto written = import::SchrijfTransactieData(path, { read->table.get(), &codes }, { "F", "2024" }, job);
        const double subject = seconds(start);
        if (!written)
            stop(written.error().message);
        report(state, subject, floor);
        std::printf("job 82: %lld rows in %.0f ms, floor %.0f ms, over_floor %.2f\n",
            static_cast<long long>(written->rowsWritten), subject * 1000, floor * 1000, subject / floor);
    }
}

} // namespace

BENCHMARK(CsvRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(XlsxRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MutationWriter)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
