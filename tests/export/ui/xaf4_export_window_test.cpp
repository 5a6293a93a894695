/*
 * Runs the same export twice through the status window, first with a filled database and then with
 * a path where none was created. A table gives the outcome and the number of error reports
 * expected for each run. Both runs write to the same target, so the first file is read and then
 * removed before the second run checks that nothing was left there.
 */
#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "export/xaf4_writer.h"
#include "support/gui_status_run.h"
#include "support/temp_dir.h"
#include "support/working_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// An XAF 4.0 export as the save flow starts it: through the modal status
// window, its worker and the writer registered for "40". It ends in "Klaar";
// one whose working database cannot be opened ends with the error report
// instead of leaving the window waiting.
TEST(Xaf4ExportWindowTest, ExportRunsThroughTheStatusWindow)
{
    tallyrin::testing::TempDir dir;
    const fs::path database = dir.path() / "data.sqlite";
    ASSERT_NO_FATAL_FAILURE(tallyrin::testing::createWorkingDatabase(database,
        "INSERT INTO Algemeen (fiscalYear, startDate, endDate, curCode, dateCreated, companyName, "
        "taxRegistrationCountry) VALUES ('2023', '2023-01-01', '2023-12-31', 'EUR', '2024-01-15', 'Bakkerij', 'NL');"
        "INSERT INTO Dagboek (jrnID, \"desc\") VALUES ('M', 'Memo');"
        "INSERT INTO Transactieregels (jrnID, Trnr, nr, periodNumber, effDate, amnt, amntTp) VALUES ('M', '1', "
        "'1', '3', '2023-03-01', 10, 'D'), ('M', '1', '2', '3', '2023-03-01', 10, 'C');"));
    exports::registerXaf4Writer();
    ErrorModule::ResetERROR();

    const struct {
        const char* name;
        fs::path database;
        JobOutcome outcome;
        // How often the error report must be shown: not at all after a successful export, once
        // after a failed one.
        int reportsShown;
    } cases[] = {
        { "working database", database, JobOutcome::Done, 0 },
        { "working database missing", dir.path() / "weg.sqlite", JobOutcome::Failed, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = tallyrin::testing::exportRequest(dir.path() / "uit.xaf", c.database, "40");
        // Declared inside the loop so that each case counts from zero; the options get it before
        // the run and it is compared afterwards.
        int reportsShown = 0;
        const auto run
            = tallyrin::testing::runWatchedStatusWindow(request, tallyrin::testing::quickStatusOptions(reportsShown));

        EXPECT_EQ(run.outcome.outcome, c.outcome);
        EXPECT_EQ(reportsShown, c.reportsShown);
        if (c.outcome == JobOutcome::Done) {
            EXPECT_TRUE(run.sawDone);
            const std::string written = tallyrin::testing::readFile(request.files.front().string());
            // A match at position 0 means the file starts with this declaration and namespace,
            // with nothing before them.
            EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<auditfile xmlns=\"http://"
                                    "www.odb.belastingdienst.nl/Belastingdienst/BCPP/1.1/structures/"
                                    "XmlauditfileXAF_4.0\"",
                          0),
                0u);
            // The two lines inserted above, a debit and a credit of 10.
            EXPECT_NE(written.find("<linesCount>2</linesCount>"), std::string::npos);
            // The next case expects no file at this same path and would fail on the one left by
            // this case.
            fs::remove(request.files.front());
        } else {
            EXPECT_FALSE(fs::exists(request.files.front()));
        }
    }
}

} // namespace
