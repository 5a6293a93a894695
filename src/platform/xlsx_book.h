#pragma once

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tallyrin::xlsx {

// How a cell looks. numFormatIndex is a built-in number format of the Office
// Open XML standard (1 "0", 4 "#,##0.00"); 0 is the general format.
struct FormatSpec {
    enum class Align { General, Left, Centre, Right };
    Align align = Align::General;
    bool bold = false;
    int numFormatIndex = 0;
    std::string numFormat; // a custom number format ("yyyy-mm-dd"); used instead of the index when set
};

// A format made by a book; valid while the book lives. The default is no format.
// A failure code of the spreadsheet library in Dutch, the library's own text
// after it in parentheses. For a file the library could not create or write,
// `systemError` (errno) names the system's reason instead when it is not 0.
std::string libraryErrorText(int code, int systemError = 0);

class Format {
public:
    Format() = default;

private:
    friend class Sheet;
    friend class Book;
    explicit Format(lxw_format* format)
        : m_format(format)
    {
    }
    lxw_format* m_format = nullptr;
};

// While it lives, the library formats numbers in the C locale on this thread
// without each cell's call switching to it and back (held around the .xlsx
// export's lines; its gain with the export's other tunings is measured in
// xlsx_export.cpp). Nothing locale-dependent may run on the thread meanwhile.
class NumberScope {
public:
    NumberScope();
    ~NumberScope();
    NumberScope(const NumberScope&) = delete;
    NumberScope& operator=(const NumberScope&) = delete;

private:
    void* m_previous;
};

// One sheet of a book; rows and columns count from 0 (A1 is 0, 0).
class Sheet {
public:
    // A text of more than 32,767 characters is refused with an error of kind Format.
    Status writeString(std::uint32_t row, std::uint16_t column, std::string_view text, Format format = {});
    Status writeNumber(std::uint32_t row, std::uint16_t column, double value, Format format = {});
    Status writeBoolean(std::uint32_t row, std::uint16_t column, bool value, Format format = {});
    // A calendar date (at midnight) as the number the format counts days by.
    Status writeDate(std::uint32_t row, std::uint16_t column, int year, int month, int day, Format format = {});
    Status setColumnWidth(std::uint16_t firstColumn, std::uint16_t lastColumn, double width, Format format = {});
    void showGridlines(bool show);

private:
    friend class Book;
    explicit Sheet(lxw_worksheet* sheet);
    // In constant-memory mode the rows' XML is written here, as the library
    // writes it for the same calls, into its row file; the library copies
    // that file into the sheet when the book is closed. The .xlsx export of
    // 500,000 lines went from 1.93 and 2.01 times its floor to 1.34 and 1.49
    // (CPU 1.81 and 1.95 to 1.31 and 1.48; medians of three pairs on two
    // cores, two interleaved rounds).
    struct RowCell {
        std::uint16_t column;
        lxw_format* format; // the cell's own or its column's
        std::size_t rest; // where the cell's XML after its style goes on
        std::size_t end;
    };
    Status placeCell(std::uint32_t row, std::uint16_t column, bool fits = true);
    void startCell(std::uint16_t column, lxw_format* format);
    void appendNumber(double value);
    void appendText(std::string_view text);
    void endCell();
    Status writeRow();
    Status rowFileError() const;
    lxw_worksheet* m_sheet = nullptr;
    bool m_byHand = false; // the rows' XML is ours (constant-memory mode)
    std::string m_text; // the text of a cell handed to the library
    std::string m_row; // the row being written: its start tag and cells
    std::string m_rebuilt; // a row whose cells came out of order, put in order
    std::vector<RowCell> m_cells; // the cells of m_row
    std::size_t m_rowStart = 0; // where m_row's cells begin
    std::uint32_t m_rowNumber = 0; // of m_row, when m_inRow
    bool m_inRow = false;
    bool m_inOrder = true; // m_row's cells are in column order and their styles known
    int m_lastColumn = -1;
    char m_rowRef[12] {}; // the row's number in cell references ("1" for row 0)
    std::size_t m_rowRefSize = 0;
    std::string m_rowFileName; // the book's target, for the messages
    std::filesystem::path m_partialName; // the book being made, beside its row files
    int m_rowFileError = 0; // errno of the first failed write of the row file
    std::uint64_t m_rowBytes = 0; // bytes of the row file, once flushed by save()
    std::unique_ptr<char[]> m_rowFileBuffer; // the row file's stdio buffer, kept till the book is closed
};

// An .xlsx workbook over libxlsxwriter. It is written beside the target file
// and renamed into place by save(); a book dropped without save() leaves no
// file and an existing target as it was.
class Book {
public:
    struct Options {
        bool constantMemory = false; // rows are flushed as they are written (write each row in order)
        bool zip64 = false; // the package may exceed 4 GiB
        // The folder of the run's temporary files (see run_folder.h): the
        // workbook is written there and placed onto its target when saved.
        // Empty: beside the target.
        std::filesystem::path workFolder;
    };
    static Result<std::unique_ptr<Book>> create(const std::filesystem::path& target, Options options);
    static Result<std::unique_ptr<Book>> create(const std::filesystem::path& target) { return create(target, {}); }
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    Format addFormat(const FormatSpec& style);
    // A sheet name of at most 31 characters without []:*?/\ and unique in the book.
    Result<Sheet*> addSheet(const std::string& name);
    // Writes the file and renames it onto the target; every failure is returned,
    // and a book that is not complete (a temporary file the library could not
    // write in full) is never placed: its partial file is removed.
    Status save();

private:
    Book(std::filesystem::path target, std::filesystem::path partial, lxw_workbook* workbook);
    Status flushRowFiles();
    void keepRowFileBuffers();
    Status checkWrittenParts() const;
    Error saveError(int systemError, const std::string& detail) const;
    std::filesystem::path m_target;
    std::filesystem::path m_partial;
    lxw_workbook* m_workbook = nullptr;
    std::vector<std::unique_ptr<Sheet>> m_sheets;
    bool m_saved = false;
};

} // namespace tallyrin::xlsx
