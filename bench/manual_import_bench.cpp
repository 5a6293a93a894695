// The manual import on a million rows of ten fields, each part beside its
// floor measured in the same run ("over_floor"):
// - the CSV reader beside the least work that gives its table: the file read
//   in chunks, every byte looked at once for line ends, separators, quotes and
//   other characters, and each line appended as a whole row of the same table
//   (checked equal to the reader's); medians of TALLYRIN_BENCH_RUNS runs, wall
//   and CPU, with the fields stored cell by cell and a plain byte scan beside;
// - the .xlsx reader beside the least work that gives its table from this
//   workbook: the sheet part inflated and parsed by expat, each cell's text
//   taken as the table holds it and each row appended whole (checked equal to
//   the reader's); the sheet parsed with no handlers beside;
// - job 82 beside the same rows inserted from memory through the same
//   statements.
// The readers' peak memory growth is put beside the table's own size
// ("memory_over_table"). TALLYRIN_BENCH_ROWS sets the row count.

#include "core/dataset.h"
#include "core/flat_text.h"
#include "core/job_context.h"
#include "database/working_schema.h"
#include "import/manual_csv_reader.h"
#include "import/manual_import_table.h"
#include "import/manual_import_writers.h"
#include "platform/sqlite.h"
#include "platform/xlsx_book.h"
#include "support/measure.h"
#include "support/table_sum.h"
#include "writable_database.h"

#include <benchmark/benchmark.h>

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Wall and process CPU seconds of one run.
struct Run {
    double wall = 0;
    double cpu = 0;
};

class RunClock {
public:
    RunClock()
        : m_start(std::chrono::steady_clock::now())
        , m_cpu(bench::processCpuSeconds())
    {
    }
    Run elapsed() const { return { seconds(m_start), bench::processCpuSeconds() - m_cpu }; }

private:
    std::chrono::steady_clock::time_point m_start;
    double m_cpu;
};

// The file read in chunks with each byte looked at once, for comparison.
Run csvScan()
{
    const RunClock clock;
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
    return clock.elapsed();
}

// The file split at ";" and line ends and stored cell by cell in a table of
// ten columns, for comparison.
Run csvCellByCell()
{
    const RunClock clock;
    std::FILE* in = std::fopen(csvFile().c_str(), "rb");
    if (!in)
        stop("cannot read the CSV file");
    Dataset table;
    for (int c = 0; c < 10; ++c)
        table.AddHead("Kolom" + std::to_string(c + 1), Dataset::Text);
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
        stop("the cell-by-cell table has " + std::to_string(table.rowcount()) + " rows");
    g_tally = table.storedCells();
    return clock.elapsed();
}

// The floor's table, built as the reader must build it from one file: the
// "X" column and a text column per field position, a row per non-empty line.
class FloorTable {
public:
    // Room for `cells` cells and `bytes` bytes, asked for at once.
    FloorTable(std::size_t cells, std::size_t bytes)
        : m_table(import::newImportTable())
        , m_cells(cells)
        , m_bytes(bytes)
    {
        m_table.reserve(cells, bytes);
    }

    // One row: the fields are `pieces` of `text`.
    void append(std::string_view text, std::span<const TextPiece> pieces)
    {
        if (pieces.size() > import::kMaxManualFields)
            stop("a line of more fields than the reader takes");
        if (static_cast<std::int64_t>(pieces.size()) > m_width) {
            std::vector<std::string> names;
            for (auto k = m_width + 1; k <= static_cast<std::int64_t>(pieces.size()); ++k)
                names.push_back(import::dataColumnName(k));
            (void)m_table.addColumns(names, Dataset::Text);
            m_table.reserve(m_cells, m_bytes); // widening made the cells anew
            m_width = static_cast<std::int64_t>(pieces.size());
        }
        bool blank = true;
        for (const TextPiece& piece : pieces) {
            if (!import::ImportTableBuilder::isBlank(text.substr(piece.begin, piece.length))) {
                blank = false;
                break;
            }
        }
        m_table.appendRow(blank ? "1" : "", text, pieces, static_cast<std::size_t>(m_width) - pieces.size());
    }

    // A line with double quotes or bytes above 0x7F, taken as the reader
    // takes it.
    void appendOther(std::string_view line, bool first)
    {
        if (first && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        if (line.empty())
            return;
        if (!flat::isValidUtf8(line)) {
            m_decoded.clear();
            flat::appendWindows1252AsUtf8(line, m_decoded);
            line = m_decoded;
        }
        m_fields.split(line, 0, import::kMaxManualFields + 1);
        append(m_fields.text(), m_fields.pieces());
    }

    Dataset done()
    {
        m_table.setRowcount(m_table.colcount() == 0 ? 0 : m_table.storedCells() / m_table.colcount());
        return std::move(m_table);
    }

private:
    Dataset m_table;
    std::size_t m_cells;
    std::size_t m_bytes;
    std::int64_t m_width = 0;
    import::CsvFields m_fields;
    std::string m_decoded;
};

// The bytes of a block of sixteen that end a line, that may separate fields
// and that need the reader's slow way (double quotes, bytes above 0x7F), as
// bit masks.
struct BlockMasks {
    unsigned ends = 0;
    unsigned candidates = 0;
    unsigned others = 0;
};

BlockMasks classify(const char* data)
{
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const auto is = [&block](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
    const auto mask = [](__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); };
    return { mask(_mm_or_si128(is('\n'), is('\r'))),
        mask(_mm_or_si128(_mm_or_si128(is(','), is(';')), _mm_or_si128(is('\t'), is('|')))),
        mask(is('"')) | mask(block) };
#else
    BlockMasks masks;
    for (unsigned k = 0; k < 16; ++k) {
        const char c = data[k];
        masks.ends |= unsigned { c == '\n' || c == '\r' } << k;
        masks.candidates |= unsigned { c == ',' || c == ';' || c == '\t' || c == '|' } << k;
        masks.others |= unsigned { c == '"' || static_cast<unsigned char>(c) > 0x7F } << k;
    }
    return masks;
#endif
}

// The least work that gives the reader's table: the file read in chunks and
// every byte looked at once, sixteen at a time, for line ends, separator
// candidates, double quotes and bytes above 0x7F, so a line of plain ASCII
// without quotes is split where its separator stands while it is found; each
// line then appended to the table as a whole row (its bytes copied once). The
// rest (quotes, other characters, a byte order mark) goes the reader's way.
Dataset csvFloorTable()
{
    std::FILE* in = std::fopen(csvFile().c_str(), "rb");
    if (!in)
        stop("cannot read the CSV file");
    const auto bytes = static_cast<std::size_t>(fs::file_size(csvFile()));
    FloorTable table(static_cast<std::size_t>(rows()) * 11, bytes);
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buffer(kChunk + 32); // room for the end mark and the last block
    std::vector<TextPiece> pieces(import::kMaxManualFields + 1);
    bool first = true; // the first line of the file
    std::size_t kept = 0; // the unfinished line of the chunk before, moved to the front
    for (;;) {
        const std::size_t got = std::fread(buffer.data() + kept, 1, kChunk - kept, in);
        const bool last = got < kChunk - kept;
        std::size_t size = kept + got;
        std::size_t scanned = size & ~std::size_t { 15 };
        if (last) {
            // A line end after the last line, and no line end in the rest of
            // its block.
            buffer[size++] = '\n';
            scanned = (size + 15) & ~std::size_t { 15 };
            std::memset(buffer.data() + size, 0, scanned - size);
        }
        const char* data = buffer.data();
        std::size_t lineStart = 0;
        std::size_t fieldStart = 0;
        std::size_t count = 0;
        char separator = 0;
        bool other = false; // quotes or bytes above 0x7F
        for (std::size_t i = 0; i < scanned; i += 16) {
            const auto [ends, candidates, others] = classify(data + i);
            for (unsigned hits = ends | candidates | others; hits != 0; hits &= hits - 1) {
                const unsigned bit = hits & (0u - hits);
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(hits));
                if (ends & bit) {
                    // CR LF reads as CR and an empty line, which is left out
                    // as every empty line is.
                    const std::string_view line(data + lineStart, at - lineStart);
                    if (other) {
                        table.appendOther(line, first);
                    } else if (!line.empty()) {
                        if (count >= pieces.size())
                            stop("a line of more fields than the reader takes");
                        pieces[count++] = { fieldStart - lineStart, at - fieldStart };
                        table.append(line, { pieces.data(), count });
                    }
                    first = false;
                    lineStart = fieldStart = at + 1;
                    count = 0;
                    separator = 0;
                    other = false;
                } else if (others & bit) {
                    other = true;
                } else if (!other) {
                    if (separator == 0)
                        separator = data[at];
                    if (data[at] == separator) {
                        if (count >= pieces.size())
                            stop("a line of more fields than the reader takes");
                        pieces[count++] = { fieldStart - lineStart, at - fieldStart };
                        fieldStart = at + 1;
                    }
                }
            }
        }
        if (last)
            break;
        kept = size - lineStart;
        std::memmove(buffer.data(), data + lineStart, kept);
        if (kept == kChunk)
            stop("a line longer than the buffer");
    }
    std::fclose(in);
    return table.done();
}

// A floor whose table has another sum than the import's left work out.
using bench::sumOf;
using bench::TableSum;

Run csvFloor(TableSum* sum)
{
    const RunClock clock;
    Dataset table = csvFloorTable();
    const Run run = clock.elapsed();
    if (sum)
        *sum = sumOf(table);
    g_tally = table.storedCells();
    return run;
}

// The least work that gives the reader's table from this workbook: the sheet
// part inflated and parsed by expat, with handlers that take each cell's
// column from its reference and its text as the table holds it (inline text
// as it is, a number as the table writes numbers), and append each row as it
// ends, the "X" cell first, the columns it skips and the one after its last
// cell empty (as the reader keeps the column after the sheet's last). What this workbook
// does not hold (shared strings, other cell types, styles, escaped characters,
// prefixed names, cells out of order) stops the run.
class SheetFloor {
public:
    SheetFloor()
        : m_table(static_cast<std::size_t>(rows()) * 11, 0)
    {
    }

    static void XMLCALL start(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<SheetFloor*>(self)->startElement(name, attributes);
    }
    static void XMLCALL end(void* self, const XML_Char* name) { static_cast<SheetFloor*>(self)->endElement(name); }
    static void XMLCALL text(void* self, const XML_Char* chars, int length)
    {
        auto& floor = *static_cast<SheetFloor*>(self);
        if (floor.m_inValue)
            floor.m_value.append(chars, static_cast<std::size_t>(length));
    }

    Dataset done() { return m_table.done(); }

private:
    static std::string_view attribute(const XML_Char** attributes, std::string_view name)
    {
        for (; *attributes; attributes += 2) {
            if (name == attributes[0])
                return attributes[1];
        }
        return {};
    }

    void startElement(std::string_view name, const XML_Char** attributes)
    {
        if (name == "c") {
            const std::string_view ref = attribute(attributes, "r");
            std::size_t letters = 0;
            std::int64_t column = 0;
            for (; letters < ref.size() && ref[letters] >= 'A' && ref[letters] <= 'Z'; ++letters)
                column = column * 26 + (ref[letters] - 'A' + 1);
            std::int64_t row = 0;
            const auto [end, ec] = std::from_chars(ref.data() + letters, ref.data() + ref.size(), row);
            if (letters == 0 || ec != std::errc() || end != ref.data() + ref.size() || row != m_row
                || column <= static_cast<std::int64_t>(m_pieces.size()))
                stop("the floor takes cells in order with their references");
            // The columns this cell skips are empty.
            m_pieces.resize(static_cast<std::size_t>(column - 1), { m_rowText.size(), 0 });
            const std::string_view type = attribute(attributes, "t");
            m_inline = type == "inlineStr";
            if (!(m_inline || type.empty()) || !attribute(attributes, "s").empty())
                stop("the floor takes inline text and numbers without styles");
            m_value.clear();
        } else if (name == "v" || (name == "t" && m_inIs)) {
            m_inValue = true;
        } else if (name == "is") {
            m_inIs = true;
        } else if (name == "row") {
            const std::string_view r = attribute(attributes, "r");
            std::int64_t row = 0;
            const auto [end, ec] = std::from_chars(r.data(), r.data() + r.size(), row);
            if (ec != std::errc() || end != r.data() + r.size() || row <= m_row)
                stop("the floor takes rows in order with their numbers");
            // Rows between used rows are empty rows of the table.
            for (std::int64_t empty = m_row + 1; m_row > 0 && empty < row; ++empty)
                m_table.append({}, {});
            m_row = row;
            m_rowText.clear();
            m_pieces.clear();
        } else if (name.find(':') != std::string_view::npos) {
            stop("the floor takes names without a prefix");
        }
    }

    void endElement(std::string_view name)
    {
        if (name == "c") {
            const std::size_t begin = m_rowText.size();
            if (m_inline) {
                if (m_value.find("_x") != std::string::npos)
                    stop("the floor takes text without escaped characters");
                m_rowText += m_value;
            } else if (!m_value.empty()) {
                double number = 0;
                const auto [end, ec] = std::from_chars(m_value.data(), m_value.data() + m_value.size(), number);
                if (ec != std::errc() || end != m_value.data() + m_value.size())
                    stop("the floor takes numbers that are numbers");
                m_rowText += import::sheetNumberText(number);
            }
            m_pieces.push_back({ begin, m_rowText.size() - begin });
        } else if (name == "v" || name == "t") {
            m_inValue = false;
        } else if (name == "is") {
            m_inIs = false;
        } else if (name == "row") {
            // The reader keeps the column after the last used one.
            m_pieces.push_back({ m_rowText.size(), 0 });
            m_table.append(m_rowText, m_pieces);
        }
    }

    FloorTable m_table;
    std::int64_t m_row = 0; // the row being read, counted from 1; 0 before the first
    std::string m_rowText; // the row's cells one after another
    std::vector<TextPiece> m_pieces; // where each cell of the row lies in m_rowText
    std::string m_value;
    bool m_inline = false;
    bool m_inIs = false;
    bool m_inValue = false;
};

// The sheet part inflated and fed to `parser` as the reader reads it.
void parseSheet(XML_Parser parser)
{
    int code = 0;
    zip_t* zip = zip_open(xlsxFile().c_str(), ZIP_RDONLY, &code);
    if (!zip)
        stop("cannot open the workbook");
    zip_file_t* part = zip_fopen(zip, "xl/worksheets/sheet1.xml", 0);
    if (!part)
        stop("no sheet part");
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
}

Run xlsxFloor(TableSum* sum)
{
    const RunClock clock;
    SheetFloor floor;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &floor);
    XML_SetElementHandler(parser, SheetFloor::start, SheetFloor::end);
    XML_SetCharacterDataHandler(parser, SheetFloor::text);
    parseSheet(parser);
    Dataset table = floor.done();
    const Run run = clock.elapsed();
    if (sum)
        *sum = sumOf(table);
    g_tally = table.storedCells();
    return run;
}

// The sheet part inflated and parsed by expat with no handlers, for comparison.
Run xlsxParse()
{
    const RunClock clock;
    parseSheet(XML_ParserCreate(nullptr));
    return clock.elapsed();
}

void report(benchmark::State& state, double subject, double floor)
{
    state.counters["rows/s"] = static_cast<double>(rows()) / subject;
    state.counters["floor_ms"] = floor * 1000;
    state.counters["over_floor"] = subject / floor;
}

int runCount()
{
    static const auto n = static_cast<int>(bench::countFromEnvironment("TALLYRIN_BENCH_RUNS", 5, 1, stop));
    return n;
}

// The runs of one subject; medians of wall and CPU times.
struct Runs {
    std::vector<double> wall;
    std::vector<double> cpu;

    void add(Run run)
    {
        wall.push_back(run.wall);
        cpu.push_back(run.cpu);
    }
    double medianWall() const { return bench::medianOf(wall); }
    double medianCpu() const { return bench::medianOf(cpu); }
};

// The reader's runs on `file`, each after a run of the floor and of each of
// the `others` (compared with it); the floor's table must equal the reader's.
struct ReaderRuns {
    Runs reader;
    Runs floor;
    std::vector<Runs> others;
    double growth = 0; // the most peak memory growth of a run, MiB
    double own = 0; // the table's own size, MiB
};

ReaderRuns readerRuns(
    const fs::path& file, bool workbook, Run (*floorRun)(TableSum*), std::initializer_list<Run (*)()> others)
{
    ReaderRuns runs;
    runs.others.resize(others.size());
    for (int run = 0; run < runCount(); ++run) {
        TableSum floorSum;
        runs.floor.add(floorRun(run == 0 ? &floorSum : nullptr));
        std::size_t k = 0;
        for (Run (*other)() : others)
            runs.others[k++].add(other());
        JobContext job;
        const import::ManualReadRequest request { { file }, true };
        bench::resetPeakMemory();
        const std::int64_t before = bench::peakMemoryKb();
        const RunClock clock;
        auto read = workbook ? import::ImportEXCELdata(request, job) : import::ImportCSVdata(request, job);
        runs.reader.add(clock.elapsed());
        runs.growth = std::max(runs.growth, static_cast<double>(bench::peakMemoryKb() - before) / 1024.0);
        if (!read)
            stop(read.error().message);
        runs.own = tableMiB(*read->table);
        if (run == 0 && sumOf(*read->table) != floorSum)
            stop("the floor's table differs from the reader's");
    }
    return runs;
}

void reportReader(benchmark::State& state, const ReaderRuns& runs)
{
    report(state, runs.reader.medianWall(), runs.floor.medianWall());
    state.counters["over_floor_cpu"] = runs.reader.medianCpu() / runs.floor.medianCpu();
    state.counters["table_MiB"] = runs.own;
    state.counters["growth_MiB"] = runs.growth;
    state.counters["memory_over_table"] = runs.growth / runs.own;
}

// "<ms> ms (CPU <ms>)" of the medians of `runs`.
std::string medians(const Runs& runs)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f ms (CPU %.0f)", runs.medianWall() * 1000, runs.medianCpu() * 1000);
    return text;
}

// "<ratio> (CPU <ratio>)" of the medians of `subject` over those of `base`.
std::string over(const Runs& subject, const Runs& base)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (CPU %.2f)", subject.medianWall() / base.medianWall(),
        subject.medianCpu() / base.medianCpu());
    return text;
}

void CsvRead(benchmark::State& state)
{
    for (auto _ : state) {
        const ReaderRuns runs = readerRuns(csvFile(), false, csvFloor, { csvCellByCell, csvScan });
        reportReader(state, runs);
        const Runs& cellByCell = runs.others[0];
        const Runs& scan = runs.others[1];
        state.counters["over_cell_by_cell"] = runs.reader.medianWall() / cellByCell.medianWall();
        state.counters["over_scan"] = runs.reader.medianWall() / scan.medianWall();
        std::printf("csv, medians of %d runs: reader %s, floor %s, over_floor %s; cell by cell %s, over it %s; the "
                    "bytes scanned once %s, over it %s; peak growth %.0f MiB for a table of %.0f MiB (%.2f)\n",
            runCount(), medians(runs.reader).c_str(), medians(runs.floor).c_str(),
            over(runs.reader, runs.floor).c_str(), medians(cellByCell).c_str(), over(runs.reader, cellByCell).c_str(),
            medians(scan).c_str(), over(runs.reader, scan).c_str(), runs.growth, runs.own, runs.growth / runs.own);
    }
}

void XlsxRead(benchmark::State& state)
{
    for (auto _ : state) {
        const ReaderRuns runs = readerRuns(xlsxFile(), true, xlsxFloor, { xlsxParse });
        reportReader(state, runs);
        const Runs& parse = runs.others[0];
        state.counters["over_parse"] = runs.reader.medianWall() / parse.medianWall();
        std::printf("xlsx, medians of %d runs: reader %s, floor %s, over_floor %s; the sheet parsed with no handlers "
                    "%s, over it %s; peak growth %.0f MiB for a table of %.0f MiB (%.2f)\n",
            runCount(), medians(runs.reader).c_str(), medians(runs.floor).c_str(),
            over(runs.reader, runs.floor).c_str(), medians(parse).c_str(), over(runs.reader, parse).c_str(),
            runs.growth, runs.own, runs.growth / runs.own);
    }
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
    auto db = tallyrin::testing::openWritable(path.string(), sqlite::OpenMode::ReadWrite);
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
