/*
 * Ties a dialog to one worker thread and holds back closing until that thread is joined. A derived
 * window starts the worker, and cancelWorker() then asks it to stop and polls on a timer, so the
 * GUI thread does not block. Once the context reports the end, joinIfEnded() joins and
 * workerStopped() lets the derived window go on. Only stopWorker(), used on destruction, waits for
 * a worker that still runs.
 */
#include "core/ui/worker_window.h"

#include <QCloseEvent>
#include <QTimer>

#include <utility>

namespace tallyrin {

WorkerWindow::WorkerWindow(
    JobContext& context, int cancelPollMs, bool repeatCancel, QWidget* parent, Qt::WindowFlags extraFlags)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | extraFlags)
    , m_context(context)
    , m_repeatCancel(repeatCancel)
{
    m_cancelWatch = new QTimer(this);
    m_cancelWatch->setInterval(cancelPollMs);
    connect(m_cancelWatch, &QTimer::timeout, this, &WorkerWindow::pollCancelledWorker);
}

WorkerWindow::~WorkerWindow()
{
    stopWorker();
}

void WorkerWindow::startWorker(std::function<void()> work)
{
    // The previous worker must have been joined: assigning over a joinable std::thread terminates
    // the program.
    m_worker = std::thread(std::move(work));
}

void WorkerWindow::stopWorker()
{
    if (m_worker.joinable()) {
        m_context.requestCancel();
        m_worker.join();
    }
}

bool WorkerWindow::joinIfEnded()
{
    // Joining only after the context has finished keeps the wait short, as the worker has little
    // left to do.
    if (!m_context.finished())
        return false;
    if (!m_joined && m_worker.joinable()) {
        m_worker.join();
        m_joined = true;
    }
    return true;
}

void WorkerWindow::cancelWorker()
{
    m_context.requestCancel();
    m_cancelWatch->start();
    // The first poll runs at once, so a worker that has already ended is not left until the next
    // tick.
    pollCancelledWorker();
}

void WorkerWindow::pollCancelledWorker()
{
    if (!joinIfEnded()) {
        if (m_repeatCancel)
            m_context.requestCancel();
        return;
    }
    m_cancelWatch->stop();
    workerStopped();
}

void WorkerWindow::finish()
{
    m_closing = true;
    m_cancelWatch->stop();
    done(m_context.outcome() == JobOutcome::Done ? QDialog::Accepted : QDialog::Rejected);
}

void WorkerWindow::reject()
{
    if (closable())
        QDialog::reject();
    else
        closeRequested();
}

void WorkerWindow::closeEvent(QCloseEvent* event)
{
    if (closable()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    closeRequested();
}

} // namespace tallyrin
