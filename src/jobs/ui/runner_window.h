#pragma once

// The job runner `WindowSTATUSgeneral`: a modal "Status" window that runs one
// job of the job table (jobs/runner_jobs.h) on a worker thread, copies its
// progress into the window every 500 ms, and closes once the worker has ended
// and been joined. "Annuleren" asks the job to stop; the window waits for it.
//
// Callers use runJob() or runJobWindow(); both return how the job ended and act
// on it on the GUI thread: a done job's table becomes DeclaratiesADF::Dshare, its
// notice is shown and its error rows are added to the error report, which is
// then shown; a failure shows its reason; a cancel shows nothing. A code
// without registered work is refused with a message and no window.

#include "core/ui/worker_window.h"
#include "jobs/runner_jobs.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tallyrin::jobs {

struct JobWindowOptions {
    int tickMs = 500; // period of the progress timer
    int cancelPollMs = 50; // how often a cancelled window looks for its worker's end
    // Shown after the window has closed; empty: a message box.
    std::function<void(QWidget* parent, const QString& text)> showMessage;
};

struct JobRunOutcome {
    JobOutcome outcome = JobOutcome::Running; // Running only when refused
    bool refused = false; // no work registered for the code
    Error reason; // of a failed or cancelled job
    JobOutput output; // of a done job
};

// Text of a refused code.
QString refusedJobMessage(JobCode code);

// Runs the request's job behind the window; see above. A request that carries
// another alternative than its code's is refused before the window opens.
JobRunOutcome runJobWindow(QWidget* parent, JobRequest request, const JobWindowOptions& options = {});
// The same with the inputs copied from the shared state.
JobRunOutcome runJob(QWidget* parent, JobCode code, const JobWindowOptions& options = {});
// The same with the caller's text parameter, in the job's own inputs where they
// have one (the fill-ins, PeriodRenumbering, RiskClassification, RelationColumn).
JobRunOutcome runJob(QWidget* parent, JobCode code, std::string parameter, const JobWindowOptions& options = {});

class WindowSTATUSgeneral : public WorkerWindow {
    Q_OBJECT
public:
    WindowSTATUSgeneral(
        JobDefinition definition, JobRequest request, JobWindowOptions options = {}, QWidget* parent = nullptr);
    ~WindowSTATUSgeneral() override; // cancels and joins a worker that still runs

    // The runner window that is open, or nullptr. GUI thread only.
    static WindowSTATUSgeneral* accessor();

    int iUITVfase() const { return m_progress.phase.load(); }
    JobProgress& progress() { return m_progress; }
    // Valid once the window has closed.
    JobRunOutcome outcome() const;

    QLabel* LBtaskDESC() const { return m_LBtaskDESC; }
    QLabel* LBstatus() const { return m_LBstatus; }
    QProgressBar* ProgressBaruitv() const { return m_bar; }
    QLabel* LBfiles() const { return m_LBfiles; }
    QPushButton* PushButton1() const { return m_cancel; }
    QTimer* TimerUitvoer() const { return m_timer; }

protected:
    void showEvent(QShowEvent* event) override;
    void workerStopped() override;

private:
    void Event_Open();
    void TimerUitvoer_Action();
    void PushButton1_Action();
    void closeWindow();

    JobDefinition m_definition;
    JobRequest m_request;
    JobWindowOptions m_options;
    JobProgress m_progress;
    JobOutput m_output;
    QElapsedTimer m_dStartDatumTijd;
    bool m_opened = false;

    QLabel* m_LBtaskDESC = nullptr;
    QLabel* m_LBstatus = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_LBfiles = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace tallyrin::jobs
