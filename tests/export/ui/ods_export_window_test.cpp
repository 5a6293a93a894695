#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "export/ods_export.h"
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

// A spreadsheet export with OpenDocument or .xlsx chosen, as the save flow
// starts it: through the modal status window, its worker and the writer
// registered for "95". It ends in "Klaar"; one whose working database cannot
// be opened ends with the error report instead of "Klaar".
TEST(OdsExportWindowTest, ExportRunsThroughTheStatusWindow)
{
    tallyrin::testing::TempDir dir;
    const fs::path database = dir.path() / "data.sqlite";
    ASSERT_NO_FATAL_FAILURE(tallyrin::testing::createWorkingDatabase(database, tallyrin::testing::kOneTransaction));
    exports::registerOdsWriter();
    ErrorModule::ResetERROR();

    const struct {
        const char* name;
        fs::path database;
        JobOutcome outcome;
        int reportsShown;
        bool openDocument;
        const char* target;
    } cases[] = {
        // The company's name, which the OpenDocument file does not hold, is
        // named in the report.
        { "working database", database, JobOutcome::Done, 1, true, "uit.ods" },
        { "working database missing", dir.path() / "weg.sqlite", JobOutcome::Failed, 1, true, "uit.ods" },
        { "xlsx", database, JobOutcome::Done, 0, false, "uit.xlsx" },
        { "xlsx, working database missing", dir.path() / "weg.sqlite", JobOutcome::Failed, 1, false, "uit.xlsx" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        import::StatusJobRequest request = tallyrin::testing::exportRequest(dir.path() / c.target, c.database, "95");
        request.write.openDocument = c.openDocument;
        int reportsShown = 0;
        const auto run
            = tallyrin::testing::runWatchedStatusWindow(request, tallyrin::testing::quickStatusOptions(reportsShown));

        EXPECT_EQ(run.outcome.outcome, c.outcome);
        EXPECT_EQ(reportsShown, c.reportsShown);
        if (c.outcome == JobOutcome::Done && !c.openDocument) {
            EXPECT_TRUE(run.sawDone);
            const auto sheets = tallyrin::testing::runCommand(
                "unzip -p " + tallyrin::testing::shellQuote(request.files.front().string()) + " xl/workbook.xml");
            EXPECT_EQ(sheets.exitCode, 0);
            EXPECT_NE(sheets.output.find("\"Auditfile info\""), std::string::npos);
            EXPECT_LT(sheets.output.find("\"Mutaties\""), sheets.output.find("\"Auditfile info\""));
            fs::remove(request.files.front());
        } else if (c.outcome == JobOutcome::Done) {
            EXPECT_TRUE(run.sawDone);
            const auto content = tallyrin::testing::runCommand(
                "unzip -p " + tallyrin::testing::shellQuote(request.files.front().string()) + " content.xml");
            EXPECT_EQ(content.exitCode, 0);
            EXPECT_NE(content.output.find("table:number-rows-repeated=\"1048573\""), std::string::npos);
            fs::remove(request.files.front());
        } else {
            EXPECT_FALSE(fs::exists(request.files.front()));
        }
    }
}

} // namespace
