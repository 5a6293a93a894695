#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "database/conversion_engine.h"
#include "export/xaf3_writer.h"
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

// XAF 3.1 and 3.2 exports as the save flow starts them: through the modal
// status window, its worker and the writers registered for the codes.
TEST(Xaf3ExportWindowTest, BothVersionsExportThroughTheStatusWindow)
{
    tallyrin::testing::TempDir dir;
    ROZazude engine;
    engine.fDatabase = dir.path() / "data.sqlite";
    ASSERT_TRUE(engine.CreateDatabase(false).ok());
    {
        auto db = sqlite::Database::open(engine.fDatabase.string());
        ASSERT_TRUE(db->exec("INSERT INTO Algemeen (fiscalYear, companyIdent, companyName) VALUES ('2023', 'C1', "
                             "'Bakkerij');"
                             "INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M', 'Memo', "
                             "'C1', '2023');"
                             "INSERT INTO Transactieregels (jrnID, Trnr, nr, amnt, amntTp, companyIdent, fiscalYear) "
                             "VALUES ('M', '1', '1', 10, 'D', 'C1', '2023'), ('M', '1', '2', 10, 'C', 'C1', '2023');")
                        .ok());
    }
    exports::registerXaf3Writer();
    ErrorModule::ResetERROR();

    for (const char* code : { "31", "32" }) {
        SCOPED_TRACE(code);
        import::StatusJobRequest request;
        request.direction = "WRITE";
        request.files = { dir.path() / (std::string("uit") + code + ".xaf") };
        request.database = engine.fDatabase;
        request.outputCode = code;
        import::StatusWindowOptions options;
        options.tickMs = 20;
        options.doneWaitMs = 10;
        options.showErrorReport = [](QWidget*) { ADD_FAILURE() << "no error report expected"; };
        options.showMessage = [](QWidget*, const QString&) { ADD_FAILURE() << "no message expected"; };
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

        EXPECT_EQ(outcome.outcome, JobOutcome::Done);
        EXPECT_TRUE(sawDone);
        const std::string written = tallyrin::testing::readFile(request.files.front().string());
        EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n<auditfile xmlns=\"http://"
                                "www.auditfiles.nl/XAF/3."
                          + std::string(1, code[1]),
                      0),
            0u);
        EXPECT_NE(written.find("<linesCount>2</linesCount>"), std::string::npos);
    }
}

} // namespace
