#include "platform/xlsx_book.h"

#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <locale.h>

namespace tallyrin::xlsx {
namespace {

using testing::runCommand;
using testing::shellQuote;

// A cell written both ways: through the book's sheets and through the
// library's own calls. Kinds: 's' text, 'n' number, 'b' boolean (number not
// 0), 'd' date (number as yyyymmdd). Style 0 is none, 1 bold, 2 amount; 3, 4
// and 5 are first used out of column order, 5 only in a cell written over.
struct Cell {
    std::uint32_t row;
    std::uint16_t column;
    char kind;
    std::string text;
    double number;
    int style;
};

const double kInf = std::numeric_limits<double>::infinity();

std::vector<Cell> cellTable()
{
    const std::string longest(32767, 'x');
    std::string fits;
    for (int i = 0; i < 32767; ++i)
        fits += "\xC3\xA9"; // 32,767 characters in twice the bytes
    std::vector<Cell> cells = {
        { 0, 0, 's', "Kop", 0, 1 },
        { 0, 1, 's', "Bedrag & saldo", 0, 1 },
        // Numbers: signs, integers, the edges of "%.16G", denormals.
        { 2, 0, 'n', "", -0.0, 0 },
        { 2, 1, 'n', "", 0, 2 },
        { 2, 2, 'n', "", -1234.5, 2 },
        { 2, 3, 'n', "", 0.1 + 0.2, 0 },
        { 2, 4, 'n', "", 100.255, 2 },
        { 2, 5, 'n', "", 1e15, 0 },
        { 2, 6, 'n', "", 1e16, 0 },
        { 2, 7, 'n', "", 123456789012345678.0, 0 },
        { 2, 8, 'n', "", 1e21, 0 },
        { 2, 9, 'n', "", 1e22, 0 },
        { 2, 10, 'n', "", -1e-5, 0 },
        { 2, 11, 'n', "", 0.0001, 0 },
        { 2, 12, 'n', "", 5e-324, 0 },
        { 2, 13, 'n', "", 2.2250738585072014e-308, 0 },
        { 2, 14, 'n', "", std::numeric_limits<double>::max(), 0 },
        { 2, 15, 'n', "", kInf, 0 },
        { 2, 16, 'n', "", -kInf, 0 },
        { 2, 17, 'n', "", std::nan(""), 0 },
        { 2, 18, 'n', "", 9999999999999998.0, 0 },
        { 2, 19, 'n', "", 1.0 / 3.0, 0 },
        // Texts: white space at either end, escapes, control characters.
        { 3, 0, 's', "", 0, 0 }, // nothing at all
        { 3, 1, 's', "", 0, 2 }, // a blank cell of its format
        { 3, 2, 's', " voor", 0, 0 },
        { 3, 3, 's', "achter\t", 0, 0 },
        { 3, 4, 's', "\nregel", 0, 0 },
        { 3, 5, 's', "\rregel\r", 0, 0 },
        { 3, 6, 's', "a&b<c>d\"e'f", 0, 0 },
        { 3, 7, 's', "\x01\x08\x0B\x0C\x0E\x1F\x7F|\t|\n|_x0041_", 0, 0 },
        { 3, 8, 's',
            "Cr\xC3\xA8"
            "me br\xC3\xBB"
            "l\xC3\xA9"
            "e \xE2\x82\xAC",
            0, 0 },
        { 3, 9, 's', std::string("voor\0na", 7), 0, 0 },
        { 3, 10, 's', fits, 0, 0 },
        { 3, 11, 's', longest, 0, 1 },
        { 3, 12, 's', " ", 0, 0 },
        // Booleans and dates.
        { 4, 0, 'b', "", 1, 0 },
        { 4, 1, 'b', "", 0, 1 },
        { 4, 2, 'd', "", 20240229, 2 },
        { 4, 3, 'd', "", 19000101, 2 },
        { 4, 4, 'd', "", 19000228, 0 },
        { 4, 5, 'd', "", 19000301, 0 },
        { 4, 6, 'd', "", 99991231, 0 },
        { 4, 7, 'd', "", 19700101, 0 },
        // A column with a format of its own (column 20): its cells without one take it.
        { 5, 20, 'n', "", 7, 0 },
        { 5, 21, 's', "", 0, 0 },
        { 6, 20, 's', "kolom", 0, 0 },
        { 6, 20, 's', "", 0, 0 },
        // Cells out of column order and written twice in a row: the styles
        // are numbered in column order, and one written over is never used.
        { 8, 7, 'n', "", 5, 3 },
        { 8, 2, 's', "eerder", 0, 4 },
        { 8, 5, 'n', "", 6, 5 },
        { 8, 5, 's', "opnieuw", 0, 1 },
        { 8, 0, 'b', "", 1, 0 },
        // A row before the current one, and texts too long for a cell, are refused.
        { 7, 0, 'n', "", 1, 0 },
        { 9, 0, 's', std::string(32768, 'a'), 0, 0 },
        { 9, 1, 's', "na de te lange tekst", 0, 0 },
        // The sheet's far edges.
        { 10, 16383, 's', "XFD", 0, 0 },
        { 10, 16384, 's', "buiten", 0, 0 },
        { 1048575, 0, 'n', "", 1, 2 },
        { 1048576, 0, 'n', "", 1, 0 },
    };
    return cells;
}

lxw_datetime dateOf(double yyyymmdd)
{
    const auto whole = static_cast<int>(yyyymmdd);
    lxw_datetime date {};
    date.year = whole / 10000;
    date.month = whole / 100 % 100;
    date.day = whole % 100;
    return date;
}

// The oracle: the same cells through libxlsxwriter's own calls. Returns
// whether each write succeeded.
std::vector<bool> writeThroughLibrary(const std::filesystem::path& file, const std::vector<Cell>& cells)
{
    // The library formats its numbers with printf: the C locale, as the book's own calls run it.
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(c);
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    const std::string tmpdir = file.parent_path().string();
    options.tmpdir = const_cast<char*>(tmpdir.c_str());
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    lxw_format* styles[6] = { nullptr };
    for (int i = 1; i < 6; ++i)
        styles[i] = workbook_add_format(book);
    format_set_align(styles[1], LXW_ALIGN_LEFT);
    format_set_bold(styles[1]);
    format_set_align(styles[2], LXW_ALIGN_RIGHT);
    format_set_num_format_index(styles[2], 4);
    format_set_align(styles[3], LXW_ALIGN_CENTER);
    format_set_num_format(styles[4], "yyyy-mm-dd");
    format_set_align(styles[5], LXW_ALIGN_RIGHT);
    format_set_bold(styles[5]);
    format_set_num_format_index(styles[5], 3);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Regels");
    workbook_add_worksheet(book, "Leeg");
    worksheet_gridlines(sheet, LXW_SHOW_SCREEN_GRIDLINES);
    worksheet_set_column(sheet, 1, 3, 14.0, nullptr);
    worksheet_set_column(sheet, 20, 20, 12.0, styles[1]);
    std::vector<bool> written;
    for (const Cell& c : cells) {
        lxw_format* style = styles[c.style];
        lxw_error code = LXW_NO_ERROR;
        if (c.kind == 's') {
            const std::string text = c.text.substr(0, c.text.find('\0'));
            code = worksheet_write_string(sheet, c.row, c.column, text.c_str(), style);
        } else if (c.kind == 'n') {
            code = worksheet_write_number(sheet, c.row, c.column, c.number, style);
        } else if (c.kind == 'b') {
            code = worksheet_write_boolean(sheet, c.row, c.column, c.number != 0, style);
        } else {
            lxw_datetime date = dateOf(c.number);
            code = worksheet_write_datetime(sheet, c.row, c.column, &date, style);
        }
        written.push_back(code == LXW_NO_ERROR);
    }
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    uselocale(previous);
    freelocale(c);
    return written;
}

std::vector<bool> writeThroughBook(const std::filesystem::path& file, const std::vector<Cell>& cells)
{
    Book::Options options;
    options.constantMemory = true;
    auto book = Book::create(file, options);
    EXPECT_TRUE(book);
    if (!book)
        return {};
    using Align = FormatSpec::Align;
    const Format styles[6] = { Format(), (*book)->addFormat({ Align::Left, true, 0, {} }),
        (*book)->addFormat({ Align::Right, false, 4, {} }), (*book)->addFormat({ Align::Centre, false, 0, {} }),
        (*book)->addFormat({ Align::General, false, 0, "yyyy-mm-dd" }),
        (*book)->addFormat({ Align::Right, true, 3, {} }) };
    auto sheet = (*book)->addSheet("Regels");
    EXPECT_TRUE(sheet);
    EXPECT_TRUE((*book)->addSheet("Leeg"));
    (*sheet)->showGridlines(true);
    EXPECT_TRUE((*sheet)->setColumnWidth(1, 3, 14.0));
    EXPECT_TRUE((*sheet)->setColumnWidth(20, 20, 12.0, styles[1]));
    std::vector<bool> written;
    for (const Cell& c : cells) {
        const Format style = styles[c.style];
        Status status = Status::success();
        if (c.kind == 's') {
            status = (*sheet)->writeString(c.row, c.column, c.text, style);
            if (!status && c.text.size() > 32767) {
                EXPECT_EQ(status.error().kind, ErrorKind::Format);
                EXPECT_NE(status.error().message.find("32767 tekens"), std::string::npos) << status.error().message;
            }
        } else if (c.kind == 'n') {
            status = (*sheet)->writeNumber(c.row, c.column, c.number, style);
        } else if (c.kind == 'b') {
            status = (*sheet)->writeBoolean(c.row, c.column, c.number != 0, style);
        } else {
            const lxw_datetime date = dateOf(c.number);
            status = (*sheet)->writeDate(c.row, c.column, date.year, date.month, date.day, style);
        }
        written.push_back(status.ok());
    }
    const Status saved = (*book)->save();
    EXPECT_TRUE(saved) << (saved ? std::string() : saved.error().message);
    return written;
}

// The parts of a package, by name, each as unzip unpacks it.
std::vector<std::pair<std::string, std::string>> unpacked(const std::filesystem::path& file)
{
    const auto names = runCommand("unzip -Z1 " + shellQuote(file.string()));
    EXPECT_EQ(names.exitCode, 0) << names.output;
    std::vector<std::pair<std::string, std::string>> parts;
    std::istringstream lines(names.output);
    for (std::string name; std::getline(lines, name);) {
        std::string pattern; // unzip reads "[" as a wildcard
        for (char c : name)
            pattern += c == '[' ? std::string("[[]") : std::string(1, c);
        const auto part = runCommand("unzip -p " + shellQuote(file.string()) + " " + shellQuote(pattern));
        EXPECT_EQ(part.exitCode, 0) << name;
        parts.emplace_back(name, part.output);
    }
    return parts;
}

// The rows' XML that the sheet writes itself is the library's, byte for
// byte, for every kind of cell, for refused cells, for a sheet without
// cells, and with the styles numbered in the same order.
TEST(XlsxRows, TheSheetsRowsAreTheLibrarysOwnByteForByte)
{
    testing::TempDir dir;
    const auto oracle = dir.path() / "bibliotheek.xlsx";
    const auto ours = dir.path() / "eigen.xlsx";
    const std::vector<Cell> cells = cellTable();
    const std::vector<bool> libraryWrote = writeThroughLibrary(oracle, cells);
    const std::vector<bool> bookWrote = writeThroughBook(ours, cells);
    ASSERT_EQ(bookWrote.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(bookWrote[i], libraryWrote[i]) << "row " << cells[i].row << ", column " << cells[i].column;

    const auto expected = unpacked(oracle);
    const auto got = unpacked(ours);
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_GE(got.size(), 9U);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, expected[i].first);
        if (got[i].first == "docProps/core.xml")
            continue; // holds the time it was made
        EXPECT_EQ(got[i].second, expected[i].second) << got[i].first;
    }
    // The rows are there (the empty sheet has none), and the package is sound.
    for (const auto& [name, text] : got) {
        if (name == "xl/worksheets/sheet1.xml") {
            EXPECT_NE(text.find("<dimension ref=\"A1:XFD1048576\"/>"), std::string::npos) << text.substr(0, 600);
        } else if (name == "xl/worksheets/sheet2.xml") {
            EXPECT_NE(text.find("<dimension ref=\"A1\"/>"), std::string::npos) << text;
        }
    }
    const auto test = runCommand("unzip -t " + shellQuote(ours.string()));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    for (const char* part : { "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/styles.xml" }) {
        const auto lint = runCommand("unzip -p " + shellQuote(ours.string()) + " " + part + " | xmllint --noout -");
        EXPECT_EQ(lint.exitCode, 0) << part << ": " << lint.output;
    }
}

} // namespace
} // namespace tallyrin::xlsx
