/*
 * Writes the content document of an OpenDocument spreadsheet as text and, when a file is given,
 * compresses it on the way to disk. OdsContent gathers the XML in m_out and passes it on at row
 * and sheet ends; ContentFile deflates it into a temporary file while keeping the checksum and
 * size of the plain bytes. The calls must follow the nesting of the XML: head, then for each sheet
 * its start, rows and end, then tail, and at last flush and close. A write failure is remembered
 * and not reported at once, so it shows in the status that flush() or close() returns.
 * writeTableContent() drives this for a whole result table.
 */
#include "export/ods_content.h"

#include "core/dataset.h"
#include "core/flat_text.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "database/conversion_engine.h"
#include "export/spreadsheet_writer.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

namespace tallyrin::exports {

namespace fs = std::filesystem;

namespace {

// Text waiting in m_out is handed to the file once it reaches this size (256 KiB).
constexpr std::size_t kFlushSize = 1 << 18;

// Leaves document, body and spreadsheet open for tail() to close. The cell methods refer to these
// styles by name: ce1 for ordinary cells, ce2 (bold) for headings, ce4 with time format N1 for
// times of day, and co1, ro1 and ta1 for columns, rows and sheets. A style renamed here must be
// renamed there too.
constexpr std::string_view kHead[] = {
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)",
    R"(<office:document-content xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
    R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
    R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
    R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" )"
    R"(xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
    R"(xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" )"
    R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" )"
    R"(xmlns:msoxl="http://schemas.microsoft.com/office/excel/formula">)",
    R"(<office:font-face-decls>)",
    R"(<style:font-face style:name="Calibri" svg:font-family="Calibri"/>)",
    R"(</office:font-face-decls>)",
    R"(<office:automatic-styles>)",
    R"(<number:time-style style:name="N1"><number:hours number:style="long"/><number:text>:</number:text>)"
    R"(<number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/>)"
    R"(</number:time-style>)",
    R"(<style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N0"/>)",
    R"(<style:style style:name="ce2" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N0">)",
    R"(<style:text-properties fo:font-weight="bold" style:font-weight-asian="bold" style:font-weight-complex="bold"/>)",
    R"(</style:style>)",
    R"(<style:style style:name="ce3" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N0">)",
    R"(<style:text-properties fo:font-style="italic" style:font-style-asian="italic" style:font-style-complex="italic"/>)",
    R"(</style:style>)",
    R"(<style:style style:name="ce4" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N1"/>)",
    R"(<style:style style:name="co1" style:family="table-column">)",
    R"(<style:table-column-properties fo:break-before="auto" style:column-width="1.69333333333333cm"/>)",
    R"(</style:style>)",
    R"(<style:style style:name="ro1" style:family="table-row">)",
    R"(<style:table-row-properties style:row-height="15pt" style:use-optimal-row-height="true" fo:break-before="auto"/>)",
    R"(</style:style>)",
    R"(<style:style style:name="ta1" style:family="table" style:master-page-name="mp1">)",
    R"(<style:table-properties table:display="true" style:writing-mode="lr-tb"/>)",
    R"(</style:style>)",
    R"(</office:automatic-styles>)",
    R"(<office:body>)",
    R"(<office:spreadsheet>)",
    R"(<table:calculation-settings table:case-sensitive="false" table:search-criteria-must-apply-to-whole-cell="false"/>)",
};

void appendInteger(std::string& out, std::int64_t value)
{
    // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
    // room.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// Gives the last two digits with a leading zero: 7 becomes "07". Meant for values from 0 to 99;
// 123 would come out as "23".
void appendTwoDigits(std::string& out, int value)
{
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// Pads to four digits, so 800 becomes "0800", as a date value in the document needs.
void appendYear(std::string& out, int year)
{
    char digits[12];
    std::snprintf(digits, sizeof digits, "%04d", year);
    out += digits;
}

} // namespace

// Valid text is escaped straight onto `out`; only text with broken bytes pays for the temporary
// copies of the second path.
void appendCellText(std::string& out, std::string_view text)
{
    // Escaping changes only ASCII bytes, so a valid text stays valid.
    if (flat::isValidUtf8(text)) {
        ROZazude::appendEscapedXMLdata(out, text);
        return;
    }
    out += ROZazude::MakeValidUTF8(ROZazude::escapeXMLdata(text), false);
}

// Gives the same result as appendCellText(), so a name prepared with it can go to headerRow() with
// `clean` false and is not escaped twice.
std::string cellText(std::string_view text)
{
    std::string out;
    appendCellText(out, text);
    return out;
}

// Only the word "true", in upper or lower case, counts as ticked; "1" gives false.
bool tickedValue(std::string_view text)
{
    return equalsNoCase(text, "true");
}

// Reads the number a text begins with and ignores what follows: "  -12.50 EUR" gives -12.5, and
// "12,50" gives 12 because only a point separates decimals. Text without a leading number gives 0.
// The extent is worked out by hand first, then from_chars converts exactly that part, independent
// of the locale.
double leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    std::size_t digits = i - digitsStart;
    if (i < text.size() && text[i] == '.') {
        std::size_t j = i + 1;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        // A point counts when a digit stands on either side of it, so "5." and ".5" are numbers
        // and a lone "." is not.
        if (j - i - 1 > 0 || digits > 0) {
            digits += j - i - 1;
            i = j;
        }
    }
    if (digits == 0)
        return 0.0;
    // An exponent, as SQLite writes very small and very large stored numbers ("5.0e-05").
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '-' || text[j] == '+'))
            ++j;
        const std::size_t exponentStart = j;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        // Without a digit after it the "e" is no exponent: "3euro" stays 3.
        if (j > exponentStart)
            i = j;
    }
    std::string_view number = text.substr(start, i - start);
    // At least one digit was found, so `number` is not empty here. The sign is taken off by hand
    // because from_chars does not accept a "+".
    const bool negative = number.front() == '-';
    if (number.front() == '-' || number.front() == '+')
        number.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value outside the range of a double, such as "1e400", becomes 0 rather than infinity,
    // which could not be written as a cell value.
    if (ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

// ---- ContentFile ----

namespace {
constexpr std::size_t kDeflatedBuffer = 1 << 18;
} // namespace

// deflateEnd() frees what zlib allocated inside the stream and needs the struct for that, so it
// comes before the delete.
void ContentFile::EndStream::operator()(z_stream_s* stream) const
{
    deflateEnd(stream);
    delete stream;
}

ContentFile::ContentFile(fs::path path, std::FILE* file, std::unique_ptr<z_stream_s, EndStream> stream)
    : m_path(std::move(path))
    , m_file(file)
    , m_stream(std::move(stream))
{
    m_deflated.resize(kDeflatedBuffer);
}

// The source loses both handle and path, so that its destructor neither closes nor deletes the
// file that now belongs to this object. The path is cleared explicitly because a moved-from path
// has no guaranteed value.
ContentFile::ContentFile(ContentFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_file(other.m_file)
    , m_stream(std::move(other.m_stream))
    , m_deflated(std::move(other.m_deflated))
    , m_contents(other.m_contents)
    , m_failure(std::move(other.m_failure))
    , m_failureNumber(other.m_failureNumber)
{
    other.m_path.clear();
    other.m_file = nullptr;
}

// The temporary file lives no longer than this object, even after a successful close(); whoever
// reads it must be done before then.
ContentFile::~ContentFile()
{
    if (m_file)
        std::fclose(m_file);
    if (!m_path.empty()) {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
}

// Negative window bits make zlib write a raw deflate stream without its own header and checksum,
// the form a ZIP entry holds. The compressor is set up before any file is made, so a failure there
// leaves nothing on disk.
Result<ContentFile> ContentFile::create(const fs::path& folder, const std::string& name)
{
    // zlib's default memory level: faster than libzip's largest, for about 0.1 % more bytes.
    std::unique_ptr<z_stream_s, EndStream> stream(new z_stream {});
    if (deflateInit2(stream.get(), kODSdeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        // Released by hand because the deleter would call deflateEnd() on a stream that was not
        // set up.
        delete stream.release();
        Error error = Error::make(ErrorKind::Io, "Onvoldoende geheugen om het inhoudsdocument te comprimeren");
        error.code = ENOMEM;
        return error;
    }
    static std::atomic<unsigned> counter { 0 };
    std::random_device random;
    int lastError = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".content-%08x%04x.xml", random(), counter++ & 0xffffu);
        fs::path candidate = folder / ("." + name + suffix);
        // O_EXCL makes the open fail when the name exists, so an existing file is not overwritten;
        // mode 0600 limits access to the owner.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            std::FILE* file = ::fdopen(fd, "wb");
            if (!file) {
                // Saved before close and unlink, which may change errno.
                lastError = errno;
                ::close(fd);
                ::unlink(candidate.c_str());
                break;
            }
            return ContentFile(std::move(candidate), file, std::move(stream));
        }
        lastError = errno;
        // Only a name already in use is worth another try with a new suffix; other errors, such as
        // a missing folder, would come back each time.
        if (lastError != EEXIST)
            break;
    }
    Error error = Error::make(ErrorKind::Io,
        "Kan geen tijdelijk bestand maken in de map " + folder.string() + ": " + std::strerror(lastError),
        folder.string());
    error.code = lastError;
    return error;
}

// Keeps the first failure only, since later ones tend to be its consequences and would hide the
// cause.
void ContentFile::fail(const char* what, int number)
{
    if (!m_failure.empty())
        return;
    m_failureNumber = number;
    m_failure = std::string(what) + ": " + std::strerror(number);
}

// Runs the compressor until it has nothing more to give. While writing, a completely filled buffer
// means more output may be waiting, so the loop goes on until room is left, and by then the input
// is used up. When finishing, only Z_STREAM_END marks the end. Z_BUF_ERROR is no failure: it comes
// when the previous round happened to fill the buffer exactly and nothing was left.
void ContentFile::deflateInto(bool finish)
{
    z_stream& stream = *m_stream;
    int result = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(m_deflated.data());
        stream.avail_out = static_cast<uInt>(m_deflated.size());
        result = deflate(&stream, finish ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) {
            fail("Kan het inhoudsdocument niet comprimeren", EIO);
            return;
        }
        const std::size_t have = m_deflated.size() - stream.avail_out;
        if (have > 0 && std::fwrite(m_deflated.data(), 1, have, m_file) != have) {
            // errno may still be 0 after a short write; EIO keeps the failure from being reported
            // as a success.
            fail("Kan niet schrijven naar het tijdelijke bestand", errno ? errno : EIO);
            return;
        }
    } while (finish ? result != Z_STREAM_END : stream.avail_out == 0);
}

// Does nothing after close() or after a failure; the caller learns of the latter from status().
void ContentFile::write(std::string_view bytes)
{
    if (!m_file || !m_failure.empty() || bytes.empty())
        return;
    // zlib counts its input in a 32-bit uInt, so longer text is cut into pieces of 1 GiB.
    constexpr std::size_t kPiece = 1u << 30;
    while (!bytes.empty() && m_failure.empty()) {
        const std::string_view piece = bytes.substr(0, kPiece);
        const auto* data = reinterpret_cast<const Bytef*>(piece.data());
        const auto size = static_cast<uInt>(piece.size());
        // Checksum and size cover the bytes before compression and run on from piece to piece.
        m_contents.crc = static_cast<std::uint32_t>(crc32(m_contents.crc, data, size));
        m_contents.size += piece.size();
        m_stream->next_in = const_cast<Bytef*>(data);
        m_stream->avail_in = size;
        deflateInto(false);
        bytes.remove_prefix(piece.size());
    }
}

// Ends the compressed stream and closes the file; without the finishing round the data would be
// cut short. After an earlier failure the stream is not finished, but the file is still closed. A
// second call only returns the status.
Status ContentFile::close()
{
    if (m_file) {
        if (m_failure.empty()) {
            m_stream->next_in = nullptr;
            m_stream->avail_in = 0;
            deflateInto(true);
        }
        if (std::fflush(m_file) != 0)
            fail("Kan niet schrijven naar het tijdelijke bestand", errno ? errno : EIO);
        if (std::fclose(m_file) != 0)
            fail("Kan het tijdelijke bestand niet sluiten", errno ? errno : EIO);
        // The handle is invalid after fclose, even a failed one, so it is dropped in both cases.
        // Stream and buffer go too, as the object may live on until the file has been read.
        m_file = nullptr;
        m_stream.reset();
        m_deflated = std::string();
    }
    return status();
}

Status ContentFile::status() const
{
    if (m_failure.empty())
        return Status::success();
    Error error = Error::make(ErrorKind::Io, m_failure, m_path.string());
    error.code = m_failureNumber;
    return error;
}

// ---- OdsContent ----

OdsContent::OdsContent(ContentFile* file, char decimalSeparator)
    : m_file(file)
    , m_decimalSeparator(decimalSeparator)
{
    // The margin lets the row that crosses the flush size fit without growing the buffer, if it is
    // short enough. Clearing a string normally keeps its room, so one buffer serves the whole
    // document.
    if (m_file)
        m_out.reserve(kFlushSize + 4096);
}

void OdsContent::line(std::string_view text)
{
    m_out += text;
    m_out += "\r\n";
}

// Without a file the text simply stays in m_out for takeText(). A failed write goes unnoticed here
// and surfaces at flush().
void OdsContent::maybeFlush()
{
    if (m_file && m_out.size() >= kFlushSize) {
        m_file->write(m_out);
        m_out.clear();
    }
}

void OdsContent::head()
{
    for (std::string_view text : kHead)
        line(text);
}

// Opens the table element that endSheet() closes. Number 2 gives the name "Blad2", so each sheet
// of a document needs its own number.
void OdsContent::startSheet(std::int64_t number)
{
    m_out += R"(<table:table table:name="Blad)";
    appendInteger(m_out, number);
    m_out += "\" table:style-name=\"ta1\">\r\n";
    line(
        R"(<table:table-column table:style-name="co1" table:number-columns-repeated="16384" table:default-cell-style-name="ce1"/>)");
}

// With `clean` false the names are written as they are and must already be escaped, or a "&" in
// one breaks the document.
void OdsContent::headerRow(std::span<const std::string> names, bool clean)
{
    startRow();
    for (const std::string& name : names) {
        m_out += R"(<table:table-cell office:value-type="string" table:style-name="ce2"><text:p>)";
        if (clean)
            appendCellText(m_out, name);
        else
            m_out += name;
        m_out += "</text:p></table:table-cell>\r\n";
    }
    endRow(static_cast<std::int64_t>(names.size()));
}

void OdsContent::startRow()
{
    line(R"(<table:table-row table:style-name="ro1">)");
}

void OdsContent::fillerCells(std::int64_t count)
{
    // A repeat count must be positive, so a row that is wide enough gets no filler element.
    if (count <= 0)
        return;
    m_out += R"(<table:table-cell table:number-columns-repeated=")";
    appendInteger(m_out, count);
    m_out += "\"/>\r\n";
}

// `columns` must equal the number of cells written since startRow(), as the filler is reckoned
// from it: 5 cells leave kColumns - 6 to fill.
void OdsContent::endRow(std::int64_t columns)
{
    fillerCells(kColumns - 1 - columns);
    line("</table:table-row>");
    maybeFlush();
}

// Holds the place of a missing value, so that the cells after it stay in their own columns.
void OdsContent::emptyCell()
{
    line("<table:table-cell/>");
}

void OdsContent::stringCell(std::string_view text)
{
    m_out += R"(<table:table-cell office:value-type="string" table:style-name="ce1"><text:p>)";
    appendCellText(m_out, text);
    m_out += "</text:p></table:table-cell>\r\n";
}

void OdsContent::booleanCell(bool value)
{
    m_out += value ? R"(<table:table-cell office:value-type="boolean" office:boolean-value="true" )"
                     R"(table:style-name="ce1"><text:p>TRUE</text:p></table:table-cell>)"
                   : R"(<table:table-cell office:value-type="boolean" office:boolean-value="false" )"
                     R"(table:style-name="ce1"><text:p>FALSE</text:p></table:table-cell>)";
    m_out += "\r\n";
}

// The value attribute needs a point whatever the user's separator, while the visible text follows
// that separator: "12.5" is shown as "12,5". m_number serves both, so the attribute must be
// written before the point is replaced.
void OdsContent::amountCell(double value)
{
    m_number.clear();
    appendAmount(m_number, value);
    m_out += R"(<table:table-cell office:value-type="float" office:value=")";
    m_out += m_number;
    m_out += R"(" table:style-name="ce1"><text:p>)";
    if (m_decimalSeparator != '.') {
        const std::size_t point = m_number.find('.');
        if (point != std::string::npos)
            m_number[point] = m_decimalSeparator;
    }
    m_out += m_number;
    m_out += "</text:p></table:table-cell>\r\n";
}

// Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. A value such as -0.3 rounds to
// negative zero and is replaced by plain 0.
void OdsContent::wholeCell(double value)
{
    double rounded = std::round(value);
    if (rounded == 0)
        rounded = 0; // no "-0"
    m_number.clear();
    // The largest double has 309 digits before the point, so fixed notation fits.
    char digits[400];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, rounded, std::chars_format::fixed, 0);
    m_number.append(digits, ec == std::errc() ? end : digits);
    m_out += R"(<table:table-cell office:value-type="float" office:value=")";
    m_out += m_number;
    m_out += R"(" table:style-name="ce1"><text:p>)";
    m_out += m_number;
    m_out += "</text:p></table:table-cell>\r\n";
}

// The attribute takes the year first and the visible text the day first: 2024-03-07 is shown as
// 07-03-2024.
void OdsContent::dateCell(const CalendarDate& date)
{
    m_out += R"(<table:table-cell office:value-type="date" office:date-value=")";
    appendYear(m_out, date.year);
    m_out += '-';
    appendTwoDigits(m_out, date.month);
    m_out += '-';
    appendTwoDigits(m_out, date.day);
    m_out += R"(" table:style-name="ce1"><text:p>)";
    appendTwoDigits(m_out, date.day);
    m_out += '-';
    appendTwoDigits(m_out, date.month);
    m_out += '-';
    appendYear(m_out, date.year);
    m_out += "</text:p></table:table-cell>\r\n";
}

// The value is written as a duration, so five past eight becomes PT08H05M00S. The fraction must
// come without its point. `shown` is not escaped, so it may hold no markup characters.
void OdsContent::timeCell(const TimeOfDay& time, std::string_view shown)
{
    m_out += R"(<table:table-cell office:value-type="time" office:time-value="PT)";
    appendTwoDigits(m_out, time.hour);
    m_out += 'H';
    appendTwoDigits(m_out, time.minute);
    m_out += 'M';
    appendTwoDigits(m_out, time.second);
    if (!time.fraction.empty()) {
        m_out += '.';
        m_out += time.fraction;
    }
    m_out += R"(S" table:style-name="ce4"><text:p>)";
    m_out += shown;
    m_out += "</text:p></table:table-cell>\r\n";
}

// The empty rows below the data are one row element with a repeat count; zero or less writes none.
void OdsContent::endSheet(std::int64_t fillerRows)
{
    if (fillerRows > 0) {
        m_out += R"(<table:table-row table:number-rows-repeated=")";
        appendInteger(m_out, fillerRows);
        m_out += "\" table:style-name=\"ro1\">\r\n";
        line(R"(<table:table-cell table:number-columns-repeated="16384"/>)");
        line("</table:table-row>");
    }
    line("</table:table>");
    maybeFlush();
}

void OdsContent::tail()
{
    line("</office:spreadsheet>");
    line("</office:body>");
    line("</office:document-content>");
}

// Meant for use without a file: with one, the earlier part of the text may already have been
// passed on.
std::string OdsContent::takeText()
{
    return std::move(m_out);
}

// Also returns a failure from an earlier maybeFlush(). Without a file nothing is written and the
// text stays available.
Status OdsContent::flush()
{
    if (!m_file)
        return Status::success();
    m_file->write(m_out);
    m_out.clear();
    return m_file->status();
}

// ---- The content of a result table ----

Result<std::int64_t> writeTableContent(const Dataset& table, OdsContent& content, const TableContentOptions& options)
{
    const std::int64_t columns = table.colcount();
    const std::int64_t cells = table.storedCells();
    const std::vector<std::int64_t>& types = table.stype();
    // A limit below 1 would never be met, because sheetRows is already 1 at the first comparison.
    const std::int64_t rowsPerSheet = options.limits.rowsPerSheet < 1 ? 1 : options.limits.rowsPerSheet;

    const std::vector<std::string> headings = spreadsheetHeadings(table);
    content.head();
    std::int64_t rows = 0;
    std::int64_t sheet = 1;
    std::int64_t sheets = 1;
    std::int64_t k = 0;
    // `sheets` grows when a sheet fills up, so 7 rows at 3 a sheet give sheets of 3, 3 and 1. It
    // starts at 1, so a table without rows still gets a sheet with headings. `k` runs on across
    // sheets through the cells, which are stored row after row.
    while (sheet <= sheets) {
        content.startSheet(sheet);
        content.headerRow(headings);
        std::int64_t sheetRows = 0;
        // Data rows of this sheet; with no columns there are none.
        while (columns > 0 && k < cells) {
            ++rows;
            ++sheetRows;
            if (sheetRows == rowsPerSheet)
                ++sheets;
            content.startRow();
            if (options.countRows && options.job)
                options.job->current.store(rows, std::memory_order_relaxed);
            for (std::int64_t c = 0; c < columns; ++c, ++k) {
                // The last row may hold fewer cells than there are columns; the missing ones are
                // written empty.
                const std::string_view text = k < cells ? table.storedCell(k) : std::string_view {};
                // Comes before the types are looked at, so a missing amount stays blank instead of
                // becoming 0 and a missing tick does not become FALSE.
                if (text.empty()) {
                    content.emptyCell();
                    continue;
                }
                switch (types[static_cast<std::size_t>(c)]) {
                case Dataset::Text:
                case Dataset::Code:
                    content.stringCell(text);
                    break;
                case Dataset::Amount:
                    content.amountCell(leadingNumber(text));
                    break;
                case Dataset::Whole:
                    content.wholeCell(leadingNumber(text));
                    break;
                case Dataset::Date:
                    // A column of dates may hold times of day.
                    if (auto date = readDate(text))
                        content.dateCell(*date);
                    else if (auto time = readTimeOfDay(text, /*zoneToo=*/true))
                        content.timeCell(*time, text);
                    else
                        content.emptyCell();
                    break;
                case Dataset::Boolean:
                    content.booleanCell(tickedValue(text));
                    break;
                default:
                    content.emptyCell();
                    break;
                }
            }
            content.endRow(columns);
            // Checked after each complete row. The document then lacks its closing tags, so the
            // caller must discard it.
            if (options.job && options.job->cancelRequested())
                return Error::cancelled();
            if (sheetRows == rowsPerSheet)
                break;
        }
        // Data rows take the place of filler: with a base of 100, 30 rows leave 70.
        content.endSheet(options.limits.fillerBase - sheetRows);
        ++sheet;
    }
    // The end of the text may still be in m_out now; the caller has to call flush() or takeText().
    content.tail();
    return rows;
}

} // namespace tallyrin::exports
