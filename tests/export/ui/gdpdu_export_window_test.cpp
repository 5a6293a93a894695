#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "export/gdpdu_export.h"
#include "support/gui_status_run.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/working_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// The GDPdU export as the save flow starts it: through the modal status
// window, its worker and the writer registered for "98". It ends in "Klaar"
// with the package at the target; one whose working database cannot be opened
// ends with the error report and no package.
TEST(GdpduExportWindowTest, ExportRunsThroughTheStatusWindow)
{
    tallyrin::testing::TempDir dir;
    const fs::path database = dir.path() / "data.sqlite";
    ASSERT_NO_FATAL_FAILURE(tallyrin::testing::createWorkingDatabase(database, tallyrin::testing::kOneTransaction));
    exports::registerGdpduWriter();
    ErrorModule::ResetERROR();

    const struct {
        const char* name;
        fs::path database;
        JobOutcome outcome;
        int reportsShown;
    } cases[] = {
        { "working database", database, JobOutcome::Done, 0 },
        { "working database missing", dir.path() / "weg.sqlite", JobOutcome::Failed, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = tallyrin::testing::exportRequest(dir.path() / "GDPdU.ZIP", c.database, "98");
        int reportsShown = 0;
        const auto run
            = tallyrin::testing::runWatchedStatusWindow(request, tallyrin::testing::quickStatusOptions(reportsShown));

        EXPECT_EQ(run.outcome.outcome, c.outcome);
        EXPECT_EQ(reportsShown, c.reportsShown);
        if (c.outcome == JobOutcome::Done) {
            EXPECT_TRUE(run.sawDone);
            const auto entries = tallyrin::testing::runCommand(
                "unzip -Z1 " + tallyrin::testing::shellQuote(request.files.front().string()));
            EXPECT_EQ(entries.exitCode, 0);
            EXPECT_NE(entries.output.find("transactions.csv\nindex.xml\n"), std::string::npos);
            fs::remove(request.files.front());
        } else {
            EXPECT_FALSE(fs::exists(request.files.front()));
        }
    }
}

} // namespace
