#pragma once

// A command's work on a worker thread, so the windows keep painting while it
// runs: an analysis, a drill-down, a repair, a copy of the working database.
// The GUI thread waits a moment for a short job; a longer one gets the modal
// "Bezig" window with what runs, a moving bar (the job's own bar once it
// counts a total) and, where the work can stop, "Annuleren". The window that
// started the job shows the wait cursor until the worker has ended and been
// joined; only then does the caller put what the work produced into the shared
// state and open its result.
//
// The work runs on the worker: its inputs are what its lambda captured on the
// GUI thread, it reads and writes no shared-state global and touches no
// widget. It checks job.cancelRequested() in its loops and registers an
// interrupter (e.g. ADFanalyse::cancel) around a long query; a cancelled work
// returns Error::cancelled().

#include "core/ui/worker_window.h"
#include "platform/result.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tallyrin {

using BusyWork = std::function<Status(JobContext& job)>;

struct BusyJobOptions {
    bool cancellable = true; // "Annuleren" is offered
    int showAfterMs = 250; // a job that ends sooner opens no window
    int tickMs = 100; // how often the window looks at the job
    int cancelPollMs = 50; // how often a cancelled window looks for the worker's end
};

// "Bezig met "<title>"...": what the busy window says runs.
QString busyDescription(std::string_view title);

// Runs `work` as above and returns once its worker has been joined: the work's
// status, a Cancelled error after a cancel. What the work throws becomes a
// failure with the exception's text.
Status runBusyJob(QWidget* parent, const QString& description, BusyWork work, const BusyJobOptions& options = {});

class WindowBusy : public WorkerWindow {
    Q_OBJECT
public:
    WindowBusy(const QString& description, BusyWork work, BusyJobOptions options, QWidget* parent = nullptr);
    ~WindowBusy() override; // cancels and joins a worker that still runs

    // The busy window that shows, or nullptr. GUI thread only.
    static WindowBusy* accessor();

    // Starts the worker; the window waits until it has ended.
    void start();
    // Blocks the calling (GUI) thread until the work has ended or `ms` have
    // passed; joins it when it has ended. True once joined.
    bool waitForEnd(int ms);
    // The work's status; valid once joined.
    Status status() const;

    QLabel* LBtaskDESC() const { return m_description; }
    QLabel* LBstatus() const { return m_counts; }
    QProgressBar* ProgressBar() const { return m_bar; }
    QPushButton* PBannuleren() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void workerStopped() override;
    void closeRequested() override;

private:
    void tick();
    void cancelJob();

    JobContext m_context;
    BusyWork m_work;
    BusyJobOptions m_options;
    Status m_result;
    std::mutex m_endMutex;
    std::condition_variable m_endSignal;
    bool m_ended = false;

    QLabel* m_description = nullptr;
    QLabel* m_counts = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace tallyrin
