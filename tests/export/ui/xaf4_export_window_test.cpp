#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "database/conversion_engine.h"
#include "export/xaf4_writer.h"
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

// An XAF 4.0 export as the save flow starts it: through the modal status
// window, its worker and the writer registered for "40". It ends in "Klaar";
// one whose working database cannot be opened ends with the error report
// instead of leaving the window waiting.
TEST(Xaf4ExportWindowTest, ExportRunsThroughTheStatusWindow)
{
    tallyrin::testing::TempDir dir;
    ROZazude engine;
    engine.fDatabase = dir.path() / "data.sqlite";
    ASSERT_TRUE(engine.CreateDatabase(false).ok());
    {
        auto db = sqlite::Database::open(engine.fDatabase.string());
        ASSERT_TRUE(db->exec("INSERT INTO Algemeen (fiscalYear, companyName) VALUES ('2023', 'Bakkerij');"
                             "INSERT INTO Dagboek (jrnID, \"desc\") VALUES ('M', 'Memo');"
                             "INSERT INTO Transactieregels (jrnID, Trnr, nr, amnt, amntTp) VALUES ('M', '1', '1', 10, "
                             "'D'), ('M', '1', '2', 10, 'C');")
                        .ok());
    }
    exports::registerXaf4Writer();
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
        request.files = { dir.path() / "uit.xaf" };
        request.database = c.database;
        request.outputCode = "40";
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
        if (c.outcome == JobOutcome::Done) {
            EXPECT_TRUE(sawDone);
            const std::string written = tallyrin::testing::readFile(request.files.front().string());
            EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<auditfile xmlns=\"http://"
                                    "www.odb.belastingdienst.nl/Belastingdienst/BCPP/1.1/structures/"
                                    "XmlauditfileXAF_4.0\"",
                          0),
                0u);
            EXPECT_NE(written.find("<linesCount>2</linesCount>"), std::string::npos);
            fs::remove(request.files.front());
        } else {
            EXPECT_FALSE(fs::exists(request.files.front()));
        }
    }
}

} // namespace
