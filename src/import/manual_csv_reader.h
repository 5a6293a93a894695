#pragma once

// The readers of a manual import: every file of one import kind into one
// imported table (manual_import_table.h). They run on a worker and read only
// their request.

#include "platform/result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tallyrin {
class Dataset;
class JobContext;
} // namespace tallyrin

namespace tallyrin::import {

struct ManualReadRequest {
    std::vector<std::filesystem::path> files; // in reading order
    bool skipFirstRow = true; // the first row of the second and later files is left out
};

struct ManualReadResult {
    std::shared_ptr<Dataset> table;
    // Files that were passed over, each with the reason (Dutch), for the user.
    std::vector<std::string> passedOver;
};

// CSV files: each non-empty line a row, split at its own separator. A line is
// UTF-8 when its bytes are, else Windows-1252; a byte order mark is skipped. A
// file that is not there is passed over; one that cannot be read fails the run,
// naming the file.
Result<ManualReadResult> ImportCSVdata(const ManualReadRequest& request, JobContext& job);

// Workbooks (".xls", ".xlsx"): the first sheet of each, its used range row by
// row. A file that is not there, has another extension, does not load or has no
// sheet is passed over and reported. The status word becomes "MUT" once a
// workbook has loaded.
Result<ManualReadResult> ImportEXCELdata(const ManualReadRequest& request, JobContext& job);

// The reader a file list goes to, by the name of its first file: 80 for
// ".xls" and ".xlsx", 81 for ".csv", 0 for none (letter case ignored).
int readerJobFor(const std::vector<std::filesystem::path>& files);

} // namespace tallyrin::import
