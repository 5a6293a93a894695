#include "platform/xlsx_book.h"

#include "platform/run_folder.h"
#include "platform/system_error_text.h"

#include <xlsxwriter.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <unistd.h>

namespace tallyrin::xlsx {

namespace fs = std::filesystem;

namespace {

// The library writes numbers with printf, which follows LC_NUMERIC: under a
// Dutch locale 100.255 would go into the sheet as "100,255". Each call into
// it runs with the C locale on its own thread, whatever the process locale.
class CNumbers {
public:
    CNumbers()
        : m_previous(cLocale() ? uselocale(cLocale()) : nullptr)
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
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }
    locale_t m_previous;
};

Error writeError(lxw_error code, int systemError, const std::string& what, const fs::path& file)
{
    return Error::make(ErrorKind::Io, what + ": " + libraryErrorText(code, systemError), file.string());
}

} // namespace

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

Status Sheet::writeString(std::uint32_t row, std::uint16_t column, std::string_view text, Format format)
{
    const CNumbers numbers;
    m_text.assign(text); // ended by a NUL for the library, in a buffer kept from cell to cell
    lxw_error code = worksheet_write_string(m_sheet, row, column, m_text.c_str(), format.m_format);
    if (code == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        return Error::make(ErrorKind::Format,
            "Een tekst van meer dan 32767 tekens past niet in een cel van een .xlsx-werkmap (rij "
                + std::to_string(row + 1) + ", kolom " + std::to_string(column + 1) + ").");
    if (code != LXW_NO_ERROR)
        return Error::make(ErrorKind::Io, "Kan de cel niet schrijven: " + libraryErrorText(code));
    return Status::success();
}

Status Sheet::writeNumber(std::uint32_t row, std::uint16_t column, double value, Format format)
{
    const CNumbers numbers;
    lxw_error code = worksheet_write_number(m_sheet, row, column, value, format.m_format);
    if (code != LXW_NO_ERROR)
        return Error::make(ErrorKind::Io, "Kan de cel niet schrijven: " + libraryErrorText(code));
    return Status::success();
}

Status Sheet::writeBoolean(std::uint32_t row, std::uint16_t column, bool value, Format format)
{
    const CNumbers numbers;
    lxw_error code = worksheet_write_boolean(m_sheet, row, column, value ? 1 : 0, format.m_format);
    if (code != LXW_NO_ERROR)
        return Error::make(ErrorKind::Io, std::string("Kan de cel niet schrijven: ") + lxw_strerror(code));
    return Status::success();
}

Status Sheet::writeDate(std::uint32_t row, std::uint16_t column, int year, int month, int day, Format format)
{
    const CNumbers numbers;
    lxw_datetime datetime {};
    datetime.year = year;
    datetime.month = month;
    datetime.day = day;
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
        workbook_close(m_workbook);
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
    m_sheets.push_back(std::unique_ptr<Sheet>(new Sheet(sheet)));
    return m_sheets.back().get();
}

Status Book::save()
{
    if (!m_workbook)
        return Error::make(ErrorKind::Invalid, "De werkmap is al opgeslagen", m_target.string());
    errno = 0;
    lxw_error code = LXW_NO_ERROR;
    {
        const CNumbers numbers;
        code = workbook_close(m_workbook);
    }
    const int systemError = errno; // of the file operation that failed
    m_workbook = nullptr;
    if (code != LXW_NO_ERROR) {
        std::error_code ec;
        fs::remove(m_partial, ec);
        return writeError(code, systemError, "Kan de werkmap niet opslaan", m_target);
    }
    if (Status placed = files::placeFile(m_partial, m_target); !placed) {
        std::error_code ec;
        fs::remove(m_partial, ec);
        Error error = Error::make(ErrorKind::Io,
            "Kan het bestand niet overschrijven. Is deze wellicht geopend in een ander programma?", m_target.string());
        error.code = placed.error().code;
        return error;
    }
    m_saved = true;
    return Status::success();
}

} // namespace tallyrin::xlsx
