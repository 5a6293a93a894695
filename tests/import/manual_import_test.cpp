/*
 * Checks the manual import from end to end: splitting CSV lines, turning number texts into values,
 * reading CSV files and workbooks into one table, and writing such a table to a working database.
 * The readers return a table whose first column, X, is a check box and whose other columns hold
 * text; a "1" in X marks a row that the writers leave out. The writers take that table with a
 * parallel list of column codes and an administration. Reader tests share a temporary directory
 * and a job, and writer tests also get a fresh database.
 */
#include "core/dataset.h"
#include "core/job_context.h"
#include "database/working_schema.h"
#include "import/manual_csv_reader.h"
#include "import/manual_import_table.h"
#include "import/manual_import_writers.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"
#include "support/xlsx_package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tallyrin::import {
namespace {

using testing::TempDir;
using Rows = std::vector<std::vector<std::string>>;

// The table as rows of cells, "X" first, up to its row count.
Rows cellsOf(const Dataset& table)
{
    Rows rows;
    // Rows and columns count from 1. A workbook table can store one more row than rowcount()
    // reports, and that row is left out here.
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        std::vector<std::string> row;
        for (std::int64_t c = 1; c <= table.colcount(); ++c)
            row.push_back(table.GetCell(r, c));
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> fieldsOf(std::string_view line)
{
    CsvFields fields;
    fields.split(line);
    // The fields are views, so they are copied into strings that can outlive the splitter and the
    // line.
    std::vector<std::string> out;
    for (std::string_view f : fields)
        out.emplace_back(f);
    return out;
}

TEST(ManualImportCsv, SplitterCases)
{
    // The first candidate outside quotes becomes the separator of the whole line, so "a,b;c"
    // splits at the comma and keeps the semicolon as text. Quotes are dropped wherever they stand,
    // and a doubled quote is no escape: it opens and closes at once and leaves nothing. Spaces are
    // kept, and an empty line still gives one empty field.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        { "a;b;c", { "a", "b", "c" } },
        { "a,b;c", { "a", "b;c" } },
        { "a\tb", { "a", "b" } },
        { "a|b", { "a", "b" } },
        { "\"x;y\";z", { "x;y", "z" } },
        { "a\"\"b", { "ab" } },
        { "x\"y,z\"w", { "xy,zw" } },
        { "a\"b;c;d", { "ab;c;d" } }, // an unpaired quote takes the rest of the line
        { "a;;b;", { "a", "", "b", "" } },
        { " a ; b ", { " a ", " b " } },
        { "plain text", { "plain text" } },
        { "", { "" } },
    };
    for (const auto& [line, fields] : cases)
        EXPECT_EQ(fieldsOf(line), fields) << line;

    // A line of 102 fields shows that the splitter itself has no limit near the 101 data columns a
    // table can hold; that limit belongs to the reader.
    std::string wide;
    for (int i = 1; i <= 102; ++i)
        wide += (i > 1 ? ";" : "") + std::to_string(i);
    const auto fields = fieldsOf(wide);
    ASSERT_EQ(fields.size(), 102U);
    EXPECT_EQ(fields[101], "102");
}

// The splitter as one plain loop over the characters, to hold the fast one to.
std::vector<std::string> referenceFields(std::string_view line, char separator)
{
    // Starting with one empty field gives an empty line its single field and a trailing separator
    // its empty last one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        const bool candidate = c == ',' || c == ';' || c == '\t' || c == '|';
        // With separator 0 the first unquoted candidate is chosen, and from then on the others are
        // plain text. A given separator that is no candidate, such as 'a', matches nothing here,
        // so the line stays one field without its quotes.
        if (!candidate || (separator != 0 && c != separator) || quoted) {
            fields.back().push_back(c);
            continue;
        }
        if (separator == 0)
            separator = c;
        fields.emplace_back();
    }
    return fields;
}

TEST(ManualImportCsv, SplitterAgreesWithAPlainLoopOnRandomLines)
{
    // Lines up to 70 bytes cross the splitter's blocks of 16; one CsvFields is
    // reused throughout, quoted and plain lines mixed.
    const std::string alphabet = "ab ,;\t|\"\xE9";
    // 0 asks the splitter to find the separator itself. The letter 'a' occurs in the lines but is
    // no candidate, so it must not split them.
    const char separators[] = { 0, ';', ',', '\t', '|', 'a' };
    // The fixed seed gives the same lines on each run, so a failure can be repeated.
    std::mt19937 random(20241217);
    CsvFields fields;
    for (int n = 0; n < 4000; ++n) {
        std::string line(random() % 71, ' ');
        // About half of the lines have their quotes replaced by a letter, so that lines without
        // any quote are tested as often as mixed ones.
        const bool plain = random() % 2 == 0;
        for (char& c : line) {
            c = alphabet[random() % alphabet.size()];
            if (plain && c == '"')
                c = 'b';
        }
        const char separator = separators[random() % std::size(separators)];
        fields.split(line, separator);
        std::vector<std::string> got;
        for (std::string_view f : fields)
            got.emplace_back(f);
        ASSERT_EQ(got, referenceFields(line, separator)) << "line \"" << line << "\", separator " << int(separator);
        // A limit keeps the first fields and says the line had more.
        const std::size_t limit = 1 + random() % 6;
        fields.split(line, separator, limit);
        got.clear();
        for (std::string_view f : fields)
            got.emplace_back(f);
        const auto expected = referenceFields(line, separator);
        // Exactly as many fields as the limit is not a cut: a;b;c with limit 3 gives all three and
        // false, with limit 2 it gives a and b and true.
        ASSERT_EQ(fields.cut(), expected.size() > limit) << line;
        ASSERT_EQ(got,
            std::vector<std::string>(
                expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(std::min(limit, expected.size()))))
            << line;
    }
}

TEST(ManualImportNumbers, SheetNumberTexts)
{
    // A whole number gets no decimals, and any other at least two, with a decimal comma: 234.5
    // becomes 234,50 but 3.14159 keeps its five. The sum 0.1 + 0.2 is slightly above 0.3 as a
    // double and must still give 0,30, and negative zero loses its sign.
    const std::pair<double, const char*> cases[] = {
        { 234.5, "234,50" },
        { 12, "12" },
        { -7.25, "-7,25" },
        { 3.14159, "3,14159" },
        { 0.004, "0,004" },
        { 0, "0" },
        { -0.0, "0" },
        { 0.1 + 0.2, "0,30" },
        { 1234567.891, "1234567,891" },
        { 1e15, "1000000000000000" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(sheetNumberText(value), text) << value;
}

TEST(ManualImportNumbers, NumberTextsAndTheirValues)
{
    // Here whole means that the entire text was read as a number, not that the value has no
    // fraction: 12.5 is whole, while 12abc gives 12 and is not.
    struct Case {
        const char* in;
        const char* normalised;
        double value;
        bool whole;
    };
    // When both signs occur the last one is the decimal sign and the other is dropped, so 1.234,56
    // and 1,234.56 give the same text. A single comma is a decimal comma, even before three
    // digits, and a single point stays a point: 1.000 is read as 1, not as a thousand.
    const Case cases[] = {
        { "1.234,56", "1234.56", 1234.56, true },
        { "1,234.56", "1234.56", 1234.56, true },
        { "-0,50", "-0.50", -0.5, true },
        { " 12,50 ", "12.50", 12.5, true },
        { "12,5", "12.5", 12.5, true },
        { "1234,567", "1234.567", 1234.567, true },
        { "1,234.5", "1234.5", 1234.5, true },
        { "1.234,5", "1234.5", 1234.5, true },
        { "1.000", "1.000", 1, true },
        { "-25", "-25", -25, true },
        { "abc", "abc", 0, false },
        { "12abc", "12abc", 12, false },
        { "", "", 0, false },
    };
    for (const Case& c : cases) {
        // The reading is taken from the normalised text, as readNumber is given a decimal point
        // and no grouping here.
        const std::string normalised = manualNumberText(c.in);
        EXPECT_EQ(normalised, c.normalised) << c.in;
        const NumberReading reading = readNumber(normalised);
        EXPECT_DOUBLE_EQ(reading.value, c.value) << c.in;
        EXPECT_EQ(reading.whole, c.whole) << c.in;
    }
}

// Each test gets its own directory, removed from the concerns of the others, and one job that its
// successive reads share; the counters on the job therefore describe the latest read.
class ManualImportFiles : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& content)
    {
        const auto file = dir.path() / name;
        testing::writeFile(file.string(), content);
        return file;
    }
    TempDir dir;
    JobContext job;
};

TEST_F(ManualImportFiles, CsvTablesOverSeveralFiles)
{
    // The first file starts with a byte order mark, has an empty line and ends with a line of
    // separators and spaces. The mark must not reach the first cell, the empty line gives no row,
    // and the blank line gives a row that is ticked.
    const auto first = write("een.csv",
        "\xEF\xBB\xBF"
        "a;b\r\n\r\nc;d;e;f\r\n;  ;\n");
    const auto second = write("twee.CSV", "kop|kop\nx|\"y|z\"");
    const auto third = write("drie.csv", "kop,kop\ncaf\xE9,1\n");
    ManualReadRequest request;
    // The second path does not exist. A missing file is passed over without failing the run, and
    // it still counts among the four files of the job's progress.
    request.files = { first, dir.path() / "weg.csv", second, third };

    auto read = ImportCSVdata(request, job);
    ASSERT_TRUE(read) << read.error().message;
    const Dataset& table = *read->table;
    // The widest line has four fields, and the check-box column comes before them. Shorter rows,
    // from this file and the others, read as empty in the columns they lack.
    ASSERT_EQ(table.colcount(), 5);
    EXPECT_EQ(table.GetHead(1), "X");
    EXPECT_EQ(table.GetType(1), Dataset::Boolean);
    EXPECT_EQ(table.GetHead(5), "DATA004");
    // The heading of the first file is kept and only those of later files are skipped, which is
    // why "a" and "b" are here and "kop" is not. The single byte E9 of the third file comes out as
    // a UTF-8 é.
    EXPECT_EQ(cellsOf(table),
        (Rows { { "", "a", "b", "", "" }, { "", "c", "d", "e", "f" }, { "1", "", "  ", "", "" },
            { "", "x", "y|z", "", "" }, { "", "café", "1", "", "" } }));
    EXPECT_EQ(job.fileCurrent.load(), 4);
    EXPECT_EQ(job.fileCount.load(), 4);

    request.skipFirstRow = false;
    auto all = ImportCSVdata(request, job);
    ASSERT_TRUE(all);
    // The five rows above plus the two headings that are no longer skipped. The heading of the
    // second file follows the three rows of the first and so is row 4.
    EXPECT_EQ(all->table->rowcount(), 7);
    EXPECT_EQ(all->table->GetCell(4, 2), "kop");
}

TEST_F(ManualImportFiles, CsvEdgesOfFilesAndLines)
{
    std::string wide;
    for (int i = 1; i <= 101; ++i)
        wide += (i > 1 ? "," : "") + std::string("v") + std::to_string(i);
    // The short line comes first, so the table has to widen after a row is already stored. The
    // last line has no line end and must still be read.
    const auto file = write("breed.csv", "kort\n" + wide);
    ManualReadRequest request;
    request.files = { file };
    auto read = ImportCSVdata(request, job);
    ASSERT_TRUE(read);
    // The check-box column and 101 data columns, the most a table holds. The headings count the
    // data columns alone, so column 102 is DATA101.
    EXPECT_EQ(read->table->colcount(), 102);
    EXPECT_EQ(read->table->GetHead(102), "DATA101");
    EXPECT_EQ(read->table->GetCell(2, 102), "v101");
    EXPECT_EQ(read->table->GetCell(1, 102), "");

    // One field more than the table can hold refuses the file, naming the line.
    const auto wider = write("breder.csv", "kort\n\n" + wide + ",v102\n");
    // The valid file goes first, so the error has to name the second one and count lines within it
    // rather than over the whole run.
    request.files = { file, wider };
    auto refused = ImportCSVdata(request, job);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().line, 3);
    EXPECT_EQ(refused.error().file, wider.string());
    EXPECT_NE(refused.error().message.find("Regel 3 van " + wider.string()), std::string::npos)
        << refused.error().message;

    // No files is no error: the result is a table with just the check-box column and no rows.
    request.files = {};
    auto none = ImportCSVdata(request, job);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->table->colcount(), 1);
    EXPECT_EQ(none->table->rowcount(), 0);

    // A file that cannot be read fails the run and names the file.
    std::filesystem::create_directory(dir.path() / "map.csv");
    // A directory with the name of a CSV file exists but cannot be read as one. Unlike a missing
    // file, this stops the run, even though the file before it was good.
    request.files = { file, dir.path() / "map.csv" };
    auto failed = ImportCSVdata(request, job);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("map.csv"), std::string::npos) << failed.error().message;
}

TEST(ManualImportReaders, ReaderByTheFirstFile)
{
    using Files = std::vector<std::filesystem::path>;
    // The extension of the first file decides, whatever its case; later files have no say. An
    // unknown extension and an empty list give no reader.
    EXPECT_EQ(readerJobFor(Files { "a.XLSX", "b.csv" }), JobCode::ManualWorkbookRead);
    EXPECT_EQ(readerJobFor(Files { "a.Xls" }), JobCode::ManualWorkbookRead);
    EXPECT_EQ(readerJobFor(Files { "a.CSV", "b.xlsx" }), JobCode::ManualCsvRead);
    EXPECT_EQ(readerJobFor(Files { "a.txt" }), std::nullopt);
    EXPECT_EQ(readerJobFor(Files {}), std::nullopt);
}

TEST_F(ManualImportFiles, SpreadsheetBoundsAndWidths)
{
    // Builds a sheet of three by three cells in which each cell holds its own address, so that a
    // shifted row or column shows in the expected values.
    testing::XlsxParts abc;
    abc.dimension = "A1:C3";
    for (int r = 1; r <= 3; ++r) {
        abc.sheetData += "<row r=\"" + std::to_string(r) + "\">";
        for (char c : std::string("ABC"))
            abc.sheetData += std::string("<c r=\"") + c + std::to_string(r) + "\" t=\"inlineStr\"><is><t>" + c
                + std::to_string(r) + "</t></is></c>";
        abc.sheetData += "</row>";
    }
    const auto a1c3 = dir.path() / "a1c3.xlsx";
    ASSERT_TRUE(testing::writeXlsxPackage(a1c3, abc));
    testing::XlsxParts offset;
    // The used cells begin at column C. The reader must move them to the first data column, so C1
    // ends up in DATA001 and D2 in DATA002.
    offset.sheetData = "<row r=\"1\"><c r=\"C1\"><v>1.5</v></c><c r=\"D1\"><v>2</v></c></row>"
                       "<row r=\"2\"><c r=\"D2\"><v>0.004</v></c></row>"; // no dimension: scanned
    const auto c1d2 = dir.path() / "c1d2.xlsx";
    ASSERT_TRUE(testing::writeXlsxPackage(c1d2, offset));

    ManualReadRequest request;
    request.files = { a1c3 };
    auto one = ImportEXCELdata(request, job);
    ASSERT_TRUE(one) << one.error().message;
    // A sheet brings one empty column after its last used one: the check box, A to C and that
    // extra column make five.
    EXPECT_EQ(one->table->colcount(), 5); // X and DATA001..DATA004
    EXPECT_EQ(one->table->rowcount(), 3);
    // Four rows are stored while rowcount() says three. Cells are numbered from 0 along the rows,
    // so the check box of the fourth row is cell 3 * 5 = 15.
    EXPECT_EQ(one->table->storedCells(), 4 * 5); // and the trailing empty row, ticked
    EXPECT_EQ(one->table->storedCell(15), "1");
    EXPECT_EQ(cellsOf(*one->table).front(), (std::vector<std::string> { "", "A1", "B1", "C1", "" }));
    EXPECT_EQ(job.status.get(), "MUT");

    request.files = { a1c3, a1c3 };
    auto twice = ImportEXCELdata(request, job);
    ASSERT_TRUE(twice);
    // The trailing empty row of the first sheet now lies between the two and counts as row 4,
    // ticked. The second sheet loses its first row, so A2 is in row 5 and A3 in row 6; its own
    // trailing row stays out of the count.
    EXPECT_EQ(twice->table->rowcount(), 6);
    EXPECT_EQ(twice->table->GetCell(5, 2), "A2");
    EXPECT_EQ(twice->table->GetCell(4, 1), "1");
    request.skipFirstRow = false;
    auto noSkip = ImportEXCELdata(request, job);
    ASSERT_TRUE(noSkip);
    EXPECT_EQ(noSkip->table->rowcount(), 7);

    // An offset sheet first, then a wider one: earlier rows widen.
    request.skipFirstRow = true;
    // The order matters: the narrow sheet must be stored first for its rows to need widening. The
    // missing workbook and the CSV file between the two must not disturb the rows that follow.
    request.files = { c1d2, dir.path() / "weg.xlsx", dir.path() / "x.csv", a1c3 };
    testing::writeFile((dir.path() / "x.csv").string(), "a;b");
    auto mixed = ImportEXCELdata(request, job);
    ASSERT_TRUE(mixed) << mixed.error().message;
    EXPECT_EQ(mixed->table->GetHead(6), "DATA005");
    EXPECT_EQ(mixed->table->colcount(), 6);
    const Rows rows = cellsOf(*mixed->table);
    ASSERT_EQ(rows.size(), 5U); // the trailing row of the last sheet is not counted
    EXPECT_EQ(rows[0], (std::vector<std::string> { "", "1,50", "2", "", "", "" }));
    EXPECT_EQ(rows[1], (std::vector<std::string> { "", "", "0,004", "", "", "" }));
    // The trailing row of the offset sheet, kept and ticked because another sheet follows it.
    EXPECT_EQ(rows[2], (std::vector<std::string> { "1", "", "", "", "", "" }));
    EXPECT_EQ(rows[3], (std::vector<std::string> { "", "A2", "B2", "C2", "", "" }));
    ASSERT_EQ(mixed->passedOver.size(), 1U); // the CSV file; the missing one silently
    EXPECT_NE(mixed->passedOver[0].find("x.csv"), std::string::npos);

    request.files = { dir.path() / "x.csv" };
    auto nothing = ImportEXCELdata(request, job);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->table->rowcount(), 0); // never below 0
}

// A line of /proc/self/status in bytes; -1 when the system has none.
std::int64_t statusBytes(std::string_view key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon after the key keeps a longer name with the same beginning from matching. The
        // system gives these sizes in kB, so "VmRSS: 2048 kB" becomes 2048 * 1024 = 2097152; stoll
        // skips the blanks before the number and stops at the unit.
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::stoll(line.substr(key.size() + 1)) * 1024;
    }
    return -1;
}

// How far the resident peak of the process rose above its size while `run`
// ran; -1 when the system cannot tell.
std::int64_t residentPeakGrowth(const std::function<void()>& run)
{
    {
        std::ofstream clear("/proc/self/clear_refs");
        // Writing 5 to clear_refs sets the peak back to the present size; without it VmHWM would
        // still show the highest point of earlier tests. The flush makes a refused write show up
        // here instead of in the destructor.
        if (!(clear << "5" << std::flush))
            return -1; // the peak cannot be reset
    }
    // Taken after the reset and before the run, so that memory the process already held is not
    // charged to the reader.
    const std::int64_t before = statusBytes("VmRSS");
    run();
    const std::int64_t peak = statusBytes("VmHWM");
    return before < 0 || peak < 0 ? -1 : std::max<std::int64_t>(0, peak - before);
}

TEST_F(ManualImportFiles, HostileFilesAreRefusedWithinLittleMemory)
{
    // Each once took gigabytes (a table as wide and long as the sheet's
    // coordinates, or as the first line's separators).
    const std::filesystem::path fixtures = std::filesystem::path(TALLYRIN_FIXTURES_DIR) / "manual";
    // The fixture is kept compressed and unpacked into the temporary directory, because the reader
    // takes a plain CSV file. The size check below shows that the unpacking gave the large file
    // the test needs.
    const auto wideCsv
        = write("csv_wide.csv", tallyrin::testing::readGzipFile((fixtures / "csv_wide.csv.gz").string()));
    ASSERT_GT(std::filesystem::file_size(wideCsv), 1'000'000U);
    struct Case {
        std::filesystem::path file;
        std::int64_t line; // the line or row the message names
        std::string said;
    };
    const Case cases[] = {
        { fixtures / "xlsx_farcell.xlsx", 1048576, "Rij 1048576 van " },
        { fixtures / "xlsx_badref.xlsx", 0, "rij 99999999999" },
        { fixtures / "xlsx_two_far_cells.xlsx", 1000000, "Rij 1000000 van " },
        // One cell of 256 MiB in a 263 KB book.
        { fixtures / "xlsx_one_huge_cell.xlsx", 1, "De cel A1 bevat een tekst van meer dan 1048576 bytes" },
        // 1,000 and 10,000 cells that use one shared string of nearly 1 MiB
        // (a 5 and a 24 KB book): once a table of 1 GB and a bad_alloc.
        { fixtures / "xlsx_shared_string_1k_refs.xlsx", 52, "samen meer dan 512 MB tekst" },
        { fixtures / "xlsx_shared_string_10k_refs.xlsx", 52, "samen meer dan 512 MB tekst" },
        { wideCsv, 1, "Regel 1 van " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        ManualReadRequest request;
        request.files = { c.file };
        // The result needs some value before the lambda assigns it. It starts as an error without
        // text, so the message checks below cannot pass unless the reader filled it in.
        Result<ManualReadResult> read = Error {};
        const std::int64_t growth = residentPeakGrowth([&] {
            // The reader is picked by extension, so CSV files and workbooks can share one list of
            // cases.
            read = readerJobFor(request.files) == JobCode::ManualCsvRead ? ImportCSVdata(request, job)
                                                                         : ImportEXCELdata(request, job);
        });
        // Must stop the test on failure, since the lines below ask for an error that a successful
        // read does not have.
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().message.find(c.said), std::string::npos) << read.error().message;
        EXPECT_NE(read.error().message.find(c.file.string()), std::string::npos) << read.error().message;
        EXPECT_EQ(read.error().line, c.line);
        // Without a usable measurement only the memory bound is skipped; the refusal and its
        // message have been checked by now.
        if (growth >= 0) {
            std::printf("peak memory of the reader on %s: %.1f MB\n", c.file.filename().c_str(),
                static_cast<double>(growth) / (1 << 20));
            // The bound is 64 * 1048576 = 67108864 bytes of growth above the size before the read.
            EXPECT_LT(growth, 64 << 20);
        }
    }
}

TEST_F(ManualImportFiles, XlsBooksAreReadOutsideTheProcess)
{
    // The same book as .xls and .xlsx gives the same table; a file the .xls
    // library stumbles on costs its helper process and not this one.
    const std::filesystem::path fixtures = std::filesystem::path(TALLYRIN_FIXTURES_DIR);
    ManualReadRequest request;
    request.files = { fixtures / "manual" / "mutaties.xlsx" };
    auto xlsx = ImportEXCELdata(request, job);
    ASSERT_TRUE(xlsx) << xlsx.error().message;
    const auto hostile = fixtures / "fuzz" / "manual_spreadsheet" / "fuzz_crash_min.xls";
    // The good book comes first, so its rows stand at the front of the table whatever becomes of
    // the second file.
    request.files = { fixtures / "manual" / "mutaties.xls", hostile };
    request.skipFirstRow = false;
    auto xls = ImportEXCELdata(request, job);
    // Two outcomes are accepted: the run fails with an error that names the second file, or it
    // succeeds, and then a reason for passing a file over may name that file and no other.
    if (!xls) {
        EXPECT_NE(xls.error().message.find(hostile.string()), std::string::npos) << xls.error().message;
        return;
    }
    Rows rows = cellsOf(*xls->table);
    // Cuts the table to the length of the .xlsx one, which drops the trailing row and anything the
    // second file added after the first book.
    rows.resize(static_cast<std::size_t>(xlsx->table->rowcount()));
    EXPECT_EQ(rows, cellsOf(*xlsx->table));
    for (const std::string& reason : xls->passedOver)
        EXPECT_NE(reason.find(hostile.string()), std::string::npos) << reason;
}

TEST_F(ManualImportFiles, SheetCellsAreKeptSparseAndTheTableBounded)
{
    // A dimension that claims the whole sheet: only the cells count.
    testing::XlsxParts claimed;
    // The declared range would be over a million rows of 16384 columns. The used columns are B,
    // the 2nd, to CX, the 102nd, which makes 102 - 2 + 1 = 101, just as many as a table can hold.
    claimed.dimension = "A1:XFD1048576";
    claimed.sheetData = "<row r=\"1\"><c r=\"B1\"><v>1</v></c></row>"
                        "<row r=\"4\"><c r=\"CX4\"><v>2</v></c></row>"; // columns B to CX: 101
    const auto wide = dir.path() / "claimed.xlsx";
    ASSERT_TRUE(testing::writeXlsxPackage(wide, claimed));
    ManualReadRequest request;
    request.files = { wide };
    auto read = ImportEXCELdata(request, job);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->table->colcount(), 103); // X, 101 used columns and the one after them
    EXPECT_EQ(read->table->storedCells(), 5 * 103); // rows 1 to 4 and the one after
    EXPECT_EQ(read->table->GetCell(1, 2), "1");
    // B is the first used column and lands in table column 2, after the check box, so CX happens
    // to keep its own number, 102.
    EXPECT_EQ(read->table->GetCell(4, 102), "2");
    EXPECT_EQ(read->table->GetCell(2, 1), "1"); // an empty row between, ticked

    // One column further apart is refused, naming the row.
    claimed.sheetData += "<row r=\"9\"><c r=\"A9\"><v>3</v></c></row>";
    // Overwrites the same workbook. The new cell in column A stretches the used range to A to CX,
    // 102 columns, and the message must name row 9, where the range became too wide.
    ASSERT_TRUE(testing::writeXlsxPackage(wide, claimed));
    auto refused = ImportEXCELdata(request, job);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().line, 9);
    EXPECT_NE(refused.error().message.find("Rij 9 van " + wide.string()), std::string::npos) << refused.error().message;

    // A table past the memory limit stops the run with a message; the same
    // files read under the machine's limit.
    testing::XlsxParts tall;
    std::string lines;
    // Fills the sheet and the CSV text with the same rows, so that both readers meet the same
    // amount of data under the same limit.
    for (int r = 1; r <= 5000; ++r) {
        tall.sheetData += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>"
            + std::to_string(r) + "</v></c><c r=\"B" + std::to_string(r)
            + "\" t=\"inlineStr\"><is><t>regel</t></is></c></row>";
        lines += std::to_string(r) + ";regel\n";
    }
    const auto tallSheet = dir.path() / "lang.xlsx";
    ASSERT_TRUE(testing::writeXlsxPackage(tallSheet, tall));
    const auto tallCsv = write("lang.csv", lines);
    for (const auto& file : { tallSheet, tallCsv }) {
        SCOPED_TRACE(file.filename().string());
        request.files = { file };
        // Far too small for 5000 rows, so the reader has to stop part way and say so instead of
        // running out of memory.
        request.memoryLimit = 64 * 1024;
        auto stopped = readerJobFor(request.files) == JobCode::ManualCsvRead ? ImportCSVdata(request, job)
                                                                             : ImportEXCELdata(request, job);
        ASSERT_FALSE(stopped);
        EXPECT_NE(stopped.error().message.find("te groot om in te lezen"), std::string::npos)
            << stopped.error().message;
        EXPECT_NE(stopped.error().message.find(file.string()), std::string::npos);
        // Setting 0 drops the limit given above, and the same request must then read the whole
        // file.
        request.memoryLimit = 0;
        auto whole = readerJobFor(request.files) == JobCode::ManualCsvRead ? ImportCSVdata(request, job)
                                                                           : ImportEXCELdata(request, job);
        ASSERT_TRUE(whole) << whole.error().message;
        // Shows that the earlier refusal came from the limit and not from the contents of the
        // file.
        EXPECT_EQ(whole->table->rowcount(), 5000);
    }
}

// A small administration in a fresh working database.
class ManualImportWriters : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(file, database::financialTables()).ok());
    }

    // The first entry of each row is its tick and the rest are its data cells, so a row needs at
    // least one entry. The cells go through the builder the readers' tables are made with, which
    // lets rows differ in length.
    Dataset table(const Rows& rows)
    {
        Dataset t = newImportTable();
        ImportTableBuilder builder(t);
        for (const auto& row : rows) {
            std::vector<std::string> cells(row.begin() + 1, row.end());
            builder.appendRow(cells);
            // Set after the append, because rowcount() is then the number of the new row.
            t.AddCell(row[0], t.rowcount(), 1);
        }
        return t;
    }

    Rows query(const std::string& sql)
    {
        auto db = tallyrin::testing::openWritable(file.string());
        EXPECT_TRUE(db);
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement) << sql;
        Rows rows;
        while (statement->step()) {
            std::vector<std::string> row;
            // NULL is written as a word, so that a column that was not filled can be told from one
            // that got an empty text.
            for (int c = 0; c < statement->columnCount(); ++c)
                row.push_back(statement->isNull(c) ? "NULL" : statement->text(c));
            rows.push_back(row);
        }
        return rows;
    }

    TempDir dir;
    std::filesystem::path file;
    JobContext job;
    Administration admin { "ACME", "2024" };
};

TEST_F(ManualImportWriters, AmountsAndTheirSides)
{
    // The sign decides the side and is not stored: 12,50 gives 12.5 on D and -12,50 gives 12.5 on
    // C. Zero, an empty cell and a text that is no number go to C.
    const Rows rows = {
        { "", "12,50" },
        { "", "-12,50" },
        { "", "-25" },
        { "", "7" },
        { "", "0" },
        { "", "" },
        { "", "abc" },
        { "", "1.234,56" },
        { "", "1,234.56" },
        { "", "12,5" },
    };
    const Dataset t = table(rows);
    // The codes run parallel to the columns of the table. The empty one stands for the check-box
    // column, which has no field in the database.
    const std::vector<std::string> codes = { "", "amnt" };
    auto written = SchrijfTransactieData(file, { &t, &codes }, admin, job);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written->rowsWritten, 10);
    // Only "abc" counts as unreadable; an empty amount does not. The notice names the row by its
    // number in the table and the column by its heading.
    EXPECT_EQ(written->unreadableCount, 1);
    EXPECT_EQ(written->notice().find("rij 7, kolom DATA001: abc") != std::string::npos, true) << written->notice();
    // Casting to text shows how each value was stored: a number has a decimal point, as in 25.0,
    // while the empty text and "abc" come back unchanged, so nothing the user typed is lost.
    EXPECT_EQ(query("SELECT CAST(amnt AS TEXT), amntTp, companyIdent, fiscalYear FROM Transactieregels ORDER BY rowid"),
        (Rows { { "12.5", "D", "ACME", "2024" }, { "12.5", "C", "ACME", "2024" }, { "25.0", "C", "ACME", "2024" },
            { "7.0", "D", "ACME", "2024" }, { "0.0", "C", "ACME", "2024" }, { "", "C", "ACME", "2024" },
            { "abc", "C", "ACME", "2024" }, { "1234.56", "D", "ACME", "2024" }, { "1234.56", "D", "ACME", "2024" },
            { "12.5", "D", "ACME", "2024" } }));
}

TEST_F(ManualImportWriters, DebitAndCreditColumnsGiveTheNetAmount)
{
    // The amount is debit minus credit, and its sign gives the side: 100 - 40 is 60 on D, and 10 -
    // 40 is -30, stored as 30 on C. With both cells empty the amount stays empty.
    const Rows rows
        = { { "", "100,00", "" }, { "", "", "40" }, { "", "100", "40" }, { "", "10", "40" }, { "", "", "" } };
    const Dataset t = table(rows);
    const std::vector<std::string> codes = { "", "amntPlus", "amntMinus" };
    // A debit column is enough to meet the demand for an amount; with neither kind of amount
    // column the mutation table is refused.
    EXPECT_TRUE(bCheckVerplichteKolommen("MUT", { "", "trDt", "accID", "amntPlus" }));
    EXPECT_FALSE(bCheckVerplichteKolommen("MUT", { "", "trDt", "accID" }));
    auto written = SchrijfTransactieData(file, { &t, &codes }, admin, job);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(query("SELECT CAST(amnt AS TEXT), amntTp FROM Transactieregels ORDER BY rowid"),
        (Rows { { "100.0", "D" }, { "40.0", "C" }, { "60.0", "D" }, { "30.0", "C" }, { "", "C" } }));
}

TEST_F(ManualImportWriters, MutationRowsWithTheirMasterRows)
{
    // Columns: X, date, account, description, kind, journal, journal text, relation, customer, name, amount
    const Rows rows = {
        { "1", "Datum", "Rekening", "", "", "", "", "", "", "", "Bedrag" }, // a heading, ticked
        { "", "2024-01-02", "8000", "Omzet", " Balans ", "V", "Verkoop", "", "K1", "Klant een", "100" },
        { "", "2024-01-03", "8000", "Andere naam", "kosten", "V", "Anders", "", "", "", "-50" },
        { "", "2024-01-04", "", "", "", "", "", "", "K2", "", "5" },
        { "", "2024-01-05", "1300", "Debiteuren", "Overig", "", "", "R9", "", "", "5" },
    };
    const Dataset t = table(rows);
    // An empty customer leaves the relation column's value; a filled one replaces it.
    const std::vector<std::string> codes
        = { "", "trDt", "accID", "accDesc", "accTp", "jrnID", "jrnDesc", "custSupID", "custID", "custName", "amnt" };
    ASSERT_TRUE(bCheckVerplichteKolommen("MUT", codes));
    auto written = SchrijfTransactieData(file, { &t, &codes }, admin, job);
    ASSERT_TRUE(written) << written.error().message;
    // Five rows less the ticked heading. Its words would otherwise have ended up as an account and
    // a date.
    EXPECT_EQ(written->rowsWritten, 4);
    // No column was given the code desc, so it is NULL, while an empty relation cell is stored as
    // empty text. The third line has no account and is written all the same, but it adds nothing
    // to the ledger table.
    EXPECT_EQ(query("SELECT trDt, accID, \"desc\", custSupID, amntTp FROM Transactieregels ORDER BY rowid"),
        (Rows { { "2024-01-02", "8000", "NULL", "K1", "D" }, { "2024-01-03", "8000", "NULL", "", "C" },
            { "2024-01-04", "", "NULL", "K2", "D" }, { "2024-01-05", "1300", "NULL", "R9", "D" } }));
    // The first row of a key wins; the ledger kind is read from its words.
    EXPECT_EQ(query("SELECT accID, accDesc, accTp, companyIdent FROM Grootboek ORDER BY accID"),
        (Rows { { "1300", "Debiteuren", "Overig", "ACME" }, { "8000", "Omzet", "B", "ACME" } }));
    // Lines that name no journal go to the import's own.
    EXPECT_EQ(query("SELECT jrnID FROM Transactieregels ORDER BY rowid"),
        (Rows { { "V" }, { "V" }, { "IMPORT" }, { "IMPORT" } }));
    // V takes the text of its first line, and its kind stays NULL because no column gives one. The
    // import's own journal is added once, although two lines use it.
    EXPECT_EQ(query("SELECT jrnID, \"desc\", jrnTp FROM Dagboek ORDER BY jrnID"),
        (Rows { { "IMPORT", "Handmatige import zonder dagboek", "Z" }, { "V", "Verkoop", "NULL" } }));
    // Relations are collected from the final key of each line, so both K1 from the customer column
    // and R9 from the relation column appear, and the line without either adds none.
    EXPECT_EQ(query("SELECT custSupID, custSupName, CUSTstatus FROM Relaties ORDER BY custSupID"),
        (Rows { { "K1", "Klant een", "C" }, { "K2", "NULL", "C" }, { "R9", "NULL", "C" } }));
    // The progress counts the rows to be written, without the ticked one, and has to reach its
    // total by the end.
    EXPECT_EQ(job.total.load(), 4);
    EXPECT_EQ(job.current.load(), 4);
}

TEST_F(ManualImportWriters, AFailingStatementRollsBackTheWholeJob)
{
    {
        // The block closes this connection before the writer opens the database; the trigger
        // itself is part of the database and stays.
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON Transactieregels WHEN NEW.accID = 'fout' "
                             "BEGIN SELECT RAISE(ABORT, 'regel geweigerd'); END")
                        .ok());
    }
    // The first row is good and the second is refused by the trigger, so there is something to
    // undo when the failure comes.
    const Dataset t = table({ { "", "2024-01-01", "1000", "1" }, { "", "2024-01-02", "fout", "2" } });
    const std::vector<std::string> codes = { "", "trDt", "accID", "amnt" };
    auto written = SchrijfTransactieData(file, { &t, &codes }, admin, job);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("regel geweigerd"), std::string::npos);
    EXPECT_EQ(query("SELECT COUNT(*) FROM Transactieregels"), (Rows { { "0" } }));
    // The accounts belong to the same transaction as the lines; a failed job must not leave a
    // ledger row without its lines.
    EXPECT_EQ(query("SELECT COUNT(*) FROM Grootboek"), (Rows { { "0" } }));

    // A separate job that is cancelled before it starts. The writer has to notice this itself and
    // report it as a cancellation, which callers can tell from a failed statement.
    JobContext cancelled;
    cancelled.requestCancel();
    auto stopped = SchrijfTransactieData(file, { &t, &codes }, admin, cancelled);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, ErrorKind::Cancelled);
}

TEST_F(ManualImportWriters, LedgerAndRelationTables)
{
    // Keys are trimmed, so " 0100 " repeats the first row and is dropped, and a key of blanks
    // counts as none. The ticked row is left out as well.
    const Rows ledgerRows = { { "", "0100", "Gebouwen", "balans", "Oud" }, { "", " 0100 ", "Dubbel", "", "" },
        { "", "   ", "Leeg ID", "", "" }, { "1", "0200", "Aangevinkt", "", "" },
        { "", "4000", "Huur", "Kosten", "Nieuw" } };
    const Dataset ledger = table(ledgerRows);
    // Two columns carry the code accDesc and the later one wins, so account 0100 is stored as
    // "Oud" and not as "Gebouwen".
    const std::vector<std::string> ledgerCodes = { "", "accID", "accDesc", "accTp", "accDesc" };
    EXPECT_FALSE(bCheckVerplichteKolommen("GRB", { "", "accDesc" }));
    EXPECT_EQ(requiredColumnsText("GRB"), "Grootboeknummer");
    auto ledgers = SchrijfGrootboekTabel(file, { &ledger, &ledgerCodes }, admin);
    ASSERT_TRUE(ledgers) << ledgers.error().message;
    EXPECT_EQ(query("SELECT accID, accDesc, accTp, fiscalYear FROM Grootboek ORDER BY accID"),
        (Rows { { "0100", "Oud", "B", "2024" }, { "4000", "Nieuw", "P", "2024" } }));

    const Dataset relations
        = table({ { "", " 12345 ", "Jansen", "NL" }, { "", "12345", "Tweede", "BE" }, { "", "", "Zonder", "" } });
    // The code "Leeg" leaves its column out, which is why the country stays NULL below although
    // the cells are filled.
    const std::vector<std::string> relationCodes = { "custSupID", "custSupID", "custSupName", "Leeg" };
    // The check-box column carries no text: the later column gives the key.
    auto written = SchrijfRelatietabel(file, { &relations, &relationCodes }, admin);
    ASSERT_TRUE(written);
    // Both rows with a key are counted, yet the table keeps just the first, "Jansen". The row with
    // an empty key is neither counted nor stored.
    EXPECT_EQ(written->rowsWritten, 2);
    EXPECT_EQ(query("SELECT custSupID, custSupName, CUSTstatus, companyIdent, taxRegistrationCountry FROM Relaties"),
        (Rows { { "12345", "Jansen", "C", "ACME", "NULL" } }));
}

TEST_F(ManualImportWriters, TrialBalanceIsReplacedOnlyByRowsWithAnAccount)
{
    {
        // Of these three rows only account 1 belongs to company A and year 2023. The others differ
        // in year or in company and have to survive the replacement.
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("INSERT INTO Kolommenbalans (accID, AmtCurrent, companyIdent, fiscalYear) VALUES "
                             "('1', 1, 'A', '2023'), ('2', 2, 'A', '2022'), ('3', 3, 'B', '2023')")
                        .ok());
    }
    const Dataset t = table({ { "", "1000", "Kas", "1.234,56", "12,5", "M1" }, { "", "1000", "Dubbel", "1", "", "" },
        { "", "2000", "Bank", "n.v.t.", "-3", "" } });
    // Without an account column no row can be written, and the balance already stored must then
    // stay as it is instead of being cleared.
    const std::vector<std::string> none = { "", "accDesc" };
    auto kept = SchrijfKolommenbalansTabel(file, { &t, &none }, { "A", "2023", "G" });
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->rowsWritten, 0);
    EXPECT_EQ(query("SELECT accID FROM Kolommenbalans ORDER BY accID"), (Rows { { "1" }, { "2" }, { "3" } }));

    const std::vector<std::string> codes = { "", "accID", "accDesc", "AmtCurrent", "AmtPrevious", "CUSTOMmap1" };
    // The old rows of this company and year give way to the new ones. The second row for account
    // 1000 is dropped, and the third value of the administration goes to mappingGroup.
    auto written = SchrijfKolommenbalansTabel(file, { &t, &codes }, { "A", "2023", "G" });
    ASSERT_TRUE(written) << written.error().message;
    // "n.v.t." is counted and still stored as the user typed it; the empty amount lies in the
    // dropped row.
    EXPECT_EQ(written->unreadableCount, 1);
    EXPECT_EQ(
        query("SELECT accID, accDesc, CAST(AmtCurrent AS TEXT), CAST(AmtPrevious AS TEXT), CUSTOMmap1, "
              "mappingGroup, companyIdent, fiscalYear FROM Kolommenbalans ORDER BY companyIdent, fiscalYear, accID"),
        (Rows { { "2", "NULL", "2.0", "NULL", "NULL", "NULL", "A", "2022" },
            { "1000", "Kas", "1234.56", "12.5", "M1", "G", "A", "2023" },
            { "2000", "Bank", "n.v.t.", "-3.0", "", "G", "A", "2023" },
            { "3", "NULL", "3.0", "NULL", "NULL", "NULL", "B", "2023" } }));
}

TEST_F(ManualImportWriters, CompanyDataRows)
{
    ManualCompany company;
    company.sMICompanyID = "ACME";
    company.sMICompanyName = "Acme BV";
    company.sMIFiscalYear = "2024";
    company.sMICurrency = "EUR";
    company.sMIcountry = "NL";
    {
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db);
        ASSERT_TRUE(MISchrijfBedrijfsgegevens(*db, company, "2026-12-17").ok());
        // Written a second time on purpose: the general table gets another row, while the address
        // table keeps the one it has.
        ASSERT_TRUE(MISchrijfBedrijfsgegevens(*db, company, "2026-12-17").ok());
    }
    // Fields without a value in the company data, such as the software version and the source
    // file, are stored as empty text and not as NULL.
    EXPECT_EQ(query("SELECT fiscalYear, curCode, dateCreated, softwareVersion, companyIdent, companyName, "
                    "taxRegistrationCountry, sourceFileName FROM Algemeen"),
        (Rows { { "2024", "EUR", "2026-12-17", "", "ACME", "Acme BV", "NL", "" },
            { "2024", "EUR", "2026-12-17", "", "ACME", "Acme BV", "NL", "" } }));
    // One address after two calls, under the key **** instead of a relation's own. It takes the
    // country and the company from the data given.
    EXPECT_EQ(query("SELECT custSupID, ADRESsoort, ADRESstatus, streetname, country, companyIdent FROM Adressen"),
        (Rows { { "****", "S", "C", "", "NL", "ACME" } }));
}

} // namespace
} // namespace tallyrin::import
