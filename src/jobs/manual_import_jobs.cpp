/*
 * Gives the job runner its work for the manual import: two jobs that read files into a table and
 * one that writes a table to the database. The read jobs share readRequest and readerOutput and
 * differ in the reader they call. The write job takes its table from its own inputs, so the caller
 * has to supply it; nothing is kept here between a read and a write.
 */
#include "jobs/manual_import_jobs.h"

#include "core/dataset.h"
#include "import/manual_csv_reader.h"
#include "import/manual_import_writers.h"
#include "jobs/runner_jobs.h"

namespace tallyrin::jobs {

namespace {

using import::ManualReadRequest;
using import::ManualReadResult;

// A reader's table, with the workbooks it passed over told to the user.
Result<JobOutput> readerOutput(Result<ManualReadResult> read)
{
    if (!read)
        return read.error();
    JobOutput output;
    output.importTable = std::move(read->table);
    // Files passed over do not fail the job: the table is still delivered, with a notice that
    // names one file per line.
    if (!read->passedOver.empty()) {
        output.notice = "Deze bestanden zijn overgeslagen:";
        for (const std::string& file : read->passedOver)
            output.notice += "\n" + file;
    }
    return output;
}

ManualReadRequest readRequest(const ManualReadInputs& read)
{
    return ManualReadRequest { read.files, read.skipFirstRow };
}

} // namespace

void registerManualImportJobs()
{
    registerJob<JobCode::ManualWorkbookRead>(
        [](const JobCommonInputs&, const ManualReadInputs& read, JobProgress& progress) -> Result<JobOutput> {
            return readerOutput(import::ImportEXCELdata(readRequest(read), progress.context));
        });
    registerJob<JobCode::ManualCsvRead>(
        [](const JobCommonInputs&, const ManualReadInputs& read, JobProgress& progress) -> Result<JobOutput> {
            return readerOutput(import::ImportCSVdata(readRequest(read), progress.context));
        });
    registerJob<JobCode::ManualWrite>(
        [](const JobCommonInputs& request, const ManualWriteInputs& write, JobProgress& progress) -> Result<JobOutput> {
            // Checked first because the call below takes the bare pointer of this table. The table
            // and the field codes stay owned by the inputs.
            if (!write.table)
                return Error::make(ErrorKind::Invalid, "Er is geen tabel om in te lezen.");
            auto written = import::SchrijfTransactieData(request.database, { write.table.get(), &write.fieldCodes },
                { write.companyIdent, write.fiscalYear }, progress.context);
            if (!written)
                return written.error();
            JobOutput output;
            output.notice = written->notice();
            return output;
        });
}

} // namespace tallyrin::jobs
