/*
 * Checks the sheet reader by writing packages or taking fixture files and comparing what comes
 * back cell by cell. readAll opens the first sheet, asks its used range and collects the rows into
 * a map of Seen values keyed by row and column, both from 0; several tests call openFirstSheet,
 * usedRange and readRows themselves to check their order and errors. Two tests also measure how
 * far resident memory grows during a read. The date helpers are tested directly, without a file.
 */
#include "platform/sheet_reader.h"
#include "platform/xlsx_book.h"
#include "platform/zip_writer.h"
#include "support/office_convert.h"
#include "support/temp_dir.h"
#include "support/xlsx_package.h"

#include <charconv>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tallyrin::sheet {
namespace {

using testing::TempDir;

// A cell as the tests compare it.
struct Seen {
    CellKind kind = CellKind::Empty;
    std::string value; // text, number, "date 2024-02-29" or "date none"
    bool operator==(const Seen&) const = default;
};

// Lets gtest print a readable cell when a comparison fails. It must stay in the namespace of Seen,
// where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << static_cast<int>(s.kind) << ":" << s.value;
}

// Fifteen significant digits hide noise in the last bits of a double, so values that went through
// another program still compare equal as text. The result is far shorter than 64 characters, so
// the error code is not looked at; to_chars writes no terminating zero, and written.ptr marks the
// end.
std::string numberText(double v)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 15);
    return std::string(text, written.ptr);
}

struct Sheet {
    // Counted from 0 with the ends excluded: B2:F5 gives rows 1 to 5 and columns 1 to 6.
    UsedRange range;
    std::map<std::pair<std::int64_t, std::int64_t>, Seen> cells;
};

// Passes on the first error from opening, the range or the rows unchanged. A position without an
// entry in cells was not handed over by the reader, which is not the same as an entry of kind
// Blank.
Result<Sheet> readAll(const std::filesystem::path& file, WorkbookFormat format)
{
    auto opened = openFirstSheet(file, format);
    if (!opened)
        return opened.error();
    Sheet sheet;
    auto range = (*opened)->usedRange();
    if (!range)
        return range.error();
    sheet.range = *range;
    Status read = (*opened)->readRows([&](std::int64_t row, std::span<const Cell> cells) -> Status {
        for (const Cell& c : cells) {
            Seen s { c.kind, {} };
            // Text is copied because the map outlives the callback. A date cell also has kind
            // Number, so isDate must be tested before the kind. Month and day get no leading zero,
            // as in "date 2024-2-29". Error cells match no branch and keep an empty value.
            if (c.kind == CellKind::Text)
                s.value = std::string(c.text);
            else if (c.isDate && c.hasDate)
                s.value = "date " + std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-"
                    + std::to_string(c.date.day);
            else if (c.isDate)
                s.value = "date none";
            else if (c.kind == CellKind::Number || c.kind == CellKind::Boolean)
                s.value = numberText(c.number);
            sheet.cells[{ row, c.column }] = s;
        }
        return {};
    });
    if (!read.ok())
        return read.error();
    return sheet;
}

TEST(SheetReader, SerialDatesOfBothDateSystems)
{
    struct Case {
        double serial;
        bool date1904;
        bool ok;
        CalendarDate date;
    };
    // In the 1900 system serial 1 is 1 January 1900 and 60 a day that never existed, so from 61 on
    // the count runs one ahead of the calendar. In the 1904 system 0 is the first day. The same
    // day therefore differs by 1462: 45351 and 43889 both give 29 February 2024.
    const Case cases[] = {
        { 1, false, true, { 1900, 1, 1 } },
        { 59, false, true, { 1900, 2, 28 } },
        { 60, false, false, {} }, // the 29 February 1900 that was not
        { 61, false, true, { 1900, 3, 1 } },
        { 45351.75, false, true, { 2024, 2, 29 } }, // the time of day is dropped
        { 0.5, false, false, {} }, // a time alone
        { 0, true, true, { 1904, 1, 1 } },
        { 43889, true, true, { 2024, 2, 29 } },
        { -1, false, false, {} },
    };
    for (const Case& c : cases) {
        CalendarDate date;
        EXPECT_EQ(serialDate(c.serial, c.date1904, date), c.ok) << c.serial;
        if (c.ok) {
            EXPECT_EQ(date.year, c.date.year) << c.serial;
            EXPECT_EQ(date.month, c.date.month) << c.serial;
            EXPECT_EQ(date.day, c.date.day) << c.serial;
        }
    }
}

TEST(SheetReader, DateFormatCodes)
{
    // Letters count only as live code: a d in quoted text, behind a backslash or in [Red] must not
    // turn an amount into a date, while the escaped hyphens in a real date code do no harm.
    const std::pair<const char*, bool> cases[] = {
        { "yyyy\\-mm\\-dd", true },
        { "d/m/yyyy", true },
        { "[h]:mm:ss", true },
        { "hh:mm", true },
        { "General", false },
        { "0.00", false },
        { "#,##0.00 \"dagen\"", false }, // the d is quoted text
        { "[Red]0.00", false },
        { "[$-413]0.00", false },
        { "0\\d", false }, // an escaped d
        { "0.00;[Red]-0.00", false },
    };
    for (const auto& [code, date] : cases)
        EXPECT_EQ(isDateFormatCode(code), date) << code;
    // Built-in ids can stand in a file without a format code, so these are judged by number alone.
    EXPECT_TRUE(isDateFormatId(14));
    EXPECT_TRUE(isDateFormatId(22));
    EXPECT_FALSE(isDateFormatId(4));
}

// The peak of the process's resident memory since the last reset, in bytes;
// the reset makes the next peak start from what is resident now.
std::int64_t residentPeak(bool reset)
{
    // On Linux, writing 5 to clear_refs sets VmHWM back to the present resident size. The block
    // closes the stream, which flushes the 5 before status is read below.
    if (reset) {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // substr(6) cuts the label; stoll skips the blanks and stops at the unit, so "1234 kB"
        // becomes 1263616 bytes.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    // Without such a line both readings give -1, and the growth computed from them is 0.
    return -1;
}

// A cell or shared string beyond kCellTextLimit is refused naming the cell,
// with the memory of the reading kept well below the cell's size: the shared
// reproducer (one inline cell of 256 MiB in a 263 KB file), an inline cell and
// a shared string of 64 MiB. A text at the bound is read whole, and a shared
// string too large that no cell uses stops nothing.
TEST(SheetReader, ACellBeyondTheBoundIsRefusedNamingTheCell)
{
    TempDir dir;
    // Stays alive for the whole test, so its 64 MiB belong to the starting level of a measurement
    // and not to the growth.
    const std::string huge(64u << 20, 'x');
    const std::string atBound(kCellTextLimit, 'y');
    struct Case {
        const char* name;
        testing::XlsxParts parts;
        const char* cell; // empty: read whole
    };
    std::vector<Case> cases;
    {
        testing::XlsxParts inlineCell;
        inlineCell.sheetData
            = "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\" t=\"inlineStr\"><is><t>" + huge + "</t></is></c></row>";
        cases.push_back({ "inline", std::move(inlineCell), "B3" });
        testing::XlsxParts shared;
        // A1 uses the short string 0 and C2 the huge string 1; the refusal is expected at the cell
        // that uses the string, not at the table.
        shared.sharedStrings = "<si><t>kort</t></si><si><t>" + huge + "</t></si>";
        shared.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                           "<row r=\"2\"><c r=\"C2\" t=\"s\"><v>1</v></c></row>";
        cases.push_back({ "shared", std::move(shared), "C2" });
        // The same table, but no cell refers to string 1, so the sheet must read whole. B1 holds
        // exactly kCellTextLimit bytes.
        testing::XlsxParts unused;
        unused.sharedStrings = "<si><t>kort</t></si><si><t>" + huge + "</t></si>";
        unused.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>" + atBound
            + "</t></is></c></row>";
        cases.push_back({ "at the bound, huge string unused", std::move(unused), "" });
    }
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    for (const Case& c : cases) {
        // The first six characters name the file: "inline", "shared" and "at the". They must
        // differ, or a later package would overwrite an earlier one.
        const auto file = dir.path() / (std::string(c.name).substr(0, 6) + ".xlsx");
        ASSERT_TRUE(testing::writeXlsxPackage(file, c.parts)) << c.name;
        files.emplace_back(c.cell, file);
    }
    files.emplace_back("A1", std::filesystem::path(TALLYRIN_FIXTURES_DIR) / "manual" / "xlsx_one_huge_cell.xlsx");
    // The packages are on disk now, so their copies of the huge text are freed before the first
    // measurement.
    cases.clear();

    for (const auto& [cell, file] : files) {
        SCOPED_TRACE(file.filename().string());
        // With the reset this is the present level, so grown is what opening and reading added at
        // their peak. A reader that held the whole 64 MiB before refusing it would pass the 24 MiB
        // allowed.
        const std::int64_t before = residentPeak(true);
        auto sheet = readAll(file, WorkbookFormat::Xlsx);
        const std::int64_t grown = residentPeak(false) - before;
        EXPECT_LT(grown, std::int64_t { 24 } << 20) << "bytes resident beyond the start";
        if (cell.empty()) {
            ASSERT_TRUE(sheet) << sheet.error().message;
            EXPECT_EQ(sheet->cells.at({ 0, 1 }).value, atBound);
            EXPECT_EQ(sheet->cells.at({ 0, 0 }).value, "kort");
            continue;
        }
        ASSERT_FALSE(sheet);
        // The code may be absent and then compares as 0; field holds the cell's name, such as
        // "B3".
        EXPECT_EQ(sheet.error().code.value_or(0), kCellTooLarge);
        EXPECT_EQ(sheet.error().field, cell);
        EXPECT_EQ(sheet.error().file, file.string());
        EXPECT_NE(sheet.error().message.find("De cel " + cell + " bevat een tekst van meer dan 1048576 bytes"),
            std::string::npos)
            << sheet.error().message;
    }
}

// Cells that use one long shared string many times: refused at the cell where
// their texts together pass the budget, before a row is handed over; a few
// uses of the same string read.
TEST(SheetReader, ASheetWhoseTextsPassTheBudgetIsRefusedBeforeItsRows)
{
    TempDir dir;
    testing::XlsxParts few;
    // One byte under the bound for a single cell, so that only the sum over the three uses is at
    // stake.
    few.sharedStrings = "<si><t>" + std::string(kCellTextLimit - 1, 'z') + "</t></si>";
    few.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"
                    "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>";
    const auto fewFile = dir.path() / "weinig.xlsx";
    ASSERT_TRUE(testing::writeXlsxPackage(fewFile, few));
    const std::filesystem::path manual = std::filesystem::path(TALLYRIN_FIXTURES_DIR) / "manual";
    // Both fixtures are expected to be refused at the same cell, C52: where the total passes the
    // budget depends on the cells up to there, not on how many follow.
    const struct {
        std::filesystem::path file;
        const char* cell; // empty: read whole
    } cases[] = {
        { manual / "xlsx_shared_string_1k_refs.xlsx", "C52" },
        { manual / "xlsx_shared_string_10k_refs.xlsx", "C52" },
        { fewFile, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        auto opened = openFirstSheet(c.file, WorkbookFormat::Xlsx);
        ASSERT_TRUE(opened) << opened.error().message;
        // Taken after opening, so the growth covers readRows alone.
        const std::int64_t before = residentPeak(true);
        // Must still be 0 after a refusal, so the reader has to add up the texts before it hands
        // over the first row; a caller is then not left with part of a sheet.
        int rows = 0;
        const Status read = (*opened)->readRows([&](std::int64_t, std::span<const Cell>) -> Status {
            ++rows;
            return {};
        });
        EXPECT_LT(residentPeak(false) - before, std::int64_t { 24 } << 20) << "bytes resident beyond the start";
        if (!*c.cell) {
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_EQ(rows, 2);
            continue;
        }
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(read.error().code.value_or(0), kSheetTooLarge);
        EXPECT_EQ(read.error().field, c.cell);
        EXPECT_EQ(read.error().file, c.file.string());
        EXPECT_NE(
            read.error().message.find(c.file.string() + ": De cellen van het eerste werkblad bevatten tot en met cel "
                + c.cell + " samen meer dan 512 MB tekst"),
            std::string::npos)
            << read.error().message;
    }
}

TEST(SheetReader, HandMadePackageWithEveryKindOfCell)
{
    TempDir dir;
    testing::XlsxParts parts;
    parts.dimension = "B2:F5";
    parts.numberFormats = "<numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/>"
                          "<numFmt numFmtId=\"165\" formatCode=\"0.000\"/>";
    // A cell's s attribute is an index into this list, not a format id: s="1" leads to date code
    // 164, s="2" to the built-in id 14 and s="3" to number format 165.
    parts.cellFormats = "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/><xf numFmtId=\"165\"/>";
    // Runs are joined and the phonetic text in rPh is left out, so the second string reads "rich
    // text". The blanks of the third must survive, and _x000D_ is the file format's spelling of a
    // carriage return.
    parts.sharedStrings = "<si><t>plain</t></si><si><r><t>rich </t></r><r><t>text</t></r><rPh><t>x</t></rPh></si>"
                          "<si><t xml:space=\"preserve\">  </t></si><si><t>a_x000D_b</t></si>";
    // Row 3 and D2 do not occur and get no entry, whereas D5 has a style but no value and comes
    // back as Blank. For C5 the stored result counts, not the formula. E4 keeps all its digits
    // although its format shows three decimals.
    parts.sheetData
        = "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"s\"><v>1</v></c>"
          "<c r=\"E2\" t=\"inlineStr\"><is><t>inline</t></is></c></row>"
          "<row r=\"4\"><c r=\"B4\"><v>234.5</v></c><c r=\"C4\" s=\"1\"><v>45351</v></c>"
          "<c r=\"D4\" s=\"2\"><v>60</v></c><c r=\"E4\" s=\"3\"><v>3.14159</v></c>"
          "<c r=\"F4\" t=\"b\"><v>1</v></c></row>"
          "<row r=\"5\"><c r=\"B5\" t=\"e\"><v>#DIV/0!</v></c><c r=\"C5\" t=\"str\"><f>A1</f><v>formula</v></c>"
          "<c r=\"D5\" s=\"1\"/><c r=\"E5\" t=\"s\"><v>2</v></c><c r=\"F5\" t=\"s\"><v>3</v></c></row>";
    const auto file = dir.path() / "kinds.xlsx";
    ASSERT_TRUE(testing::writeXlsxPackage(file, parts));

    auto sheet = readAll(file, WorkbookFormat::Xlsx);
    ASSERT_TRUE(sheet) << sheet.error().message;
    EXPECT_EQ(sheet->range.firstRow, 1);
    EXPECT_EQ(sheet->range.firstColumn, 1);
    EXPECT_EQ(sheet->range.lastRow, 5);
    EXPECT_EQ(sheet->range.lastColumn, 6);
    // B2 is { 1, 1 } here. D4 has a date format, but its serial 60 is no day, hence "date none".
    const std::map<std::pair<std::int64_t, std::int64_t>, Seen> expected = {
        { { 1, 1 }, { CellKind::Text, "plain" } },
        { { 1, 2 }, { CellKind::Text, "rich text" } },
        { { 1, 4 }, { CellKind::Text, "inline" } },
        { { 3, 1 }, { CellKind::Number, "234.5" } },
        { { 3, 2 }, { CellKind::Number, "date 2024-2-29" } },
        { { 3, 3 }, { CellKind::Number, "date none" } },
        { { 3, 4 }, { CellKind::Number, "3.14159" } },
        { { 3, 5 }, { CellKind::Boolean, "1" } },
        { { 4, 1 }, { CellKind::Error, "" } },
        { { 4, 2 }, { CellKind::Text, "formula" } },
        { { 4, 3 }, { CellKind::Blank, "" } },
        { { 4, 4 }, { CellKind::Text, "  " } },
        { { 4, 5 }, { CellKind::Text, "a\rb" } },
    };
    EXPECT_EQ(sheet->cells, expected);
}

TEST(SheetReader, RangeWithoutDimensionAndTheDate1904System)
{
    TempDir dir;
    testing::XlsxParts parts;
    // Serial 0 has a date only in the 1904 system, so the second cell proves that this setting
    // reaches the conversion.
    parts.date1904 = true;
    parts.cellFormats = "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>";
    // No references at all: rows and cells follow each other.
    parts.sheetData = "<row><c><v>1</v></c><c s=\"1\"><v>0</v></c></row><row/><row><c/><c/><c><v>7</v></c></row>";
    const auto file = dir.path() / "plain.xlsx";
    ASSERT_TRUE(testing::writeXlsxPackage(file, parts));
    auto sheet = readAll(file, WorkbookFormat::Xlsx);
    ASSERT_TRUE(sheet) << sheet.error().message;
    // With no dimension given, the range follows from the cells. The empty <row/> still takes a
    // place, so 7 lands in row 2, and behind two empty cells in column 2; the ends lie one
    // further.
    EXPECT_EQ(sheet->range.firstRow, 0);
    EXPECT_EQ(sheet->range.firstColumn, 0);
    EXPECT_EQ(sheet->range.lastRow, 3);
    EXPECT_EQ(sheet->range.lastColumn, 3);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    // For a missing cell operator[] adds an empty Seen, which then fails the comparison.
    EXPECT_EQ((sheet->cells[{ 0, 1 }]), (Seen { CellKind::Number, "date 1904-1-1" }));
    EXPECT_EQ((sheet->cells[{ 2, 2 }]), (Seen { CellKind::Number, "7" }));
}

TEST(SheetReader, CellOutsideTheDeclaredRangeAsksForAScan)
{
    TempDir dir;
    testing::XlsxParts parts;
    parts.dimension = "A1:A2";
    parts.sheetData = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>2</v></c></row>";
    const auto file = dir.path() / "small.xlsx";
    ASSERT_TRUE(testing::writeXlsxPackage(file, parts));
    auto opened = openFirstSheet(file, WorkbookFormat::Xlsx);
    ASSERT_TRUE(opened);
    // C1 lies outside the declared A1:A2. A caller follows the same order: take the declared
    // range, read, and on kOutsideRange ask for a scan and read again. The scan finds lastColumn
    // 3, and the same opened sheet then accepts the cell.
    ASSERT_TRUE((*opened)->usedRange());
    Status read = (*opened)->readRows([](std::int64_t, std::span<const Cell>) { return Status {}; });
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, kOutsideRange);
    auto scanned = (*opened)->usedRange(true);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->lastColumn, 3);
    EXPECT_TRUE((*opened)->readRows([](std::int64_t, std::span<const Cell>) { return Status {}; }).ok());
}

TEST(SheetReader, DamagedPackagesAreErrorsNamingFileAndPart)
{
    TempDir dir;
    testing::XlsxParts parts;
    parts.dimension = "A1:A1";
    parts.sheetData = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    const auto good = dir.path() / "good.xlsx";
    ASSERT_TRUE(testing::writeXlsxPackage(good, parts));

    // Not a package at all.
    const auto text = dir.path() / "text.xlsx";
    testing::writeFile(text.string(), "no zip here");
    auto notZip = openFirstSheet(text, WorkbookFormat::Xlsx);
    ASSERT_FALSE(notZip);
    EXPECT_NE(notZip.error().message.find(text.string()), std::string::npos) << notZip.error().message;

    // A truncated package.
    const std::string bytes = testing::readFile(good.string());
    const auto cut = dir.path() / "cut.xlsx";
    // A zip keeps its directory at the end, so the first half has none and opening itself fails.
    testing::writeFile(cut.string(), bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(openFirstSheet(cut, WorkbookFormat::Xlsx));

    // A sheet part that is no XML: the error names the part.
    parts.sheetData = "<row r=\"1\"><c r=\"A1\"><v>1</v></c>";
    // The sheet lacks its </row>. Opening succeeds all the same, as the fault only comes up when
    // the rows are read, so a caller must check both results.
    const auto broken = dir.path() / "broken.xlsx";
    ASSERT_TRUE(testing::writeXlsxPackage(broken, parts));
    auto opened = openFirstSheet(broken, WorkbookFormat::Xlsx);
    ASSERT_TRUE(opened);
    Status read = (*opened)->readRows([](std::int64_t, std::span<const Cell>) { return Status {}; });
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().message.find("xl/worksheets/sheet1.xml"), std::string::npos) << read.error().message;
    EXPECT_NE(read.error().message.find(broken.string()), std::string::npos);

    // A package without its workbook.
    {
        // A valid zip whose relationships point to no workbook, so the error names the part that
        // should have led there.
        auto zip = zip::ZipWriter::create(dir.path() / "empty.xlsx");
        ASSERT_TRUE(zip);
        ASSERT_TRUE(zip->addText("_rels/.rels", "<Relationships/>").ok());
        ASSERT_TRUE(zip->close().ok());
    }
    auto noBook = openFirstSheet(dir.path() / "empty.xlsx", WorkbookFormat::Xlsx);
    ASSERT_FALSE(noBook);
    EXPECT_NE(noBook.error().message.find("_rels/.rels"), std::string::npos) << noBook.error().message;

    // An .xls that is none.
    auto notXls = openFirstSheet(text, WorkbookFormat::Xls);
    // The format argument decides, not the extension: text.xlsx is tried here as an .xls.
    ASSERT_FALSE(notXls);
    EXPECT_NE(notXls.error().message.find(text.string()), std::string::npos);
}

// A book written by our own writer, read back, and read again after the office
// suite converted it to .xlsx and .xls: the same cells each time.
TEST(SheetReader, BooksOfTheWriterAndTheOfficeSuiteReadCellForCell)
{
    TempDir dir;
    const auto source = dir.path() / "source.xlsx";
    {
        auto book = xlsx::Book::create(source);
        ASSERT_TRUE(book);
        auto sheet = (*book)->addSheet("Mutaties");
        ASSERT_TRUE(sheet);
        xlsx::FormatSpec dateStyle;
        dateStyle.numFormat = "yyyy\\-mm\\-dd";
        const xlsx::Format date = (*book)->addFormat(dateStyle);
        ASSERT_TRUE((*sheet)->writeString(0, 0, "Datum").ok());
        ASSERT_TRUE((*sheet)->writeString(0, 1, "Omschrijving").ok());
        ASSERT_TRUE((*sheet)->writeString(0, 3, "Bedrag").ok());
        ASSERT_TRUE((*sheet)->writeDate(1, 0, 2024, 2, 29, date).ok());
        ASSERT_TRUE((*sheet)->writeString(1, 1, "Huur café").ok());
        ASSERT_TRUE((*sheet)->writeNumber(1, 3, 1234.5).ok());
        // Row 2 stays empty, and C4 is written after D4; neither matters to the comparison, which
        // goes by position.
        ASSERT_TRUE((*sheet)->writeDate(3, 0, 2023, 12, 31, date).ok());
        ASSERT_TRUE((*sheet)->writeNumber(3, 3, -0.004).ok());
        ASSERT_TRUE((*sheet)->writeString(3, 2, "  ").ok());
        // Must succeed before the file is read; the end of the block also releases the book first.
        ASSERT_TRUE((*book)->save().ok());
    }
    auto original = readAll(source, WorkbookFormat::Xlsx);
    ASSERT_TRUE(original) << original.error().message;
    const std::map<std::pair<std::int64_t, std::int64_t>, Seen> expected = {
        { { 0, 0 }, { CellKind::Text, "Datum" } },
        { { 0, 1 }, { CellKind::Text, "Omschrijving" } },
        { { 0, 3 }, { CellKind::Text, "Bedrag" } },
        { { 1, 0 }, { CellKind::Number, "date 2024-2-29" } },
        { { 1, 1 }, { CellKind::Text, "Huur café" } },
        { { 1, 3 }, { CellKind::Number, "1234.5" } },
        { { 3, 0 }, { CellKind::Number, "date 2023-12-31" } },
        { { 3, 2 }, { CellKind::Text, "  " } },
        { { 3, 3 }, { CellKind::Number, "-0.004" } },
    };
    EXPECT_EQ(original->cells, expected);
    EXPECT_EQ(original->range.lastRow, 4);
    EXPECT_EQ(original->range.lastColumn, 4);

    // The checks above come before this skip, so the writer's own file is tested even where no
    // office suite is installed.
    if (testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite";
    for (const std::string format : { "xlsx", "xls" }) {
        auto converted = testing::officeConvert(source, format, dir.path());
        ASSERT_TRUE(converted) << format;
        auto read = readAll(*converted, format == "xls" ? WorkbookFormat::Xls : WorkbookFormat::Xlsx);
        ASSERT_TRUE(read) << format << ": " << read.error().message;
        // One expected map serves both formats, so a converted file may not bring extra Blank
        // cells, and dates must be recognised in .xls as they are in .xlsx.
        EXPECT_EQ(read->cells, expected) << format;
        EXPECT_EQ(read->range.firstRow, 0) << format;
        EXPECT_EQ(read->range.lastRow, 4) << format;
        EXPECT_EQ(read->range.lastColumn, 4) << format;
    }
}

TEST(SheetReader, AnXlsFileThatUpsetsTheLibraryIsRefusedNotFatal)
{
    // The library reads memory it must not on this file; it does so in the
    // helper process, which then stops, and the file is refused with a message.
    const std::filesystem::path file
        = std::filesystem::path(TALLYRIN_FIXTURES_DIR) / "fuzz" / "manual_spreadsheet" / "fuzz_crash_min.xls";
    auto read = readAll(file, WorkbookFormat::Xls);
    // Both outcomes pass, as the library may also get through the file. A refusal has to be an
    // ordinary Format error that names the file.
    if (!read) {
        EXPECT_EQ(read.error().kind, ErrorKind::Format);
        EXPECT_NE(read.error().message.find(file.string()), std::string::npos) << read.error().message;
    }
    // Whatever the library made of it, this process reads on.
    TempDir dir;
    const auto text = dir.path() / "tekst.xls";
    testing::writeFile(text.string(), "geen werkmap");
    // Opening another .xls afterwards must still work as usual and give the plain message that
    // this is no readable Excel workbook.
    auto notXls = openFirstSheet(text, WorkbookFormat::Xls);
    ASSERT_FALSE(notXls);
    EXPECT_NE(notXls.error().message.find("geen leesbare Excel-werkmap"), std::string::npos);
}

} // namespace
} // namespace tallyrin::sheet
