/*
 * Binds the work of a spreadsheet export to the job runner. The work checks the target, fills one
 * writer with the table and the options, and lets `openDocument` pick the OpenDocument or the
 * .xlsx path. A refused target or a failed write comes back as the error, while cut cells come
 * back as error rows of a job that still succeeded.
 */
#include "jobs/spreadsheet_job.h"

#include "core/export_target.h"
#include "export/spreadsheet_writer.h"
#include "jobs/runner_jobs.h"

namespace tallyrin::jobs {

void registerSpreadsheetJob(char decimalSeparator)
{
    JobWorkOf<JobCode::SpreadsheetExport> work
        = [decimalSeparator](const JobCommonInputs& request, const SpreadsheetExportInputs& e,
              JobProgress& progress) -> Result<JobOutput> {
        exports::ODSwrite writer;
        // Runs before the writer gets the path, so a refused target returns with nothing written.
        if (Status allowed = checkExportTarget(
                e.targetFile, protectedFilesFor(request.database, request.settingsLocation.file, request.dataFolder));
            !allowed)
            return allowed.error();
        writer.datasetIN = e.table;
        writer.fODSfileOUT = e.targetFile;
        writer.splitRows = e.splitRows;
        writer.decimalSeparator = decimalSeparator;
        writer.job = &progress.context;
        writer.workFolder = request.dataFolder;
        // A missing table counts as 0 rows.
        progress.context.total.store(e.table ? exports::writtenRows(*e.table) : 0);
        progress.context.current.store(0);
        const Status written = e.openDocument ? writer.maakODSbestand() : writer.XLSXcreate();
        if (!written)
            return written.error();
        JobOutput output;
        if (!writer.cutCells.empty())
            output.errorRows = exports::cutCellReport(writer.cutCells);
        return output;
    };
    registerJob<JobCode::SpreadsheetExport>(std::move(work));
}

} // namespace tallyrin::jobs
