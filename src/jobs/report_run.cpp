/*
 * Carries out the ticked reports one by one and gathers what became of them. The registered job
 * calls runReports, and ReportRun::run goes through the entries in order; write picks an analysis,
 * the transactions workbook or the loop over the mappings, and finishFile settles the file that
 * was written. One engine, one set of names and one summary serve the whole run. A failed report
 * goes into the summary, while a cancel returns an error and drops the summary. Files of reports
 * finished before the cancel stay in the folder.
 */
#include "jobs/report_run.h"

#include "analysis/analysis_engine.h"
#include "core/error_report.h"
#include "core/string_helpers.h"
#include "database/conversion_engine.h"
#include "export/spreadsheet_writer.h"
#include "export/xlsx_export.h"
#include "jobs/report_choices.h"
#include "jobs/report_names.h"

#include <functional>
#include <set>
#include <system_error>

namespace tallyrin::jobs {

namespace fs = std::filesystem;

namespace {

// The files a report may leave: its target and the numbered parts of a split
// .xlsx. Taken before the report is written, so that a failed or cancelled
// report removes the files it made and only those.
class ReportFiles {
public:
    explicit ReportFiles(fs::path target)
        : m_target(std::move(target))
    {
        std::error_code ec;
        m_targetExisted = fs::exists(m_target, ec);
        for (std::int64_t n = 1; withinScan(n); ++n) {
            if (fs::exists(part(n), ec))
                m_partsBefore.insert(n);
        }
    }

    // Errors end up in ec and are not reported, so a file that cannot be removed stays behind and
    // the report keeps its own result.
    void removeNew() const
    {
        std::error_code ec;
        if (!m_targetExisted && fs::is_regular_file(m_target, ec))
            fs::remove(m_target, ec);
        for (std::int64_t n = 1; withinScan(n); ++n) {
            if (m_partsBefore.count(n) == 0 && fs::is_regular_file(part(n), ec))
                fs::remove(part(n), ec);
        }
    }

private:
    // The first parts are all looked at, gaps included; later ones while they exist.
    bool withinScan(std::int64_t n) const
    {
        std::error_code ec;
        return n <= kPartsLookedAt || fs::exists(part(n), ec);
    }
    fs::path part(std::int64_t n) const { return exports::splitPartPath(m_target, n, ".XLSX"); }

    static constexpr std::int64_t kPartsLookedAt = 64;
    fs::path m_target;
    bool m_targetExisted = false;
    std::set<std::int64_t> m_partsBefore;
};

// The state of one run. It keeps references to the request, the choices and the progress, so these
// must outlive it. run() moves the summary out and is therefore called once per object.
class ReportRun {
public:
    ReportRun(const JobCommonInputs& request, const ReportRunChoices& choices, JobProgress& progress)
        : m_request(request)
        , m_choices(choices)
        , m_progress(progress)
        , m_context(progress.context)
        , m_names(m_choices.outputFolder,
              protectedFilesFor(request.database, request.settingsLocation.file, request.dataFolder))
    {
        m_engine.fDatabase = request.database;
        m_engine.filter = request.filter;
        m_engine.settingsLocation = request.settingsLocation;
        // Each part is cleaned before joining, so a separator in the data cannot add a folder:
        // "AB/1" and "2023" give "AB_1_2023_".
        m_prefix = cleanNamePart(m_choices.companyIdent) + "_" + cleanNamePart(m_choices.fiscalYear) + "_";
    }

    Result<ReportRunSummary> run()
    {
        const std::vector<ReportRunChoices::Entry>& entries = m_choices.entries;
        // This is the last index, not the number of entries. fileCurrent gets the index after each
        // entry, so with 11 entries the run ends at 10 of 10.
        m_context.fileCount = entries.empty() ? 0 : static_cast<std::int64_t>(entries.size()) - 1;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (m_context.cancelRequested())
                return Error::cancelled();
            // Clears what the report before left behind, so that its counters are not shown for
            // the next entry.
            m_context.status.set(std::string());
            m_context.current = 0;
            m_context.total = 0;
            const ReportRunChoices::Entry& entry = entries[i];
            const bool ticked = equalsNoCase(entry.value, "true");
            // Entries without a tag, such as headings, are not stored, nor are values other than
            // true and false. An unticked box is stored too. After a cancel the later entries keep
            // the choice stored earlier.
            if (!entry.tag.empty() && (ticked || equalsNoCase(entry.value, "false"))) {
                // A settings database that cannot be written stores nothing; the run goes on.
                (void)core::writeFormValue(m_request.settingsLocation, entry.tag, kReportChoicesForm, entry.value);
            }
            if (ticked) {
                // A tag that matches no report writes nothing and is not an error.
                for (const ReportDefinition& report : reportDefinitions()) {
                    if (!equalsNoCase(entry.tag, report.tag))
                        continue;
                    if (Status written = write(report); !written)
                        return written.error();
                    break;
                }
            }
            m_context.fileCurrent = static_cast<std::int64_t>(i);
        }
        return std::move(m_summary);
    }

private:
    std::string extension() const { return m_choices.openDocument ? ".ods" : ".xlsx"; }

    // Writes one report. Only a cancel ends the run; a failure is recorded.
    Status write(const ReportDefinition& report)
    {
        m_progress.text.set(std::string(report.statusText));
        switch (report.work) {
        case ReportWork::Analysis:
        case ReportWork::MappingOverview:
            return writeAnalysis(report);
        case ReportWork::Transactions:
            return writeTransactions(report);
        case ReportWork::LinesPerMapping:
            return writeLinesPerMapping(report);
        }
        return Status::success();
    }

    Status writeAnalysis(const ReportDefinition& report)
    {
        if (report.work == ReportWork::MappingOverview)
            m_engine.iMappingLevel = m_choices.mappingLevel;
        if (report.type == 61)
            m_engine.period = m_choices.period;
        const std::string stem = m_prefix + std::string(report.baseName);
        AnalysisResult table = analyse([&] {
            return report.work == ReportWork::MappingOverview ? m_engine.DSanalyseMapping(report.type)
                                                              : m_engine.DSanalyse(report.type);
        });
        if (!table)
            return failedAnalysis(stem + extension(), report.statusText, table.error());
        // Kept before the file is written, so writeLinesPerMapping can use the table even when
        // writing it fails. A later overview replaces it.
        if (report.work == ReportWork::MappingOverview)
            m_mappingTable = table->table;
        return writeTable(table->table, stem);
    }

    Status writeTransactions(const ReportDefinition& report)
    {
        // Gives the window a status word at once, before the writer has started; writerStatusView
        // turns it into the header text.
        m_context.status.set(std::string("HEAD"));
        auto target = m_names.file(m_prefix + std::string(report.baseName), ".xlsx");
        if (!target)
            return failed(m_prefix + std::string(report.baseName) + ".xlsx", target.error(), "95");
        ROZazude engine;
        engine.fDatabase = m_request.database;
        engine.fAuditfileOUT = *target;
        ROZazude::WriteOptions options;
        options.splitRows = exports::xlsxSplitRows(m_choices.splitRows);
        options.decimalSeparator = m_choices.decimalSeparator;
        // Has to stand between the choice of the name and the start of the writer: taken later, a
        // new file would count as an old one and stay after a failure.
        const ReportFiles files(*target);
        const Status written = exports::WriteXLSX(engine, options, m_context, m_choices.transactionsPause);
        // The writer's own error rows are taken over whether or not it succeeded, since finishFile
        // is given only the status.
        ErrorModule::appendBlock(m_summary.errorRows, engine.errorRows);
        return finishFile(files, target->filename().string(), written, false, "95");
    }

    Status writeLinesPerMapping(const ReportDefinition& report)
    {
        std::shared_ptr<const Dataset> mappings = m_mappingTable;
        if (!mappings) {
            // No overview earlier in this run: the one with totals gives the codes.
            m_engine.iMappingLevel = m_choices.mappingLevel;
            AnalysisResult overview = analyse([&] { return m_engine.DSanalyseMapping(1); });
            // No mapping code is known at this point, so the one failure recorded for the whole
            // report has "*" in its file name.
            if (!overview)
                return failedAnalysis(m_prefix + std::string(report.baseName) + "*" + extension(),
                    "Exporteer mappingoverzicht", overview.error());
            mappings = overview->table;
        }
        for (std::int64_t row = 1; row <= mappings->rowcount(); ++row) {
            if (m_context.cancelRequested())
                return Error::cancelled();
            m_context.status.set(std::string());
            m_context.current = 0;
            m_context.total = 0;
            const std::string code = mappings->GetCell(row, 1);
            const std::string name = mappings->GetCell(row, 2);
            const std::string status = std::string(report.statusText) + code;
            m_progress.text.set(status);
            m_engine.sMappingnr = code;
            // With prefix "AB_2023_", code "10" and name "A/B" the stem is
            // "AB_2023_TRAN_map_10_A_B". The engine above gets the code uncleaned, because there
            // it selects data.
            const std::string stem
                = m_prefix + std::string(report.baseName) + cleanNamePart(code) + "_" + cleanNamePart(name);
            AnalysisResult lines = analyse([&] { return m_engine.DSanalyse(report.type); });
            if (!lines) {
                // A status other than success means a cancel here. After a recorded failure the
                // loop goes on with the next mapping.
                if (Status s = failedAnalysis(stem + extension(), status, lines.error()); !s)
                    return s;
                continue;
            }
            if (Status s = writeTable(lines->table, stem); !s)
                return s;
        }
        return Status::success();
    }

    // Runs an analysis with the run's cancel reaching its statement.
    AnalysisResult analyse(const std::function<AnalysisResult()>& call)
    {
        // The interrupter is set first and the cancel looked at afterwards, so a request made just
        // before is passed on to the engine as well.
        m_context.setInterrupter([this] { m_engine.cancel(); });
        if (m_context.cancelRequested())
            m_engine.cancel();
        AnalysisResult result = call();
        // Taken out again so that a cancel during the writing of the file no longer calls into the
        // engine.
        m_context.clearInterrupter();
        return result;
    }

    Status writeTable(const std::shared_ptr<Dataset>& table, const std::string& stem)
    {
        auto target = m_names.file(stem, extension());
        const std::string code = m_choices.openDocument ? "ODS" : "XLSX";
        if (!target)
            return failed(stem + extension(), target.error(), code);
        exports::ODSwrite writer;
        writer.datasetIN = table;
        writer.fODSfileOUT = *target;
        writer.splitRows = m_choices.splitRows;
        writer.decimalSeparator = m_choices.decimalSeparator;
        writer.job = &m_context;
        writer.workFolder = m_request.dataFolder;
        const ReportFiles files(*target);
        const Status written = m_choices.openDocument ? writer.maakODSbestand() : writer.XLSXcreate();
        // Cut cells are reported for a file that was written; a failed one is told by its error.
        if (written && !writer.cutCells.empty()) {
            const std::vector<std::string> rows = exports::cutCellReport(writer.cutCells);
            m_summary.errorRows.insert(m_summary.errorRows.end(), rows.begin(), rows.end());
        }
        // A table without rows still gets its file, which is marked as empty in the summary.
        return finishFile(files, target->filename().string(), written, table->rowcount() == 0, code);
    }

    // Settles a report once its writer has returned. The cancel is looked at before the result, so
    // a file that was complete when the cancel came is removed too.
    Status finishFile(
        const ReportFiles& files, const std::string& file, const Status& written, bool empty, const std::string& code)
    {
        if (m_context.cancelRequested() || (!written && written.error().kind == ErrorKind::Cancelled)) {
            files.removeNew();
            return Error::cancelled();
        }
        if (!written) {
            files.removeNew();
            return failed(file, written.error(), code);
        }
        m_summary.reports.push_back({ file, empty ? ReportResult::Empty : ReportResult::Done, {} });
        return Status::success();
    }

    // Records an analysis that gave no table and returns success to let the run go on. Once a
    // cancel is requested, an error of another kind also counts as the cancel, so an interrupted
    // statement is not listed as a failed report.
    Status failedAnalysis(const std::string& file, std::string_view what, const Error& error)
    {
        if (error.kind == ErrorKind::Cancelled || m_context.cancelRequested())
            return Error::cancelled();
        m_summary.reports.push_back({ file, ReportResult::Failed, error.message });
        std::vector<std::string> rows = analysisErrorRows(error, what);
        rows.push_back("Rapport niet geschreven: " + file);
        rows.emplace_back(ErrorModule::rows::kDashes);
        m_summary.errorRows.insert(m_summary.errorRows.end(), rows.begin(), rows.end());
        return Status::success();
    }

    // Records a name or a file that could not be made and returns success. It does not look at a
    // cancel itself; finishFile does so before calling it.
    Status failed(const std::string& file, const Error& error, const std::string& code)
    {
        m_summary.reports.push_back({ file, ReportResult::Failed, error.message });
        // The block must hold at least one row, because the insert below goes in front of its last
        // one.
        std::vector<std::string> rows = ErrorModule::failureBlock(error, { false, code, {} });
        // The export block names no file; which report failed is told before its dash row.
        rows.insert(rows.end() - 1, "Rapport niet geschreven: " + file);
        m_summary.errorRows.insert(m_summary.errorRows.end(), rows.begin(), rows.end());
        return Status::success();
    }

    const JobCommonInputs& m_request;
    const ReportRunChoices& m_choices;
    JobProgress& m_progress;
    JobContext& m_context;
    ADFanalyse m_engine;
    ReportNames m_names;
    std::string m_prefix;
    std::shared_ptr<const Dataset> m_mappingTable; // of the overview written last
    ReportRunSummary m_summary;
};

} // namespace

bool ReportRunSummary::anyFailed() const
{
    for (const ReportOutcome& r : reports) {
        if (r.result == ReportResult::Failed)
            return true;
    }
    return false;
}

// Empty files count as written as well: two done, one empty and one failed give "3 bestand(en)
// geschreven, waarvan 1 zonder regels", followed by the failed report with its reason.
std::string ReportRunSummary::text() const
{
    std::int64_t written = 0;
    std::int64_t empty = 0;
    std::vector<const ReportOutcome*> failures;
    for (const ReportOutcome& r : reports) {
        if (r.result == ReportResult::Failed) {
            failures.push_back(&r);
        } else {
            ++written;
            empty += r.result == ReportResult::Empty ? 1 : 0;
        }
    }
    if (reports.empty())
        return "Export afgerond: er is geen rapport gekozen.";
    std::string text = "Export afgerond: " + std::to_string(written) + " bestand(en) geschreven";
    if (empty > 0)
        text += ", waarvan " + std::to_string(empty) + " zonder regels";
    text += ".";
    if (failures.empty())
        return text;
    text += "\n" + std::to_string(failures.size()) + " rapport(en) mislukt:";
    // With 23 failures the first 20 are listed and the last line mentions 3 more.
    constexpr std::size_t kListed = 20;
    for (std::size_t i = 0; i < failures.size() && i < kListed; ++i)
        text += "\n" + failures[i]->file + ": " + failures[i]->reason;
    if (failures.size() > kListed)
        text += "\n… en " + std::to_string(failures.size() - kListed) + " meer (zie het foutenrapport).";
    return text;
}

Result<ReportRunSummary> runReports(
    const JobCommonInputs& request, const ReportRunChoices& choices, JobProgress& progress)
{
    ReportRun run(request, choices, progress);
    return run.run();
}

void registerReportRunJob(char decimalSeparator)
{
    JobWorkOf<JobCode::ReportRun> work
        = [decimalSeparator](const JobCommonInputs& request, const ReportRunChoices& choices,
              JobProgress& progress) -> Result<JobOutput> {
        // A copy, because the choices come in as const and the separator fixed at registration
        // replaces the one they carry. It has to live until runReports returns, since the run
        // keeps a reference to it.
        ReportRunChoices own = choices;
        own.decimalSeparator = decimalSeparator;
        auto summary = runReports(request, own, progress);
        if (!summary)
            return summary.error();
        JobOutput output;
        // Failed reports do not fail the job; they come back in the notice and the error rows.
        // text() does not read errorRows, so these can be moved out after it.
        output.notice = summary->text();
        output.errorRows = std::move(summary->errorRows);
        return output;
    };
    registerJob<JobCode::ReportRun>(std::move(work));
}

} // namespace tallyrin::jobs
