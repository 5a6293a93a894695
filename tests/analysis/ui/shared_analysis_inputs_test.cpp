/*
 * Checks that copySharedAnalysisInputs copies the shared entity and year filter into the analysis
 * object: the shared filter is cleared before DSanalyse runs, yet the result still holds only the
 * two E2 rows.
 */
#include "analysis/ui/shared_analysis_inputs.h"
#include "core/shared_state.h"

#include "../ledger_fixture.h"

namespace tallyrin::testing {
namespace {

TEST_F(LedgerFixture, FilterIsCopiedWhenTheRequestIsMade)
{
    DeclaratiesADF::setEntityYearFilter({ { "E2" }, {} });
    auto copied = std::make_unique<ADFanalyse>();
    copySharedAnalysisInputs(*copied);
    DeclaratiesADF::clearEntityYearFilter();
    EXPECT_EQ(copied->filter.companies, std::vector<std::string> { "E2" });
    copied->fDatabase = path;
    auto result = copied->DSanalyse(1);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->table->rowcount(), 2); // 1000 and 8000 of E2 only
}

} // namespace
} // namespace tallyrin::testing
