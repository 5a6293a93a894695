#include "jobs/spreadsheet_job.h"

#include "export/spreadsheet_writer.h"
#include "jobs/runner_jobs.h"

namespace tallyrin::jobs {

void registerSpreadsheetJob(char decimalSeparator)
{
    JobWork work = [decimalSeparator](const JobRequest& request, JobProgress& progress) -> Result<JobOutput> {
        exports::ODSwrite writer;
        writer.datasetIN = request.table;
        writer.fODSfileOUT = request.targetFile;
        writer.splitRows = request.splitRows;
        writer.decimalSeparator = decimalSeparator;
        writer.job = &progress.context;
        writer.workFolder = request.dataFolder;
        progress.context.total.store(request.table ? exports::writtenRows(*request.table) : 0);
        progress.context.current.store(0);
        const Status written = request.openDocument ? writer.maakODSbestand() : writer.XLSXcreate();
        if (!written)
            return written.error();
        JobOutput output;
        if (!writer.cutCells.empty())
            output.errorRows = exports::cutCellReport(writer.cutCells);
        return output;
    };
    registerJob(JobCode::SpreadsheetExport, std::move(work));
}

} // namespace tallyrin::jobs
