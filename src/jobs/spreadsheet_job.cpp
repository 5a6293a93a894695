#include "jobs/spreadsheet_job.h"

#include "export/spreadsheet_writer.h"
#include "jobs/runner_jobs.h"

namespace tallyrin::jobs {

void registerSpreadsheetJob(char decimalSeparator)
{
    registerJob(2, [decimalSeparator](const JobRequest& request, JobProgress& progress) -> Result<JobOutput> {
        exports::ODSwrite writer;
        writer.datasetIN = request.table;
        writer.fODSfileOUT = request.targetFile;
        writer.splitRows = request.splitRows;
        writer.decimalSeparator = decimalSeparator;
        writer.job = &progress.context;
        const Status written = request.openDocument ? writer.maakODSbestand() : writer.XLSXcreate();
        if (!written)
            return written.error();
        return JobOutput {};
    });
}

} // namespace tallyrin::jobs
