// The auditfile writers on a working database of a million transaction lines
// (TALLYRIN_BENCH_EXPORT_LINES) with accented texts, each beside its floor
// measured in the same run. Each writer is a benchmark named after its output
// code; it reports MB/s, lines/s, its time over the floor ("over_floor", and
// "over_floor_cpu" in process CPU time) and its peak memory for the database
// and for a second one of TALLYRIN_BENCH_EXPORT_PEAK_LINES lines (a quarter of
// the lines unless set), which should be the same. Writer and
// floor run in interleaved pairs (TALLYRIN_BENCH_EXPORT_PAIRS, 7 unless set):
// the ratios are the medians of the pairs' ratios, the times the medians of
// the runs. The XAF 3.2 and 4.0 files are checked to hold every line of the
// database.
//
// A floor is the least work that gives the same output, in two halves:
// - the bytes: the written file's bytes written again in blocks through the
//   staged output file; for a package, its main entry inflated from the
//   package in blocks (not timed), deflated at the writer's level and only
//   the deflated bytes written (the content document
//   of the OpenDocument export "95" at kODSdeflateLevel, the transaction lines
//   of the GDPdU package "98" and the sheet of the .xlsx export "95-xlsx" at
//   zlib's default level, which libxlsxwriter uses);
// - the reads: the writer's statements stepped on a read-only connection,
//   every column read once. A statement whose ORDER BY needs a sort is stepped
//   without it, in the order SQLite reads it, and only its order keys (the row
//   id read with them where the order names it) are sorted, in memory: the
//   reads plus the least sorting that gives the writer's order.
// Left out: formatting the values and the XML or CSV around them.
//
// The .xlsx export is also timed beside the same cells written straight
// through libxlsxwriter in constant-memory mode ("over_libxlsxwriter"). Of more
// lines than a sheet holds it writes numbered parts: the floor's bytes are
// then the sum of the parts' line sheets, and libxlsxwriter's books are split
// alike.
//
// "XLSXcreate" writes a result table of as many rows as .xlsx through the
// spreadsheet writer, beside its floor: the same cells written straight
// through libxlsxwriter (the table is already in memory); "XLSXlines" saves
// a ledger card of lines held as references beside the same floor.

#include "analysis/analysis_engine.h"
#include "core/dataset.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/csv_writer.h"
#include "export/export_run.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "export/gdpdu_export.h"
#include "export/gdpdu_tables.h"
#include "export/line_query.h"
#include "export/ods_export.h"
#include "export/relation_table.h"
#include "export/spreadsheet_writer.h"
#include "export/staged_output_file.h"
#include "export/xaf2_writer.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "export/xlsx_export.h"
#include "platform/sqlite.h"
#include "support/measure.h"
#include "support/working_database.h"
#include "support/writer_floor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>
#include <zlib.h>

using namespace tallyrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kDefaultLines = 1'000'000;

std::string g_folder;
std::int64_t g_lines = kDefaultLines;
std::int64_t g_peakLines = kDefaultLines / 4;
std::int64_t g_pairs = 7;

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

// CPU seconds of the process during the last secondsOf(): on a loaded
// machine the fairer comparison of a writer with its floor.
double g_lastCpuSeconds = 0;

double secondsOf(const std::function<void()>& work)
{
    const double cpu = bench::processCpuSeconds();
    const auto start = Clock::now();
    work();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_lastCpuSeconds = bench::processCpuSeconds() - cpu;
    return seconds;
}

struct Writer {
    const char* code;
    std::function<Status(ROZazude&, JobContext&)> write;
    std::function<std::vector<std::string>()> statements;
    // A package: the floor writes and deflates this entry of it (the content
    // document, the transaction lines, the sheet).
    const char* packageEntry = nullptr;
    // The same output made another way, timed beside the writer for comparison.
    std::function<void(const std::string& database)> alongside = nullptr;
    // zlib's level of the package entry, as the writer deflates it.
    int deflateLevel = Z_DEFAULT_COMPRESSION;
    // Whether libzip's consistency check of the package holds.
    bool strictPackage = true;
    // The element of a transaction line, counted in the written file: every
    // line of the database must be in it.
    const char* lineElement = nullptr;
    // The package entry of a numbered part but the last, whose `packageEntry`
    // another sheet holds (the .xlsx parts put the lines second).
    const char* partEntry = nullptr;
};

// The rows of a sheet below its header row, as the .xlsx export splits them.
constexpr std::int64_t kSheetRows = 1'048'575;

// The files a writer wrote to `target`: the target, or else its numbered
// parts (a split .xlsx export), each with the package entry that holds its lines.
std::vector<std::pair<fs::path, const char*>> writtenFiles(const fs::path& target, const Writer& writer)
{
    if (fs::exists(target))
        return { { target, writer.packageEntry } };
    std::vector<std::pair<fs::path, const char*>> parts;
    for (std::int64_t part = 1;; ++part) {
        const fs::path file = exports::splitPartPath(target, part, ".XLSX");
        if (!fs::exists(file))
            break;
        parts.emplace_back(file, writer.partEntry);
    }
    if (parts.empty())
        fail(std::string(writer.code) + " wrote no file");
    parts.back().second = writer.packageEntry;
    return parts;
}

// How often `element` occurs in a file (not timed).
std::int64_t occurrences(const fs::path& file, std::string_view element)
{
    std::ifstream in(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    std::string carry;
    std::int64_t count = 0;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        std::string text = carry + block.substr(0, static_cast<std::size_t>(in.gcount()));
        for (std::size_t at = text.find(element); at != std::string::npos; at = text.find(element, at + 1))
            ++count;
        const std::size_t keep = std::min(text.size(), element.size() - 1);
        carry = text.substr(text.size() - keep);
    }
    return count;
}

// The floor's first half: the written file's bytes, written again in blocks
// through the staged output file.
void writeSameBytes(const fs::path& written)
{
    bench::writeBytesAgain(written, fs::path(g_folder) / "floor.out");
}

// The floor's first half for a package: an entry inflated from the package
// in runs of blocks, each block deflated at the writer's level and only the
// deflated bytes written through the staged output file, so that no unpacked
// copy lands on disk. The inflate is not timed: only the creation and commit
// of the output, each block's copy into the deflater's input (where the read
// of an unpacked copy was before), its deflate and its write, summed in
// `seconds` and `cpu`. The archive's consistency (only where `strict`:
// libzip's check refuses the .xlsx package, which unzip -t and the office
// suite accept) and the entry's checksum are checked on the way.
struct PackedFloor {
    double seconds = 0;
    double cpu = 0;
    std::int64_t packedBytes = 0;
    std::int64_t unpackedBytes = 0;
};

PackedFloor deflateEntry(const fs::path& package, const char* name, bool strict, int level)
{
    int code = 0;
    zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY | (strict ? ZIP_CHECKCONS : 0), &code);
    if (!archive)
        fail("cannot open " + package.string() + ": libzip error " + std::to_string(code));
    zip_file_t* entry = zip_fopen(archive, name, 0);
    if (!entry)
        fail(std::string("no ") + name + " in " + package.string());
    PackedFloor f;
    const auto timed = [&f](const auto& work) {
        const double cpu = bench::processCpuSeconds();
        const auto start = Clock::now();
        work();
        f.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        f.cpu += bench::processCpuSeconds() - cpu;
    };
    const fs::path out = fs::path(g_folder) / "floor.deflated";
    std::unique_ptr<exports::StagedOutputFile> packed;
    z_stream z {};
    timed([&] {
        auto created = exports::StagedOutputFile::create(out);
        if (!created)
            fail("cannot create the floor's file");
        packed = std::make_unique<exports::StagedOutputFile>(std::move(*created));
        if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            fail("deflateInit2");
    });
    // The entry is inflated a run of blocks larger than the processor's
    // caches at a time, so that each block is copied from memory into the
    // deflater's input, as the read of the unpacked copy from the page cache
    // copied it before.
    std::vector<char> inflated(std::size_t { 1 } << 26);
    std::vector<char> block(std::size_t { 1 } << 20);
    std::vector<unsigned char> deflated(1 << 17);
    const auto pump = [&](int flush) {
        do {
            z.next_out = deflated.data();
            z.avail_out = static_cast<uInt>(deflated.size());
            deflate(&z, flush);
            f.packedBytes += static_cast<std::int64_t>(deflated.size() - z.avail_out);
            require(packed->write(std::string_view(
                        reinterpret_cast<const char*>(deflated.data()), deflated.size() - z.avail_out)),
                "floor deflate");
        } while (z.avail_out == 0);
    };
    zip_int64_t n = 0;
    for (bool more = true; more;) {
        std::size_t filled = 0;
        while (
            filled < inflated.size() && (n = zip_fread(entry, inflated.data() + filled, inflated.size() - filled)) > 0)
            filled += static_cast<std::size_t>(n);
        more = filled == inflated.size();
        f.unpackedBytes += static_cast<std::int64_t>(filled);
        timed([&] {
            for (std::size_t at = 0; at < filled; at += block.size()) {
                const std::size_t size = std::min(block.size(), filled - at);
                std::memcpy(block.data(), inflated.data() + at, size);
                z.next_in = reinterpret_cast<Bytef*>(block.data());
                z.avail_in = static_cast<uInt>(size);
                pump(Z_NO_FLUSH);
            }
        });
    }
    if (n < 0)
        fail(std::string(name) + " of " + package.string() + " does not read back: " + zip_file_strerror(entry));
    timed([&] {
        pump(Z_FINISH);
        deflateEnd(&z);
        require(packed->commit(), "floor commit");
        std::error_code ec;
        fs::remove(out, ec);
    });
    zip_fclose(entry);
    zip_discard(archive);
    return f;
}

struct Figures {
    double writerSeconds = std::numeric_limits<double>::max();
    double bytesSeconds = std::numeric_limits<double>::max();
    double statementsSeconds = std::numeric_limits<double>::max();
    double writerCpu = std::numeric_limits<double>::max();
    double floorCpu = std::numeric_limits<double>::max();
    std::int64_t peakKb = 0;
    std::int64_t peakSecondKb = 0;
    double megabytes = 0;
    double contentMegabytes = 0; // the content document of a package, unpacked
    // A package deflated at another level: its floor's bytes at zlib's default level.
    double defaultLevelSeconds = std::numeric_limits<double>::max();
    double defaultLevelCpu = std::numeric_limits<double>::max();
    double levelPackedMegabytes = 0;
    double defaultLevelPackedMegabytes = 0;
    // The statements stepped as written, SQLite sorting where they ask.
    double asWrittenSeconds = std::numeric_limits<double>::max();
    // The same output made another way, and its CPU time.
    double alongsideSeconds = std::numeric_limits<double>::max();
    double alongsideCpu = std::numeric_limits<double>::max();
    // Per pair: the writer over its floor, in wall and in CPU time.
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    std::vector<double> writerRuns;
    std::vector<double> writerCpuRuns;
    std::vector<double> floorRuns;
    std::vector<double> floorCpuRuns;
};

std::string g_database;
std::string g_peakDatabase;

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
        const double writerCpu = g_lastCpuSeconds;
        double floorSeconds = 0;
        double floorCpu = 0;
        if (writer.alongside) {
            f.alongsideSeconds = std::min(f.alongsideSeconds, secondsOf([&] { writer.alongside(g_database); }));
            f.alongsideCpu = std::min(f.alongsideCpu, g_lastCpuSeconds);
        }
        if (writer.packageEntry) {
            double bytes = 0;
            std::int64_t packed = 0;
            f.contentMegabytes = 0;
            for (const auto& [file, entry] : writtenFiles(target, writer)) {
                const PackedFloor part = deflateEntry(file, entry, writer.strictPackage, writer.deflateLevel);
                f.contentMegabytes += static_cast<double>(part.unpackedBytes) / 1e6;
                bytes += part.seconds;
                floorCpu += part.cpu;
                packed += part.packedBytes;
            }
            f.bytesSeconds = std::min(f.bytesSeconds, bytes);
            floorSeconds += bytes;
            f.levelPackedMegabytes = static_cast<double>(packed) / 1e6;
            if (writer.deflateLevel != Z_DEFAULT_COMPRESSION) {
                const auto files = writtenFiles(target, writer);
                const PackedFloor atDefault = deflateEntry(
                    files.back().first, files.back().second, writer.strictPackage, Z_DEFAULT_COMPRESSION);
                f.defaultLevelSeconds = std::min(f.defaultLevelSeconds, atDefault.seconds);
                f.defaultLevelCpu = std::min(f.defaultLevelCpu, atDefault.cpu);
                f.defaultLevelPackedMegabytes = static_cast<double>(atDefault.packedBytes) / 1e6;
            }
        } else {
            const double bytes = secondsOf([&] { writeSameBytes(target); });
            f.bytesSeconds = std::min(f.bytesSeconds, bytes);
            floorSeconds += bytes;
            floorCpu += g_lastCpuSeconds;
        }
        const double statements = secondsOf([&] { bench::stepWriterStatements(g_database, writer.statements()); });
        f.statementsSeconds = std::min(f.statementsSeconds, statements);
        floorSeconds += statements;
        floorCpu += g_lastCpuSeconds;
        f.ratios.push_back(seconds / floorSeconds);
        f.cpuRatios.push_back(writerCpu / floorCpu);
        f.writerRuns.push_back(seconds);
        f.writerCpuRuns.push_back(writerCpu);
        f.floorRuns.push_back(floorSeconds);
        f.floorCpuRuns.push_back(floorCpu);
        f.asWrittenSeconds = std::min(
            f.asWrittenSeconds, secondsOf([&] { bench::stepWriterStatements(g_database, writer.statements(), true); }));
        state.SetIterationTime(seconds);
    }
    f.writerSeconds = bench::medianOf(f.writerRuns);
    f.writerCpu = bench::medianOf(f.writerCpuRuns);
    f.floorCpu = bench::medianOf(f.floorCpuRuns);
    const double overFloor = bench::medianOf(f.ratios);
    const double overFloorCpu = bench::medianOf(f.cpuRatios);
    f.megabytes = 0;
    for (const auto& written : writtenFiles(target, writer))
        f.megabytes += static_cast<double>(fs::file_size(written.first)) / 1e6;
    if (writer.lineElement) {
        const std::int64_t written = occurrences(target, writer.lineElement);
        if (written != g_lines)
            fail(std::string(writer.code) + " wrote " + std::to_string(written) + " of " + std::to_string(g_lines)
                + " lines");
        std::printf("export_bench %s: all %lld lines written\n", writer.code, static_cast<long long>(g_lines));
    }
    write(g_peakDatabase, &f.peakSecondKb);

    const double floor = bench::medianOf(f.floorRuns);
    state.counters["MB/s"] = f.megabytes / f.writerSeconds;
    state.counters["lines/s"] = static_cast<double>(g_lines) / f.writerSeconds;
    state.counters["floor_bytes_ms"] = f.bytesSeconds * 1000;
    state.counters["floor_statements_ms"] = f.statementsSeconds * 1000;
    state.counters["over_floor"] = overFloor;
    state.counters["over_floor_cpu"] = overFloorCpu;
    state.counters["statements_as_written_ms"] = f.asWrittenSeconds * 1000;
    state.counters["peak_MB"] = static_cast<double>(f.peakKb) / 1024.0;
    state.counters["peak_second_size_MB"] = static_cast<double>(f.peakSecondKb) / 1024.0;
    if (writer.alongside) {
        state.counters["over_libxlsxwriter"] = f.writerSeconds / f.alongsideSeconds;
        state.counters["over_libxlsxwriter_cpu"] = f.writerCpu / f.alongsideCpu;
        std::printf("export_bench %s: the same statement stepped and the same cells written straight through "
                    "libxlsxwriter: %.0f ms (CPU %.0f ms); the writer over it %.2f (CPU %.2f)\n",
            writer.code, f.alongsideSeconds * 1000, f.alongsideCpu * 1000, f.writerSeconds / f.alongsideSeconds,
            f.writerCpu / f.alongsideCpu);
    }
    if (writer.packageEntry)
        std::printf("export_bench %s: %s %.1f MB unpacked (of every part), read back whole\n", writer.code,
            writer.packageEntry, f.contentMegabytes);
    if (writer.packageEntry && writer.deflateLevel != Z_DEFAULT_COMPRESSION) {
        std::printf("export_bench %s: %s deflated at level %d: %.1f MB; at zlib's default level: %.1f MB, its floor "
                    "bytes %.0f ms (%.0f ms CPU) against %.0f ms here\n",
            writer.code, writer.packageEntry, writer.deflateLevel, f.levelPackedMegabytes,
            f.defaultLevelPackedMegabytes, f.defaultLevelSeconds * 1000, f.defaultLevelCpu * 1000,
            f.bytesSeconds * 1000);
        state.counters["default_level_bytes_ms"] = f.defaultLevelSeconds * 1000;
    }
    std::printf("export_bench %s: %.1f MB, %lld lines in %.0f ms (median of %zu): %.0f MB/s, %.0f lines/s; floor "
                "%.0f ms (least bytes %.0f ms + least statements %.0f ms); over_floor %.2f (median of the pairs' "
                "ratios; %s); peak memory %.1f MB at %lld lines, %.1f MB at %lld lines\n",
        writer.code, f.megabytes, static_cast<long long>(g_lines), f.writerSeconds * 1000, f.writerRuns.size(),
        f.megabytes / f.writerSeconds, static_cast<double>(g_lines) / f.writerSeconds, floor * 1000,
        f.bytesSeconds * 1000, f.statementsSeconds * 1000, overFloor, bench::spreadText(f.ratios).c_str(),
        static_cast<double>(f.peakKb) / 1024.0, static_cast<long long>(g_lines),
        static_cast<double>(f.peakSecondKb) / 1024.0, static_cast<long long>(g_peakLines));
    std::printf("export_bench %s: CPU time writer %.0f ms, floor %.0f ms (medians); over_floor_cpu %.2f (median of "
                "the pairs' ratios; %s)\n",
        writer.code, f.writerCpu * 1000, f.floorCpu * 1000, overFloorCpu, bench::spreadText(f.cpuRatios).c_str());
    std::printf("export_bench %s: the statements as written (SQLite sorting) %.0f ms; the writer over bytes plus them "
                "%.2f\n",
        writer.code, f.asWrittenSeconds * 1000, f.writerSeconds / (f.bytesSeconds + f.asWrittenSeconds));
}

// ---- The .xlsx export's floor ----

// A workbook written straight through libxlsxwriter in constant-memory mode,
// with the cell formats of the spreadsheet writers.
struct DirectBook {
    lxw_workbook* book;
    lxw_format* plain;
    lxw_format* bold;
    lxw_format* date;
    lxw_format* amount;
    lxw_format* integer;
};

DirectBook directBook(const fs::path& file)
{
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    const std::string tmpdir = g_folder;
    options.tmpdir = const_cast<char*>(tmpdir.c_str());
    DirectBook d {};
    d.book = workbook_new_opt(file.c_str(), &options);
    if (!d.book)
        fail("libxlsxwriter cannot create " + file.string());
    const auto format = [&](lxw_format** out, std::uint8_t align) {
        *out = workbook_add_format(d.book);
        format_set_align(*out, align);
    };
    format(&d.plain, LXW_ALIGN_LEFT);
    format(&d.bold, LXW_ALIGN_LEFT);
    format_set_bold(d.bold);
    format(&d.date, LXW_ALIGN_LEFT);
    format_set_num_format(d.date, "yyyy-mm-dd");
    format(&d.amount, LXW_ALIGN_RIGHT);
    format_set_num_format_index(d.amount, 4);
    format(&d.integer, LXW_ALIGN_RIGHT);
    format_set_num_format_index(d.integer, 3);
    return d;
}

// The relation cells of a database, loaded once outside the timing.
const exports::RelationTable& relationsOf(const std::string& database)
{
    static std::string loadedFor;
    static exports::RelationTable table;
    if (loadedFor != database) {
        ROZazude engine;
        engine.fDatabase = database;
        engine.fAuditfileOUT = fs::path(g_folder) / "relations.unused";
        JobContext job;
        exports::ExportRun run(engine, "95", job);
        require(run.openDatabase(), "relations");
        auto loaded = exports::loadRelationTable(run);
        if (!loaded)
            fail(loaded.error().message);
        table = std::move(loaded.value());
        loadedFor = database;
    }
    return table;
}

// The export's statement stepped and its 55 cells per line written straight
// through libxlsxwriter: texts as strings, quantities and amounts as numbers,
// dates as dates, empty cells left out.
void writeXlsxLinesDirect(const std::string& database)
{
    using namespace exports::line_query;
    const exports::RelationTable& relations = relationsOf(database);
    auto db = sqlite::Database::openReadOnly(database);
    if (!db)
        fail(db.error().message);
    require(db->exec(exports::ExportRun::kConnectionSettings), "settings");
    auto lines = db->prepare(exports::xlsxLineStatement());
    if (!lines)
        fail(lines.error().message);

    const fs::path file = fs::path(g_folder) / "direct.xlsx";
    lxw_workbook* book = nullptr;
    lxw_format* plain = nullptr;
    lxw_format* dateFormat = nullptr;
    lxw_format* amount = nullptr;
    lxw_worksheet* sheet = nullptr;
    // A book per sheet of rows, as the export splits them.
    const auto newBook = [&] {
        if (book && workbook_close(book) != LXW_NO_ERROR)
            fail("libxlsxwriter could not save");
        const DirectBook direct = directBook(file);
        book = direct.book;
        plain = direct.plain;
        dateFormat = direct.date;
        amount = direct.amount;
        sheet = workbook_add_worksheet(book, "Mutaties");
        workbook_add_worksheet(book, "Auditfile info");
        worksheet_gridlines(sheet, LXW_SHOW_SCREEN_GRIDLINES);
        worksheet_set_column(sheet, 1, 52, 14, nullptr);
        for (lxw_col_t c = 0; c < 55; ++c)
            worksheet_write_string(sheet, 0, c, "Kolom", direct.bold);
    };
    newBook();

    std::string text;
    lxw_row_t row = 0;
    lxw_col_t column = 0;
    const auto putText = [&](std::string_view value) {
        if (!value.empty()) {
            text.assign(value);
            worksheet_write_string(sheet, row, column, text.c_str(), plain);
        }
        ++column;
    };
    const auto putNumber = [&](std::string_view value) {
        if (!value.empty()) {
            text.assign(value);
            worksheet_write_number(sheet, row, column, std::strtod(text.c_str(), nullptr), amount);
        }
        ++column;
    };
    const auto putDate = [&](std::string_view value) {
        if (value.size() >= 10) {
            lxw_datetime d {};
            std::from_chars(value.data(), value.data() + 4, d.year);
            std::from_chars(value.data() + 5, value.data() + 7, d.month);
            std::from_chars(value.data() + 8, value.data() + 10, d.day);
            worksheet_write_datetime(sheet, row, column, &d, dateFormat);
        }
        ++column;
    };
    constexpr int lead[] = { cJrnID, cJournalDesc, cJrnTp, cPeriodNumber, cTrnr, cTrdesc, -cTrDt, cSourceID, cUserID,
        cNr, cAccID, cAccDesc, cAccTp, cLeadCode, cLeadReference, -cEffDate, cDocRef, cCostID, cProjID, cProdID,
        cQntity, cLineDesc };
    constexpr int middle[]
        = { cVatID, cCurCode, cBankAccNr, cInvRef, cOrderRef, cReceivingDocRef, cShipDocRef, cCustSupID };
    std::string key;
    std::string negated;
    while (lines->step()) {
        if (row == kSheetRows) {
            newBook();
            row = 0;
        }
        ++row;
        column = 0;
        for (int c : lead) {
            if (c < 0)
                putDate(lines->textView(-c));
            else if (c == cQntity)
                putNumber(lines->textView(c));
            else
                putText(lines->textView(c));
        }
        const std::string_view side = lines->textView(cAmntTp);
        const std::string_view value = lines->textView(cAmnt);
        negated.assign("-");
        negated += value;
        const bool debit = side == "D" || side == "d";
        putNumber(debit ? value : "0.00");
        putNumber(debit ? "0.00" : value);
        putNumber(debit ? std::string_view(value) : std::string_view(negated));
        for (int c : middle)
            putText(lines->textView(c));
        exports::RelationTable::key(
            key, lines->textView(cCustSupID), lines->textView(cCompanyIdent), lines->textView(cFiscalYear));
        if (const std::string* fields = relations.find(key)) {
            for (int i = 0; i < exports::kRelationFields; ++i)
                i >= 17 ? putNumber(fields[i]) : putText(fields[i]);
        } else {
            column += exports::kRelationFields;
        }
        putText(lines->textView(cCompanyIdent));
        putText(lines->textView(cFiscalYear));
        putText("Bedrijf");
    }
    if (!lines->ok())
        fail(lines->error().message);
    if (workbook_close(book) != LXW_NO_ERROR)
        fail("libxlsxwriter could not save");
    fs::remove(file);
}

// ---- XLSXcreate ----

// A result table of `rows` rows: text, code, amount, date, whole number and tagged columns.
std::shared_ptr<Dataset> resultTable(std::int64_t rows)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("Omschrijving", Dataset::Text);
    table->AddHead("Rekening", Dataset::Code);
    table->AddHead("Bedrag", Dataset::Amount);
    table->AddHead("Datum", Dataset::Date);
    table->AddHead("Aantal", Dataset::Whole);
    table->AddHead("Relatie", Dataset::Text);
    table->AddHead("Saldo", Dataset::Amount);
    table->AddHead("Soort", Dataset::Mixed);
    table->reserve(static_cast<std::size_t>(rows) * 8, static_cast<std::size_t>(rows) * 80);
    std::mt19937 random(5);
    char date[11];
    for (std::int64_t i = 0; i < rows; ++i) {
        std::snprintf(date, sizeof date, "2023-%02d-%02d", static_cast<int>(random() % 12) + 1,
            static_cast<int>(random() % 28) + 1);
        const std::string amount = std::to_string(random() % 1000000) + "." + std::to_string(random() % 90 + 10);
        table->appendRow({ i % 10 ? "Verkoopfactuur" : "Caf\xC3\xA9 cr\xC3\xA8me", std::to_string(1000 + i % 500),
            amount, date, std::to_string(i % 97), "Relatie " + std::to_string(i % 2000), "-" + amount,
            i % 2 ? "R12.5" : "SVerkoop" });
    }
    return table;
}

// The same cells straight through libxlsxwriter, in constant-memory mode.
void writeXlsxDirect(const Dataset& table, const fs::path& file)
{
    const DirectBook direct = directBook(file);
    lxw_workbook* book = direct.book;
    lxw_format* base = direct.plain;
    lxw_format* header = direct.bold;
    lxw_format* dateFormat = direct.date;
    lxw_format* amount = direct.amount;
    lxw_format* integer = direct.integer;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Mutaties");
    worksheet_gridlines(sheet, LXW_SHOW_SCREEN_GRIDLINES);
    const auto columns = static_cast<lxw_col_t>(table.colcount());
    worksheet_set_column(sheet, 0, columns - 1, 14, nullptr);
    for (lxw_col_t c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, c, table.sHead()[c].c_str(), header);
    const std::int64_t cells = table.storedCells();
    std::string text;
    for (std::int64_t k = 0; k < cells; ++k) {
        const auto row = static_cast<lxw_row_t>(k / columns + 1);
        const auto c = static_cast<lxw_col_t>(k % columns);
        const std::string_view value = table.storedCell(k);
        if (value.empty())
            continue; // an empty cell
        switch (table.stype()[c]) {
        case Dataset::Amount:
            worksheet_write_number(sheet, row, c, std::strtod(std::string(value).c_str(), nullptr), amount);
            break;
        case Dataset::Whole:
            worksheet_write_number(sheet, row, c, std::strtod(std::string(value).c_str(), nullptr), integer);
            break;
        case Dataset::Date: {
            lxw_datetime d {};
            d.year = std::atoi(std::string(value.substr(0, 4)).c_str());
            d.month = std::atoi(std::string(value.substr(5, 2)).c_str());
            d.day = std::atoi(std::string(value.substr(8, 2)).c_str());
            worksheet_write_datetime(sheet, row, c, &d, dateFormat);
            break;
        }
        case Dataset::Mixed:
            if (value.front() == 'R')
                worksheet_write_number(
                    sheet, row, c, std::strtod(std::string(value.substr(1)).c_str(), nullptr), amount);
            else
                worksheet_write_string(sheet, row, c, std::string(value.substr(1)).c_str(), base);
            break;
        default:
            text.assign(value);
            worksheet_write_string(sheet, row, c, text.c_str(), base);
            break;
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        fail("libxlsxwriter could not save");
}

void runXlsx(benchmark::State& state)
{
    const std::int64_t rows = std::min<std::int64_t>(g_lines, 1'048'575);
    const auto table = resultTable(rows);
    const auto quarter = resultTable(rows / 4);
    const fs::path target = fs::path(g_folder) / "tabel.xlsx";
    const auto write = [&](const std::shared_ptr<Dataset>& t, std::int64_t* peakKb) {
        exports::ODSwrite writer;
        writer.datasetIN = t;
        writer.fODSfileOUT = target;
        writer.splitRows = 1'048'575;
        bench::resetPeakMemory();
        Status status;
        const double seconds = secondsOf([&] { status = writer.XLSXcreate(); });
        *peakKb = std::max(*peakKb, bench::peakMemoryKb());
        require(status, "XLSXcreate");
        return seconds;
    };
    double best = std::numeric_limits<double>::max();
    double floor = std::numeric_limits<double>::max();
    std::int64_t peakKb = 0;
    std::int64_t peakQuarterKb = 0;
    for (auto _ : state) {
        const double seconds = write(table, &peakKb);
        best = std::min(best, seconds);
        floor = std::min(floor, secondsOf([&] { writeXlsxDirect(*table, fs::path(g_folder) / "direct.xlsx"); }));
        state.SetIterationTime(seconds);
    }
    const double megabytes = static_cast<double>(fs::file_size(target)) / 1e6;
    write(quarter, &peakQuarterKb);
    state.counters["rows/s"] = static_cast<double>(rows) / best;
    state.counters["floor_ms"] = floor * 1000;
    state.counters["over_floor"] = best / floor;
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
    std::printf("export_bench XLSXcreate: %.1f MB, %lld rows of 8 cells in %.0f ms: %.0f rows/s; floor (the same "
                "cells through libxlsxwriter) %.0f ms; over_floor %.2f; peak memory %.1f MB (%.1f MB for a quarter "
                "of the rows; the table itself is in memory)\n",
        megabytes, static_cast<long long>(rows), best * 1000, static_cast<double>(rows) / best, floor * 1000,
        best / floor, static_cast<double>(peakKb) / 1024.0, static_cast<double>(peakQuarterKb) / 1024.0);
}

// "XLSXlines" saves a ledger card of a million lines (at most the export's
// lines) held as references to a working database's lines as .xlsx, beside
// its floor: the same cells, copied into memory first, written straight
// through libxlsxwriter. In interleaved pairs (floor, then the save); the
// headline is the median of the pairs' ratios, with the process's peak
// (VmHWM) while the save runs.
void runXlsxLines(benchmark::State& state)
{
    const std::int64_t rows = std::min<std::int64_t>(g_lines, 1'000'000);
    const std::string database = g_folder + "/card.sqlite";
    bench::makeOneAccountDatabase(database, rows);
    const auto card = [&] {
        ADFanalyse engine;
        engine.fDatabase = database;
        engine.accID = "1000";
        auto result = engine.DSanalyse(5);
        if (!result || result->table->rowcount() != rows || !result->table->holdsLines())
            fail("the card of lines");
        return result->table;
    };
    const auto copied = [](const Dataset& lines) {
        auto copy = std::make_shared<Dataset>();
        for (std::int64_t c = 0; c < lines.colcount(); ++c)
            copy->AddHead(lines.GetHead(c), lines.GetType(c));
        std::vector<std::string> row(static_cast<std::size_t>(lines.colcount()));
        for (std::int64_t r = 0; r < lines.rowcount(); ++r) {
            for (std::int64_t c = 0; c < lines.colcount(); ++c)
                row[static_cast<std::size_t>(c)].assign(lines.cellView(r, c));
            copy->appendRow(std::span<const std::string>(row));
        }
        return copy;
    };
    const fs::path target = fs::path(g_folder) / "kaart.xlsx";
    std::vector<double> ratios, saves, floors;
    std::int64_t peakKb = 0;
    for (auto _ : state) {
        for (std::int64_t p = 0; p < g_pairs; ++p) {
            {
                const auto copy = copied(*card());
                floors.push_back(secondsOf([&] { writeXlsxDirect(*copy, fs::path(g_folder) / "direct.xlsx"); }));
            }
            exports::ODSwrite writer;
            writer.datasetIN = card();
            writer.fODSfileOUT = target;
            writer.splitRows = 1'048'575;
            bench::resetPeakMemory();
            Status status;
            saves.push_back(secondsOf([&] { status = writer.XLSXcreate(); }));
            peakKb = std::max(peakKb, bench::peakMemoryKb());
            require(status, "XLSXcreate of lines");
            ratios.push_back(saves.back() / floors.back());
        }
        state.SetIterationTime(bench::medianOf(saves));
    }
    state.counters["over_floor"] = bench::medianOf(ratios);
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
    std::printf("export_bench XLSXlines: a card of %lld lines held as references saved as .xlsx %.2fx its floor "
                "(median of %lld pairs: %.0f ms, floor %.0f ms; %s); peak %.1f MiB\n",
        static_cast<long long>(rows), bench::medianOf(ratios), static_cast<long long>(ratios.size()),
        bench::medianOf(saves) * 1000, bench::medianOf(floors) * 1000, bench::spreadText(ratios).c_str(),
        static_cast<double>(peakKb) / 1024.0);
}

std::int64_t lineCount()
{
    return tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_EXPORT_LINES", kDefaultLines, 8, fail);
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
    g_pairs = tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_EXPORT_PAIRS", 7, 1, fail);
    g_database = bench::makeWorkingDatabase(g_folder + "/data.sqlite", g_lines);
    g_peakLines = tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_EXPORT_PEAK_LINES", g_lines / 4, 8, fail);
    g_peakDatabase = bench::makeWorkingDatabase(g_folder + "/second.sqlite", g_peakLines);

    static const Writer writers[] = {
        { "32", [](ROZazude& engine, JobContext& job) { return exports::WriteXAF3(engine, "32", job); },
            [] { return exports::xaf3LineStatements(); }, nullptr, nullptr, Z_DEFAULT_COMPRESSION, true, "<trLine>" },
        { "40", [](ROZazude& engine, JobContext& job) { return exports::WriteXAF4(engine, job); },
            [] { return exports::xaf4LineStatements(); }, nullptr, nullptr, Z_DEFAULT_COMPRESSION, true, "<trLine>" },
        { "10", [](ROZazude& engine, JobContext& job) { return exports::WriteADF(engine, job); },
            [] { return std::vector<std::string> { exports::flatLineStatement() }; } },
        { "20", [](ROZazude& engine, JobContext& job) { return exports::WriteXAF2(engine, job); },
            [] { return exports::xaf2LineStatements(); } },
        { "97", [](ROZazude& engine, JobContext& job) { return exports::WriteCSV(engine, {}, job); },
            [] { return std::vector<std::string> { exports::csvLineStatement() }; } },
        { "96", [](ROZazude& engine, JobContext& job) { return exports::WriteFECflat(engine, job); },
            [] { return std::vector<std::string> { exports::fecFlatLineStatement() }; } },
        { "95",
            [](ROZazude& engine, JobContext& job) {
                ROZazude::WriteOptions options;
                options.openDocument = true;
                options.decimalSeparator = ',';
                return exports::WriteODS(engine, options, job);
            },
            [] { return std::vector<std::string> { exports::odsLineStatement() }; }, "content.xml", nullptr,
            exports::kODSdeflateLevel },
        { "95-xlsx",
            [](ROZazude& engine, JobContext& job) {
                ROZazude::WriteOptions options;
                options.splitRows = 1'048'575;
                options.decimalSeparator = ',';
                return exports::WriteXLSX(engine, options, job, std::chrono::milliseconds(0));
            },
            [] { return std::vector<std::string> { exports::xlsxLineStatement() }; }, "xl/worksheets/sheet1.xml",
            writeXlsxLinesDirect, Z_DEFAULT_COMPRESSION, false, nullptr, "xl/worksheets/sheet2.xml" },
        { "98",
            [](ROZazude& engine, JobContext& job) {
                return exports::WriteGDPdU(engine, job, std::chrono::milliseconds(0));
            },
            [] { return std::vector<std::string> { exports::gdpduLineStatement() }; }, "transactions.csv" },
    };
    for (const Writer& writer : writers) {
        benchmark::RegisterBenchmark(writer.code, [&writer](benchmark::State& state) { runWriter(state, writer); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(g_pairs);
    }
    benchmark::RegisterBenchmark("XLSXcreate", runXlsx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    benchmark::RegisterBenchmark("XLSXlines", runXlsxLines)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return 0;
}
