#include "platform/xlsx_book.h"

#include "platform/run_folder.h"
#include "platform/system_error_text.h"

#include <xlsxwriter.h>

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <mutex>
#include <stdio_ext.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tallyrin::xlsx {

namespace fs = std::filesystem;

namespace {

// The library writes numbers with printf, which follows LC_NUMERIC: under a
// Dutch locale 100.255 would go into the sheet as "100,255". Each call into
// it runs with the C locale on its own thread, whatever the process locale;
// inside a NumberScope of the thread the locale is C already.
thread_local int t_numberScopes = 0;

locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

class CNumbers {
public:
    CNumbers()
        : m_previous(t_numberScopes == 0 && cLocale() ? uselocale(cLocale()) : nullptr)
    {
    }
    ~CNumbers()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t m_previous;
};

Error writeError(lxw_error code, int systemError, const std::string& what, const fs::path& file)
{
    return Error::make(ErrorKind::Io, what + ": " + libraryErrorText(code, systemError), file.string());
}

// The book that could not be saved, named, and why.
Error notSaved(const fs::path& target, int systemError, const std::string& detail)
{
    Error error = Error::make(ErrorKind::Io,
        "Kan de werkmap \"" + target.string()
            + "\" niet opslaan: " + (systemError != 0 ? writeFailureReason(systemError) : detail),
        target.string());
    if (systemError != 0)
        error.code = systemError;
    return error;
}

// notSaved, but a book made in a work folder away from its target that
// found no room names the work folder: its disk is the full one.
Error notSaved(const fs::path& target, const fs::path& partial, int systemError, const std::string& detail)
{
    const fs::path full = files::folderToName(partial);
    if (!isOutOfRoom(systemError) || full == target.parent_path() || partial.parent_path() == target.parent_path())
        return notSaved(target, systemError, detail);
    Error error = Error::make(ErrorKind::Io,
        "Kan de werkmap \"" + target.string() + "\" niet opslaan: de tijdelijke bestanden van de export in de map \""
            + full.string() + "\": " + writeFailureReason(systemError),
        full.string());
    error.code = systemError;
    return error;
}

// The stream's error, as errno where the failing call left one.
int streamError(int number)
{
    return number != 0 ? number : EIO;
}

// The stdio buffer of a sheet's row file.
constexpr std::size_t kRowFileBuffer = std::size_t { 1 } << 20;

// Whether the folder's file system has less room than a buffer left.
bool nearlyFull(const fs::path& folder)
{
    struct statvfs room { };
    return ::statvfs(folder.c_str(), &room) == 0
        && static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize < (std::uint64_t { 1 } << 20);
}

// Whether a part, of which `head` holds the first bytes and `tail` the last,
// ends with the end tag of its root element (or is that element alone, empty).
bool endsWithItsRoot(std::string_view head, std::string_view tail, std::uint64_t size)
{
    std::size_t at = 0;
    for (;;) {
        at = head.find('<', at);
        if (at == std::string_view::npos || at + 1 >= head.size())
            return false;
        if (head[at + 1] != '?' && head[at + 1] != '!')
            break;
        ++at;
    }
    const std::size_t nameEnd = head.find_first_of(" \t\r\n/>", at + 1);
    if (nameEnd == std::string_view::npos)
        return false;
    const std::string end = "</" + std::string(head.substr(at + 1, nameEnd - at - 1)) + ">";
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
        tail.remove_suffix(1);
    if (tail.ends_with(end))
        return true;
    // A part that is its root element alone: "<name .../>" and nothing after it.
    return size == head.size() && tail.ends_with("/>") && head.find('<', nameEnd) == std::string_view::npos;
}

// The start of a cell, "<c r="AB12"", as the library writes it.
void appendCellStart(std::string& out, std::uint16_t column, const char* rowRef, std::size_t rowRefSize)
{
    char letters[3];
    std::size_t size = 0;
    for (unsigned left = column + 1U; left > 0; left = (left - 1) / 26)
        letters[2 - size++] = static_cast<char>('A' + (left - 1) % 26);
    out.append("<c r=\"");
    out.append(letters + 3 - size, size);
    out.append(rowRef, rowRefSize);
    out.push_back('"');
}

// A cell's style; the default (0) is left out.
void appendStyle(std::string& out, std::int32_t index)
{
    if (index <= 0)
        return;
    char digits[12];
    out.append(" s=\"");
    out.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
    out.push_back('"');
}

// A text escaped as the library escapes an inline string: & < > as entities,
// a control character other than tab and line feed as "_xHHHH_".
void appendEscaped(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 ? c != '&' && c != '<' && c != '>' : c == '\t' || c == '\n')
            continue;
        out.append(text, from, i - from);
        from = i + 1;
        if (c == '&')
            out.append("&amp;");
        else if (c == '<')
            out.append("&lt;");
        else if (c == '>')
            out.append("&gt;");
        else {
            const char escaped[] = { '_', 'x', '0', '0', kHex[c >> 4], kHex[c & 0xF], '_' };
            out.append(escaped, sizeof escaped);
        }
    }
    out.append(text, from);
}

// The refusal of a text longer than a cell holds.
Error tooLongForACell(std::uint32_t row, std::uint16_t column)
{
    return Error::make(ErrorKind::Format,
        "Een tekst van meer dan 32767 tekens past niet in een cel van een .xlsx-werkmap (rij " + std::to_string(row + 1)
            + ", kolom " + std::to_string(column + 1) + ").");
}

// Whether a text fits a cell: 32,767 characters, counted as the library
// counts them (every byte but a UTF-8 continuation byte).
bool fitsACell(std::string_view text)
{
    constexpr std::size_t kLimit = 32767;
    if (text.size() <= kLimit)
        return true;
    const auto characters = std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return static_cast<std::size_t>(characters) <= kLimit;
}

} // namespace

NumberScope::NumberScope()
    : m_previous(t_numberScopes++ == 0 && cLocale() ? uselocale(cLocale()) : nullptr)
{
}

NumberScope::~NumberScope()
{
    --t_numberScopes;
    if (m_previous)
        uselocale(static_cast<locale_t>(m_previous));
}

std::string libraryErrorText(int code, int systemError)
{
    // Files the library could not create or write: the system's reason, when
    // it gave one, and no guess when it did not.
    const std::string reason = systemError != 0 ? ": " + writeFailureReason(systemError) : std::string();
    const char* dutch = "fout van de spreadsheetbibliotheek";
    switch (static_cast<lxw_error>(code)) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        dutch = "onvoldoende geheugen";
        break;
    case LXW_ERROR_CREATING_XLSX_FILE:
        if (!reason.empty())
            return "het bestand kan niet worden aangemaakt" + reason;
        dutch = "het bestand kan niet worden aangemaakt";
        break;
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        dutch = "een tijdelijk bestand kan niet worden gebruikt";
        break;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        if (!reason.empty())
            return "het bestand kan niet worden geschreven" + reason;
        dutch = "het bestand kan niet worden geschreven";
        break;
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
        dutch = "de bladnaam is langer dan 31 tekens";
        break;
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
        dutch = "de bladnaam bevat een teken dat niet is toegestaan";
        break;
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
        dutch = "de bladnaam begint of eindigt met een apostrof";
        break;
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
        dutch = "de bladnaam is al in gebruik";
        break;
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        dutch = "de tekst is langer dan een cel kan bevatten";
        break;
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        dutch = "de rij of kolom ligt buiten het blad";
        break;
    default:
        break;
    }
    return std::string(dutch) + " (" + lxw_strerror(static_cast<lxw_error>(code)) + ")";
}

Sheet::Sheet(lxw_worksheet* sheet)
    : m_sheet(sheet)
    , m_byHand(sheet->optimize && sheet->optimize_tmpfile)
{
}

Status Sheet::rowFileError() const
{
    return notSaved(m_rowFileName, m_partialName, m_rowFileError, {});
}

// A cell's place is checked and the sheet's dimensions take it in, as the
// library does, before a text too long for a cell is refused; a cell of the
// next row writes the row before it to the row file.
Status Sheet::placeCell(std::uint32_t row, std::uint16_t column, bool fits)
{
    if (m_rowFileError != 0)
        return rowFileError();
    if (row >= LXW_ROW_MAX || column >= LXW_COL_MAX || (m_inRow && row < m_rowNumber))
        return Error::make(
            ErrorKind::Io, "Kan de cel niet schrijven: " + libraryErrorText(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
    lxw_worksheet& sheet = *m_sheet;
    sheet.dim_rowmin = std::min(sheet.dim_rowmin, row);
    sheet.dim_rowmax = std::max(sheet.dim_rowmax, row);
    sheet.dim_colmin = std::min(sheet.dim_colmin, column);
    sheet.dim_colmax = std::max(sheet.dim_colmax, column);
    if (!fits)
        return tooLongForACell(row, column);
    if (m_inRow && row == m_rowNumber)
        return Status::success();
    if (m_inRow)
        if (Status written = writeRow(); !written)
            return written;
    m_inRow = true;
    m_rowNumber = row;
    m_rowRefSize
        = static_cast<std::size_t>(std::to_chars(m_rowRef, m_rowRef + sizeof m_rowRef, row + 1).ptr - m_rowRef);
    m_row.assign("<row r=\"");
    m_row.append(m_rowRef, m_rowRefSize);
    m_row.append("\">");
    m_rowStart = m_row.size();
    m_cells.clear();
    m_inOrder = true;
    m_lastColumn = -1;
    return Status::success();
}

void Sheet::startCell(std::uint16_t column, lxw_format* format)
{
    // A cell without a format of its own takes its column's.
    if (!format && column < m_sheet->col_formats_max)
        format = m_sheet->col_formats[column];
    if (static_cast<int>(column) <= m_lastColumn)
        m_inOrder = false;
    m_lastColumn = column;
    appendCellStart(m_row, column, m_rowRef, m_rowRefSize);
    // A format not used yet is numbered when its row is written, in column
    // order, as the library numbers it (styles.xml lists them so).
    if (format && format->xf_index == LXW_PROPERTY_UNSET)
        m_inOrder = false;
    else if (format)
        appendStyle(m_row, format->xf_index);
    m_cells.push_back({ column, format, m_row.size(), 0 });
}

void Sheet::endCell()
{
    m_cells.back().end = m_row.size();
}

void Sheet::appendNumber(double value)
{
    m_row.append("><v>");
    // printf's "%.16G" in the C locale, as the library writes a number.
    char digits[32];
    char* const end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 16).ptr;
    for (char* c = digits; c != end; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
    m_row.append(digits, end);
    m_row.append("</v></c>");
}

void Sheet::appendText(std::string_view text)
{
    m_row.append(" t=\"inlineStr\"><is><t");
    const auto spaceAt = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    if (spaceAt(text.front()) || spaceAt(text.back()))
        m_row.append(" xml:space=\"preserve\"");
    m_row.push_back('>');
    appendEscaped(m_row, text);
    m_row.append("</t></is></c>");
}

// The row, its cells put in column order (the last write of a cell kept) when
// they came otherwise, goes to the row file.
Status Sheet::writeRow()
{
    if (!m_inOrder) {
        std::stable_sort(
            m_cells.begin(), m_cells.end(), [](const RowCell& a, const RowCell& b) { return a.column < b.column; });
        m_rebuilt.assign(m_row, 0, m_rowStart);
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            const RowCell& cell = m_cells[i];
            if (i + 1 < m_cells.size() && m_cells[i + 1].column == cell.column)
                continue;
            appendCellStart(m_rebuilt, cell.column, m_rowRef, m_rowRefSize);
            if (cell.format)
                appendStyle(m_rebuilt, lxw_format_get_xf_index(cell.format));
            m_rebuilt.append(m_row, cell.rest, cell.end - cell.rest);
        }
        m_row.swap(m_rebuilt);
    }
    m_row.append("</row>");
    m_inRow = false;
    std::FILE* file = m_sheet->optimize_tmpfile;
    errno = 0;
    if (::fwrite_unlocked(m_row.data(), 1, m_row.size(), file) != m_row.size() || ::ferror_unlocked(file)) {
        m_rowFileError = streamError(errno);
        return rowFileError();
    }
    return Status::success();
}

Status Sheet::writeString(std::uint32_t row, std::uint16_t column, std::string_view text, Format format)
{
    if (m_byHand) {
        text = text.substr(0, text.find('\0')); // the library takes a C string
        if (text.empty() && !format.m_format)
            return Status::success();
        if (Status placed = placeCell(row, column, fitsACell(text)); !placed)
            return placed;
        startCell(column, format.m_format);
        if (text.empty())
            m_row.append("/>");
        else
            appendText(text);
        endCell();
        return Status::success();
    }
    m_text.assign(text); // ended by a NUL for the library, in a buffer kept from cell to cell
    lxw_error code = worksheet_write_string(m_sheet, row, column, m_text.c_str(), format.m_format);
    if (code == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        return tooLongForACell(row, column);
    if (code != LXW_NO_ERROR)
        return Error::make(ErrorKind::Io, "Kan de cel niet schrijven: " + libraryErrorText(code));
    return Status::success();
}

Status Sheet::writeNumber(std::uint32_t row, std::uint16_t column, double value, Format format)
{
    if (m_byHand) {
        if (Status placed = placeCell(row, column); !placed)
            return placed;
        startCell(column, format.m_format);
        appendNumber(value);
        endCell();
        return Status::success();
    }
    lxw_error code = worksheet_write_number(m_sheet, row, column, value, format.m_format);
    if (code != LXW_NO_ERROR)
        return Error::make(ErrorKind::Io, "Kan de cel niet schrijven: " + libraryErrorText(code));
    return Status::success();
}

Status Sheet::writeBoolean(std::uint32_t row, std::uint16_t column, bool value, Format format)
{
    if (m_byHand) {
        if (Status placed = placeCell(row, column); !placed)
            return placed;
        startCell(column, format.m_format);
        m_row.append(value ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
        endCell();
        return Status::success();
    }
    lxw_error code = worksheet_write_boolean(m_sheet, row, column, value ? 1 : 0, format.m_format);
    if (code != LXW_NO_ERROR)
        return Error::make(ErrorKind::Io, std::string("Kan de cel niet schrijven: ") + lxw_strerror(code));
    return Status::success();
}

Status Sheet::writeDate(std::uint32_t row, std::uint16_t column, int year, int month, int day, Format format)
{
    lxw_datetime datetime {};
    datetime.year = year;
    datetime.month = month;
    datetime.day = day;
    if (m_byHand)
        return writeNumber(row, column, lxw_datetime_to_excel_datetime(&datetime), format);
    lxw_error code = worksheet_write_datetime(m_sheet, row, column, &datetime, format.m_format);
    if (code != LXW_NO_ERROR)
        return Error::make(ErrorKind::Io, "Kan de cel niet schrijven: " + libraryErrorText(code));
    return Status::success();
}

Status Sheet::setColumnWidth(std::uint16_t firstColumn, std::uint16_t lastColumn, double width, Format format)
{
    const CNumbers numbers;
    lxw_error code = worksheet_set_column(m_sheet, firstColumn, lastColumn, width, format.m_format);
    if (code != LXW_NO_ERROR)
        return Error::make(ErrorKind::Io, "Kan de kolombreedte niet zetten: " + libraryErrorText(code));
    return Status::success();
}

void Sheet::showGridlines(bool show)
{
    const CNumbers numbers;
    worksheet_gridlines(m_sheet, show ? LXW_SHOW_SCREEN_GRIDLINES : LXW_HIDE_ALL_GRIDLINES);
}

Book::Book(fs::path target, fs::path partial, lxw_workbook* workbook)
    : m_target(std::move(target))
    , m_partial(std::move(partial))
    , m_workbook(workbook)
{
}

Result<std::unique_ptr<Book>> Book::create(const fs::path& target, Options options)
{
    static std::atomic<unsigned> counter { 0 };
    fs::path partial = options.workFolder.empty() ? target : options.workFolder / target.filename();
    partial += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    lxw_workbook_options settings {};
    settings.constant_memory = options.constantMemory ? LXW_TRUE : LXW_FALSE;
    settings.use_zip64 = options.zip64 ? LXW_TRUE : LXW_FALSE;
    const std::string tmpdir = partial.has_parent_path() ? partial.parent_path().string() : std::string(".");
    // A folder that is missing, read-only or full is told at once, with the
    // system's reason, before anything is written into the book: the target's
    // folder, then the folder of the file being made (the library writes that
    // file over when the book is saved).
    const fs::path targetFolder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    errno = 0;
    if (::access(targetFolder.c_str(), W_OK) != 0) {
        const int reason = errno;
        return Error::make(ErrorKind::Io,
            "Kan de werkmap niet aanmaken in de map " + targetFolder.string() + ": " + writeFailureReason(reason),
            target.string());
    }
    errno = 0;
    std::FILE* probe = std::fopen(partial.c_str(), "wb");
    if (!probe) {
        const int reason = errno;
        return Error::make(ErrorKind::Io,
            "Kan de werkmap niet aanmaken in de map " + tmpdir + ": " + writeFailureReason(reason), target.string());
    }
    std::fclose(probe);
    settings.tmpdir = const_cast<char*>(tmpdir.c_str());
    lxw_workbook* workbook = workbook_new_opt(partial.c_str(), &settings);
    if (!workbook) {
        std::error_code ec;
        fs::remove(partial, ec);
        return Error::make(ErrorKind::Io, "Kan de werkmap niet aanmaken", target.string());
    }
    return std::unique_ptr<Book>(new Book(target, partial, workbook));
}

Book::~Book()
{
    const CNumbers numbers;
    if (m_workbook) {
        // Closing writes the file; a book that was not saved is removed again.
        if (workbook_close(m_workbook) != LXW_NO_ERROR)
            keepRowFileBuffers();
        m_workbook = nullptr;
    }
    if (!m_saved) {
        std::error_code ec;
        fs::remove(m_partial, ec);
    }
}

Format Book::addFormat(const FormatSpec& style)
{
    const CNumbers numbers;
    lxw_format* format = workbook_add_format(m_workbook);
    switch (style.align) {
    case FormatSpec::Align::General:
        break;
    case FormatSpec::Align::Left:
        format_set_align(format, LXW_ALIGN_LEFT);
        break;
    case FormatSpec::Align::Centre:
        format_set_align(format, LXW_ALIGN_CENTER);
        break;
    case FormatSpec::Align::Right:
        format_set_align(format, LXW_ALIGN_RIGHT);
        break;
    }
    if (style.bold)
        format_set_bold(format);
    if (!style.numFormat.empty())
        format_set_num_format(format, style.numFormat.c_str());
    else if (style.numFormatIndex > 0)
        format_set_num_format_index(format, static_cast<uint8_t>(style.numFormatIndex));
    return Format(format);
}

Result<Sheet*> Book::addSheet(const std::string& name)
{
    const CNumbers numbers;
    if (lxw_error code = workbook_validate_sheet_name(m_workbook, name.c_str()); code != LXW_NO_ERROR)
        return Error::make(
            ErrorKind::Invalid, "Ongeldige bladnaam \"" + name + "\": " + libraryErrorText(code), m_target.string());
    lxw_worksheet* sheet = workbook_add_worksheet(m_workbook, name.c_str());
    if (!sheet)
        return Error::make(ErrorKind::Io, "Kan het blad \"" + name + "\" niet toevoegen", m_target.string());
    auto added = std::unique_ptr<Sheet>(new Sheet(sheet));
    if (std::FILE* rows = sheet->optimize ? sheet->optimize_tmpfile : nullptr) {
        // Only this thread writes the row file, unlocked, through a buffer
        // larger than stdio's own, set before its first write: the .xlsx
        // export of 200,000 lines went from 1.13 and 1.06 times the same
        // cells written straight through the library to 0.99 and 0.92 (CPU
        // 1.12 and 1.05 to 0.98 and 0.91; medians of three pairs on two
        // cores, two interleaved rounds). Handing the library the texts in
        // place and reading each amount once gained 1 % at most there, and
        // was left out.
        ::__fsetlocking(rows, FSETLOCKING_BYCALLER);
        added->m_rowFileBuffer = std::make_unique_for_overwrite<char[]>(kRowFileBuffer);
        if (std::setvbuf(rows, added->m_rowFileBuffer.get(), _IOFBF, kRowFileBuffer) != 0)
            added->m_rowFileBuffer.reset();
    }
    added->m_rowFileName = m_target.string();
    added->m_partialName = m_partial;
    m_sheets.push_back(std::move(added));
    return m_sheets.back().get();
}

// A close that failed may leave a row file open (the library closes it when it
// copies the rows into the sheet), which stdio still flushes from its buffer
// when the process ends: the buffers stay for as long as the process.
void Book::keepRowFileBuffers()
{
    static std::mutex guard;
    static std::vector<std::unique_ptr<char[]>> kept;
    const std::lock_guard lock(guard);
    for (const std::unique_ptr<Sheet>& sheet : m_sheets)
        if (sheet->m_rowFileBuffer)
            kept.push_back(std::move(sheet->m_rowFileBuffer));
}

Error Book::saveError(int systemError, const std::string& detail) const
{
    return notSaved(m_target, m_partial, systemError, detail);
}

// In constant-memory mode the rows go to a temporary file whose writes the
// library does not check: our last row is written, the file flushed, and any
// failure of it returned, before the book is closed.
Status Book::flushRowFiles()
{
    for (const std::unique_ptr<Sheet>& sheet : m_sheets) {
        if (!sheet->m_byHand)
            continue;
        lxw_worksheet* rows = sheet->m_sheet;
        if (sheet->m_rowFileError != 0)
            return sheet->rowFileError();
        if (sheet->m_inRow)
            if (Status written = sheet->writeRow(); !written)
                return written;
        errno = 0;
        std::FILE* file = rows->optimize_tmpfile;
        if (std::fflush(file) != 0 || std::ferror(file))
            return saveError(streamError(errno), {});
        struct stat written { };
        const off_t at = ::ftello(file);
        if (at < 0 || ::fstat(::fileno(file), &written) != 0)
            return saveError(streamError(errno), {});
        // Every byte the stream took is in the file.
        if (written.st_size != at)
            return saveError(ENOSPC, {});
        sheet->m_rowBytes = static_cast<std::uint64_t>(at);
    }
    return Status::success();
}

// The library does not check the writes of the parts it assembles before it
// packs them (a sheet is copied from its row file into another temporary
// file), and what such a failed write leaves is a part cut short: the packed
// part is what the temporary file held. So every part must end with the end
// tag of its root element, and a sheet hold at least the bytes of its rows.
// A large sheet is not read back whole: its size as the archive records it
// must hold the bytes before its rows (read from its head), the rows and the
// least the library writes after them (reading back the sheet of 500,000
// lines, 967 MB unpacked, cost about 3 s of inflating and checksums).
Status Book::checkWrittenParts() const
{
    int code = 0;
    zip_t* archive = zip_open(m_partial.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        return saveError(0, "de geschreven werkmap kan niet worden gelezen");
    const fs::path folder = m_partial.has_parent_path() ? m_partial.parent_path() : fs::path(".");
    // Why a part came out short, as far as it can be told afterwards: a full
    // disk, or a part that reached the process's limit on a file's size.
    auto incomplete = [&](const std::string& part, std::uint64_t size = 0) {
        zip_discard(archive);
        int reason = nearlyFull(folder) ? ENOSPC : 0;
        struct rlimit limit { };
        if (reason == 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && size + (std::uint64_t { 1 } << 16) >= limit.rlim_cur)
            reason = EFBIG;
        return saveError(reason, "het deel \"" + part + "\" is niet volledig geschreven");
    };
    constexpr std::size_t kHead = 4096;
    constexpr std::size_t kTail = 64;
    // A sheet of more row bytes than this is checked by its recorded size.
    constexpr std::uint64_t kReadWhole = std::uint64_t { 1 } << 20;
    // What the library writes after the rows of every sheet, at the least.
    constexpr std::string_view kLeastAfterRows = "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                                                 "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
    std::vector<char> buffer(1 << 20);
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < entries; ++index) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(index), 0);
        if (!name)
            return incomplete("?");
        const std::string part(name);
        if (!part.ends_with(".xml") && !part.ends_with(".rels"))
            continue;
        // "sheet<n>.xml" is the n-th sheet added.
        std::uint64_t rowBytes = 0;
        if (part.starts_with("xl/worksheets/sheet")) {
            const std::string digits = part.substr(19, part.size() - 19 - 4);
            std::size_t number = 0;
            for (char c : digits)
                number = number * 10 + static_cast<std::size_t>(c - '0');
            if (number >= 1 && number <= m_sheets.size())
                rowBytes = m_sheets[number - 1]->m_rowBytes;
        }
        zip_stat_t recorded;
        zip_stat_init(&recorded);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &recorded) != 0
            || !(recorded.valid & ZIP_STAT_SIZE))
            return incomplete(part);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            return incomplete(part);
        const bool whole = rowBytes <= kReadWhole;
        std::string head;
        std::string tail;
        std::uint64_t size = 0;
        zip_int64_t got = 0;
        while ((whole || head.size() < kHead)
            && (got = zip_fread(file, buffer.data(), whole ? buffer.size() : kHead)) > 0) {
            const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
            if (head.size() < kHead)
                head.append(chunk.substr(0, kHead - head.size()));
            tail.append(chunk.substr(chunk.size() - std::min(chunk.size(), kTail)));
            if (tail.size() > kTail)
                tail.erase(0, tail.size() - kTail);
            size += static_cast<std::uint64_t>(got);
        }
        zip_fclose(file);
        if (got < 0)
            return incomplete(part, size);
        if (whole) {
            if (size != recorded.size || !endsWithItsRoot(head, tail, size) || size < rowBytes)
                return incomplete(part, size);
            continue;
        }
        constexpr std::string_view kRowsStart = "<sheetData>";
        const std::size_t rowsAt = head.find(kRowsStart);
        if (rowsAt == std::string::npos
            || recorded.size < rowsAt + kRowsStart.size() + rowBytes + kLeastAfterRows.size())
            return incomplete(part, recorded.size);
    }
    zip_discard(archive);
    return Status::success();
}

Status Book::save()
{
    if (!m_workbook)
        return Error::make(ErrorKind::Invalid, "De werkmap is al opgeslagen", m_target.string());
    // A failed row file: the destructor closes the book and removes it.
    if (Status rows = flushRowFiles(); !rows)
        return rows;
    errno = 0;
    lxw_error code = LXW_NO_ERROR;
    {
        const CNumbers numbers;
        code = workbook_close(m_workbook);
    }
    const int systemError = errno; // of the file operation that failed
    m_workbook = nullptr;
    if (code != LXW_NO_ERROR) {
        keepRowFileBuffers();
        std::error_code ec;
        fs::remove(m_partial, ec);
        if (isOutOfRoom(systemError))
            return saveError(systemError, {});
        return writeError(code, systemError, "Kan de werkmap niet opslaan", m_target);
    }
    if (Status complete = checkWrittenParts(); !complete) {
        std::error_code ec;
        fs::remove(m_partial, ec);
        return complete;
    }
    if (Status placed = files::placeFile(m_partial, m_target); !placed) {
        std::error_code ec;
        fs::remove(m_partial, ec);
        const int reason = static_cast<int>(placed.error().code.value_or(0));
        if (isOutOfRoom(reason))
            return notSaved(m_target, reason, {}); // the target's disk
        Error error = Error::make(ErrorKind::Io,
            "Kan het bestand niet overschrijven. Is deze wellicht geopend in een ander programma?", m_target.string());
        error.code = placed.error().code;
        return error;
    }
    m_saved = true;
    return Status::success();
}

} // namespace tallyrin::xlsx
