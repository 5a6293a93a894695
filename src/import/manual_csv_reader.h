#pragma once

// The readers of a manual import: every file of one import kind into one
// imported table (manual_import_table.h). They run on a worker and read only
// their request.

#include "core/job_code.h"
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallyrin {
class Dataset;
class JobContext;
} // namespace tallyrin

namespace tallyrin::import {

// The most fields a row of the imported table holds: the field array of the
// CSV splitter, one more than the mapping window has targets for.
inline constexpr std::size_t kMaxManualFields = 101;

struct ManualReadRequest {
    std::vector<std::filesystem::path> files; // in reading order
    bool skipFirstRow = true; // the first row of the second and later files is left out
    // The most bytes the table and the cells read for it may take; 0 for a
    // share of the machine's memory (manualTableLimit).
    std::uint64_t memoryLimit = 0;
};

// An eighth of the machine's memory, at least 256 MB.
std::uint64_t manualTableLimit();
// The request's limit, or manualTableLimit.
std::uint64_t tableLimitOf(const ManualReadRequest& request);
// What a cell of the table takes besides its text (offset and length).
inline constexpr std::uint64_t kBytesPerCell = 12;
// The failure of a run whose table would pass `limit`.
Error tableTooLarge(const std::filesystem::path& file, std::uint64_t limit, std::int64_t line);

struct ManualReadResult {
    std::shared_ptr<Dataset> table;
    // Files that were passed over, each with the reason (Dutch), for the user.
    std::vector<std::string> passedOver;
};

// CSV files: each non-empty line a row, split at its own separator. A line is
// UTF-8 when its bytes are, else Windows-1252; a byte order mark is skipped. A
// file that is not there is passed over; one that cannot be read, a line of
// more than kMaxManualFields fields and a table past the memory limit fail
// the run, naming the file (and the line).
Result<ManualReadResult> ImportCSVdata(const ManualReadRequest& request, JobContext& job);

// Workbooks (".xls", ".xlsx"): the first sheet of each, its used range row by
// row. A file that is not there, has another extension, does not load or has no
// sheet is passed over and reported. The status word becomes "MUT" once a
// workbook has loaded. The used cells are gathered first, so memory follows
// them rather than the sheet's coordinates; cells more than kMaxManualFields
// columns apart and a table past the memory limit fail the run, naming the
// file (and the row).
Result<ManualReadResult> ImportEXCELdata(const ManualReadRequest& request, JobContext& job);

// The reader job a file list goes to, by the name of its first file: the
// workbook read for ".xls" and ".xlsx", the CSV read for ".csv", none for
// other names (letter case ignored).
std::optional<JobCode> readerJobFor(const std::vector<std::filesystem::path>& files);

} // namespace tallyrin::import
