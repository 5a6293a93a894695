#pragma once

// Writing a result table whole to a spreadsheet file, as a job: the request
// holds everything the worker needs, the context its progress and cancel.

#include "core/job_context.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace tallyrin {

class Dataset;

namespace views {

struct TableExportRequest {
    std::shared_ptr<const Dataset> table; // read only, shared with the window
    std::filesystem::path file;
    bool ods = false;
    std::int64_t rowsPerFile = 0; // 0: one file as long as a sheet allows
};

// The files a table of `rows` rows goes to: the chosen file when it fits,
// else numbered parts ("name_001.xlsx", …).
std::vector<std::filesystem::path> exportFiles(
    const std::filesystem::path& file, std::int64_t rows, std::int64_t rowsPerFile);

// Writes the table (headings, then every row in its order) to the file or its
// parts. A cancel or failure leaves no file of this run behind.
Status runTableExport(const TableExportRequest& request, JobContext& context);

// The OpenDocument writer of a table, filled at start-up by the spreadsheet
// writer; while empty, an ODS export fails with a clear message.
using OdsTableWriter = std::function<Status(const TableExportRequest&, JobContext&)>;
void setOdsTableWriter(OdsTableWriter writer);

} // namespace views
} // namespace tallyrin
