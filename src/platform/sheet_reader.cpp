/*
 * Holds what reading a workbook needs whatever its format: choosing the reader, naming cells,
 * reporting a sheet with too much text, and recognising dates. A number becomes a date in two
 * steps: isDateFormatCode or isDateFormatId tells whether its format shows one, and serialDate
 * works out which day it is. The functions share no state, so they can be called in any order.
 */
#include "platform/sheet_reader.h"
#include "platform/xlsx_reader.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace tallyrin::sheet {

namespace {

namespace fs = std::filesystem;

// `letters` must be lower case, as only `c` is folded.
bool asciiLetterIn(char c, std::string_view letters)
{
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return letters.find(lower) != std::string_view::npos;
}

} // namespace

std::string cellName(std::int64_t row, std::int64_t column)
{
    std::string letters;
    // Column letters have no zero digit, so 1 is taken off before both the remainder and the
    // division. Column 27 gives c = 28: 27 % 26 adds B, 27 / 26 leaves 1, which puts A in front,
    // giving "AB".
    for (std::int64_t c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

Error sheetTextTooLarge(std::int64_t row, std::int64_t column)
{
    const std::string cell = cellName(row, column);
    Error error = Error::make(ErrorKind::Format,
        "De cellen van het eerste werkblad bevatten tot en met cel " + cell + " samen meer dan "
            + std::to_string(kSheetTextBudget >> 20)
            + " MB tekst (een gedeelde tekst telt mee bij elke cel die hem gebruikt), meer dan een werkmap mag "
              "bevatten; de werkmap wordt niet ingelezen");
    error.code = kSheetTooLarge;
    error.field = cell;
    // Rows and columns count from 0 here, but an error's line and column count from 1.
    error.line = row + 1;
    error.column = column + 1;
    return error;
}

Result<std::unique_ptr<FirstSheet>> openFirstSheet(const std::filesystem::path& file, WorkbookFormat format)
{
    return format == WorkbookFormat::Xls ? openXlsFirstSheet(file) : openXlsxFirstSheet(file);
}

bool serialDate(double serial, bool date1904, CalendarDate& date)
{
    using namespace std::chrono;
    // Bounds the number before it is cast to an integer, where NaN or a huge value would be
    // undefined. The limit lies a little past the year 9999; the year check below makes the exact
    // cut.
    if (!std::isfinite(serial) || serial < 0 || serial > 3'000'000)
        return false;
    const auto day = static_cast<std::int64_t>(std::floor(serial));
    sys_days result;
    if (date1904) {
        result = sys_days { year { 1904 } / January / 1 } + days { day };
    } else {
        // Day 59 gives 28 February 1900 and day 61 gives 1 March, so no real date is lost by
        // refusing 60. Day 0 is refused here, though in the 1904 system it is 1 January 1904.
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
            // The loop's own step then moves past the closing quote.
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i; // the next character is shown as it is, or fills
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                return false;
            // "[hh]" repeats one letter and counts as elapsed time; "[Red]" does not and is
            // skipped whole, so its d cannot make "[Red]0.00" a date.
            const std::string_view inner = code.substr(i + 1, close - i - 1);
            // Elapsed time: [h], [mm], [ss].
            if (!inner.empty() && asciiLetterIn(inner.front(), "hms")
                && inner.find_first_not_of(inner.front()) == std::string_view::npos)
                return true;
            i = close;
        } else if (c == ';') {
            // So "0;yyyy" is no date format, whatever follows the semicolon.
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
