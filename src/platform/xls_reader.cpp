// The first sheet of an .xls workbook. FreeXL reads it in a helper process of
// our own (xls_helper/), so that a fault of the library on a hostile file
// costs that process and not this one; its cells come back through a pipe.

#include "platform/folders.h"
#include "platform/helper_process.h"
#include "platform/sheet_reader.h"
#include "platform/xls_cells_frames.h"
#include "platform/xlsx_reader.h"

#include <charconv>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tallyrin::sheet {

namespace {

namespace fs = std::filesystem;
namespace frames = xlsframes;

constexpr std::string_view kHelperName = "tallyrin-xls-cells";

// The helper beside the program, else the one of the build tree.
fs::path helperProgram()
{
    std::error_code ec;
    const fs::path folder = folders::programFolder();
    // With the error code passed, a failing file system query counts as "not there" instead of
    // throwing.
    if (!folder.empty() && fs::is_regular_file(folder / kHelperName, ec))
        return folder / kHelperName;
    return TALLYRIN_BUILD_XLS_HELPER;
}

// "yyyy-mm-dd" at the start of a text.
bool parseIsoDate(std::string_view text, CalendarDate& date)
{
    // Whatever follows the first ten characters is ignored: "2024-03-05 12:30" gives 2024, 3 and
    // 5.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    int parts[3] = { 0, 0, 0 };
    const std::size_t starts[3] = { 0, 5, 8 };
    const std::size_t lengths[3] = { 4, 2, 2 };
    for (int p = 0; p < 3; ++p) {
        const char* from = text.data() + starts[p];
        const auto [end, ec] = std::from_chars(from, from + lengths[p], parts[p]);
        // from_chars stops at the first character that is no digit, so a part must be used up to
        // its full length: in "2024-3x-05" the month ends after one character and the text is
        // refused.
        if (ec != std::errc() || end != from + lengths[p])
            return false;
    }
    date = { parts[0], parts[1], parts[2] };
    return true;
}

// A number of a frame: where it goes and how many bytes it has.
using Field = std::pair<void*, std::size_t>;
// The size comes from the variable's type, which must therefore equal the width the helper wrote.
// The pointer is good only while the variable lives.
template <typename T> Field field(T& value)
{
    return { &value, sizeof value };
}

// Reads the numbers of a frame in order; Bytes when all came.
HelperProcess::Got readFields(HelperProcess& helper, std::initializer_list<Field> fields)
{
    // Each number is read on its own, since the frame has no padding between them as a struct
    // could have. After a short read the remaining variables keep their old values.
    for (const auto& [into, size] : fields) {
        if (const HelperProcess::Got got = helper.read(into, size); got != HelperProcess::Got::Bytes)
            return got;
    }
    return HelperProcess::Got::Bytes;
}

// Holds only the path, no open workbook. Each of load, usedRange and readRows starts a new helper
// that reads the file from the beginning, so calls do not depend on one another but each costs a
// full start.
class XlsSheet : public FirstSheet {
public:
    explicit XlsSheet(fs::path file)
        : m_file(std::move(file))
    {
    }

    // Checks that the book opens and has a readable first sheet. The empty visitor is not called,
    // because with --open the helper sends no cells and flush returns early on an empty row.
    Status load() { return run(true, {}); }

    Result<UsedRange> usedRange(bool) override
    {
        UsedRange range;
        // Counts the cells that really come, in a complete pass over the sheet, and not the
        // dimensions of the 'O' frame. A cell of kind Other widens the range too, though it
        // arrives as blank.
        Status read = run(false, [&](std::int64_t r, std::span<const Cell> cells) -> Status {
            for (const Cell& cell : cells)
                range.widenTo(r, cell.column);
            return {};
        });
        if (!read.ok())
            return read.error();
        return range;
    }

    Status readRows(const RowVisitor& visit) override { return run(false, visit); }

private:
    Error refused(std::string_view reason) const
    {
        const std::string name = m_file.string();
        return Error::make(ErrorKind::Format,
            "Het bestand " + name + " kan niet worden gelezen als Excel-werkmap (.xls): " + std::string(reason), name);
    }

    Error libraryFailure(std::uint8_t stage, std::int32_t code) const
    {
        const std::string name = m_file.string();
        Error error;
        switch (stage) {
        case frames::Open:
            error = Error::make(ErrorKind::Format, "Het bestand is geen leesbare Excel-werkmap (.xls): " + name, name);
            break;
        case frames::NoSheet:
            error = Error::make(ErrorKind::Format, "De werkmap heeft geen werkblad: " + name, name);
            break;
        case frames::Sheet:
            error = Error::make(ErrorKind::Format, "Het eerste werkblad van " + name + " is beschadigd", name);
            break;
        // Covers CellValue and any stage number not known here.
        default:
            error = Error::make(
                ErrorKind::Format, "Een cel van het eerste werkblad van " + name + " is beschadigd", name);
            break;
        }
        // The library's own code for Open and CellValue; the helper sends 0 for the other two
        // stages.
        error.code = code;
        return error;
    }

    // Runs the helper and hands its rows to `visit` (none with `openOnly`).
    Status run(bool openOnly, const RowVisitor& visit)
    {
        std::vector<std::string> arguments { m_file.string() };
        if (openOnly)
            arguments.emplace_back("--open");
        auto started = HelperProcess::start(helperProgram(), arguments, {});
        if (!started)
            return refused(started.error().message);
        HelperProcess& helper = *started;
        Status read = readFrames(helper, visit);
        if (!read.ok()) {
            // An error of the visitor ends up here as well, while the helper may still be writing
            // cells that nobody will read; so it is stopped and not waited for.
            helper.stop();
            return read;
        }
        // An 'E' frame alone is not enough: the exit code also has to be good. The visitor has had
        // all rows by then, so a caller must be ready to drop what it took in when this fails.
        if (!helper.wait().clean())
            return refused("het leesprogramma is met een fout gestopt");
        return {};
    }

    Status shortAnswer(HelperProcess::Got got) const
    {
        switch (got) {
        case HelperProcess::Got::TimedOut:
            return refused("het leesprogramma gaf geen antwoord meer");
        case HelperProcess::Got::TooLarge:
            return refused("het leesprogramma gaf meer gegevens dan een werkmap kan bevatten");
        default:
            return refused("het leesprogramma is onverwacht gestopt");
        }
    }

    // Gathers the cells of one row and hands them to the visitor when a cell of another row or the
    // end frame comes. Each frame must be consumed to its last byte, or the next tag would be read
    // from the middle of it.
    Status readFrames(HelperProcess& helper, const RowVisitor& visit)
    {
        using Got = HelperProcess::Got;
        char magic[4];
        if (Got got = helper.read(magic, sizeof magic); got != Got::Bytes)
            return shortAnswer(got);
        if (std::string_view(magic, sizeof magic) != frames::kMagic)
            return refused("het antwoord van het leesprogramma is onleesbaar");

        std::vector<Cell> cells;
        // Runs parallel to cells: texts[i] belongs to cells[i]. The texts are tied to their cells
        // only in flush, when this vector has stopped growing, because growth moves the strings
        // and a reference to one would not survive that.
        std::vector<std::string> texts;
        // Lies below any real row, so the first cell always starts a new row; the flush that goes
        // with it finds nothing to hand over.
        std::int64_t row = -1;
        auto flush = [&]() -> Status {
            if (cells.empty())
                return {};
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (cells[i].kind == CellKind::Text)
                    cells[i].text = texts[i];
            }
            Status s = visit(row, cells);
            // The cells and texts are gone once the visitor returns, so it must copy what it wants
            // to keep.
            cells.clear();
            texts.clear();
            return s;
        };
        for (;;) {
            char tag = 0;
            if (Got got = helper.read(&tag, 1); got != Got::Bytes)
                return shortAnswer(got);
            if (tag == frames::kEnd)
                return flush();
            // The dimensions are read only to get past them; they are not used further.
            if (tag == frames::kOpened) {
                std::uint32_t rows = 0;
                std::uint16_t columns = 0;
                if (Got got = readFields(helper, { field(rows), field(columns) }); got != Got::Bytes)
                    return shortAnswer(got);
                continue;
            }
            // The row being gathered is dropped without a flush, though earlier rows may already
            // have reached the visitor.
            if (tag == frames::kFailed) {
                std::uint8_t stage = 0;
                std::int32_t code = 0;
                if (Got got = readFields(helper, { field(stage), field(code) }); got != Got::Bytes)
                    return shortAnswer(got);
                return libraryFailure(stage, code);
            }
            if (tag != frames::kCell)
                return refused("het antwoord van het leesprogramma is onleesbaar");
            std::uint32_t r = 0;
            std::uint16_t c = 0;
            std::uint8_t kind = 0;
            double number = 0;
            std::uint32_t length = 0;
            if (Got got = readFields(helper, { field(r), field(c), field(kind), field(number), field(length) });
                got != Got::Bytes)
                return shortAnswer(got);
            // The length is checked before memory is taken for it. Rows may repeat or rise but not
            // fall: with row 5 at hand, 5 adds a cell, 6 starts a new row and 4 is refused. The
            // comparison is made in 64 bits because row starts at -1, which as an unsigned 32-bit
            // number would be the highest row.
            if (length > frames::kMaxText || static_cast<std::int64_t>(r) < row)
                return refused("het antwoord van het leesprogramma is onleesbaar");
            std::string text(length, '\0');
            if (length > 0) {
                if (Got got = helper.read(text.data(), length); got != Got::Bytes)
                    return shortAnswer(got);
            }
            if (static_cast<std::int64_t>(r) != row) {
                if (Status s = flush(); !s.ok())
                    return s;
                row = r;
            }
            Cell cell;
            cell.column = c;
            switch (kind) {
            case frames::Number:
                cell.kind = CellKind::Number;
                cell.number = number;
                break;
            case frames::Text:
                cell.kind = CellKind::Text;
                break;
            case frames::Date:
                cell.kind = CellKind::Number;
                cell.isDate = true;
                cell.hasDate = parseIsoDate(text, cell.date);
                // When the text does not start with a date, the cell stays marked as a date but
                // with hasDate false.
                break;
            case frames::Time:
                cell.kind = CellKind::Number;
                cell.isDate = true;
                break;
            default:
                cell.kind = CellKind::Blank;
                break;
            }
            cells.push_back(cell);
            // Pushed for a cell without text too, as an empty string, to keep the two vectors in
            // step.
            texts.push_back(std::move(text));
        }
    }

    fs::path m_file;
};

} // namespace

Result<std::unique_ptr<FirstSheet>> openXlsFirstSheet(const std::filesystem::path& file)
{
    auto sheet = std::make_unique<XlsSheet>(file);
    // One short run of the helper up front, so that an unreadable file is reported here and not at
    // the first read of its rows.
    if (Status s = sheet->load(); !s.ok())
        return s.error();
    return std::unique_ptr<FirstSheet>(std::move(sheet));
}

} // namespace tallyrin::sheet
