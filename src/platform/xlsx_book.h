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
    explicit Sheet(lxw_worksheet* sheet)
        : m_sheet(sheet)
    {
    }
    // After a write to `row`: in constant-memory mode, a failure of the file
    // the rows go to (the library leaves only the stream's error flag);
    // kAnyRow checks whatever row was written last.
    static constexpr std::uint32_t kAnyRow = UINT32_MAX;
    Status rowFileStatus(std::uint32_t row);
    lxw_worksheet* m_sheet = nullptr;
    std::string m_text; // the text of the cell being written
    std::string m_rowFileName; // the book's target, for the messages
    std::filesystem::path m_partialName; // the book being made, beside its row files
    int m_rowFileError = 0; // errno of the first failed write of the row file
    std::uint32_t m_checkedRow = kAnyRow; // the row of the last write checked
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
