#pragma once

// The life cycle every window that runs a job's worker shares: the worker on
// a thread of its own, joined once its context says it has finished; a
// cancel that polls for the worker's end; a window that closes only after the
// join (Escape and the close box do not close it before); a destructor that
// cancels and joins a worker that still runs.

#include "core/job_context.h"

#include <QDialog>

#include <functional>
#include <thread>

class QCloseEvent;
class QTimer;

namespace tallyrin {

// The range of the job windows' progress bars: hundredths of a per cent.
inline constexpr int kBarScale = 10000;

class WorkerWindow : public QDialog {
    Q_OBJECT
public:
    bool workerRunning() const { return m_worker.joinable(); }

public slots:
    void reject() override; // closes only a window that may close; see closeRequested()

protected:
    // A cancel is sent again at every poll while `repeatCancel`: SQLite drops an
    // interrupt that arrives before a statement has begun.
    WorkerWindow(
        JobContext& context, int cancelPollMs, bool repeatCancel, QWidget* parent, Qt::WindowFlags extraFlags = {});
    // Derived windows call stopWorker() in their own destructor, since their
    // worker reads their members.
    ~WorkerWindow() override;

    void startWorker(std::function<void()> work);
    // Joins a worker that has finished; true once it has.
    bool joinIfEnded();
    bool joined() const { return m_joined; }
    // Asks the worker to stop and polls for its end; workerStopped() runs once
    // it has ended and been joined.
    void cancelWorker();
    void stopWorker();

    bool closing() const { return m_closing; }
    void setClosing() { m_closing = true; }
    // Closes the window: accepted when the job is done, else rejected.
    void finish();

    // After cancelWorker(): the worker has ended and been joined.
    virtual void workerStopped() = 0;
    // Escape or the close box while the window may not close yet.
    virtual void closeRequested() { }

    void closeEvent(QCloseEvent* event) override;

private:
    bool closable() const { return m_closing && !m_worker.joinable(); }
    void pollCancelledWorker();

    JobContext& m_context;
    bool m_repeatCancel;
    std::thread m_worker;
    bool m_joined = false;
    bool m_closing = false;
    QTimer* m_cancelWatch = nullptr;
};

} // namespace tallyrin
