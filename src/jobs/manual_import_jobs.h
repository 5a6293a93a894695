#pragma once

// The manual import's jobs of the job runner: 80 reads workbooks, 81 CSV
// files (the table comes back in JobOutput::importTable), 82 writes the mapped
// mutation rows into the request's database.

namespace tallyrin::jobs {

void registerManualImportJobs();

} // namespace tallyrin::jobs
