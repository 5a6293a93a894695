#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "database/conversion_engine.h"
#include "export/ods_export.h"
#include "support/run_command.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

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
    ROZazude engine;
    engine.fDatabase = dir.path() / "data.sqlite";
    ASSERT_TRUE(engine.CreateDatabase(false).ok());
    {
        auto db = sqlite::Database::open(engine.fDatabase.string());
        ASSERT_TRUE(db->exec("INSERT INTO Algemeen (fiscalYear, companyName) VALUES ('2023', 'Bakkerij');"
                             "INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M', 'Memo', 'A', '2023');"
                             "INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) VALUES ('1000', 'Kas', 'A', '2023');"
                             "INSERT INTO Transactieregels (jrnID, accID, Trnr, nr, amnt, amntTp, companyIdent, fiscalYear) "
                             "VALUES ('M', '1000', '1', '1', 10, 'D', 'A', '2023'), ('M', '1000', '1', '2', 10, 'C', "
                             "'A', '2023');")
                        .ok());
    }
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
        { "working database", engine.fDatabase, JobOutcome::Done, 0, true, "uit.ods" },
        { "working database missing", dir.path() / "weg.sqlite", JobOutcome::Failed, 1, true, "uit.ods" },
        { "xlsx", engine.fDatabase, JobOutcome::Done, 0, false, "uit.xlsx" },
        { "xlsx, working database missing", dir.path() / "weg.sqlite", JobOutcome::Failed, 1, false, "uit.xlsx" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        import::StatusJobRequest request;
        request.direction = "WRITE";
        request.files = { dir.path() / c.target };
        request.database = c.database;
        request.outputCode = "95";
        request.write.openDocument = c.openDocument;
        import::StatusWindowOptions options;
        options.tickMs = 20;
        options.doneWaitMs = 10;
        int reportsShown = 0;
        options.showErrorReport = [&reportsShown](QWidget*) { ++reportsShown; };
        options.showMessage = [](QWidget*, const QString&) {};
        // Connected after the window's own tick, so it sees what each tick showed.
        bool sawDone = false;
        bool attached = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* window = qobject_cast<import::StatusADF*>(QApplication::activeModalWidget());
            if (!window || attached)
                return;
            attached = true;
            QObject::connect(window->ADFtimer(), &QTimer::timeout, window,
                [&sawDone, window] { sawDone = sawDone || window->LBstatinfo()->text() == "Klaar"; });
        });
        watcher.start(1);
        const import::StatusWindowOutcome outcome = import::runStatusWindow(nullptr, request, options);
        watcher.stop();

        EXPECT_EQ(outcome.outcome, c.outcome);
        EXPECT_EQ(reportsShown, c.reportsShown);
        if (c.outcome == JobOutcome::Done && !c.openDocument) {
            EXPECT_TRUE(sawDone);
            const auto sheets = tallyrin::testing::runCommand(
                "unzip -p " + tallyrin::testing::shellQuote(request.files.front().string()) + " xl/workbook.xml");
            EXPECT_EQ(sheets.exitCode, 0);
            EXPECT_NE(sheets.output.find("\"Auditfile info\""), std::string::npos);
            EXPECT_LT(sheets.output.find("\"Mutaties\""), sheets.output.find("\"Auditfile info\""));
            fs::remove(request.files.front());
        } else if (c.outcome == JobOutcome::Done) {
            EXPECT_TRUE(sawDone);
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
