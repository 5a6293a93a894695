/*
 * Runs job windows with fake jobs and checks what appears on screen and what is handed back to the
 * caller. A job body runs on a worker while the test stays on the GUI side, so the two meet
 * through atomics: the job blocks in waitUntil, and the test opens the gate once it has read the
 * labels. Some tests build the window directly with a definition of their own, the others register
 * the work and go through runJob or runJobWindow, which return when the run is over. The job
 * registry, the published table in Dshare and the window accessor are shared by the whole process,
 * so what one test leaves there the next one finds.
 */
#include "jobs/ui/runner_window.h"

#include "core/dataset.h"
#include "core/shared_state.h"
#include "platform/sqlite.h"
#include "support/gui_wait.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/writable_database.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tallyrin::jobs {
namespace {

using tallyrin::testing::waitFor;
using tallyrin::testing::waitUntil;

using namespace std::chrono_literals;

// A fake job that counts to its total, one step each time the test lets it.
struct Steps {
    // Works as a gate with two stops: 0 holds the job at its first wait, 1 lets it past that one
    // but holds it at the second, and 2 lets it finish.
    std::atomic<int> allowed { 0 };
    std::atomic<bool> started { false };
};

// Keeps the job's own definition, with its texts, and swaps only the work, so a window can be
// built without touching the registry.
JobDefinition definitionFor(JobCode code, JobWork work)
{
    JobDefinition d = jobDefinition(code);
    d.work = std::move(work);
    return d;
}

// Messages are appended to the caller's vector instead of being shown, so no dialog can block a
// test. Only the pointer is captured, so the vector must outlive every window that uses these
// options.
JobWindowOptions fastOptions(std::vector<std::string>* messages)
{
    JobWindowOptions options;
    options.tickMs = 10;
    options.cancelPollMs = 5;
    options.showMessage = [messages](QWidget*, const QString& text) { messages->push_back(text.toStdString()); };
    return options;
}

TEST(RunnerWindow, PhasesAndCountsUntilTheJobIsJoined)
{
    Steps steps;
    // The job holds steps by reference, which is sound because steps is declared before the window
    // and so is destroyed after it.
    auto work = [&steps](const JobRequest& request, JobProgress& progress) -> Result<JobOutput> {
        EXPECT_EQ(request.family, "SAL");
        steps.started = true;
        // Total and current stay 0 until the test opens the gate, which gives it time to see "0 /
        // 0".
        EXPECT_TRUE(waitUntil([&] { return steps.allowed.load() != 0; }));
        progress.context.total = 4;
        progress.context.current = 2;
        EXPECT_TRUE(waitUntil([&] { return steps.allowed.load() != 1; }));
        progress.context.current = 4;
        auto table = std::make_shared<Dataset>();
        table->AddHead("accID", Dataset::Code);
        return JobOutput { table, {} };
    };
    JobRequest request(JobCode::PayrollStatement);
    request.family = "SAL";
    std::vector<std::string> messages;
    WindowSTATUSgeneral window(definitionFor(JobCode::PayrollStatement, work), request, fastOptions(&messages));
    EXPECT_EQ(window.windowTitle(), "Status");
    EXPECT_EQ(window.size(), QSize(600, 252));
    // Constructing the window is not enough to make it the current one; the accessor gives it only
    // from show() on.
    EXPECT_EQ(WindowSTATUSgeneral::accessor(), nullptr);
    window.show();
    EXPECT_EQ(WindowSTATUSgeneral::accessor(), &window);
    // Asked twice on purpose: reading the accessor must not use up the pointer.
    EXPECT_EQ(WindowSTATUSgeneral::accessor(), &window);
    EXPECT_EQ(window.LBtaskDESC()->text(), "Opbouwen details per werknemer en periode");
    ASSERT_TRUE(waitFor([&] { return steps.started.load(); }));
    // No waiting here: by the time the job body runs, the phase must already be Working.
    EXPECT_EQ(window.iUITVfase(), Working);
    ASSERT_TRUE(waitFor([&] { return window.LBstatus()->text() == "0 / 0"; }));
    EXPECT_EQ(window.ProgressBaruitv()->value(), 0); // a total of 0 divides nothing
    steps.allowed = 1;
    ASSERT_TRUE(waitFor([&] { return window.LBstatus()->text() == "2 / 4"; }));
    // Measured against the bar's own maximum, so the check holds for whatever scale the bar uses:
    // 2 of 4 is half.
    EXPECT_EQ(window.ProgressBaruitv()->value(), window.ProgressBaruitv()->maximum() / 2);
    // Neither Escape nor the close box stops it.
    QTest::keyClick(&window, Qt::Key_Escape);
    // The job is still held at its second gate, so a window that gave in to Escape or to close()
    // would be gone while its worker runs.
    window.close();
    EXPECT_TRUE(window.isVisible());
    steps.allowed = 2;
    // Nobody closes the window here; it hides by itself after the job returns. That the worker is
    // no longer running at that moment shows that the join comes before the hiding.
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_FALSE(window.workerRunning());
    EXPECT_EQ(WindowSTATUSgeneral::accessor(), nullptr);
    const JobRunOutcome outcome = window.outcome();
    EXPECT_EQ(outcome.outcome, JobOutcome::Done);
    ASSERT_NE(outcome.output.table, nullptr);
    // One column, the accID head added on the worker, shows that the job's own table came across.
    EXPECT_EQ(outcome.output.table->colcount(), 1);
    EXPECT_TRUE(messages.empty());
}

// Inserts rows in one transaction, checking for a cancel per row; a cancel rolls back.
Result<JobOutput> fillTable(const JobRequest& request, JobProgress& progress, std::atomic<bool>& inserting)
{
    // The job opens a connection of its own from the path in the request; it shares none with the
    // test.
    auto db = tallyrin::testing::openWritable(request.database.string());
    if (!db)
        return db.error();
    // All inserts fall under this one transaction, and the only commit comes after the last row,
    // so stopping at any earlier row keeps nothing.
    sqlite::Transaction transaction(*db);
    auto insert = db->prepare("INSERT INTO regels VALUES (?)");
    if (!insert)
        return insert.error();
    progress.context.total = 1000000;
    // With at least 50 microseconds of sleep per row, a million rows take 50 seconds or more, so
    // the cancel comes long before the loop could end by itself.
    for (std::int64_t row = 1; row <= 1000000; ++row) {
        if (progress.context.cancelRequested()) {
            // Rolled back before the pause and the return, so the table is already empty again
            // when the caller learns of the cancel.
            transaction.rollback();
            std::this_thread::sleep_for(100ms); // the window must wait for this
            return Error::cancelled();
        }
        // The statement is prepared once and used for every row; SQLite refuses a new binding on a
        // statement that has been stepped and not reset.
        insert->reset();
        insert->bind(1, row);
        if (Status s = insert->run(); !s)
            return s.error();
        progress.context.current = row;
        // Raised only after a row has really gone in, so a cancel that waits for this flag always
        // has something to roll back.
        inserting = true;
        std::this_thread::sleep_for(50us);
    }
    if (Status s = transaction.commit(); !s)
        return s.error();
    return JobOutput {};
}

TEST(RunnerWindow, CancelRollsBackAndClosesAfterTheJoin)
{
    testing::TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    {
        // The inner block closes this connection before the job opens the same file.
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("CREATE TABLE regels (n INTEGER)").ok());
    }
    // Kept as a pointer to compare with later: a cancelled job must leave this very table
    // published, not an equal one.
    auto before = std::make_shared<Dataset>();
    DeclaratiesADF::Dshare.set(before);
    std::atomic<bool> inserting { false };
    // runJobWindow finds the work by job code, so it has to be registered; the lambda adds the
    // flag that a plain JobWork has no room for.
    registerJob(JobCode::RelationCodeFillIn,
        [&inserting](const JobRequest& r, JobProgress& p) { return fillTable(r, p, inserting); });

    JobRequest request(JobCode::RelationCodeFillIn);
    request.database = file;
    bool visibleAfterCancel = false;
    // Queued before the call below, which does not return until the window is done. The timer
    // therefore fires inside that call's event loop, when the window already exists.
    QTimer::singleShot(0, [&] {
        auto* window = WindowSTATUSgeneral::accessor();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitFor([&] { return inserting.load(); }));
        window->PushButton1()->click();
        // Read straight after the click: the click only asks for a cancel, and the worker still
        // has its rollback and its pause of 100 ms to go through.
        visibleAfterCancel = window->isVisible() && window->workerRunning();
    });
    std::vector<std::string> messages;
    const JobRunOutcome outcome = runJobWindow(nullptr, request, fastOptions(&messages));

    EXPECT_TRUE(visibleAfterCancel);
    EXPECT_EQ(outcome.outcome, JobOutcome::Cancelled);
    EXPECT_TRUE(messages.empty()); // no success message, no failure message
    EXPECT_EQ(DeclaratiesADF::Dshare.get(), before);
    // Counts through a fresh connection, which sees only what was committed.
    auto db = tallyrin::testing::openWritable(file.string());
    auto rows = db->scalar("SELECT count(*) FROM regels");
    ASSERT_TRUE(rows.ok() && rows->has_value());
    EXPECT_EQ(std::get<std::int64_t>(**rows), 0);
    EXPECT_EQ(WindowSTATUSgeneral::accessor(), nullptr);
}

TEST(RunnerWindow, CancelInterruptsALongStatement)
{
    registerJob(JobCode::RiskClassification, [](const JobRequest&, JobProgress& progress) -> Result<JobOutput> {
        auto db = tallyrin::testing::openWritable(":memory:");
        if (!db)
            return db.error();
        // Points into the result held by this lambda, so it is valid only as long as db is.
        sqlite::Database* connection = &*db;
        progress.context.setInterrupter([connection] { connection->interrupt(); });
        // Set after the interrupter is in place, because the test takes this text as its sign to
        // click.
        progress.context.status.set("query");
        // The cancel arrives before the statement begins; SQLite drops that
        // interrupt, so the window must send it again.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Minutes of work: only an interrupt ends it early.
        auto endless = db->scalar("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < 1000000000) SELECT count(*) FROM n");
        // The interrupter holds a bare pointer to the connection, so it must be gone before db is
        // destroyed at the end of the lambda.
        progress.context.clearInterrupter();
        // An interrupted statement comes back as an ordinary failure; only the cancel request
        // tells it apart from a real database error.
        if (!endless && progress.context.cancelRequested())
            return Error::cancelled();
        if (!endless)
            return endless.error();
        return JobOutput {};
    });
    QTimer::singleShot(0, [] {
        auto* window = WindowSTATUSgeneral::accessor();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitFor([window] { return window->progress().context.status.get() == "query"; }));
        // 50 ms falls well within the 200 ms that the job sleeps after setting its status, so the
        // click lands before the statement has begun.
        QTest::qWait(50);
        window->PushButton1()->click();
    });
    std::vector<std::string> messages;
    JobRequest request(JobCode::RiskClassification);
    const JobRunOutcome outcome = runJobWindow(nullptr, request, fastOptions(&messages));
    EXPECT_EQ(outcome.outcome, JobOutcome::Cancelled);
    EXPECT_TRUE(messages.empty());
}

TEST(RunnerWindow, OutcomesReachTheCaller)
{
    // One run and what the caller must see of it. tableReplaced compares pointers, so it is true
    // even when the new table is an empty one.
    struct Case {
        const char* what;
        JobCode code;
        bool registered;
        JobWork work;
        JobOutcome outcome;
        std::vector<std::string> messages;
        bool tableReplaced;
    };
    auto table = std::make_shared<Dataset>();
    const Case cases[] = {
        { "done with a table", JobCode::SearchTermLines, true,
            [table](const JobRequest&, JobProgress&) -> Result<JobOutput> {
                return JobOutput { table, {} };
            },
            JobOutcome::Done, {}, true },
        { "done with a notice", JobCode::FilterQuery, true,
            [](const JobRequest&, JobProgress& p) -> Result<JobOutput> {
                p.phase = Working;
                // No table but a notice: the run still counts as Done, the notice is shown as a
                // message, and a new table is published all the same.
                return JobOutput { nullptr, "Draaitabel ingekort tot 255 kolommen." };
            },
            JobOutcome::Done, { "Draaitabel ingekort tot 255 kolommen." }, true },
        { "failed", JobCode::SearchTermCounts, true,
            [](const JobRequest&, JobProgress&) -> Result<JobOutput> {
                return Error::make(ErrorKind::Database, "Verbinding met database mislukt: unable to open");
            },
            JobOutcome::Failed, { "Verbinding met database mislukt: unable to open" }, false },
        { "no work registered", JobCode { 7 }, false, nullptr, JobOutcome::Running, { "Taak 7 is niet beschikbaar." },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table each round, so the pointer comparison below cannot be fooled by what the
        // previous case published.
        auto before = std::make_shared<Dataset>();
        DeclaratiesADF::Dshare.set(before);
        if (c.registered)
            registerJob(c.code, c.work);
        bool windowShown = false;
        QTimer::singleShot(0, [&windowShown] { windowShown = WindowSTATUSgeneral::accessor() != nullptr; });
        std::vector<std::string> messages;
        const JobRunOutcome outcome = runJob(nullptr, c.code, fastOptions(&messages));
        // A refused job starts no event loop, so the timer is still pending here. It has to fire
        // now, while windowShown exists and before it is checked.
        QApplication::processEvents();
        unregisterJob(c.code);
        EXPECT_EQ(outcome.outcome, c.outcome);
        // A refused run keeps the outcome Running, since nothing ever finished, so a caller has to
        // look at refused to tell it apart.
        EXPECT_EQ(outcome.refused, !c.registered);
        EXPECT_EQ(windowShown, c.registered);
        EXPECT_EQ(messages, c.messages);
        const auto after = DeclaratiesADF::Dshare.get();
        EXPECT_EQ(after != before, c.tableReplaced);
        if (c.tableReplaced) {
            EXPECT_NE(after, nullptr); // never missing, even when the job gave none
        }
    }
    DeclaratiesADF::Dshare.set(nullptr);
}

// runJob's text parameter lands in the job's own inputs; a request carrying
// another job's inputs is refused before a window opens.
TEST(RunnerWindow, TheParameterReachesItsJobAndOtherInputsAreRefused)
{
    // Written on the worker and read only after runJob has returned, so it needs no lock.
    std::string seen;
    auto parameterOf = [&seen](const JobRequest& request) {
        std::visit(
            [&seen](const auto& inputs) {
                // Inputs without a parameter field leave seen empty, so a job that got the wrong
                // kind of inputs fails the comparison with "EM".
                if constexpr (requires { inputs.parameter; })
                    seen = inputs.parameter;
            },
            request.inputs);
    };
    for (const JobCode code :
        { JobCode::VatCodeFillIn, JobCode::PeriodRenumbering, JobCode::RiskClassification, JobCode::RelationColumn }) {
        SCOPED_TRACE(jobNumber(code));
        seen.clear();
        registerJob(code, [&](const JobRequest& request, JobProgress&) -> Result<JobOutput> {
            parameterOf(request);
            return JobOutput {};
        });
        std::vector<std::string> messages;
        const JobRunOutcome outcome = runJob(nullptr, code, "EM", fastOptions(&messages));
        unregisterJob(code);
        EXPECT_EQ(outcome.outcome, JobOutcome::Done);
        EXPECT_EQ(seen, "EM");
        EXPECT_TRUE(messages.empty());
    }
    DeclaratiesADF::Dshare.set(nullptr); // the relation column's published table

    bool ran = false;
    registerJob(JobCode::SpreadsheetExport, [&ran](const JobRequest&, JobProgress&) -> Result<JobOutput> {
        ran = true;
        return JobOutput {};
    });
    JobRequest request(JobCode::SpreadsheetExport);
    // Inputs of a manual read under the code of the export: the mismatch that must be refused.
    request.inputs = ManualReadInputs { { "a.csv" }, true };
    bool windowShown = false;
    QTimer::singleShot(0, [&windowShown] { windowShown = WindowSTATUSgeneral::accessor() != nullptr; });
    std::vector<std::string> messages;
    const JobRunOutcome outcome = runJobWindow(nullptr, request, fastOptions(&messages));
    QApplication::processEvents();
    unregisterJob(JobCode::SpreadsheetExport);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.outcome, JobOutcome::Running);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(messages, std::vector<std::string> { "Taak 2 kreeg de invoer van een andere taak." });
}

TEST(RunnerWindow, TextsOfTheWorkingPhase)
{
    struct Case {
        JobCode code;
        const char* atOpen;
        const char* working;
        const char* status;
        const char* files;
    };
    // Each job sets the same progress, so the differences come from the job code alone. The
    // relation column joins step and text, the search terms keep their own sentence and add only
    // the text, the CSV read alone shows 1 / 2 files, and the renumbering shows no counts although
    // 3 of 6 was set.
    const Case cases[] = {
        { JobCode::RelationColumn, "", "Nieuwe dataset opbouwen met kolom : custSupID", "3 / 6", "" },
        { JobCode::SearchTermCounts, "Transacties doorlopen op zoektermen",
            "Transacties doorlopen op zoektermen, huidige term : custSupID", "3 / 6", "" },
        { JobCode::ManualCsvRead, "Importeren regels CSV", "Importeren regels CSV", "3 / 6", "Bestand : 1 / 2" },
        { JobCode::PeriodRenumbering, "Periodes updaten", "Periodes updaten", " /", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(jobNumber(c.code));
        std::atomic<bool> release { false };
        std::atomic<bool> ready { false };
        auto work = [&](const JobRequest&, JobProgress& p) -> Result<JobOutput> {
            p.step.set("Nieuwe dataset opbouwen met kolom : ");
            p.text.set("custSupID");
            p.context.fileCurrent = 1;
            p.context.fileCount = 2;
            p.context.total = 6;
            p.context.current = 3;
            // Raised last, so a tick that comes after it finds all the values above in place.
            ready = true;
            EXPECT_TRUE(waitUntil([&] { return release.load(); }));
            return JobOutput {};
        };
        std::vector<std::string> messages;
        JobRequest request(c.code);
        WindowSTATUSgeneral window(definitionFor(c.code, work), request, fastOptions(&messages));
        window.show();
        EXPECT_EQ(window.LBtaskDESC()->text(), c.atOpen);
        // Read before any waiting, so every job still shows the counter without numbers.
        EXPECT_EQ(window.LBstatus()->text(), " /");
        ASSERT_TRUE(waitFor([&] { return ready.load(); }));
        // Two ticks after the job has set its progress.
        for (int i = 0; i < 2; ++i) {
            // A new spy each time round, and wait() counts only a timeout that comes after it
            // starts, so two passes mean two further ticks.
            QSignalSpy tick(window.TimerUitvoer(), &QTimer::timeout);
            ASSERT_TRUE(tick.wait(5000));
        }
        EXPECT_EQ(window.LBtaskDESC()->text(), c.working);
        EXPECT_EQ(window.LBstatus()->text(), c.status);
        EXPECT_EQ(window.LBfiles()->text(), c.files);
        release = true;
        ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
        EXPECT_EQ(window.outcome().outcome, JobOutcome::Done);
    }
}

} // namespace
} // namespace tallyrin::jobs

namespace tallyrin::jobs {
namespace {

TEST(RunnerWindow, WorkbookWaitMovesOnOnceTheWorkbookIsOpen)
{
    std::atomic<bool> opened { false };
    std::atomic<bool> release { false };
    auto work = [&](const JobRequest&, JobProgress& p) -> Result<JobOutput> {
        // Until this gate opens the job reports nothing at all, just like a workbook that is still
        // loading.
        EXPECT_TRUE(waitUntil([&] { return opened.load(); }));
        p.context.total = 10;
        p.context.current = 5;
        p.context.fileCurrent = 1;
        p.context.fileCount = 1;
        // Set after the counts, so these are complete once the status can be seen.
        p.context.status.set("MUT");
        EXPECT_TRUE(waitUntil([&] { return release.load(); }));
        return JobOutput {};
    };
    std::vector<std::string> messages;
    JobRequest request(JobCode::ManualWorkbookRead);
    WindowSTATUSgeneral window(definitionFor(JobCode::ManualWorkbookRead, work), request, fastOptions(&messages));
    window.show();
    // ASSERT_TRUE needs a function that returns void, and a failure leaves only this lambda, not
    // the test around it.
    auto ticks = [&window](int n) {
        for (int i = 0; i < n; ++i) {
            QSignalSpy tick(window.TimerUitvoer(), &QTimer::timeout);
            ASSERT_TRUE(tick.wait(5000));
        }
    };
    ticks(2);
    // The worker has started, yet the phase stays at Prepared, where other jobs are already at
    // Working.
    EXPECT_EQ(window.iUITVfase(), Prepared);
    EXPECT_EQ(window.LBtaskDESC()->text(), "Openen Excel bestand, even geduld....");
    EXPECT_EQ(window.LBstatus()->text(), " /");
    opened = true;
    ASSERT_TRUE(waitFor([&] { return window.iUITVfase() == Working; }));
    // The phase can change before the labels have followed, so give them two more ticks.
    ticks(2);
    EXPECT_EQ(window.LBtaskDESC()->text(), "Importeren regels Excel");
    EXPECT_EQ(window.LBstatus()->text(), "5 / 10");
    EXPECT_EQ(window.LBfiles()->text(), "Bestand : 1 / 1");
    release = true;
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(window.outcome().outcome, JobOutcome::Done);
}

} // namespace
} // namespace tallyrin::jobs
