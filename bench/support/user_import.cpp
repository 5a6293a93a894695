/*
 * Runs one READ status job over the given files and returns its wall-clock and CPU time, or hands
 * the job's error rows to the caller's `fail`.
 */
#include "support/user_import.h"

#include "app/readers_and_writers.h"
#include "import/status_job.h"
#include "support/measure.h"

#include <chrono>
#include <filesystem>
#include <mutex>

namespace tallyrin::bench {

UserImport importAsUser(
    const std::vector<std::string>& files, const std::string& database, void (*fail)(const std::string&))
{
    static std::once_flag registered;
    // Registration runs once per process and before the clocks start, so no import's time includes
    // it.
    std::call_once(registered, [] { app::registerReadersAndWriters(); });
    import::StatusJobRequest request;
    request.direction = "READ";
    request.files.assign(files.begin(), files.end());
    request.database = database;
    import::StatusJobProgress progress;
    // The CPU reading encloses the wall-clock span: it is taken just before it and again just
    // after.
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const import::StatusJobResult result = import::runStatusJob(request, progress);
    UserImport times;
    times.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.cpuSeconds = processCpuSeconds() - cpuStart;
    // Both times are already taken, so building the report adds nothing to them.
    if (!result.databaseReplaced) {
        std::string report = "the import put no database in place";
        for (const std::string& row : result.errorRows)
            report += "\n" + row;
        fail(report);
    }
    return times;
}

} // namespace tallyrin::bench
