#pragma once

#include "platform/result.h"

#include <filesystem>

namespace tallyrin {
class JobContext;
} // namespace tallyrin

namespace tallyrin::app {

inline constexpr const char* kOverwriteFailedMessage
    = "Kan het bestand niet overschrijven. Is deze wellicht geopend in een ander programma?";

// Checks that a file is a working database: an SQLite file (not encrypted)
// that opens and holds the tables Generiek and Algemeen. The error names the file.
Status checkWorkingDatabase(const std::filesystem::path& file);

// Copies the working database byte for byte to target (an ".ADB" file). The
// copy is written beside target and renamed into place when complete, so a
// failed export leaves an existing target as it was.
Status exportWorkingDatabase(const std::filesystem::path& workingDatabase, const std::filesystem::path& target);
// The same as a job: the bytes copied are its progress, and a cancel stops the
// copy (Error::cancelled()) with the target as it was.
Status exportWorkingDatabaseAsJob(
    const std::filesystem::path& workingDatabase, const std::filesystem::path& target, JobContext& job);

// Replaces the working database by a copy of source, after checking that
// source is a working database whose pages are intact (SQLite's integrity
// check, its quick check for large files); a failure leaves the working
// database as it was.
Status importWorkingDatabase(const std::filesystem::path& source, const std::filesystem::path& workingDatabase);
// The same as a job: a cancel stops the check or the copy with the working
// database as it was.
Status importWorkingDatabaseAsJob(
    const std::filesystem::path& source, const std::filesystem::path& workingDatabase, JobContext& job);

} // namespace tallyrin::app
