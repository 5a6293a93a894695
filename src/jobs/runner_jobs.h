#pragma once

// The job table of the job runner: per job code a description, a display and
// the work.
//
// To add a job, name it in JobCode, give it a row of the table and register its
// work once at start-up (app::registerStartupParts), as the writers are:
//
//     jobs::registerJob<JobCode::SpreadsheetExport>([](const jobs::JobCommonInputs& request,
//         const jobs::SpreadsheetExportInputs& inputs, jobs::JobProgress& progress) -> Result<jobs::JobOutput> { ...
//         });
//
// The work's inputs are those JobInputsFor binds to its code; work taking
// another code's does not compile. Callers build a request with JobRequestOf<C>.
// The runner refuses a code without registered work.
//
// The work runs on a worker thread. It reads only its request (copied on the GUI
// thread before the thread starts) and writes only its progress: no shared-state
// global, no window, no message. It checks progress.context.cancelRequested() in
// every loop (and registers an interrupter for a long statement); on a cancel or
// a failure it rolls back what it began, removes partial output and returns the
// error (ErrorKind::Cancelled for a cancel). What it produced comes back in its
// JobOutput, which the GUI thread publishes after the join when the job is done.

#include "core/entity_year_filter.h"
#include "core/job_code.h"
#include "core/job_context.h"
#include "core/settings_store.h"
#include "platform/result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tallyrin {
class Dataset;
}

namespace tallyrin::jobs {

// The Smart Filter's choices (FilterQuery).
struct SmartFilterChoices {
    std::string table; // the chosen table of the working database
    std::vector<std::string> fields; // the fields shown, in column order
    // One entry per criterion, the three of equal length.
    std::vector<std::string> criterionFields;
    std::vector<std::string> criterionOperators;
    std::vector<std::string> criterionValues;
    bool signedAmounts = false; // amount and VAT amount signed by side
    bool ledgerDetails = false; // account description, kind and RGS code added
    bool pivot = false;
    std::string pivotRowField;
    std::string pivotColumnField;
    std::string pivotValueField;
    std::string pivotOperation; // "Som", "Aantal", "Gemiddeld", "Laagste" or "Hoogste"
};

// The report automation's choices, copied when "Exporteren" is pressed.
struct ReportRunChoices {
    struct Entry {
        std::string tag; // empty for a heading
        std::string value; // the entry's current value
    };
    std::vector<Entry> entries; // the form's entries, in order
    std::filesystem::path outputFolder;
    std::string period; // of the opening balance
    std::int64_t mappingLevel = 2;
    std::string companyIdent; // as the banner shows it
    std::string fiscalYear;
    bool openDocument = false; // OpenDocument rather than .xlsx workbooks
    std::int64_t splitRows = 0; // rows per .xlsx part
    char decimalSeparator = '.'; // the user's, in the shown text of OpenDocument amounts
    // The transactions workbook's wait before its lines are read.
    std::chrono::milliseconds transactionsPause { 1000 };
};

// The inputs of a job that reads only the common ones (PayrollStatement, the
// search terms, codes outside the table).
struct NoJobInputs { };

// SpreadsheetExport: a result table to a spreadsheet file.
struct SpreadsheetExportInputs {
    std::shared_ptr<const Dataset> table;
    std::filesystem::path targetFile;
    bool openDocument = false; // OpenDocument rather than .xlsx
    std::int64_t splitRows = 0; // rows per .xlsx part
};

// RelationCodeFillIn and VatCodeFillIn.
struct FillInInputs {
    std::string parameter; // the caller's choice, "1" or "2"
    bool compress = false; // compact the database after the rewrite
};

// The jobs taking one text parameter: PeriodRenumbering ("EM", "EW", "TM",
// "TW") and RiskClassification (its settings).
struct TextParameterInputs {
    std::string parameter;
};

// RelationColumn: a relation attribute added to a result table.
struct RelationColumnInputs {
    std::string parameter; // "column|field"
    std::shared_ptr<const Dataset> table; // the current result table
};

// The manual import's reads (ManualWorkbookRead, ManualCsvRead): the files of one kind.
struct ManualReadInputs {
    std::vector<std::filesystem::path> files;
    bool skipFirstRow = true;
};

// ManualWrite: the mapped rows into the working database.
struct ManualWriteInputs {
    std::shared_ptr<const Dataset> table; // the imported rows
    std::vector<std::string> fieldCodes; // the field code of each list column of `table`
    std::string companyIdent; // of the rows
    std::string fiscalYear;
};

// A job's own inputs, one alternative per kind.
using JobInputs = std::variant<NoJobInputs, SmartFilterChoices, SpreadsheetExportInputs, ReportRunChoices, FillInInputs,
    TextParameterInputs, RelationColumnInputs, ManualReadInputs, ManualWriteInputs>;

// The job table's binding of each code to the inputs its work reads; a code
// not named here reads none.
template <JobCode> struct JobInputsFor {
    using type = NoJobInputs;
};
template <> struct JobInputsFor<JobCode::FilterQuery> {
    using type = SmartFilterChoices;
};
template <> struct JobInputsFor<JobCode::SpreadsheetExport> {
    using type = SpreadsheetExportInputs;
};
template <> struct JobInputsFor<JobCode::ReportRun> {
    using type = ReportRunChoices;
};
template <> struct JobInputsFor<JobCode::RelationCodeFillIn> {
    using type = FillInInputs;
};
template <> struct JobInputsFor<JobCode::VatCodeFillIn> {
    using type = FillInInputs;
};
template <> struct JobInputsFor<JobCode::PeriodRenumbering> {
    using type = TextParameterInputs;
};
template <> struct JobInputsFor<JobCode::RiskClassification> {
    using type = TextParameterInputs;
};
template <> struct JobInputsFor<JobCode::ManualWorkbookRead> {
    using type = ManualReadInputs;
};
template <> struct JobInputsFor<JobCode::ManualCsvRead> {
    using type = ManualReadInputs;
};
template <> struct JobInputsFor<JobCode::ManualWrite> {
    using type = ManualWriteInputs;
};
template <> struct JobInputsFor<JobCode::RelationColumn> {
    using type = RelationColumnInputs;
};
template <JobCode C> using JobInputsOf = typename JobInputsFor<C>::type;

namespace detail {
template <class T, class Variant> struct AlternativeIndex;
template <class T, class... Ts> struct AlternativeIndex<T, std::variant<Ts...>> {
    static constexpr std::size_t value = [] {
        constexpr bool same[] = { std::is_same_v<T, Ts>... };
        for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
            if (same[i])
                return i;
        }
        return sizeof...(Ts);
    }();
};
} // namespace detail

// The position of T among the alternatives of JobInputs.
template <class T> constexpr std::size_t jobInputsIndex = detail::AlternativeIndex<T, JobInputs>::value;

// The alternative of JobInputs a code's work reads (its index), and empty
// inputs of that alternative.
std::size_t jobInputsOf(JobCode code);
JobInputs emptyJobInputs(JobCode code);

// The inputs every job reads.
struct JobCommonInputs {
    std::filesystem::path database; // the working database
    std::filesystem::path dataFolder;
    core::SettingsLocation settingsLocation;
    std::string family; // "FIN", "SAL", "POS" or "RIT"
    EntityYearFilter filter;
};

// A job's inputs: the common ones and the job's own.
struct JobRequest : JobCommonInputs {
    JobRequest() = default;
    // A request for `code` with its own inputs empty.
    explicit JobRequest(JobCode jobCode)
        : code(jobCode)
        , inputs(emptyJobInputs(jobCode))
    {
    }

    JobCode code {};
    JobInputs inputs; // the alternative of `code` (jobInputsOf); the runner refuses another
};

// A request built for a code known where it is built: own() is the inputs the
// table binds to C, so a caller cannot fill another job's.
template <JobCode C> struct JobRequestOf : JobRequest {
    using Own = JobInputsOf<C>;

    JobRequestOf()
        : JobRequest(C)
    {
    }
    // The common inputs of `request`, and its own when they are C's (empty ones otherwise).
    explicit JobRequestOf(JobRequest request)
        : JobRequest(std::move(request))
    {
        code = C;
        if (!std::holds_alternative<Own>(inputs))
            inputs = Own {};
    }

    Own& own() { return std::get<Own>(inputs); }
    const Own& own() const { return std::get<Own>(inputs); }
};

// Success when the request carries the alternative of its code; otherwise an
// error naming the job.
Status checkJobInputs(const JobRequest& request);
Error otherInputsError(JobCode code);

// Phases of a run: 0 not prepared, 1 description shown, 2 working, 3 done.
enum JobPhase : int { NotPrepared = 0, Prepared = 1, Working = 2, Finished = 3 };

// What the worker shares with the runner window.
struct JobProgress {
    JobContext context; // current and total, status word, cancel, outcome
    std::atomic<int> phase { NotPrepared };
    Guarded<std::string> text; // the term searched, the file line or the field shown
    Guarded<std::string> step; // the step text of a job that shows one
};

// What a job that is done produced.
struct JobOutput {
    std::shared_ptr<Dataset> table; // the new result table (of the jobs whose row gives a table)
    std::string notice; // told to the user after the window has closed
    std::vector<std::string> errorRows; // added to the error report on the GUI thread
    // The imported table of a manual import read; not a result table.
    std::shared_ptr<Dataset> importTable;
};

// The work as the runner holds it: it gets the whole request.
using JobWork = std::function<Result<JobOutput>(const JobRequest&, JobProgress&)>;

// The work of code C: the common inputs and the inputs the table binds to C.
template <JobCode C>
using JobWorkOf = std::function<Result<JobOutput>(const JobCommonInputs&, const JobInputsOf<C>&, JobProgress&)>;

// Work of C as the runner holds it: it runs on C's inputs and refuses others.
template <JobCode C> JobWork jobWork(JobWorkOf<C> work)
{
    return [work = std::move(work)](const JobRequest& request, JobProgress& progress) -> Result<JobOutput> {
        return std::visit(
            [&](const auto& own) -> Result<JobOutput> {
                if constexpr (std::is_same_v<std::decay_t<decltype(own)>, JobInputsOf<C>>)
                    return work(request, own, progress);
                else
                    return otherInputsError(request.code);
            },
            request.inputs);
    };
}

// What the runner window shows in the working phase, besides the description.
enum class JobDisplay {
    Counts, // current " / " total and the bar
    CountsAndFile, // and "Bestand : " with the file line (the manual import reads)
    CountsAndTerm, // and the description names the term searched (the search terms)
    CountsAndStep, // and the description is the step text and the field (RelationColumn)
    DescriptionOnly, // nothing but the description (PeriodRenumbering)
};

struct JobDefinition {
    std::string description; // empty: no description, phase 0 until the worker starts
    JobDisplay display = JobDisplay::Counts;
    // The job waits for a workbook: phase 1 with a one-minute bar until the
    // status word is "MUT" (ManualWorkbookRead).
    bool waitsForWorkbook = false;
    // The work sets the working phase itself (FilterQuery, once its query has run).
    bool setsWorkingPhase = false;
    // A done job always publishes a table, an empty one when the work gave none.
    bool givesTable = false;
    JobWork work;
};

// The codes the table describes.
std::span<const JobCode> tableJobCodes();
// The table's entry for a code, without work; a definition with an empty
// description for a code outside the table.
JobDefinition jobDefinition(JobCode code);

// The jobs with their work, of the registry in use (core/registry_in_use.h).
struct JobRegistry {
    std::mutex mutex;
    std::map<JobCode, JobDefinition> jobs;
};

// At start-up, on the GUI thread: the work of a code of the table, or a whole
// definition. A later registration of the same code replaces the earlier one.
// Jobs register their work typed (registerJob<C>), so that work reading
// another code's inputs does not compile; the untyped form is for work that
// reads only the common inputs.
void registerJob(JobCode code, JobWork work);
void registerJob(JobCode code, JobDefinition definition);
template <JobCode C> void registerJob(JobWorkOf<C> work)
{
    registerJob(C, jobWork<C>(std::move(work)));
}
void unregisterJob(JobCode code);
// The definition of a code with registered work; nullopt without.
std::optional<JobDefinition> registeredJob(JobCode code);

// The worker's body: phase 2 (unless the job sets it), the work, the outcome in
// progress.context, then phase 3. Returns the output of a done job.
JobOutput runJobWork(const JobDefinition& definition, const JobRequest& request, JobProgress& progress);

} // namespace tallyrin::jobs
