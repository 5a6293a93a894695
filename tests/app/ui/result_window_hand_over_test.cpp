// A result window on a table of lines while other processes reach for the
// working database: a second start hands over a file, another program
// deletes the lines.

#include "analysis/analysis_engine.h"
#include "app/instance_lock.h"
#include "app/ui/document_relay.h"
#include "app/ui/main_window.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "support/gui_program_start.h"
#include "support/temp_dir.h"
#include "support/working_database.h"
#include "views/ui/result_window.h"

#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;
using tallyrin::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// A program of its own run to its end while this one's events are handled:
// its exit code, -1 when it did not end.
int runToEnd(const QString& program, const QStringList& arguments, const fs::path& dataHome)
{
    QProcess process;
    process.setProcessEnvironment(tallyrin::testing::programEnvironment(dataHome));
    process.start(program, arguments);
    // The event loop runs meanwhile: this process's relay takes the hand-over.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 60000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

// While the window is open, the file a second start hands over waits and the
// window's lines stay those it was made of; lines deleted by another program
// close it with a message. The handed-over file opens once it has closed.
TEST(ResultWindowHandOver, AHandedOverFileWaitsAndLinesDeletedByAnotherProgramCloseTheWindow)
{
    TempDir dir;
    const fs::path dataHome = dir.path() / "xdg";
    const fs::path data = tallyrin::testing::makeDataFolder(dataHome);
    const fs::path working = data / "data.sqlite";
    tallyrin::testing::createWorkingDatabase(working, tallyrin::testing::kOneTransaction);
    tallyrin::testing::writeFile((dir.path() / "b.xaf").string(), "<auditfile/>");

    std::vector<std::string> events;
    MainWindowServices services;
    services.dataFolder = [&] { return Result<fs::path>(data); };
    services.settingsKey = [] { return Result<std::string>(std::string("test-key-0123456789abcdef")); };
    services.makerSite = [] { return std::string("http://127.0.0.1:9"); };
    services.showMessage = [&](MainWindow&, const QString& text) { events.push_back("message " + text.toStdString()); };
    services.openAuditfile
        = [&](MainWindow&, const fs::path& handedOver) { events.push_back("open " + handedOver.filename().string()); };
    auto lock = InstanceLock::take(data);
    ASSERT_TRUE(lock && lock->held());
    MainWindow window(services);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    DocumentRelay relay(data, [&](const std::vector<fs::path>& files) { window.openHandedOverFiles(files); });
    ASSERT_TRUE(relay.listening()) << relay.error();

    ADFanalyse engine;
    engine.fDatabase = working;
    engine.accID = "1000";
    auto card = engine.DSanalyse(5);
    ASSERT_TRUE(card.ok());
    const std::shared_ptr<const Dataset> table = card->table;
    ASSERT_TRUE(table->holdsLines());
    ASSERT_GT(table->rowcount(), 0);
    const std::string firstCell = table->GetCell(1, 1);

    std::vector<QString> windowMessages;
    views::ResultWindowServices windowServices;
    windowServices.showMessage = [&](QWidget*, const QString& message) { windowMessages.push_back(message); };
    views::ResultWindowInput input;
    input.table = card->table;
    input.instruct = "1";
    input.windowName = "Grootboekkaart";
    input.family = "FIN";
    views::ADFWindowDetails details(input, windowServices, &window);
    int secondStart = -2, deleted = -2;
    bool keptWhileOpen = false, waited = false;
    QTimer::singleShot(0, &details, [&] {
        secondStart = runToEnd(
            TALLYRIN_BINARY_DIR "/src/tallyrin", { QString::fromStdString((dir.path() / "b.xaf").string()) }, dataHome);
        QTest::qWait(1500);
        waited = events.empty();
        keptWhileOpen = details.isVisible() && table->checkLines() && table->GetCell(1, 1) == firstCell;
        deleted = runToEnd(
            "sqlite3", { QString::fromStdString(working.string()), "DELETE FROM Transactieregels" }, dataHome);
    });
    details.exec();

    EXPECT_EQ(secondStart, 0);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(keptWhileOpen);
    EXPECT_EQ(deleted, 0);
    ASSERT_EQ(windowMessages.size(), 1u);
    EXPECT_EQ(windowMessages.front().toStdString(), views::kLinesChangedMessage);
    EXPECT_FALSE(table->checkLines());
    (void)QTest::qWaitFor([&] { return !events.empty(); }, 30000);
    EXPECT_EQ(events, std::vector<std::string> { "open b.xaf" });
    DECLenFUNCTIES::fappDATA.clear();
    DECLenFUNCTIES::DBfolderALG.clear();
}
