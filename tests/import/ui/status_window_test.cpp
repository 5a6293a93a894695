/*
 * Drives the status window with fake readers and writers and checks its labels, its result and the
 * database it leaves behind. A test scripts a fake, registers it under a code, and then either
 * opens StatusADF directly or calls runStatusWindow, which blocks until the job's window is done.
 * A Watch hooked to the window's timer records the texts shown on each tick and the worker's state
 * at closing. Where timing matters, a Gate shared by test and fake holds the job at a known point,
 * so the test can look or cancel before letting it go on. Windows need a running event loop, so
 * tests wait with waitFor or work from a QTimer instead of blocking.
 */
#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "platform/sqlite.h"
#include "support/fake_conversion.h"
#include "support/gui_wait.h"
#include "support/previous_database.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;
using tallyrin::testing::FakeScript;
using tallyrin::testing::Gate;
namespace fs = std::filesystem;

namespace {

using tallyrin::testing::waitFor;

// Short waits keep the tests quick while the window still goes through its normal timer-driven
// course.
StatusWindowOptions fastOptions()
{
    StatusWindowOptions options;
    options.tickMs = 20;
    options.doneWaitMs = 10;
    options.notRecognisedWaitMs = 10;
    options.cancelPollMs = 5;
    return options;
}

// What a window showed on its ticks, and the state it closed in.
struct Watch {
    // These three lists hold successive different texts, as sampled on ticks. A text that comes
    // and goes between two ticks is not in them, so a test that needs to see a phase has to hold
    // the job there.
    std::vector<std::string> phases;
    std::vector<std::string> counters;
    std::vector<std::string> fileCounters;
    bool closed = false;
    // Starts as true so that a test expecting false only passes if the finished handler really ran
    // and read the worker's state.
    bool workerRunningAtClose = true;

    // Both connections use the window as context object, so they end with it. They also capture
    // this, so a Watch must stay at the same address while the window can still emit. Ticks before
    // the call are not recorded.
    void attach(StatusADF& window)
    {
        // Connected after the window's own handler, so it sees what the tick wrote.
        QObject::connect(window.ADFtimer(), &QTimer::timeout, &window, [this, &window] {
            record(phases, window.LBstatinfo()->text());
            record(counters, window.LBvantot()->text());
            record(fileCounters, window.LBfileStatus()->text());
        });
        // The worker's state is read inside the signal. Read later, after waitFor returns, it
        // could hide a worker that was still running when the window closed and ended just
        // afterwards.
        QObject::connect(&window, &QDialog::finished, &window, [this, &window] {
            closed = true;
            workerRunningAtClose = window.workerRunning();
        });
    }

    // Appends only when the text differs from the last entry: ticks showing "1 / 3", "1 / 3", "2 /
    // 3" give two entries. A text that returns after another one is added again, which lets a test
    // count separate appearances.
    static void record(std::vector<std::string>& list, const QString& text)
    {
        if (list.empty() || list.back() != text.toStdString())
            list.push_back(text.toStdString());
    }

    bool saw(const std::vector<std::string>& list, const std::string& text) const
    {
        return std::find(list.begin(), list.end(), text) != list.end();
    }
};

class StatusWindowTest : public tallyrin::testing::PreviousDatabaseFixture { };

} // namespace

TEST_F(StatusWindowTest, ImportShowsItsPhasesAndClosesAfterKlaar)
{
    FakeScript script;
    // The gate is held by shared pointer, so the test can open the same gate the fake is waiting
    // on in the worker.
    script.gate = std::make_shared<Gate>();
    script.lines = 5000;
    tallyrin::testing::registerFakeReader("30", script);

    StatusADF window(importOf({ auditfile("a.xaf", "30") }), fastOptions());
    Watch watch;
    watch.attach(window);
    window.open();

    // Stalled in its transaction phase: 2500 of 5000 lines, half a bar.
    ASSERT_TRUE(waitFor([&] { return window.LBstatinfo()->text() == "Lezen van transactieregels"; }));
    EXPECT_EQ(window.LBvantot()->text().toStdString(), "2500 / 5000");
    EXPECT_EQ(window.LBfileStatus()->text().toStdString(), "1 / 1");
    // Compares a percentage, so the check does not depend on the bar's scale: with a maximum of
    // 1000, a value of 500 gives 500 * 100 / 1000 = 50.
    EXPECT_EQ(window.PB()->value() * 100 / window.PB()->maximum(), 50);
    EXPECT_EQ(window.isVisible(), true);

    script.gate->open();
    ASSERT_TRUE(waitFor([&] { return watch.closed; }));
    // The window may only close once its worker has stopped; closing sooner would leave a job
    // running without a window.
    EXPECT_EQ(watch.workerRunningAtClose, false);
    EXPECT_EQ(watch.saw(watch.phases, "Klaar"), true);
    EXPECT_EQ(watch.phases.back(), "Klaar");
    EXPECT_EQ(watch.counters.back(), "5000 / 5000");
    EXPECT_EQ(window.PB()->value(), window.PB()->maximum());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.outcome().outcome, JobOutcome::Done);
    EXPECT_EQ(fact("Type"), "A");
}

TEST_F(StatusWindowTest, ThreeFilesShowTheirFileCounterAndNoKlaarBetweenThem)
{
    FakeScript script;
    script.gate = std::make_shared<Gate>();
    tallyrin::testing::registerFakeReader("30", script);

    StatusADF window(
        importOf({ auditfile("a.xaf", "30"), auditfile("b.xaf", "30"), auditfile("c.xaf", "30") }), fastOptions());
    Watch watch;
    watch.attach(window);
    window.open();
    // The closed gate keeps the first file busy until its counter has been seen. Without it, three
    // short files could pass between two ticks.
    ASSERT_TRUE(waitFor([&] { return window.LBfileStatus()->text() == "1 / 3"; }));
    script.gate->open(); // the fake is the same for all three files: they run through
    ASSERT_TRUE(waitFor([&] { return watch.closed; }));

    EXPECT_EQ(watch.saw(watch.fileCounters, "1 / 3"), true);
    EXPECT_EQ(watch.fileCounters.back(), "3 / 3");
    // One entry means "Klaar" appeared in a single unbroken stretch. Had it also shown after the
    // first or second file, the next file's phase would have separated the two and the count would
    // be higher.
    EXPECT_EQ(std::count(watch.phases.begin(), watch.phases.end(), "Klaar"), 1);
    EXPECT_EQ(watch.phases.back(), "Klaar");
    EXPECT_EQ(fact("filecount"), "3");
}

TEST_F(StatusWindowTest, CancelAtAnyPointKeepsThePreviousDatabase)
{
    enum class When { AtOnce, InReader, SecondFile, ByReturnKey };
    // Each round registers new fakes with new, closed gates, because a gate opened in an earlier
    // round would no longer hold the reader. No gate is opened after the cancel, so the window can
    // close only if the cancel itself ends the job.
    for (When when : { When::AtOnce, When::InReader, When::SecondFile, When::ByReturnKey }) {
        SCOPED_TRACE(static_cast<int>(when));
        FakeScript first;
        first.gate = std::make_shared<Gate>();
        tallyrin::testing::registerFakeReader("30", first);
        FakeScript second; // a flat auditfile: same family, a reader of its own
        second.gate = std::make_shared<Gate>();
        tallyrin::testing::registerFakeReader("10", second);

        StatusADF window(importOf({ auditfile("a.xaf", "30"), auditfile("b.adf", "10") }), fastOptions());
        Watch watch;
        watch.attach(window);
        window.open();
        switch (when) {
        case When::AtOnce:
            break;
        case When::InReader:
            ASSERT_TRUE(waitFor([&] { return first.gate->reached(); }));
            break;
        // Opens only the first gate, so the cancel arrives when one file has been read and the
        // second is under way. Even then nothing of the finished file may reach the previous
        // database.
        case When::SecondFile:
            ASSERT_TRUE(waitFor([&] { return first.gate->reached(); }));
            first.gate->open();
            ASSERT_TRUE(waitFor([&] { return second.gate->reached(); }));
            break;
        case When::ByReturnKey:
            ASSERT_TRUE(waitFor([&] { return first.gate->reached(); }));
            break;
        }
        // Return reaches the cancel button because a QDialog passes that key to its default
        // button; CentresOnTheCallersWindow checks that PBannuleren is the default.
        if (when == When::ByReturnKey)
            QTest::keyClick(&window, Qt::Key_Return);
        else
            window.PBannuleren()->click();
        ASSERT_TRUE(waitFor([&] { return watch.closed; }));

        EXPECT_EQ(watch.workerRunningAtClose, false);
        EXPECT_EQ(watch.saw(watch.phases, "Klaar"), false);
        EXPECT_EQ(window.outcome().outcome, JobOutcome::Cancelled);
        EXPECT_EQ(oldDatabaseUntouched(), true);
        // Matching on the prefix also catches side files, such as a name like
        // data.sqlite.new-journal, so a cancelled import must leave none of them in the directory.
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            EXPECT_EQ(entry.path().filename().string().starts_with("data.sqlite.new"), false);
    }
}

TEST_F(StatusWindowTest, WindowWaitsForAWorkerThatIgnoresTheCancel)
{
    FakeScript script;
    script.gate = std::make_shared<Gate>();
    // Unlike in the cancel test above, this fake goes on after a cancel, so only opening the gate
    // can end the worker.
    script.ignoreCancel = true;
    tallyrin::testing::registerFakeWriter("40", script);

    StatusADF window(exportTo("40"), fastOptions());
    Watch watch;
    watch.attach(window);
    window.open();
    ASSERT_TRUE(waitFor([&] { return script.gate->reached(); }));
    // Tries the three ways a user can leave: the button, Escape and closing the window. None may
    // close it while the worker runs.
    window.PBannuleren()->click();
    QTest::keyClick(&window, Qt::Key_Escape);
    window.close();
    // qWait keeps processing events, so the window gets about ten ticks of 20 ms in which it could
    // wrongly close. A plain sleep would block its timers and prove nothing.
    QTest::qWait(200);
    EXPECT_EQ(watch.closed, false);
    EXPECT_EQ(window.isVisible(), true);
    EXPECT_EQ(window.workerRunning(), true);

    script.gate->open();
    ASSERT_TRUE(waitFor([&] { return watch.closed; }));
    EXPECT_EQ(watch.workerRunningAtClose, false);
    // The worker ran to its end, yet the outcome stays Cancelled: the user's request decides, not
    // how far the job got.
    EXPECT_EQ(window.outcome().outcome, JobOutcome::Cancelled);
    EXPECT_EQ(oldDatabaseUntouched(), true);
}

TEST_F(StatusWindowTest, ExportRunsThroughTheModalWindow)
{
    FakeScript script;
    script.gate = std::make_shared<Gate>();
    tallyrin::testing::registerFakeWriter("97", script);
    Watch watch;
    int reportsShown = 0;
    StatusWindowOptions options = fastOptions();
    options.showErrorReport = [&](QWidget*) { ++reportsShown; };
    options.showMessage = [&](QWidget*, const QString&) { ADD_FAILURE() << "no message expected"; };

    // Drive the modal window from inside its event loop.
    QTimer driver;
    bool attached = false;
    // runStatusWindow does not return before the window is done, so this timer does the test's
    // work from within the modal loop. It finds the window through activeModalWidget and does
    // nothing until there is one.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* window = qobject_cast<StatusADF*>(QApplication::activeModalWidget());
        if (!window)
            return;
        // Attaches once; otherwise every 5 ms timeout would add another pair of connections.
        if (!attached) {
            attached = true;
            watch.attach(*window);
        }
        // The gate opens only after the label shows the writing phase. Opened sooner, the export
        // could be over before a tick displayed it.
        if (window->LBstatinfo()->text() == "Transactieregels wegschrijven")
            script.gate->open();
    });
    driver.start(5);
    const StatusWindowOutcome outcome = runStatusWindow(nullptr, exportTo("97"), options);
    driver.stop();

    EXPECT_EQ(outcome.outcome, JobOutcome::Done);
    EXPECT_EQ(watch.saw(watch.phases, "Transactieregels wegschrijven"), true);
    EXPECT_EQ(watch.phases.back(), "Klaar");
    EXPECT_EQ(watch.fileCounters.back(), "1 / 1");
    EXPECT_EQ(tallyrin::testing::readFile((m_dir.path() / "uit.xaf").string()), "written");
    EXPECT_EQ(oldDatabaseUntouched(), true);
    EXPECT_EQ(reportsShown, 0);
}

TEST_F(StatusWindowTest, FailedJobShowsItsErrorAndNeverKlaar)
{
    // The same failure is run through a reader and a writer, since the two kinds of job must
    // report it under different rows.
    const struct {
        const char* name;
        bool import;
    } cases[] = { { "import", true }, { "export", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScript script;
        script.failWith = Error::make(ErrorKind::Io, "Schijf vol");
        tallyrin::testing::registerFakeReader("30", script);
        tallyrin::testing::registerFakeWriter("10", script);
        std::vector<std::string> reportRows;
        StatusWindowOptions options = fastOptions();
        // Copies the rows at the moment the report would be shown, so the checks below concern
        // what the user would have seen.
        options.showErrorReport = [&](QWidget*) { reportRows = ErrorModule::sErrorData(); };
        options.showMessage = [&](QWidget*, const QString&) { ADD_FAILURE() << "no message expected"; };
        Watch watch;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            // Attaches to the first modal window found and then stops the timer, so the Watch is
            // connected only once per job.
            if (auto* window = qobject_cast<StatusADF*>(QApplication::activeModalWidget());
                window && driver.isActive()) {
                watch.attach(*window);
                driver.stop();
            }
        });
        driver.start(1);
        const StatusJobRequest request = c.import ? importOf({ auditfile("a.xaf", "30") }) : exportTo("10");
        const StatusWindowOutcome outcome = runStatusWindow(nullptr, request, options);

        EXPECT_EQ(outcome.outcome, JobOutcome::Failed);
        EXPECT_EQ(outcome.reason.message, "Schijf vol");
        EXPECT_EQ(watch.saw(watch.phases, "Klaar"), false);
        // Joins the rows so that one search covers the whole report and a failing check can print
        // it in full.
        std::string text;
        for (const std::string& row : reportRows)
            text += row + "\n";
        EXPECT_NE(text.find("Schijf vol"), std::string::npos) << text;
        EXPECT_NE(text.find(c.import ? ErrorModule::rows::kImportNotCompleted : ErrorModule::rows::kWriteFailed),
            std::string::npos)
            << text;
        EXPECT_EQ(oldDatabaseUntouched(), true);
    }
}

TEST_F(StatusWindowTest, EachReportNamesOnlyItsOwnRun)
{
    // One snapshot per report shown: index 0 is the failed import, 1 and 2 are the failed exports.
    // Its size therefore also tells whether a run showed a report at all.
    std::vector<std::vector<std::string>> shown;
    StatusWindowOptions options = fastOptions();
    options.showErrorReport = [&](QWidget*) { shown.push_back(ErrorModule::sErrorData()); };
    options.showMessage = [&](QWidget*, const QString&) { ADD_FAILURE() << "no message expected"; };
    const auto rowsHolding = [](const std::vector<std::string>& rows, const std::string& part) {
        return std::count_if(
            rows.begin(), rows.end(), [&](const std::string& row) { return row.find(part) != std::string::npos; });
    };

    FakeScript failing;
    failing.failWith = Error::make(ErrorKind::Io, "Leesfout");
    tallyrin::testing::registerFakeReader("30", failing);
    runStatusWindow(nullptr, importOf({ auditfile("a.xaf", "30") }), options);
    ASSERT_EQ(shown.size(), 1u);
    // Kept as a reference to prove below that a successful export leaves the stored report exactly
    // as it was.
    const std::vector<std::string> importReport = ErrorModule::sErrorData();
    EXPECT_EQ(rowsHolding(importReport, "Leesfout"), 1);

    // An export without problems keeps the import's report and shows nothing.
    FakeScript good;
    tallyrin::testing::registerFakeWriter("10", good);
    EXPECT_EQ(runStatusWindow(nullptr, exportTo("10"), options).outcome, JobOutcome::Done);
    EXPECT_EQ(ErrorModule::sErrorData(), importReport);
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_EQ(shown.size(), 1u);

    // A failing export's report holds its own rows, not the import's; so
    // does the next one's, not the first export's.
    const char* failures[] = { "Schijf vol", "Map weg" };
    // Follows on from the import's single report: after i = 0 there are 2 snapshots, after i = 1
    // there are 3. Each must hold its own message once and not that of the run before it: first
    // "Leesfout", then "Schijf vol".
    for (std::size_t i = 0; i < 2; ++i) {
        FakeScript failing;
        failing.failWith = Error::make(ErrorKind::Io, failures[i]);
        tallyrin::testing::registerFakeWriter("10", failing);
        runStatusWindow(nullptr, exportTo("10"), options);
        ASSERT_EQ(shown.size(), i + 2);
        EXPECT_EQ(rowsHolding(shown.back(), failures[i]), 1);
        EXPECT_EQ(rowsHolding(shown.back(), i == 0 ? "Leesfout" : failures[0]), 0);
    }
    // Equal lengths show that rows do not pile up from one failing export to the next.
    EXPECT_EQ(shown[2].size(), shown[1].size());

    // The next import starts a fresh report.
    tallyrin::testing::registerFakeReader("30", good);
    // A successful import, unlike a successful export, replaces the stored report. It clears the
    // error flag and shows nothing, so the number of snapshots stays 3.
    EXPECT_EQ(runStatusWindow(nullptr, importOf({ auditfile("b.xaf", "30") }), options).outcome, JobOutcome::Done);
    EXPECT_EQ(ErrorModule::rowCount(), 6u);
    EXPECT_FALSE(ErrorModule::bIsError);
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(StatusWindowTest, UnrecognisedFirstFileShowsTheMessageAndKeepsTheDatabase)
{
    QStringList messages;
    int reportsShown = 0;
    StatusWindowOptions options = fastOptions();
    options.showMessage = [&](QWidget*, const QString& text) { messages << text; };
    options.showErrorReport = [&](QWidget*) { ++reportsShown; };
    const StatusWindowOutcome outcome = runStatusWindow(nullptr, importOf({ auditfile("brief.txt", "00") }), options);

    EXPECT_EQ(outcome.notRecognised, true);
    // Comparing whole lists checks the wording and also that the message came exactly once.
    EXPECT_EQ(messages, QStringList { "Bestand werd niet herkend als een auditfile!" });
    EXPECT_EQ(reportsShown, 0);
    EXPECT_EQ(oldDatabaseUntouched(), true);
}

TEST_F(StatusWindowTest, CentresOnTheCallersWindow)
{
    FakeScript script;
    tallyrin::testing::registerFakeWriter("10", script);
    StatusJobRequest request = exportTo("10");
    // The window is centred on this rectangle. With a size of 472 by 220, left is 100 + (740 -
    // 472) / 2 = 234 and top is 80 + (460 - 220) / 2 = 200.
    request.callerLeft = 100;
    request.callerTop = 80;
    request.callerWidth = 740;
    request.callerHeight = 460;
    StatusADF window(request, fastOptions());
    // Created before open so that the signal cannot be missed. The fake has no gate, so the export
    // ends by itself, and the last line waits for that before the window is destroyed.
    QSignalSpy finished(&window, &QDialog::finished);
    window.open();
    EXPECT_EQ(window.pos(), QPoint(234, 200));
    EXPECT_EQ(window.size(), QSize(472, 220));
    EXPECT_EQ(window.windowTitle().toStdString(), "StatusADF");
    EXPECT_EQ(window.PBannuleren()->isDefault(), true);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
}
