#include "jobs/spreadsheet_job.h"

#include "core/dataset.h"
#include "jobs/runner_jobs.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// Job 2 writes the result table as .ods or .xlsx and fails without a table.
TEST(SpreadsheetJobTest, WritesTheResultTable)
{
    jobs::registerSpreadsheetJob(',');
    const auto definition = jobs::registeredJob(2);
    ASSERT_TRUE(definition.has_value());
    auto table = std::make_shared<Dataset>();
    table->AddHead("Rekening", Dataset::Code);
    table->AddHead("Saldo", Dataset::Amount);
    table->appendRow({ "1000", "12.5" });

    tallyrin::testing::TempDir dir;
    const struct {
        const char* target;
        bool openDocument;
        bool withTable;
        JobOutcome outcome;
    } cases[] = {
        { "tabel.ods", true, true, JobOutcome::Done },
        { "tabel.xlsx", false, true, JobOutcome::Done },
        { "leeg.ods", true, false, JobOutcome::Failed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        jobs::JobRequest request;
        request.code = 2;
        request.table = c.withTable ? table : nullptr;
        request.targetFile = dir.path() / c.target;
        request.openDocument = c.openDocument;
        request.splitRows = 1'000'000;
        jobs::JobProgress progress;
        jobs::runJobWork(*definition, request, progress);
        EXPECT_EQ(progress.context.outcome(), c.outcome);
        EXPECT_EQ(fs::exists(request.targetFile), c.outcome == JobOutcome::Done);
        if (c.outcome == JobOutcome::Done) {
            EXPECT_EQ(tallyrin::testing::runCommand(
                          "unzip -t " + tallyrin::testing::shellQuote(request.targetFile.string()))
                          .exitCode,
                0);
        }
    }
    jobs::unregisterJob(2);
}

} // namespace
