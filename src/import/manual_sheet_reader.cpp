#include "import/manual_csv_reader.h"

#include "core/dataset.h"
#include "core/job_context.h"
#include "import/manual_import_table.h"
#include "platform/sheet_reader.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace tallyrin::import {

namespace {

namespace fs = std::filesystem;

std::string lowerName(const fs::path& file)
{
    std::string name = file.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return name;
}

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

// One run over the list; `scanRanges` reads every sheet once for its used
// range instead of trusting the range it declares.
Result<ManualReadResult> readRun(const ManualReadRequest& request, JobContext& job, bool scanRanges)
{
    ManualReadResult result;
    result.table = std::make_shared<Dataset>(newImportTable());
    Dataset& table = *result.table;
    ImportTableBuilder builder(table);
    std::vector<std::string> row;

    job.fileCount = static_cast<std::int64_t>(request.files.size());
    for (std::size_t i = 0; i < request.files.size(); ++i) {
        const fs::path& file = request.files[i];
        job.fileCurrent = static_cast<std::int64_t>(i + 1);
        std::error_code ec;
        if (file.empty() || !fs::exists(file, ec))
            continue;
        const std::string name = lowerName(file);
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
        sheet::FirstSheet& sheet = **opened;
        Result<sheet::UsedRange> used = sheet.usedRange(scanRanges);
        if (!used) {
            result.passedOver.push_back(used.error().message);
            continue;
        }
        // An empty sheet reads as the range A1 of one empty cell.
        const sheet::UsedRange range = used->empty ? sheet::UsedRange { 0, 0, 0, 0, false } : *used;

        job.total = range.lastRow;
        const std::int64_t startRow = range.firstRow + (i > 0 && request.skipFirstRow ? 1 : 0);
        const std::int64_t sheetWidth = range.lastColumn - range.firstColumn + 1;
        builder.widenTo(range.lastColumn + 1);
        row.assign(static_cast<std::size_t>(sheetWidth), std::string());

        std::int64_t next = startRow; // the next row index to store
        auto emptyRowsUntil = [&](std::int64_t stop) {
            for (auto& cell : row)
                cell.clear();
            for (; next < stop; ++next)
                builder.appendRow(row);
        };
        Status read = sheet.readRows([&](std::int64_t r, std::span<const sheet::Cell> cells) -> Status {
            if (r < startRow || r > range.lastRow)
                return {};
            emptyRowsUntil(r);
            job.current = r;
            if (job.cancelRequested())
                return Error::make(ErrorKind::Cancelled, "Geannuleerd");
            for (auto& cell : row)
                cell.clear();
            for (const sheet::Cell& cell : cells) {
                const std::int64_t k = cell.column - range.firstColumn;
                if (k >= 0 && k < sheetWidth)
                    row[static_cast<std::size_t>(k)] = cellText(cell);
            }
            builder.appendRow(row);
            next = r + 1;
            return {};
        });
        if (!read.ok()) {
            if (read.error().code == sheet::kOutsideRange)
                return read.error();
            if (read.error().kind == ErrorKind::Cancelled)
                return read.error();
            Error error = read.error();
            error.file = file.string();
            return error;
        }
        emptyRowsUntil(range.lastRow + 1); // up to and including the row after the last used one
    }
    const std::int64_t columns = table.colcount();
    table.setRowcount(columns == 0 ? 0 : table.storedCells() / columns - 1);
    return result;
}

} // namespace

Result<ManualReadResult> ImportEXCELdata(const ManualReadRequest& request, JobContext& job)
{
    Result<ManualReadResult> result = readRun(request, job, false);
    if (!result && result.error().code == sheet::kOutsideRange)
        return readRun(request, job, true); // a sheet declared a range too small
    return result;
}

} // namespace tallyrin::import
