#pragma once

// The longest text an .xlsx cell holds. A longer text is written cut at that
// length, and the cells so cut are listed in the error report; the export
// goes on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::exports {

inline constexpr std::size_t kXlsxTextLimit = 32'767; // characters

// The first kXlsxTextLimit characters of a valid UTF-8 text; the whole text
// when it is not longer.
std::string_view cutToXlsxLimit(std::string_view text);

// A cell whose text was cut: the file, the sheet, and the row and column as
// the spreadsheet numbers them (from 1), with the column's name.
struct CutCell {
    std::string file;
    std::string sheet;
    std::int64_t row = 0;
    std::int64_t column = 0;
    std::string columnName;
};

// The cut cells of one export: the first kListed of them kept, all counted.
class CutCells {
public:
    static constexpr std::size_t kListed = 100;

    void add(CutCell cell);
    bool empty() const { return m_count == 0; }
    std::int64_t count() const { return m_count; }
    const std::vector<CutCell>& listed() const { return m_listed; }

private:
    std::vector<CutCell> m_listed;
    std::int64_t m_count = 0;
};

// The report block of the cut cells: "WRITE, EXCEL", what was done, one row
// per listed cell, the number of further cells, and the dash row.
std::vector<std::string> cutCellReport(const CutCells& cells);

} // namespace tallyrin::exports
