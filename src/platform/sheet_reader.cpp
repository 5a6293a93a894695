#include "platform/sheet_reader.h"
#include "platform/xlsx_reader.h"

#include <freexl.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace tallyrin::sheet {

namespace {

namespace fs = std::filesystem;

bool asciiLetterIn(char c, std::string_view letters)
{
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return letters.find(lower) != std::string_view::npos;
}

// "yyyy-mm-dd" at the start of a text.
bool parseIsoDate(std::string_view text, CalendarDate& date)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    int parts[3] = { 0, 0, 0 };
    const std::size_t starts[3] = { 0, 5, 8 };
    const std::size_t lengths[3] = { 4, 2, 2 };
    for (int p = 0; p < 3; ++p) {
        const char* from = text.data() + starts[p];
        const auto [end, ec] = std::from_chars(from, from + lengths[p], parts[p]);
        if (ec != std::errc() || end != from + lengths[p])
            return false;
    }
    date = { parts[0], parts[1], parts[2] };
    return true;
}

class XlsSheet : public FirstSheet {
public:
    explicit XlsSheet(fs::path file)
        : m_file(std::move(file))
    {
    }
    ~XlsSheet() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    XlsSheet(const XlsSheet&) = delete;
    XlsSheet& operator=(const XlsSheet&) = delete;

    Status load()
    {
        const std::string name = m_file.string();
        const int opened = freexl_open(name.c_str(), &m_handle);
        if (opened != FREEXL_OK) {
            Error error
                = Error::make(ErrorKind::Format, "Het bestand is geen leesbare Excel-werkmap (.xls): " + name, name);
            error.code = opened;
            return error;
        }
        unsigned int sheets = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
            return Error::make(ErrorKind::Format, "De werkmap heeft geen werkblad: " + name, name);
        if (freexl_select_active_worksheet(m_handle, 0) != FREEXL_OK
            || freexl_worksheet_dimensions(m_handle, &m_rows, &m_columns) != FREEXL_OK)
            return Error::make(ErrorKind::Format, "Het eerste werkblad van " + name + " is beschadigd", name);
        return {};
    }

    Result<UsedRange> usedRange(bool) override
    {
        UsedRange range;
        for (unsigned int r = 0; r < m_rows; ++r) {
            for (unsigned short c = 0; c < m_columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(m_handle, r, c, &value) != FREEXL_OK || value.type == FREEXL_CELL_NULL)
                    continue;
                if (range.empty) {
                    range = { r, c, r + 1, c + 1, false };
                    continue;
                }
                range.firstRow = std::min<std::int64_t>(range.firstRow, r);
                range.firstColumn = std::min<std::int64_t>(range.firstColumn, c);
                range.lastRow = std::max<std::int64_t>(range.lastRow, r + 1);
                range.lastColumn = std::max<std::int64_t>(range.lastColumn, c + 1);
            }
        }
        return range;
    }

    Status readRows(const RowVisitor& visit) override
    {
        std::vector<Cell> cells;
        for (unsigned int r = 0; r < m_rows; ++r) {
            cells.clear();
            for (unsigned short c = 0; c < m_columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(m_handle, r, c, &value) != FREEXL_OK)
                    return Error::make(ErrorKind::Format,
                        "Een cel van het eerste werkblad van " + m_file.string() + " is beschadigd", m_file.string());
                Cell cell;
                cell.column = c;
                switch (value.type) {
                case FREEXL_CELL_NULL:
                    continue;
                case FREEXL_CELL_INT:
                    cell.kind = CellKind::Number;
                    cell.number = value.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = CellKind::Number;
                    cell.number = value.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.kind = CellKind::Text;
                    cell.text = value.value.text_value ? value.value.text_value : "";
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell.kind = CellKind::Number;
                    cell.isDate = true;
                    cell.hasDate = value.type != FREEXL_CELL_TIME && value.value.text_value
                        && parseIsoDate(value.value.text_value, cell.date);
                    break;
                default:
                    cell.kind = CellKind::Blank;
                    break;
                }
                cells.push_back(cell);
            }
            if (cells.empty())
                continue;
            if (Status s = visit(r, cells); !s.ok())
                return s;
        }
        return {};
    }

private:
    fs::path m_file;
    const void* m_handle = nullptr;
    unsigned int m_rows = 0;
    unsigned short m_columns = 0;
};

} // namespace

Result<std::unique_ptr<FirstSheet>> openXlsFirstSheet(const std::filesystem::path& file)
{
    auto sheet = std::make_unique<XlsSheet>(file);
    if (Status s = sheet->load(); !s.ok())
        return s.error();
    return std::unique_ptr<FirstSheet>(std::move(sheet));
}

Result<std::unique_ptr<FirstSheet>> openFirstSheet(const std::filesystem::path& file, WorkbookFormat format)
{
    return format == WorkbookFormat::Xls ? openXlsFirstSheet(file) : openXlsxFirstSheet(file);
}

bool serialDate(double serial, bool date1904, CalendarDate& date)
{
    using namespace std::chrono;
    if (!std::isfinite(serial) || serial < 0 || serial > 3'000'000)
        return false;
    const auto day = static_cast<std::int64_t>(std::floor(serial));
    sys_days result;
    if (date1904) {
        result = sys_days { year { 1904 } / January / 1 } + days { day };
    } else {
        if (day < 1 || day == 60)
            return false;
        // Day 60 was 29 February 1900, which was not: later days count one less.
        result = sys_days { year { 1899 } / December / 31 } + days { day < 60 ? day : day - 1 };
    }
    const year_month_day ymd { result };
    const int y = static_cast<int>(ymd.year());
    if (y < 1 || y > 9999)
        return false;
    date = { y, static_cast<int>(static_cast<unsigned>(ymd.month())),
        static_cast<int>(static_cast<unsigned>(ymd.day())) };
    return true;
}

bool isDateFormatCode(std::string_view code)
{
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i; // the next character is shown as it is, or fills
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                return false;
            const std::string_view inner = code.substr(i + 1, close - i - 1);
            // Elapsed time: [h], [mm], [ss].
            if (!inner.empty() && asciiLetterIn(inner.front(), "hms")
                && inner.find_first_not_of(inner.front()) == std::string_view::npos)
                return true;
            i = close;
        } else if (c == ';') {
            return false; // the first section decides
        } else if (asciiLetterIn(c, "ymdhs")) {
            return true;
        }
    }
    return false;
}

bool isDateFormatId(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

} // namespace tallyrin::sheet
