/*
 * Reads the CSV files of a manual import, in request order, into one shared table. The run first
 * reserves text room for all files together, then takes each file line by line: strip the byte
 * order mark, pass over empty lines, check progress and memory, drop a repeated header, decode to
 * UTF-8, split, append. Byte and cell counts run on across files, so the memory limit covers the
 * whole table. An error or a cancel returns at once without a table. The small functions above the
 * reader settle the limit, its error and which job takes a file list.
 */
#include "import/manual_csv_reader.h"

#include "core/dataset.h"
#include "core/flat_text.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "core/utilities.h"
#include "import/flat_line_reader.h"
#include "import/manual_import_table.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace tallyrin::import {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool fileIsThere(const fs::path& file)
{
    // With an error code the check does not throw; a path that cannot be examined counts as not
    // there.
    std::error_code ec;
    return !file.empty() && fs::exists(file, ec);
}

// Room for the table, asked for ahead; the table grows as needed anyway.
void reserveRoom(Dataset& table, std::int64_t cells, std::int64_t bytes)
{
    try {
        table.reserve(static_cast<std::size_t>(cells), static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        // Left to grow.
    }
}

} // namespace

std::uint64_t manualTableLimit()
{
    constexpr std::uint64_t kFloor = std::uint64_t { 256 } << 20;
    // A machine with 16 GB gets 2 GB; with 2 GB or less the floor of 256 MB holds.
    return std::max(kFloor, physicalMemoryBytes() / 8);
}

std::uint64_t tableLimitOf(const ManualReadRequest& request)
{
    return request.memoryLimit != 0 ? request.memoryLimit : manualTableLimit();
}

Error tableTooLarge(const std::filesystem::path& file, std::uint64_t limit, std::int64_t line)
{
    Error error = Error::make(ErrorKind::Invalid,
        "Het bestand " + file.string() + " is te groot om in te lezen: de tabel zou meer dan "
            + std::to_string(limit >> 20) + " MB geheugen vragen",
        file.string());
    error.line = line;
    return error;
}

std::optional<JobCode> readerJobFor(const std::vector<std::filesystem::path>& files)
{
    if (files.empty())
        return std::nullopt;
    const std::string name = asciiLower(files.front().filename().string());
    if (name.ends_with(".xls") || name.ends_with(".xlsx"))
        return JobCode::ManualWorkbookRead;
    if (name.ends_with(".csv"))
        return JobCode::ManualCsvRead;
    return std::nullopt;
}

Result<ManualReadResult> ImportCSVdata(const ManualReadRequest& request, JobContext& job)
{
    ManualReadResult result;
    result.table = std::make_shared<Dataset>(newImportTable());
    ImportTableBuilder builder(*result.table);
    CsvFields fields;
    std::string decoded;

    // The cells' text takes no more bytes than the files (Windows-1252 text
    // aside), so the table's bytes are reserved at once; its cells once the
    // first lines show how many a byte brings.
    std::int64_t allBytes = 0;
    for (const fs::path& file : request.files) {
        std::error_code ec;
        // A failed size query returns a huge number, so it is added only when no error was set.
        if (const auto size = fileIsThere(file) ? fs::file_size(file, ec) : 0; !ec)
            allBytes += static_cast<std::int64_t>(size);
    }
    const std::uint64_t limit = tableLimitOf(request);
    reserveRoom(*result.table, 0, std::min<std::int64_t>(allBytes, static_cast<std::int64_t>(limit)));
    std::int64_t bytesBefore = 0; // of the files read before this one
    bool cellsReserved = false;

    job.fileCount = static_cast<std::int64_t>(request.files.size());
    for (std::size_t i = 0; i < request.files.size(); ++i) {
        const fs::path& file = request.files[i];
        job.fileCurrent = static_cast<std::int64_t>(i + 1);
        if (!fileIsThere(file))
            continue;
        Result<FlatLineReader> reader = FlatLineReader::open(file);
        if (!reader)
            return reader.error();
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        job.total = ec ? 0 : static_cast<std::int64_t>(size);
        job.current = 0;

        // The flag is used up by the first non-empty line, because empty lines are passed over
        // before it is looked at.
        bool skip = i > 0 && request.skipFirstRow;
        bool first = true;
        std::int64_t position = 0;
        std::int64_t lines = 0;
        std::int64_t lineNumber = 0;
        std::string_view line;
        while (reader->next(line)) {
            ++lineNumber;
            position += static_cast<std::int64_t>(line.size()) + 1;
            if (first) {
                first = false;
                // Left in place, the mark would become part of the first cell's text.
                if (line.starts_with(kByteOrderMark))
                    line.remove_prefix(kByteOrderMark.size());
            }
            if (line.empty())
                continue;
            if ((++lines & 1023) == 0) {
                job.current = position;
                if (job.cancelRequested())
                    return Error::cancelled();
                // Bytes read stand in for the text stored. 10,000,000 cells after 80,000,000 bytes
                // count as 120,000,000 + 80,000,000 = 200,000,000.
                const auto taken = static_cast<std::uint64_t>(result.table->storedCells()) * kBytesPerCell
                    + static_cast<std::uint64_t>(bytesBefore + position);
                if (taken > limit)
                    return tableTooLarge(file, limit, lineNumber);
                if (!cellsReserved) {
                    cellsReserved = true;
                    // Rows padded to a wide first line could suggest far more
                    // cells than bytes: no more than one a byte is reserved.
                    const double perByte = std::min(1.0,
                        static_cast<double>(result.table->storedCells()) / static_cast<double>(bytesBefore + position));
                    // With 10,230 cells after 102,300 bytes, a byte brings 0.1 cell; files of
                    // 10,000,000 bytes then reserve 1,021,024 cells, the 2 % and 1024 being slack.
                    // The limit caps the figure.
                    const double cells = std::min(perByte * static_cast<double>(allBytes) * 1.02 + 1024,
                        static_cast<double>(limit / kBytesPerCell));
                    reserveRoom(*result.table, static_cast<std::int64_t>(cells),
                        std::min<std::int64_t>(allBytes, static_cast<std::int64_t>(limit)));
                }
            }
            if (skip) {
                skip = false;
                continue;
            }
            if (!flat::isAscii(line) && !flat::isValidUtf8(line)) {
                decoded.clear();
                flat::appendWindows1252AsUtf8(line, decoded);
                // The line now points into `decoded`, which must stay unchanged until the row is
                // appended.
                line = decoded;
            }
            fields.split(line, 0, kMaxManualFields);
            // A line with too many fields ends the run instead of losing its last fields.
            if (fields.cut()) {
                Error error = Error::make(ErrorKind::Format,
                    "Regel " + std::to_string(lineNumber) + " van " + file.string() + " heeft meer dan "
                        + std::to_string(kMaxManualFields) + " velden; er kunnen er ten hoogste "
                        + std::to_string(kMaxManualFields) + " worden ingelezen",
                    file.string());
                error.line = lineNumber;
                error.excerpt = std::string(line.substr(0, 80));
                return error;
            }
            builder.appendRow(fields);
        }
        // The loop ends the same way at the end of the file and on a read error; only this check
        // tells them apart.
        if (reader->failed())
            return reader->error();
        // The position is counted from line lengths and may differ from the file size, so progress
        // is set to the end.
        job.current = job.total.load();
        bytesBefore += position;
    }
    // 10,230 cells in 10 columns make 1,023 rows; without columns the division is avoided.
    result.table->setRowcount(
        result.table->colcount() == 0 ? 0 : result.table->storedCells() / result.table->colcount());
    return result;
}

} // namespace tallyrin::import
