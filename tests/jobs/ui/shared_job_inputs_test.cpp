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
    DeclaratiesADF::setEntityYearFilter({ { "A" }, { "2024" } });

    const JobRequest r = jobRequestFromSharedState(JobCode::RelationColumn);
    DeclaratiesADF::clearEntityYearFilter();
    DECLenFUNCTIES::filterVELD.clear();

    EXPECT_EQ(r.code, JobCode::RelationColumn);
    EXPECT_EQ(r.parameter, ""); // the caller's own
    EXPECT_EQ(r.table.get(), shown.get());
    EXPECT_EQ(r.targetFile, "/tmp/uit.ods");
    EXPECT_TRUE(r.openDocument);
    EXPECT_EQ(r.smartFilter.criterionFields, std::vector<std::string>({ "accID" }));
    EXPECT_EQ(r.smartFilter.criterionValues, std::vector<std::string>({ "40" }));
    EXPECT_TRUE(r.smartFilter.pivot);
    EXPECT_EQ(r.smartFilter.pivotOperation, "Som");
    EXPECT_EQ(r.filter.companies, std::vector<std::string>({ "A" }));
    EXPECT_EQ(r.database, workingDatabasePath());
    DeclaratiesADF::Dshare.set(nullptr);
    DeclaratiesADF::bODS.store(false);
    DECLenFUNCTIES::filterDRAAIaan = false;
}

} // namespace
} // namespace tallyrin::jobs
