/*
 * Runs jobs through runBusyJob and checks the thread they run on, the status that comes back and
 * the window shown meanwhile. runBusyJob blocks until the job ends, so a test that looks at the
 * window first arms a WhenBusyWindowShows watch, whose callback acts on the window during that
 * call. The callback and the job write to captured locals, and the test checks these after the
 * call returns. A job passes progress and learns of cancellation through its JobContext.
 */
#include "core/ui/busy_window.h"

#include "support/gui_busy_window.h"
#include "support/gui_wait.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace tallyrin {
namespace {

using namespace std::chrono_literals;

// A job that runs until it is cancelled, or 20 s at most.
Status workUntilCancelled(JobContext& job, std::atomic<int>& rounds)
{
    // A quarter of the work: 50 of 200 must show as 2500 on a bar that runs to 10000.
    job.total = 200;
    job.current = 50;
    job.status.set("regel 50 van 200");
    // The bound ends the job even if no cancel arrives; 4000 rounds of 5 ms take longer than the
    // 15 s that the cancel test allows.
    for (int i = 0; i < 4000 && !job.cancelRequested(); ++i) {
        ++rounds;
        std::this_thread::sleep_for(5ms);
    }
    return job.cancelRequested() ? Status(Error::cancelled()) : Status::success();
}

TEST(BusyWindowThread, AShortJobRunsOnAWorkerOpensNoWindowAndReturnsItsStatus)
{
    const auto gui = std::this_thread::get_id();
    bool shown = false;
    testing::WhenBusyWindowShows watch([&shown](WindowBusy&) { shown = true; }, 600);
    std::thread::id ran;
    const Status done = runBusyJob(nullptr, QStringLiteral("kort"), [&ran](JobContext&) {
        ran = std::this_thread::get_id();
        return Status::success();
    });
    EXPECT_TRUE(done.ok());
    EXPECT_NE(ran, gui);

    const Status failed = runBusyJob(nullptr, QStringLiteral("kort"),
        [](JobContext&) -> Status { return Error::make(ErrorKind::Database, "kapot"); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "kapot");

    // An exception leaving a std::thread would end the program, so it has to be caught on the
    // worker and come back as a failed Status with what() as its message.
    const Status thrown = runBusyJob(
        nullptr, QStringLiteral("kort"), [](JobContext&) -> Status { throw std::runtime_error("schijf vol"); });
    ASSERT_FALSE(thrown.ok());
    EXPECT_EQ(thrown.error().message, "schijf vol");
    (void)testing::waitFor([] { return false; }, 650);
    // The wait's condition cannot become true, so it uses its full time and a late window is still
    // noticed.
    EXPECT_FALSE(shown);
}

TEST(BusyWindowCancel, ALongJobShowsTheWindowWhileItsParentPaintsAndAnnulerenStopsIt)
{
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    // Counted on the worker and read on the GUI thread, hence atomic.
    std::atomic<int> rounds = 0;
    // Start values that no passing run leaves behind, so a field the callback did not fill makes a
    // check fail.
    struct Seen {
        bool painted = false;
        int cursor = -1;
        bool cancelOffered = false;
        int barMaximum = -1;
        int barValue = -1;
        std::string description;
        std::string status;
    } seen;
    testing::WhenBusyWindowShows watch([&](WindowBusy& window) {
        seen.cursor = static_cast<int>(parent.cursor().shape());
        seen.cancelOffered = window.PBannuleren()->isVisible();
        seen.description = window.LBtaskDESC()->text().toStdString();
        seen.painted = testing::paintsWhileBusy(parent);
        (void)testing::waitFor([&window] { return window.ProgressBar()->maximum() > 0; }, 2000);
        // The wait above is needed because the window can show before the worker's total has
        // reached the bar.
        seen.barMaximum = window.ProgressBar()->maximum();
        seen.barValue = window.ProgressBar()->value();
        seen.status = window.LBstatus()->text().toStdString();
        // Comes last: the click lets the job end, and the readings above need it running.
        window.PBannuleren()->click();
    });
    const auto started = std::chrono::steady_clock::now();
    const Status ended = runBusyJob(&parent, busyDescription("Proefsaldi balans"),
        [&rounds](JobContext& job) { return workUntilCancelled(job, rounds); });
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_TRUE(watch.acted());
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().kind, ErrorKind::Cancelled);
    EXPECT_TRUE(seen.painted);
    EXPECT_EQ(seen.cursor, static_cast<int>(Qt::WaitCursor));
    EXPECT_TRUE(seen.cancelOffered);
    EXPECT_EQ(seen.description, "Bezig met \"Proefsaldi balans\"...");
    EXPECT_EQ(seen.barMaximum, 10000);
    EXPECT_EQ(seen.barValue, 2500);
    EXPECT_EQ(seen.status, "regel 50 van 200");
    EXPECT_LT(took, 15s); // stopped, not run to its end
    EXPECT_GT(rounds.load(), 0);
    // The parent's own cursor is back, and the window is gone.
    EXPECT_EQ(parent.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(WindowBusy::accessor(), nullptr);
}

TEST(BusyWindowCancel, WorkThatCannotStopOffersNoCancelAndEscapeWaitsForItsEnd)
{
    QWidget parent;
    // Differs from the default arrow, so the last check proves that the parent's own cursor is
    // restored.
    parent.setCursor(Qt::PointingHandCursor);
    parent.show();
    BusyJobOptions options;
    options.cancellable = false;
    bool cancelOffered = true;
    bool stillOpen = false;
    testing::WhenBusyWindowShows watch([&](WindowBusy& window) {
        cancelOffered = window.PBannuleren()->isVisible();
        window.reject(); // Escape
        window.close(); // the close box
        stillOpen = window.isVisible();
    });
    bool sawCancel = true;
    const Status ended = runBusyJob(
        &parent, QStringLiteral("kopie"),
        [&sawCancel](JobContext& job) {
            // Long enough for the window to show, so that the flag is read after the callback has
            // tried Escape and the close box.
            std::this_thread::sleep_for(700ms);
            sawCancel = job.cancelRequested();
            return Status::success();
        },
        options);
    EXPECT_TRUE(ended.ok());
    EXPECT_TRUE(watch.acted());
    EXPECT_FALSE(cancelOffered);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(sawCancel);
    EXPECT_EQ(parent.cursor().shape(), Qt::PointingHandCursor);
}

} // namespace

// The window is placed before it shows, over the window it belongs to or on
// the screen's middle, so that a window manager keeps it there in every run.
TEST(BusyWindowPlace, TheWindowShowsOverItsParentOrOnTheScreensMiddle)
{
    QWidget parent;
    parent.setGeometry(100, 120, 600, 400);
    parent.show();
    // The cast gives both list elements the type QWidget*, which the braced list needs.
    for (QWidget* over : { &parent, static_cast<QWidget*>(nullptr) }) {
        SCOPED_TRACE(over ? "over its parent" : "without a parent");
        QPoint middle;
        bool placed = false;
        testing::WhenBusyWindowShows watch([&](WindowBusy& window) {
            middle = window.frameGeometry().center();
            placed = window.testAttribute(Qt::WA_Moved);
            window.PBannuleren()->click();
        });
        std::atomic<int> rounds = 0;
        (void)runBusyJob(
            over, QStringLiteral("lang"), [&rounds](JobContext& job) { return workUntilCancelled(job, rounds); });
        ASSERT_TRUE(watch.acted());
        EXPECT_TRUE(placed);
        const QPoint expected
            = over ? parent.frameGeometry().center() : QGuiApplication::primaryScreen()->geometry().center();
        // The horizontal and vertical offsets are added: 2 and 2 pass, 3 and 2 do not.
        EXPECT_LE((middle - expected).manhattanLength(), 4) << middle.x() << "," << middle.y();
    }
}

} // namespace tallyrin
