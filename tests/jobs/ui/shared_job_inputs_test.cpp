/*
 * Checks the two crossings between a job and the shared state of the program: a request is filled
 * from the globals before a run, and the output is published to them afterwards. The globals are
 * static and outlive a test, so each test sets what it needs and puts it back at the end.
 */
#include "jobs/ui/shared_job_inputs.h"

#include "core/dataset.h"
#include "core/error_report.h"
#include "core/shared_state.h"

#include <gtest/gtest.h>

namespace tallyrin::jobs {
namespace {

TEST(RunnerJobs, RequestCopiesTheSharedInputs)
{
    auto shown = std::make_shared<Dataset>();
    shown->AddHead("accID", Dataset::Code);
    DeclaratiesADF::Dshare.set(shown);
    DeclaratiesADF::bODS.store(true);
    DECLenFUNCTIES::filterVELD = { "accID" };
    DECLenFUNCTIES::filterOPERATOR = { "bevat" };
    DECLenFUNCTIES::filterWAARDE = { "40" };
    DECLenFUNCTIES::filterDRAAIaan = true;
    DECLenFUNCTIES::filterDRAAIbewerkingField = "Som";
    DECLenFUNCTIES::bComprimeren.store(true);
    DeclaratiesADF::setEntityYearFilter({ { "A" }, { "2024" } });

    // One request for each kind of inputs, all taken from the same globals, to see which of them
    // end up in which job.
    const JobRequest r = jobRequestFromSharedState(JobCode::RelationColumn);
    const JobRequest exported = jobRequestFromSharedState(JobCode::SpreadsheetExport);
    const JobRequest filtered = jobRequestFromSharedState(JobCode::FilterQuery);
    const JobRequest reports = jobRequestFromSharedState(JobCode::ReportRun);
    const JobRequest fillIn = jobRequestFromSharedState(JobCode::VatCodeFillIn);
    // Cleared before anything is checked: the requests must have copies of the filters, or "A" and
    // "accID" would be missing below.
    DeclaratiesADF::clearEntityYearFilter();
    DECLenFUNCTIES::filterVELD.clear();

    EXPECT_EQ(r.code, JobCode::RelationColumn);
    EXPECT_EQ(std::get<RelationColumnInputs>(r.inputs).parameter, ""); // the caller's own
    // The table is shared, not copied: the request holds the very same Dataset.
    EXPECT_EQ(std::get<RelationColumnInputs>(r.inputs).table.get(), shown.get());
    EXPECT_EQ(std::get<SpreadsheetExportInputs>(exported.inputs).table.get(), shown.get());
    EXPECT_EQ(std::get<SpreadsheetExportInputs>(exported.inputs).targetFile, ""); // the caller's own
    // Comes from bODS, which was set above, as does the choice for the reports.
    EXPECT_TRUE(std::get<SpreadsheetExportInputs>(exported.inputs).openDocument);
    EXPECT_TRUE(std::get<ReportRunChoices>(reports.inputs).openDocument);
    EXPECT_TRUE(std::get<FillInInputs>(fillIn.inputs).compress);
    const SmartFilterChoices& s = std::get<SmartFilterChoices>(filtered.inputs);
    EXPECT_EQ(s.criterionFields, std::vector<std::string>({ "accID" }));
    EXPECT_EQ(s.criterionValues, std::vector<std::string>({ "40" }));
    EXPECT_TRUE(s.pivot);
    EXPECT_EQ(s.pivotOperation, "Som");
    EXPECT_EQ(r.filter.companies, std::vector<std::string>({ "A" }));
    EXPECT_EQ(r.database, workingDatabasePath());
    DeclaratiesADF::Dshare.set(nullptr);
    DeclaratiesADF::bODS.store(false);
    DECLenFUNCTIES::bComprimeren.store(false);
    DECLenFUNCTIES::filterDRAAIaan = false;
}

// A job's rows (a manual import's) open a report of their own: an earlier
// run's failure is not above them.
TEST(RunnerJobs, PublishedRowsStartAReportOfTheirOwn)
{
    ErrorModule::ResetERROR();
    // What a fresh report holds before any error is added; the rows are counted from here.
    const std::size_t header = ErrorModule::rowCount();
    ErrorModule::AddERRORblock({ "oude exportfout" });
    JobOutput output;
    output.errorRows = { "regel 3: geen datum" };
    publishJobOutput(output);
    const std::vector<std::string> report = ErrorModule::sErrorData();
    // Just one row above the header. Had the old export error stayed, it would be header + 2.
    ASSERT_EQ(report.size(), header + 1);
    EXPECT_EQ(report.back(), "regel 3: geen datum");
    EXPECT_TRUE(ErrorModule::bIsError);
    ErrorModule::ResetERROR();
}

} // namespace
} // namespace tallyrin::jobs
