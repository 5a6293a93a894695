#include "import/manual_csv_reader.h"

#include "core/dataset.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "import/manual_import_table.h"
#include "platform/sheet_reader.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace tallyrin::import {

namespace {

namespace fs = std::filesystem;

std::string cellText(const sheet::Cell& cell)
{
    switch (cell.kind) {
    case sheet::CellKind::Number:
        if (cell.isDate) {
            if (!cell.hasDate)
                return {};
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", cell.date.year, cell.date.month, cell.date.day);
            return text;
        }
        return sheetNumberText(cell.number);
    case sheet::CellKind::Text:
        return std::string(cell.text);
    default:
        return {};
    }
}

// The used cells of one sheet, in sheet order, with the range they span.
struct GatheredCells {
    struct Place {
        std::int64_t row = 0;
        std::int64_t column = 0;
    };
    std::vector<Place> places;
    TextArena texts; // one entry per place
    sheet::UsedRange range;

    std::uint64_t bytes() const { return places.size() * (sizeof(Place) + kBytesPerCell) + texts.byteSize(); }
};

Error tooWide(const fs::path& file, std::int64_t row, std::int64_t column)
{
    Error error = Error::make(ErrorKind::Format,
        "Rij " + std::to_string(row + 1) + " van " + file.string() + ": de cel in kolom " + std::to_string(column + 1)
            + " ligt meer dan " + std::to_string(kMaxManualFields)
            + " kolommen van de andere gebruikte cellen; er kunnen ten hoogste " + std::to_string(kMaxManualFields)
            + " kolommen worden ingelezen",
        file.string());
    error.line = row + 1;
    return error;
}

// A sheet whose used range holds more than this many cells and more than
// kSparseFactor times its used cells is refused: its table would be nearly
// all empty cells (two cells far apart make a million rows).
constexpr std::uint64_t kSparseFloor = 1'000'000;
constexpr std::uint64_t kSparseFactor = 1'000;

Error tooSparse(const fs::path& file, const sheet::UsedRange& range, std::size_t cells)
{
    // The last row and column of the range are those after the last used ones.
    const std::int64_t rows = range.lastRow - range.firstRow;
    const std::int64_t columns = range.lastColumn - range.firstColumn;
    Error error = Error::make(ErrorKind::Format,
        "Rij " + std::to_string(range.lastRow) + " van " + file.string() + ": de " + std::to_string(cells)
            + " gebruikte cellen van het eerste blad liggen verspreid over " + std::to_string(rows) + " rijen en "
            + std::to_string(columns)
            + " kolommen, zodat de tabel bijna alleen uit lege cellen zou bestaan; verwijder de cellen die ver buiten "
              "de gegevens liggen en lees het bestand opnieuw in",
        file.string());
    error.line = range.lastRow;
    return error;
}

// Reads the used cells of the sheet; fails when they lie too far apart or
// would pass `limit` with the `taken` bytes of the table.
Status gatherCells(sheet::FirstSheet& sheet, const fs::path& file, JobContext& job, std::uint64_t taken,
    std::uint64_t limit, GatheredCells& gathered)
{
    sheet::UsedRange& range = gathered.range;
    std::uint64_t textBytes = 0;
    return sheet.readRows([&](std::int64_t r, std::span<const sheet::Cell> cells) -> Status {
        job.current = r;
        if (job.cancelRequested())
            return Error::cancelled();
        for (const sheet::Cell& cell : cells) {
            range.widenTo(r, cell.column);
            if (range.lastColumn - range.firstColumn > static_cast<std::int64_t>(kMaxManualFields))
                return tooWide(file, r, cell.column);
            // Checked before each cell is kept: one row may use a long
            // shared string thousands of times.
            textBytes += cell.text.size();
            if (textBytes > sheet::kSheetTextBudget) {
                Error error = sheet::sheetTextTooLarge(r, cell.column);
                error.message = file.string() + ": " + error.message;
                return error;
            }
            if (taken + gathered.bytes() + cell.text.size() > limit)
                return tableTooLarge(file, limit, r + 1);
            gathered.places.push_back({ r, cell.column });
            gathered.texts.push_back(cellText(cell));
        }
        if (taken + gathered.bytes() > limit)
            return tableTooLarge(file, limit, r + 1);
        return {};
    });
}

// One run over the list: each sheet's used cells are gathered, then laid out
// as rows of the table.
Result<ManualReadResult> readRun(const ManualReadRequest& request, JobContext& job)
{
    ManualReadResult result;
    result.table = std::make_shared<Dataset>(newImportTable());
    Dataset& table = *result.table;
    ImportTableBuilder builder(table);
    std::vector<std::string_view> row;
    const std::uint64_t limit = tableLimitOf(request);
    std::uint64_t tableBytes = 0; // the text bytes stored in the table

    job.fileCount = static_cast<std::int64_t>(request.files.size());
    for (std::size_t i = 0; i < request.files.size(); ++i) {
        const fs::path& file = request.files[i];
        job.fileCurrent = static_cast<std::int64_t>(i + 1);
        std::error_code ec;
        if (file.empty() || !fs::exists(file, ec))
            continue;
        const std::string name = asciiLower(file.filename().string());
        sheet::WorkbookFormat format;
        if (name.ends_with(".xls")) {
            format = sheet::WorkbookFormat::Xls;
        } else if (name.ends_with(".xlsx")) {
            format = sheet::WorkbookFormat::Xlsx;
        } else {
            result.passedOver.push_back(file.string() + ": geen Excel-werkmap (.xls of .xlsx)");
            continue;
        }
        auto opened = sheet::openFirstSheet(file, format);
        if (!opened) {
            result.passedOver.push_back(opened.error().message);
            continue;
        }
        job.status.set("MUT");

        const auto storedBefore = static_cast<std::uint64_t>(table.storedCells());
        GatheredCells gathered;
        Status read = gatherCells(**opened, file, job, storedBefore * kBytesPerCell + tableBytes, limit, gathered);
        opened->reset();
        if (!read.ok()) {
            Error error = read.error();
            if (error.kind != ErrorKind::Cancelled && error.file.empty())
                error.file = file.string();
            return error;
        }
        // An empty sheet reads as the range A1 of one empty cell.
        const sheet::UsedRange range = gathered.range.empty ? sheet::UsedRange { 0, 0, 0, 0, false } : gathered.range;
        job.total = range.lastRow;
        const std::int64_t startRow = range.firstRow + (i > 0 && request.skipFirstRow ? 1 : 0);
        const std::int64_t sheetWidth = range.lastColumn - range.firstColumn + 1;
        // Rows are aligned at the first used column; the columns up to the
        // sheet's last one are kept as long as a row can fill them.
        const std::int64_t width = std::max({ builder.width(), sheetWidth,
            std::min(range.lastColumn + 1, static_cast<std::int64_t>(kMaxManualFields)) });

        // Rows from the start row through the one after the last used row.
        const std::int64_t newRows = std::max<std::int64_t>(0, range.lastRow + 1 - startRow);
        const std::uint64_t rangeCells = static_cast<std::uint64_t>(newRows) * static_cast<std::uint64_t>(width + 1);
        if (rangeCells > kSparseFloor
            && rangeCells / kSparseFactor > std::max<std::uint64_t>(1, gathered.places.size()))
            return tooSparse(file, range, gathered.places.size());
        const std::uint64_t rowsBefore = storedBefore / static_cast<std::uint64_t>(table.colcount());
        const std::uint64_t cellsAfter
            = (rowsBefore + static_cast<std::uint64_t>(newRows)) * static_cast<std::uint64_t>(width + 1);
        if (cellsAfter * kBytesPerCell + tableBytes + gathered.texts.byteSize() + gathered.bytes() > limit)
            return tableTooLarge(file, limit, range.lastRow);
        builder.widenTo(width);

        row.assign(static_cast<std::size_t>(sheetWidth), std::string_view());
        std::size_t at = 0; // the next gathered cell
        while (at < gathered.places.size() && gathered.places[at].row < startRow)
            ++at;
        for (std::int64_t r = startRow; r <= range.lastRow; ++r) {
            if ((r & 4095) == 0 && job.cancelRequested())
                return Error::cancelled();
            std::fill(row.begin(), row.end(), std::string_view());
            for (; at < gathered.places.size() && gathered.places[at].row == r; ++at) {
                const std::int64_t k = gathered.places[at].column - range.firstColumn;
                row[static_cast<std::size_t>(k)] = gathered.texts.at(at);
            }
            builder.appendRow(row);
        }
        tableBytes += gathered.texts.byteSize();
    }
    const std::int64_t columns = table.colcount();
    table.setRowcount(columns == 0 ? 0 : table.storedCells() / columns - 1);
    return result;
}

} // namespace

Result<ManualReadResult> ImportEXCELdata(const ManualReadRequest& request, JobContext& job)
{
    return readRun(request, job);
}

} // namespace tallyrin::import
