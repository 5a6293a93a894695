#pragma once

// Reading the first sheet of a workbook: ".xlsx" (our own reader over libzip
// and expat) and ".xls" (FreeXL), behind one interface.
//
// Rows and columns count from 0. The used range is given as the first used
// row and column and the index after the last used row and column. Rows come
// in sheet order, each with its used cells in column order; rows without a
// used cell do not come at all.

#include "platform/result.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tallyrin::sheet {

enum class CellKind : int { Empty = 0, Number = 1, Text = 2, Boolean = 3, Blank = 4, Error = 5 };

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

struct Cell {
    std::int64_t column = 0;
    CellKind kind = CellKind::Empty;
    double number = 0; // a number or a boolean (1 or 0)
    std::string_view text; // a text cell's text (formula results included); valid during the call
    bool isDate = false; // a number shown as a date or time
    bool hasDate = false; // a date cell whose number is a calendar date of the book
    CalendarDate date; // the calendar date of a date cell (time of day dropped)
};

struct UsedRange {
    std::int64_t firstRow = 0;
    std::int64_t firstColumn = 0;
    std::int64_t lastRow = 0; // the index after the last used row
    std::int64_t lastColumn = 0; // the index after the last used column
    bool empty = true; // no used cell at all

    // Takes in the cell (row, column).
    void widenTo(std::int64_t row, std::int64_t column)
    {
        if (empty) {
            *this = { row, column, row + 1, column + 1, false };
            return;
        }
        firstRow = std::min(firstRow, row);
        firstColumn = std::min(firstColumn, column);
        lastRow = std::max(lastRow, row + 1);
        lastColumn = std::max(lastColumn, column + 1);
    }
};

// A visitor of one row: its index and its cells. A failed status stops the
// reading and is returned by readRows.
using RowVisitor = std::function<Status(std::int64_t row, std::span<const Cell> cells)>;

inline constexpr std::int64_t kOutsideRange = -7001;

// The most bytes of text a cell or a shared string may hold as the file writes
// it. A spreadsheet program's cell holds at most 32,767 characters; even with
// every one escaped ("_xHHHH_") that stays below this bound, so a larger text
// is no cell such a program made. A cell beyond it is refused with an error of
// this code naming the cell, before its text fills the memory.
inline constexpr std::size_t kCellTextLimit = 1 << 20;
inline constexpr std::int64_t kCellTooLarge = -7002;

// The most bytes of text all cells of a sheet may hold together, each cell
// counted with its whole text (a shared string as often as cells use it). A
// small book whose cells all use one long shared string would otherwise grow
// to gigabytes once read. A sheet beyond it is refused with an error of this
// code naming the cell at which it passes; the ".xlsx" reader finds that out
// before it hands over the first row where the references could pass it.
inline constexpr std::uint64_t kSheetTextBudget = std::uint64_t { 512 } << 20;
inline constexpr std::int64_t kSheetTooLarge = -7003;

// "A1" for row 0, column 0.
std::string cellName(std::int64_t row, std::int64_t column);
// The error of kSheetTooLarge at the cell (row, column).
Error sheetTextTooLarge(std::int64_t row, std::int64_t column);

class FirstSheet {
public:
    virtual ~FirstSheet() = default;
    // The used range: the one the sheet declares where it declares one, else
    // (or when asked) found by reading the whole sheet once.
    virtual Result<UsedRange> usedRange(bool scanWholeSheet = false) = 0;
    // Every row with a used cell, in order; streamed where the format allows.
    // A cell outside a declared range stops the reading with an error whose
    // code is kOutsideRange: the caller then reads again with a scanned range.
    virtual Status readRows(const RowVisitor& visit) = 0;
};

enum class WorkbookFormat { Xls, Xlsx };

// Opens a workbook and its first sheet. A file that is no workbook of the
// format, a damaged package or part, or a book without a sheet is an error
// naming the file (and the part).
Result<std::unique_ptr<FirstSheet>> openFirstSheet(const std::filesystem::path& file, WorkbookFormat format);

// The calendar date of a serial day number of a workbook's date system (from
// 1900, with its day 60 for a 29 February that was not, or from 1904); false
// when the number is no date (below day 1 of the 1900 system, day 60, or
// outside the years 1..9999).
bool serialDate(double serial, bool date1904, CalendarDate& date);

// Whether a number format code shows a date or time: a y, m, d, h or s outside
// quoted text, escaped characters and [...] parts ("[h]" counts).
bool isDateFormatCode(std::string_view code);
// Whether a built-in number format id is a date or time format.
bool isDateFormatId(int id);

} // namespace tallyrin::sheet
