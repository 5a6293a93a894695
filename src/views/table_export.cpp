/*
 * Splits a result table over one or more XLSX files, or hands the whole request to a registered
 * ODS writer. runTableExport checks the request and sets the progress counters, exportFiles names
 * the parts, and writeXlsxPart fills one workbook per part. Naming and row ranges both go through
 * partRows, so the number of files and the rows written to them agree. The ODS writer is shared
 * state behind a mutex and has to be registered before an ODS export starts.
 */
#include "views/table_export.h"

#include "core/dataset.h"
#include "platform/xlsx_book.h"
#include "views/result_rules.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace tallyrin::views {

namespace {

constexpr std::int64_t kSheetRows = 1048575; // data rows below the heading row of one sheet

std::mutex& odsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Created on first use, like the mutex, so a registration made while other static objects are
// still being set up finds both ready.
OdsTableWriter& odsWriter()
{
    static OdsTableWriter writer;
    return writer;
}

// Zero, a negative number and a number above the sheet limit come out as the sheet limit: 5000
// stays 5000, while 0 and 2000000 become 1048575.
std::int64_t partRows(std::int64_t rowsPerFile)
{
    return rowsPerFile > 0 ? std::min(rowsPerFile, kSheetRows) : kSheetRows;
}

void removeAll(const std::vector<std::filesystem::path>& files)
{
    std::error_code ec;
    for (const auto& file : files)
        std::filesystem::remove(file, ec);
}

Status writeXlsxPart(const Dataset& table, const std::filesystem::path& file, std::int64_t firstRow,
    std::int64_t lastRow, JobContext& context)
{
    auto book = xlsx::Book::create(file, { .constantMemory = true });
    if (!book.ok())
        return book.error();
    xlsx::Format heading = book.value()->addFormat({ .align = xlsx::FormatSpec::Align::General, .bold = true });
    xlsx::Format amount = book.value()->addFormat({ .numFormatIndex = 4 });
    xlsx::Format whole = book.value()->addFormat({ .numFormatIndex = 3 });
    auto sheet = book.value()->addSheet("Details");
    if (!sheet.ok())
        return sheet.error();
    xlsx::Sheet& s = *sheet.value();
    const std::int64_t columns = table.colcount();
    // Dataset columns count from 1 and sheet columns from 0. The narrowing to 16 bits loses
    // nothing because runTableExport refuses tables of more than 16384 columns first.
    for (std::int64_t c = 1; c <= columns; ++c)
        if (Status st = s.writeString(0, static_cast<std::uint16_t>(c - 1), table.GetHead(c), heading); !st.ok())
            return st;
    std::uint32_t line = 1;
    for (std::int64_t row = firstRow; row <= lastRow; ++row, ++line) {
        // Looks for a cancel at table rows 1024, 2048 and so on, not at each row. Returning here
        // skips save, and runTableExport then removes the parts finished earlier.
        if ((row & 1023) == 0 && context.cancelRequested())
            return Error::make(ErrorKind::Cancelled, "Geannuleerd");
        for (std::int64_t c = 1; c <= columns; ++c) {
            const auto column = static_cast<std::uint16_t>(c - 1);
            const CellShown cell = cellShown(table.GetType(c), table.cellView(row, c));
            Status st;
            // Amounts and whole numbers are written as numbers with a format, so the sheet can
            // calculate with them. An empty text or an Empty cell writes nothing and leaves st at
            // its default, which counts as success.
            switch (cell.kind) {
            case CellKind::Amount:
                st = s.writeNumber(line, column, cell.number, amount);
                break;
            case CellKind::Whole:
                st = s.writeNumber(line, column, cell.number, whole);
                break;
            case CellKind::Check:
                st = s.writeString(line, column, table.cellView(row, c));
                break;
            case CellKind::Text:
                if (!cell.text.empty())
                    st = s.writeString(line, column, cell.text);
                break;
            case CellKind::Empty:
                break;
            }
            if (!st.ok())
                return st;
        }
        context.current.fetch_add(1, std::memory_order_relaxed);
    }
    return book.value()->save();
}

} // namespace

std::vector<std::filesystem::path> exportFiles(
    const std::filesystem::path& file, std::int64_t rows, std::int64_t rowsPerFile)
{
    const std::int64_t perPart = partRows(rowsPerFile);
    if (rows <= perPart)
        return { file };
    // Rounds up: 2500 rows at 1000 per file give (2500 + 999) / 1000 = 3 parts.
    const std::int64_t parts = (rows + perPart - 1) / perPart;
    std::vector<std::filesystem::path> files;
    const std::string stem = file.stem().string();
    const std::string extension = file.has_extension() ? file.extension().string() : std::string(".xlsx");
    for (std::int64_t part = 1; part <= parts; ++part) {
        char number[16];
        // Pads to three digits and grows beyond: part 7 gives _007, part 1000 gives _1000.
        std::snprintf(number, sizeof number, "_%03lld", static_cast<long long>(part));
        files.push_back(file.parent_path() / (stem + number + extension));
    }
    return files;
}

void setOdsTableWriter(OdsTableWriter writer)
{
    std::lock_guard lock(odsMutex());
    odsWriter() = std::move(writer);
}

Status runTableExport(const TableExportRequest& request, JobContext& context)
{
    if (!request.table)
        return Error::make(ErrorKind::Invalid, "Geen tabel om te exporteren");
    const Dataset& table = *request.table;
    context.total.store(table.rowcount());
    context.current.store(0);
    context.status.set("Bezig met exporteren naar ODS/Excel");
    if (request.ods) {
        OdsTableWriter writer;
        {
            // The writer is copied under the lock and called after its release, so a long export
            // does not hold up setOdsTableWriter.
            std::lock_guard lock(odsMutex());
            writer = odsWriter();
        }
        if (!writer)
            return Error::make(ErrorKind::Invalid, "Export naar ODS is in deze versie niet beschikbaar; kies XLSX",
                request.file.string());
        return writer(request, context);
    }
    if (table.colcount() > 16384)
        return Error::make(
            ErrorKind::Invalid, "De tabel heeft meer kolommen dan een XLSX-blad kan bevatten", request.file.string());
    const std::vector<std::filesystem::path> files = exportFiles(request.file, table.rowcount(), request.rowsPerFile);
    const std::int64_t perPart = partRows(request.rowsPerFile);
    std::vector<std::filesystem::path> written;
    for (std::size_t part = 0; part < files.size(); ++part) {
        // With 2500 rows at 1000 per file the parts cover 1 to 1000, 1001 to 2000 and 2001 to
        // 2500. An empty table gives first 1 and last 0, so its one file has headings only.
        const std::int64_t first = static_cast<std::int64_t>(part) * perPart + 1;
        const std::int64_t last = std::min(table.rowcount(), first + perPart - 1);
        Status st = writeXlsxPart(table, files[part], first, last, context);
        if (!st.ok()) {
            removeAll(written);
            return st;
        }
        written.push_back(files[part]);
    }
    return {};
}

} // namespace tallyrin::views
