#pragma once

// The content document ("content.xml") of an OpenDocument spreadsheet, written
// line by line (CR LF after every line) into a memory text or, through a
// buffer, into a file. Both give the same bytes. Cell texts are escaped for
// XML and made valid UTF-8; amounts carry the user's decimal separator in
// their shown text and a point in their value.

#include "export/export_values.h"
#include "platform/result.h"
#include "platform/zip_writer.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct z_stream_s;

namespace tallyrin {
class Dataset;
class JobContext;
} // namespace tallyrin

namespace tallyrin::exports {

// The text of a string cell or a column name: escaped for XML, then valid UTF-8.
void appendCellText(std::string& out, std::string_view text);
std::string cellText(std::string_view text);

// A check-box cell's value: "true", in any case, ticks it.
bool tickedValue(std::string_view text);

// The number a text begins with: an optional sign, digits, a "." with
// decimals and an exponent (leading blanks skipped); 0 when it begins with no
// number.
double leadingNumber(std::string_view text);

// zlib's level for the parts of an OpenDocument package: on a large content
// document a third of the time of the default level, for a package about a
// third larger.
inline constexpr int kODSdeflateLevel = 3;

// A content file of one run: a new, uniquely named file in `folder` whose
// name begins with "." and `name`, removed when the object goes. What is
// written is deflated (raw, at kODSdeflateLevel) as it comes; the file holds
// the deflated stream, whose CRC-32 and size are kept.
class ContentFile {
public:
    static Result<ContentFile> create(const std::filesystem::path& folder, const std::string& name);
    ContentFile(ContentFile&& other) noexcept;
    ContentFile& operator=(ContentFile&&) = delete;
    ContentFile(const ContentFile&) = delete;
    ContentFile& operator=(const ContentFile&) = delete;
    ~ContentFile();

    // Appends the bytes; the first failure is kept and later writes are dropped.
    void write(std::string_view bytes);
    // Ends the stream, flushes and closes the file (checked); the file stays
    // until the object goes.
    Status close();
    Status status() const;
    // The system's error number of the first failure (0 when none).
    int failureNumber() const { return m_failureNumber; }
    const std::filesystem::path& path() const { return m_path; }
    // The CRC-32 and size of the bytes written.
    zip::DeflatedData contents() const { return m_contents; }

private:
    struct EndStream {
        void operator()(z_stream_s* stream) const;
    };

    ContentFile(std::filesystem::path path, std::FILE* file, std::unique_ptr<z_stream_s, EndStream> stream);
    void fail(const char* what, int number);
    // Deflates what the stream holds (all of it, and the end with `finish`).
    void deflateInto(bool finish);

    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    std::unique_ptr<z_stream_s, EndStream> m_stream;
    std::string m_deflated;
    zip::DeflatedData m_contents;
    std::string m_failure;
    int m_failureNumber = 0;
};

// The sheet sizes: rows are divided over sheets of `rowsPerSheet` data rows,
// and the filler row of a sheet repeats `fillerBase` minus its data rows.
struct SheetLimits {
    std::int64_t rowsPerSheet = 999'999;
    std::int64_t fillerBase = 1'048'574;
};

class OdsContent {
public:
    static constexpr std::int64_t kColumns = 16'384;

    // Into memory (file null) or through a buffer into `file`.
    explicit OdsContent(ContentFile* file, char decimalSeparator = '.');

    // The declaration, document element, fonts, automatic styles, body and
    // calculation settings.
    void head();
    // The table start "BladN" and its column element.
    void startSheet(std::int64_t number);
    // The header row: bold string cells, names cleaned (or as they are), filler.
    void headerRow(std::span<const std::string> names, bool clean = true);
    void startRow();
    // The row's filler for `columns` columns, and its end.
    void endRow(std::int64_t columns);
    void emptyCell();
    void stringCell(std::string_view text);
    // An amount with two decimals; a whole number.
    void amountCell(double value);
    void wholeCell(double value);
    void dateCell(const CalendarDate& date);
    // A time of day, shown as `shown` (the time's own text).
    void timeCell(const TimeOfDay& time, std::string_view shown);
    void booleanCell(bool value);
    // The filler row and the table end.
    void endSheet(std::int64_t fillerRows);
    // The body and document ends.
    void tail();

    // Memory: the document. File: what is still buffered is written.
    std::string takeText();
    Status flush();

private:
    void line(std::string_view text);
    void maybeFlush();
    void fillerCells(std::int64_t count);

    ContentFile* m_file;
    char m_decimalSeparator;
    std::string m_out;
    std::string m_number;
};

struct TableContentOptions {
    SheetLimits limits;
    JobContext* job = nullptr; // checked for a cancel every row
    bool countRows = false; // the job's position follows the data rows
};

// Writes the content document of `table`: sheets of limits.rowsPerSheet data
// rows, each with its own header row (a sheet that fills up is followed by
// one more). A last row that the cell list ends inside is filled with empty
// cells. Returns the number of data rows written, or a cancel.
Result<std::int64_t> writeTableContent(const Dataset& table, OdsContent& content, const TableContentOptions& options);

} // namespace tallyrin::exports
