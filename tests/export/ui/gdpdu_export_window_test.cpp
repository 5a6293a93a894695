#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "database/conversion_engine.h"
#include "export/gdpdu_export.h"
#include "platform/sqlite.h"
#include "support/run_command.h"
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

// The GDPdU export as the save flow starts it: through the modal status
// window, its worker and the writer registered for "98". It ends in "Klaar"
// with the package at the target; one whose working database cannot be opened
// ends with the error report and no package.
TEST(GdpduExportWindowTest, ExportRunsThroughTheStatusWindow)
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
    exports::registerGdpduWriter();
    ErrorModule::ResetERROR();

    const struct {
        const char* name;
        fs::path database;
        JobOutcome outcome;
        int reportsShown;
    } cases[] = {
        { "working database", engine.fDatabase, JobOutcome::Done, 0 },
        { "working database missing", dir.path() / "weg.sqlite", JobOutcome::Failed, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        import::StatusJobRequest request;
        request.direction = "WRITE";
        request.files = { dir.path() / "GDPdU.ZIP" };
        request.database = c.database;
        request.outputCode = "98";
        import::StatusWindowOptions options;
        options.tickMs = 20;
        options.doneWaitMs = 10;
        int reportsShown = 0;
        options.showErrorReport = [&reportsShown](QWidget*) { ++reportsShown; };
        options.showMessage = [](QWidget*, const QString&) {};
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
        if (c.outcome == JobOutcome::Done) {
            EXPECT_TRUE(sawDone);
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
