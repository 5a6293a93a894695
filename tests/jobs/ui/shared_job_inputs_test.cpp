#include "jobs/ui/shared_job_inputs.h"

#include "core/dataset.h"
#include "core/shared_state.h"

#include <gtest/gtest.h>

namespace tallyrin::jobs {
namespace {

TEST(RunnerJobs, RequestCopiesTheSharedInputs)
{
    auto shown = std::make_shared<Dataset>();
    shown->AddHead("accID", Dataset::Code);
    DeclaratiesADF::Dshare.set(shown);
    DeclaratiesADF::Fshare.set("/tmp/uit.ods");
    DeclaratiesADF::bODS.store(true);
    DECLenFUNCTIES::filterVELD = { "accID" };
    DECLenFUNCTIES::filterOPERATOR = { "bevat" };
    DECLenFUNCTIES::filterWAARDE = { "40" };
    DECLenFUNCTIES::filterDRAAIaan = true;
    DECLenFUNCTIES::filterDRAAIbewerkingField = "Som";
    DECLenFUNCTIES::bComprimeren.store(true);
    DeclaratiesADF::setEntityYearFilter({ { "A" }, { "2024" } });

    const JobRequest r = jobRequestFromSharedState(JobCode::RelationColumn);
    const JobRequest exported = jobRequestFromSharedState(JobCode::SpreadsheetExport);
    const JobRequest filtered = jobRequestFromSharedState(JobCode::FilterQuery);
    const JobRequest reports = jobRequestFromSharedState(JobCode::ReportRun);
    const JobRequest fillIn = jobRequestFromSharedState(JobCode::VatCodeFillIn);
    DeclaratiesADF::clearEntityYearFilter();
    DECLenFUNCTIES::filterVELD.clear();

    EXPECT_EQ(r.code, JobCode::RelationColumn);
    EXPECT_EQ(r.own<RelationColumnInputs>().parameter, ""); // the caller's own
    EXPECT_EQ(r.own<RelationColumnInputs>().table.get(), shown.get());
    EXPECT_EQ(exported.own<SpreadsheetExportInputs>().table.get(), shown.get());
    EXPECT_EQ(exported.own<SpreadsheetExportInputs>().targetFile, "/tmp/uit.ods");
    EXPECT_TRUE(exported.own<SpreadsheetExportInputs>().openDocument);
    EXPECT_TRUE(reports.own<ReportRunChoices>().openDocument);
    EXPECT_TRUE(fillIn.own<FillInInputs>().compress);
    const SmartFilterChoices& s = filtered.own<SmartFilterChoices>();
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

} // namespace
} // namespace tallyrin::jobs
