// Reads the first sheet of an .xls workbook with FreeXL and writes its used
// cells to standard output (xls_cells_frames.h). It runs as a process of its
// own, so a fault of the library on a hostile file ends this process only.
//
// tallyrin-xls-cells FILE [--open]: with --open only the 'O' frame.

#include "platform/xls_cells_frames.h"

#include <freexl.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace {

using namespace tallyrin::sheet::xlsframes;

// Writes the bytes as they lie in memory, so the type of the argument sets the width in the frame:
// callers cast to the fixed-width type the reader expects. A failed write is noticed later, by
// finish.
template <typename T> void put(const T& value)
{
    std::fwrite(&value, sizeof value, 1, stdout);
}

void putText(const char* text)
{
    // A null text goes out as length 0 with no bytes. A longer one is cut to kMaxText bytes,
    // because the reader refuses a greater length.
    const std::size_t length = text ? std::strlen(text) : 0;
    const auto limited = static_cast<std::uint32_t>(length > kMaxText ? kMaxText : length);
    put(limited);
    if (limited > 0)
        std::fwrite(text, 1, limited, stdout);
}

[[noreturn]] void finish(int code)
{
    // _exit does not flush stdio, so the buffered frames must go out first. The stream's error
    // flag stays set, so a write that failed anywhere earlier also ends in exit code 3.
    std::fflush(stdout);
    // No exit handlers: the library's own state needs no tidying in a process that ends.
    ::_exit(std::ferror(stdout) ? 3 : code);
}

// The refusal travels in the 'F' frame and the exit code stays 0. It can follow 'C' frames already
// sent, when a later cell turns out unreadable.
[[noreturn]] void failed(XlsStage stage, int code)
{
    std::fputc(kFailed, stdout);
    put(static_cast<std::uint8_t>(stage));
    put(static_cast<std::int32_t>(code));
    std::fputc(kEnd, stdout);
    finish(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const bool openOnly = argc > 2 && std::string_view(argv[2]) == "--open";
    std::fwrite(kMagic.data(), 1, kMagic.size(), stdout);

    const void* handle = nullptr;
    if (const int opened = freexl_open(argv[1], &handle); opened != FREEXL_OK)
        failed(Open, opened);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        failed(NoSheet, 0);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        failed(Sheet, 0);
    std::fputc(kOpened, stdout);
    put(static_cast<std::uint32_t>(rows));
    put(static_cast<std::uint16_t>(columns));
    if (openOnly) {
        std::fputc(kEnd, stdout);
        finish(0);
    }

    for (unsigned int r = 0; r < rows; ++r) {
        // Cells go out row by row with rising row numbers; the reader gathers each row on that
        // order and refuses a row number that falls.
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (const int got = freexl_get_cell_value(handle, r, c, &value); got != FREEXL_OK)
                failed(CellValue, got);
            std::uint8_t kind = Other;
            double number = 0;
            const char* text = nullptr;
            switch (value.type) {
            case FREEXL_CELL_NULL:
                // Continues with the next column: an empty cell gets no frame, so the reader sees
                // a gap in the column numbers.
                continue;
            case FREEXL_CELL_INT:
                kind = Number;
                number = value.value.int_value;
                break;
            case FREEXL_CELL_DOUBLE:
                kind = Number;
                number = value.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                kind = Text;
                text = value.value.text_value;
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                kind = Date;
                text = value.value.text_value;
                break;
            case FREEXL_CELL_TIME:
                // Only the kind is passed on; the number stays 0 and the text empty.
                kind = Time;
                break;
            // A type not listed here is still sent, as Other, and the reader makes a blank cell of
            // it.
            default:
                break;
            }
            std::fputc(kCell, stdout);
            put(static_cast<std::uint32_t>(r));
            put(static_cast<std::uint16_t>(c));
            put(kind);
            put(number);
            putText(text);
        }
    }
    std::fputc(kEnd, stdout);
    finish(0);
}
