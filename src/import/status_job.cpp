/*
 * Carries one import or export from request to published outcome. An import works through the
 * files in order: detect, create the staged database from the first family found, read into it;
 * then it adds the summary facts and swaps the staged file in. An export checks its code and
 * target before it lets a writer run. Both paths leave their end in `m_outcome` and their report
 * blocks in the engine, and the worker publishes the outcome as its last step, after the result is
 * filled and the staged file is gone.
 */
#include "import/status_job.h"

#include "core/error_report.h"
#include "core/output_formats.h"
#include "core/string_helpers.h"
#include "core/utilities.h"
#include "database/conversion_engine.h"
#include "database/drilldown_indexes.h"
#include "database/staged_database.h"
#include "database/type_detection.h"
#include "import/status_display.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

namespace tallyrin::import {

namespace fs = std::filesystem;

namespace {

bool isKnownOutputCode(std::string_view code)
{
    // A format that exists but does not run as a job counts as unknown here, so the export refuses
    // it.
    const OutputFormat* format = findOutputFormat(code);
    return format && format->runsAsJob;
}

bool startsWithStartWord(std::string_view code)
{
    const OutputFormat* format = findOutputFormat(code);
    return format && format->startWord;
}

// Holds the state of one job: `run` moves the result out at its end, so an object serves a single
// run. Request and progress are kept by reference and must outlive it.
class Worker {
public:
    Worker(const StatusJobRequest& request, StatusJobProgress& progress)
        : m_request(request)
        , m_progress(progress)
        , m_job(progress.context)
    {
    }

    StatusJobResult run()
    {
        m_job.current = 0;
        m_job.total = 0;
        m_job.fileCurrent = 1;
        m_job.fileCount = 1;
        m_job.status.set({});
        try {
            if (sameCode(m_request.direction, "READ")) {
                m_import = true;
                runImport();
                // Reached after a failed or cancelled import too, since `runImport` reports those
                // through `m_outcome` and returns; an exception skips these copies.
                m_result.software = m_engine.software;
                m_result.nextUniqueCompanyNumber = m_engine.nextUniqueCompanyNumber;
                m_result.usaDates = m_engine.bUSAdateADF;
                m_result.warnings = m_engine.valueWarnings;
            } else if (sameCode(m_request.direction, "WRITE")) {
                runExport();
            } else {
                fail(Error::make(ErrorKind::Invalid, "Onbekende opdracht: \"" + m_request.direction + "\""));
            }
        } catch (const std::exception& e) {
            fail(Error::make(ErrorKind::Invalid, std::string("Onverwachte fout: ") + exceptionText(e)));
        } catch (...) {
            fail(Error::make(ErrorKind::Invalid, "Onverwachte fout"));
        }
        // Taken after the handlers, because `fail` in a handler also adds its block to the
        // engine's rows.
        m_result.errorRows = std::move(m_engine.errorRows);
        // An import that did not end done leaves the old working database as it
        // was; the staged file goes before the outcome is published.
        m_staged.reset();
        switch (m_outcome) {
        case JobOutcome::Done:
            m_job.finishDone();
            break;
        case JobOutcome::Cancelled:
            m_job.finishCancelled();
            break;
        case JobOutcome::Failed:
            m_job.finishFailed(m_reason);
            break;
        case JobOutcome::Running:
            m_job.finishFailed(Error::make(ErrorKind::Invalid, "De opdracht is niet voltooid."));
            break;
        }
        // The result is a member, so without std::move the return would copy it.
        return std::move(m_result);
    }

private:
    void runImport()
    {
        std::vector<fs::path> files = m_request.files;
        if (files.empty()) {
            fail(Error::make(ErrorKind::Invalid, "Er is geen bestand gekozen om in te lezen."));
            return;
        }
        // Split parts are read by file name, lower-cased: chosen as "B2.xml", "b1.xml", they go in
        // as "b1.xml", "B2.xml". Separate files, and parts ordered by hand, keep the chosen order.
        if (m_request.read.partsOfOne && !m_request.orderedByHand) {
            // Stable: names equal apart from case keep the order they were chosen in.
            std::ranges::stable_sort(
                files, {}, [](const fs::path& file) { return asciiLower(file.filename().string()); });
        }
        // Stored after sorting, so that `unrecognisedFile`, an index into this order, points at
        // the right name.
        m_result.files = files;
        m_job.fileCount = static_cast<std::int64_t>(files.size());

        Result<database::StagedDatabase> staged = database::StagedDatabase::beside(m_request.database);
        if (!staged) {
            fail(staged.error());
            return;
        }
        m_staged.emplace(std::move(staged.value()));
        ROZazude& engine = m_engine;
        engine.fDatabase = m_staged->path();

        std::vector<fs::path> read;
        std::int64_t steps = 0;
        std::optional<database::LineTotals> lineTotals;
        std::string family;
        bool created = false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (m_job.cancelRequested()) {
                cancelled();
                return;
            }
            // Parts of one auditfile go to the reader together in a single step; otherwise a step
            // gets one file.
            if (m_request.read.partsOfOne)
                engine.fAuditfileIN = files;
            else
                engine.fAuditfileIN = { files[i] };

            // The detection of ROZazude::GetTypeADF, without writing the shared
            // family while the import runs; the window publishes it afterwards.
            const database::FileDetection detection = database::detectInputFile(files[i].string());
            m_progress.typeCode.set(detection.code);
            m_result.typeCode = detection.code;
            m_job.fileCurrent = static_cast<std::int64_t>(i + 1);
            // An unrecognised file ends the loop, not necessarily the import. With three separate
            // files of which the second is unrecognised, index 1 is noted, the third is not looked
            // at, and the first can still be summarised and swapped in.
            if (detection.code == database::kTypeUnknown) {
                m_result.unrecognisedFile = i;
                break;
            }
            if (!created) {
                if (Status made = engine.createDatabaseOfFamily(detection.family); !made) {
                    fail(made.error());
                    return;
                }
                created = true;
                family = detection.family;
            } else if (!sameCode(detection.family, family)) {
                refuse(files[i], detection, family);
                continue;
            }

            m_job.current = 0;
            m_job.total = 0;
            m_job.status.set("START");
            ROZazude::ReadRequest step;
            step.typeCode = detection.code;
            step.options = m_request.read;
            // Cleared before the step and taken out after it, so totals left by one file cannot
            // pass for those of the next.
            engine.lineTotals.reset();
            if (!finishedStep(engine.readInput(step, m_job), files[i]))
                return;
            lineTotals = std::exchange(engine.lineTotals, std::nullopt);
            ++steps;
            // The single step has read all parts, so going on to the next index would read them
            // again.
            if (m_request.read.partsOfOne) {
                read = files;
                break;
            }
            read.push_back(files[i]);
        }

        if (!created) {
            // Nothing was read: the first file was not recognised.
            m_outcome = JobOutcome::Failed;
            // Set directly instead of through `fail`, so this outcome adds no block to the error
            // rows.
            m_reason = Error::make(ErrorKind::Format, kNotRecognisedMessage, files.front().string());
            return;
        }

        // A reader of split parts may raise the job's file count; when two files were chosen and
        // the count stands at five, five is what the summary gets.
        std::int64_t filesRead = static_cast<std::int64_t>(read.size());
        if (m_request.read.partsOfOne)
            filesRead = std::max(filesRead, m_job.fileCount.load());
        // Totals gathered by one step cover all lines only when no other step wrote any.
        if (steps != 1)
            lineTotals.reset();
        m_result.readFiles = read;
        engine.filesRead = read;
        engine.importFileCount = filesRead;
        engine.programVersion = m_request.programVersion;
        // The facts must be in the staged file before the swap, since `commit` puts that file in
        // place.
        if (Status facts = engine.addSummaryOfFamily(family, lineTotals); !facts) {
            fail(facts.error());
            return;
        }
        // Last look at the cancel flag: a request that comes after this no longer changes the
        // outcome.
        if (m_job.cancelRequested()) {
            cancelled();
            return;
        }
        if (Status swapped = m_staged->commit(); !swapped) {
            fail(swapped.error());
            return;
        }
        if (m_request.buildIndexesWhenInPlace)
            database::drilldownIndexBuilder().start(m_staged->target());
        m_result.family = family;
        m_result.filesRead = filesRead;
        m_result.databaseReplaced = true;
        m_outcome = JobOutcome::Done;
        // Follows the blocks the readers added, and is reached only by an import that was swapped
        // in.
        for (const ValueWarnings::File& file : m_engine.valueWarnings.files())
            ErrorModule::appendBlock(m_engine.errorRows, ErrorModule::warningBlock(file, blockHead()));
    }

    void runExport()
    {
        const std::string code = m_request.outputCode;
        // Published before the checks, so that the block of a refused export names its code:
        // `blockHead` reads it from here.
        m_progress.typeCode.set(code);
        m_result.typeCode = code;
        if (m_request.files.empty()) {
            fail(Error::make(ErrorKind::Invalid, "Er is geen doelbestand gekozen."));
            return;
        }
        if (!isKnownOutputCode(code)) {
            fail(Error::make(ErrorKind::Invalid, "Onbekend exporttype \"" + code + "\"."));
            return;
        }
        m_result.files = { m_request.files.front() };
        // The request is const, so a copy takes the default: with no working database named among
        // the protected files, the job's own is filled in.
        ProtectedFiles protect = m_request.protectedTargets;
        if (protect.workingDatabase.empty())
            protect.workingDatabase = m_request.database;
        if (Status allowed = checkExportTarget(m_request.files.front(), protect); !allowed) {
            fail(allowed.error());
            return;
        }
        if (startsWithStartWord(code))
            m_job.status.set("START");
        ROZazude& engine = m_engine;
        engine.fDatabase = m_request.database;
        engine.fAuditfileOUT = m_request.files.front();
        // The report names what the database being written holds, not what
        // the last auditfile read named.
        engine.software = databaseSoftware(m_request.database);
        const ROZazude::WriteRequest step { code, m_request.write };
        if (finishedStep(engine.writeOutput(step, m_job), engine.fAuditfileOUT))
            m_outcome = JobOutcome::Done;
    }

    // After a reader or writer: false when the job ends here.
    bool finishedStep(const Status& status, const fs::path& file)
    {
        // A cancel outranks what the step returned: a reader that finished or failed while the
        // request was pending still ends the job as cancelled.
        if ((!status.ok() && status.error().kind == ErrorKind::Cancelled) || m_job.cancelRequested()) {
            cancelled();
            return false;
        }
        if (!status.ok()) {
            Error error = status.error();
            if (error.file.empty())
                error.file = file.string();
            fail(error);
            return false;
        }
        return true;
    }

    // The job's one block for its failure, rendered from the error.
    void fail(const Error& error)
    {
        ErrorModule::appendBlock(m_engine.errorRows, ErrorModule::failureBlock(error, blockHead()));
        m_outcome = JobOutcome::Failed;
        m_reason = error;
    }

    ErrorModule::BlockHead blockHead() const { return { m_import, m_progress.typeCode.get(), m_engine.software }; }

    void cancelled() { m_outcome = JobOutcome::Cancelled; }

    // A later file of another family than the database is not read.
    void refuse(const fs::path& file, const database::FileDetection& detection, const std::string& family)
    {
        namespace rows = ErrorModule::rows;
        // Leaves the outcome alone: the loop goes on and the file is missing from the list of
        // files read, so the summary does not name it.
        ErrorModule::appendBlock(m_engine.errorRows,
            {
                std::string(rows::kReadType) + detection.code,
                std::string(rows::kFile) + file.string(),
                "",
                "Dit bestand is een ander soort auditfile (" + detection.family + ") dan het eerste bestand (" + family
                    + ") en is niet ingelezen.",
                "",
                std::string(rows::kDashes),
            });
    }

    const StatusJobRequest& m_request;
    StatusJobProgress& m_progress;
    JobContext& m_job;
    StatusJobResult m_result;
    ROZazude m_engine; // one conversion engine for the whole job
    std::optional<database::StagedDatabase> m_staged;
    bool m_import = false;
    JobOutcome m_outcome = JobOutcome::Running;
    Error m_reason;
};

} // namespace

StatusJobResult runStatusJob(const StatusJobRequest& request, StatusJobProgress& progress)
{
    return Worker(request, progress).run();
}

} // namespace tallyrin::import
