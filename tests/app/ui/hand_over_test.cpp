#include "app/instance_lock.h"
#include "app/ui/document_relay.h"
#include "app/ui/main_window.h"
#include "core/shared_state.h"
#include "support/gui_program_start.h"
#include "support/temp_dir.h"

#include <QDialog>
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

// The program itself, started a second time on the same data folder.
class SecondStart {
public:
    SecondStart(const fs::path& dataHome, const fs::path& file)
    {
        m_process.setProcessEnvironment(tallyrin::testing::programEnvironment(dataHome));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(TALLYRIN_BINARY_DIR "/src/tallyrin", { QString::fromStdString(file.string()) });
    }
    ~SecondStart()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool finished() const { return m_process.state() == QProcess::NotRunning; }
    int exitCode() const
    {
        return finished() && m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    std::string output() { return m_process.readAll().toStdString(); }

private:
    QProcess m_process;
};

} // namespace

// The owner imports a file behind a modal window; two later starts hand over
// a file each meanwhile. Each waits for the running import and they open in
// the order they came, none inside another.
TEST(HandOver, AFileHandedOverDuringAnImportOpensAfterItInOrder)
{
    TempDir dir;
    const fs::path dataHome = dir.path() / "xdg";
    const fs::path data = tallyrin::testing::makeDataFolder(dataHome);
    for (const char* name : { "a.xaf", "b.xaf", "c.xaf" })
        tallyrin::testing::writeFile((dir.path() / name).string(), "<auditfile/>");

    std::vector<std::string> events;
    std::vector<std::pair<int, std::string>> children;
    MainWindowServices services;
    services.dataFolder = [&] { return Result<fs::path>(data); };
    services.settingsKey = [] { return Result<std::string>(std::string("test-key-0123456789abcdef")); };
    services.makerSite = [] { return std::string("http://127.0.0.1:9"); };
    services.showMessage = [&](MainWindow&, const QString& text) { events.push_back("message " + text.toStdString()); };
    services.openAuditfile = [&](MainWindow& window, const fs::path& handedOver) {
        const std::string name = handedOver.filename().string();
        events.push_back("start " + name);
        if (name == "a.xaf") {
            // The running import: its status window is modal while two more
            // starts of the program hand their files over, one after the other.
            QDialog status(&window);
            status.setModal(true);
            QTimer::singleShot(0, &status, [&] {
                for (const char* next : { "b.xaf", "c.xaf" }) {
                    SecondStart second(dataHome, dir.path() / next);
                    (void)QTest::qWaitFor([&] { return second.finished(); }, 60000);
                    children.emplace_back(second.exitCode(), second.output());
                }
                QTest::qWait(500);
                status.accept();
            });
            status.exec();
        }
        events.push_back("end " + name);
    };
    // This process owns the data folder, as the first start of the program does.
    auto lock = InstanceLock::take(data);
    ASSERT_TRUE(lock && lock->held());
    MainWindow window(services);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    DocumentRelay relay(data, [&](const std::vector<fs::path>& files) { window.openHandedOverFiles(files); });
    ASSERT_TRUE(relay.listening()) << relay.error();

    window.openFile(dir.path() / "a.xaf");
    (void)QTest::qWaitFor([&] { return events.size() >= 6; }, 30000);

    ASSERT_EQ(children.size(), 2u);
    for (const auto& [code, output] : children)
        EXPECT_EQ(code, 0) << output;
    const std::vector<std::string> expected { "start a.xaf", "end a.xaf", "start b.xaf", "end b.xaf", "start c.xaf",
        "end c.xaf" };
    EXPECT_EQ(events, expected);
    DECLenFUNCTIES::fappDATA.clear();
    DECLenFUNCTIES::DBfolderALG.clear();
}

// An export once replaced the lock file while the owner ran; the next start
// then took the new file's lock and imported beside the owner. It still finds
// the folder owned and hands its file over.
TEST(HandOver, ASecondStartHandsOverAfterTheLockFileIsReplaced)
{
    TempDir dir;
    const fs::path dataHome = dir.path() / "xdg";
    const fs::path data = tallyrin::testing::makeDataFolder(dataHome);
    const fs::path file = dir.path() / "tweede.xaf";
    tallyrin::testing::writeFile(file.string(), "<auditfile/>");
    auto lock = InstanceLock::take(data);
    ASSERT_TRUE(lock && lock->held());
    tallyrin::testing::writeFile((data / "export.tmp").string(), "geen slot");
    fs::rename(data / "export.tmp", data / "tallyrin.lock");
    std::vector<fs::path> handedOver;
    DocumentRelay relay(data,
        [&](const std::vector<fs::path>& files) { handedOver.insert(handedOver.end(), files.begin(), files.end()); });
    ASSERT_TRUE(relay.listening()) << relay.error();

    SecondStart second(dataHome, file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.finished(); }, 30000)) << "the second start kept running";
    EXPECT_EQ(second.exitCode(), 0) << second.output();
    (void)QTest::qWaitFor([&] { return !handedOver.empty(); }, 5000);
    EXPECT_EQ(handedOver, std::vector<fs::path> { file });
}

// Under a file-size limit the program's first writes (the settings database)
// fail and are reported; the system's signal of the limit no longer ends it
// without a word.
TEST(HandOver, TheProgramOutlivesAFileSizeLimit)
{
    TempDir dir;
    fs::create_directories(dir.path() / "xdg");
    QProcess program;
    program.setProcessEnvironment(tallyrin::testing::programEnvironment(dir.path() / "xdg"));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start("/bin/sh", { "-c", "ulimit -f 1; exec \"$0\"", TALLYRIN_BINARY_DIR "/src/tallyrin" });
    ASSERT_TRUE(program.waitForStarted(10000));
    (void)QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 8000);
    if (program.state() == QProcess::NotRunning) {
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
        return;
    }
    program.kill(); // still running, its window showing what failed
    program.waitForFinished(5000);
}
