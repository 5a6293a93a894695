/*
 * Exports one small database twice, as code 31 and as code 32, and reads back what each run wrote.
 * The writers are registered before the first request, which names its format only by code. Each
 * run must end as done without calling either of the callbacks for errors and messages, and the
 * file must open with the header of its own version.
 */
#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "export/xaf3_writer.h"
#include "support/gui_status_run.h"
#include "support/temp_dir.h"
#include "support/working_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// XAF 3.1 and 3.2 exports as the save flow starts them: through the modal
// status window, its worker and the writers registered for the codes.
TEST(Xaf3ExportWindowTest, BothVersionsExportThroughTheStatusWindow)
{
    tallyrin::testing::TempDir dir;
    const fs::path database = dir.path() / "data.sqlite";
    // An ASSERT inside the helper returns only from the helper; this wrapper stops the test when
    // the database could not be made.
    ASSERT_NO_FATAL_FAILURE(tallyrin::testing::createWorkingDatabase(database,
        "INSERT INTO Algemeen (fiscalYear, startDate, endDate, curCode, dateCreated, companyIdent, companyName, "
        "taxRegistrationCountry) VALUES ('2023', '2023-01-01', '2023-12-31', 'EUR', '2024-01-15', 'C1', 'Bakkerij', "
        "'NL');"
        "INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M', 'Memo', "
        "'C1', '2023');"
        "INSERT INTO Transactieregels (jrnID, Trnr, nr, periodNumber, effDate, amnt, amntTp, companyIdent, "
        "fiscalYear) VALUES ('M', '1', '1', '3', '2023-03-01', 10, 'D', 'C1', '2023'), ('M', '1', '2', '3', "
        "'2023-03-01', 10, 'C', 'C1', '2023');"));
    exports::registerXaf3Writer();
    ErrorModule::ResetERROR();

    for (const char* code : { "31", "32" }) {
        SCOPED_TRACE(code);
        const auto request
            = tallyrin::testing::exportRequest(dir.path() / (std::string("uit") + code + ".xaf"), database, code);
        import::StatusWindowOptions options;
        options.tickMs = 20;
        options.doneWaitMs = 10;
        // Both callbacks record a failure but do not stop the run, so the outcome checks below
        // still report.
        options.showErrorReport = [](QWidget*) { ADD_FAILURE() << "no error report expected"; };
        options.showMessage = [](QWidget*, const QString&) { ADD_FAILURE() << "no message expected"; };
        const auto run = tallyrin::testing::runWatchedStatusWindow(request, options);

        EXPECT_EQ(run.outcome.outcome, JobOutcome::Done);
        EXPECT_TRUE(run.sawDone);
        const std::string written = tallyrin::testing::readFile(request.files.front().string());
        // rfind with position 0 matches only at the start of the file. The second character of the
        // code completes the namespace: "31" gives XAF/3.1 and "32" gives XAF/3.2.
        EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n<auditfile xmlns=\"http://"
                                "www.auditfiles.nl/XAF/3."
                          + std::string(1, code[1]),
                      0),
            0u);
        EXPECT_NE(written.find("<linesCount>2</linesCount>"), std::string::npos);
    }
}

} // namespace
