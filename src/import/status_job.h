#pragma once

// One import or export job of the status window: its inputs, the progress it
// shares with the window, and the worker that runs it through the conversion
// engine `ROZazude`. No Qt here; the window (import/ui/status_window.h) starts
// the worker on a thread, polls the progress and joins the thread before it
// closes.
//
// Readers and writers plug in through ROZazude::registerReader (per type code)
// and ROZazude::registerWriter (per output code). They get their request (the
// code and the user's options, copied from this job's request) and the job's
// context; what they produce for the shared state they leave in the engine's
// job state, which the job returns in its result. Through the context:
// they publish their phase in `job.status` ("START" is set before a reader and
// before the writers of "96", "97" and "98"; then "TRAN", "REL", …), with
// `job.current` and `job.total` for that phase (a reader of split parts also
// `job.fileCurrent` and `job.fileCount`); they check `job.cancelRequested()` at
// every chunk or batch of rows (a long query registers Database::interrupt as
// the job's interrupter); and they return
//   - success when they have done all their work;
//   - an Error of kind Cancelled when they stopped for a cancel;
//   - any other Error when they failed, after rolling back what they wrote.
//     The Error carries what the report shows (file, line, column, excerpt,
//     their own error number); the job renders its block once, when it ends.
// A reader adds values it stored although they did not fit their column to
// the engine's valueWarnings; the job returns them and reports them. Blocks
// for the error report that do not end the job go to the engine's errorRows.
// They never touch a window and never show a message. A reader writes into the
// engine's fDatabase, which is the new working database being built; a writer
// only reads it.

#include "core/export_target.h"
#include "core/guarded.h"
#include "core/job_context.h"
#include "core/value_warnings.h"
#include "database/conversion_engine.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallyrin::import {

// The job's inputs, copied on the GUI thread before the worker starts. The
// worker reads nothing else: no shared-state global.
struct StatusJobRequest {
    std::string direction; // "READ" (import) or "WRITE" (export), any case
    std::vector<std::filesystem::path> files; // import: the chosen files; export: the target at index 0
    std::filesystem::path database; // the working database "data.sqlite"
    std::string outputCode; // export: "10", "20", "31", "32", "40", "95", "96", "97", "98"
    // import: the readers' options; `read.partsOfOne` also decides how the job
    // hands the files to the readers.
    ROZazude::ReadOptions read;
    bool orderedByHand = false; // import: keep the chosen order of parts
    std::string programVersion; // import: written into the summary facts
    // import: the drill-down indexes of the new working database are built on
    // their worker from the moment it is in place (database/drilldown_indexes.h).
    bool buildIndexesWhenInPlace = false;
    ROZazude::WriteOptions write; // export: the writers' options
    // export: the files the target must not be; `database` is always one.
    ProtectedFiles protectedTargets;
    // The caller's window, on which the status window centres itself.
    std::int64_t callerLeft = 0;
    std::int64_t callerTop = 0;
    std::int64_t callerWidth = 0;
    std::int64_t callerHeight = 0;
};

// What the worker shares with the window: the job context (progress, cancel,
// outcome) and the type code of the file being read or the output code.
struct StatusJobProgress {
    JobContext context;
    Guarded<std::string> typeCode;
};

// What the job did, read by the window after the worker has been joined; the
// GUI thread puts it into the shared state (import/ui/status_window.h).
struct StatusJobResult {
    std::vector<std::filesystem::path> files; // import: in reading order
    std::string typeCode; // last detected type code, or the output code
    std::string family; // import: family of the new working database
    std::int64_t filesRead = 0;
    std::vector<std::filesystem::path> readFiles; // import: the files the summary facts name
    bool databaseReplaced = false; // the new working database was swapped in
    std::optional<std::size_t> unrecognisedFile; // index of the file that was not recognised
    // import: what the readers produced.
    std::string software; // named by the last auditfile header read
    std::int64_t nextUniqueCompanyNumber = 1; // the next own company number after the import
    bool usaDates = false; // the last flat file's dates were written month first
    ValueWarnings warnings; // import: values stored although they did not fit their column
    // The job's blocks for the error report, in order; the GUI thread adds them.
    std::vector<std::string> errorRows;
};

// Runs one job to its end on the calling thread, through one ROZazude object,
// and sets the context's outcome.
// An import builds the new working database beside the old one and swaps it in
// only when it succeeded; a failed or cancelled import, or an unrecognised
// first file, leaves the old working database as it was. A later file of
// another family than the first is not read (a block in the error report says
// so). The summary facts name the files read. An export only reads the working
// database. After the blocks of the readers and writers, a failure adds one
// block to the result's errorRows; an import that succeeded adds one block per
// file with value warnings. Reads and writes no shared-state global, the error
// report included. Never throws.
StatusJobResult runStatusJob(const StatusJobRequest& request, StatusJobProgress& progress);

// The message shown after an import whose file was not recognised.
inline constexpr const char* kNotRecognisedMessage = "Bestand werd niet herkend als een auditfile!";

} // namespace tallyrin::import
