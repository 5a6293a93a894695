/*
 * Runs a job on a worker thread and shows a modal progress window if the job takes longer than a
 * short wait. runBusyJob starts the worker, blocks for that wait, and opens the window only when
 * the job is still going. From then on a timer on the window's side polls the shared m_context for
 * progress and for the end of the job. The worker leaves its outcome in m_result, which is read
 * only after the thread has been joined.
 */
#include "core/ui/busy_window.h"

#include "core/ui/dialog_frame.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <exception>

namespace tallyrin {

namespace {

// The bar counts in hundredths of a percent once the job gives a total.
constexpr int kBusyWidth = 420;

// Set while a busy window is shown and null otherwise. It is written in the show and hide events
// and the destructor, without a lock.
WindowBusy* g_open = nullptr;

// The wait cursor over the window that started the job, for as long as the job
// runs; its own cursor comes back afterwards.
class WaitCursorOver {
public:
    explicit WaitCursorOver(QWidget* parent)
        : m_window(parent ? parent->window() : nullptr)
    {
        if (!m_window)
            return;
        // cursor() also returns an inherited cursor, so this flag is needed to tell whether the
        // window had one of its own to put back or should go back to inheriting.
        m_hadCursor = m_window->testAttribute(Qt::WA_SetCursor);
        m_cursor = m_window->cursor();
        m_window->setCursor(Qt::WaitCursor);
    }
    ~WaitCursorOver()
    {
        if (!m_window)
            return;
        if (m_hadCursor)
            m_window->setCursor(m_cursor);
        else
            m_window->unsetCursor();
    }
    WaitCursorOver(const WaitCursorOver&) = delete;
    WaitCursorOver& operator=(const WaitCursorOver&) = delete;

private:
    // Becomes null if the window is destroyed while the job runs, and the destructor then leaves
    // it alone.
    QPointer<QWidget> m_window;
    bool m_hadCursor = false;
    QCursor m_cursor;
};

} // namespace

// m_result starts as cancelled, so a job that never gets to store a result counts as cancelled.
// The timer is only prepared here; showEvent starts it.
WindowBusy::WindowBusy(const QString& description, BusyWork work, BusyJobOptions options, QWidget* parent)
    : WorkerWindow(m_context, options.cancelPollMs, true, parent, Qt::WindowCloseButtonHint)
    , m_work(std::move(work))
    , m_options(options)
    , m_result(Error::cancelled())
{
    setObjectName(QStringLiteral("WindowBusy"));
    setWindowTitle(QStringLiteral("Tallyrin"));
    setModal(true);

    m_description = new QLabel(description, this);
    m_description->setObjectName(QStringLiteral("LBtaskDESC"));
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setRange(0, 0); // moving, until the job counts a total
    m_bar->setTextVisible(false);
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("LBstatus"));
    m_counts->setTextFormat(Qt::PlainText);
    m_cancel = new QPushButton(QStringLiteral("Annuleren"), this);
    m_cancel->setObjectName(QStringLiteral("PBannuleren"));
    // Keeps Enter in the dialog from pressing the cancel button.
    m_cancel->setAutoDefault(false);
    m_cancel->setVisible(m_options.cancellable);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_counts, 1);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_description);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setFixedWidth(kBusyWidth);

    m_timer = new QTimer(this);
    m_timer->setInterval(m_options.tickMs);
    connect(m_timer, &QTimer::timeout, this, &WindowBusy::tick);
    connect(m_cancel, &QPushButton::clicked, this, &WindowBusy::cancelJob);
}

WindowBusy::~WindowBusy()
{
    // Must come first: the worker's function uses members of this object, which are destroyed
    // after this body.
    stopWorker();
    if (g_open == this)
        g_open = nullptr;
}

WindowBusy* WindowBusy::accessor()
{
    return g_open;
}

void WindowBusy::start()
{
    // Runs on the worker thread. Exceptions from the job are turned into an Invalid error, so none
    // leaves this function.
    startWorker([this] {
        Status result = Status::success();
        try {
            result = m_work(m_context);
        } catch (const std::exception& error) {
            result = Error::make(ErrorKind::Invalid, error.what());
        } catch (...) {
            result = Error::make(ErrorKind::Invalid, "onbekende fout");
        }
        m_context.clearInterrupter();
        m_result = std::move(result);
        m_context.finishWith(m_result);
        {
            // m_result is stored before the flag is set under the lock, so whoever sees m_ended
            // under the same lock can count on a finished result.
            std::lock_guard lock(m_endMutex);
            m_ended = true;
        }
        m_endSignal.notify_all();
    });
}

bool WindowBusy::waitForEnd(int ms)
{
    {
        std::unique_lock lock(m_endMutex);
        // The predicate covers a job that ended before the wait began as well as spurious
        // wake-ups.
        m_endSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ended; });
        if (!m_ended)
            return false;
    }
    return joinIfEnded();
}

Status WindowBusy::status() const
{
    // The worker writes m_result without a lock, so it may be read only after the join; until then
    // the answer is cancelled.
    return joined() ? m_result : Status(Error::cancelled());
}

void WindowBusy::showEvent(QShowEvent* event)
{
    WorkerWindow::showEvent(event);
    g_open = this;
    if (!closing())
        m_timer->start();
}

void WindowBusy::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    // Only its own entry is cleared, so hiding this window cannot wipe out another one that has
    // registered since.
    if (g_open == this)
        g_open = nullptr;
    WorkerWindow::hideEvent(event);
}

void WindowBusy::tick()
{
    if (closing())
        return;
    // Also catches a job that ended between the initial wait and the first tick, so that end is
    // not missed.
    if (joinIfEnded()) {
        m_timer->stop();
        finish();
        return;
    }
    const std::int64_t total = m_context.total.load();
    if (total > 0) {
        // Capped at the total, so a job that counts too far leaves the bar full. Multiplying
        // before dividing keeps the fraction in whole numbers: 25 of 200 gives an eighth of
        // kBarScale.
        const std::int64_t current = std::min(m_context.current.load(), total);
        if (m_bar->maximum() != kBarScale)
            m_bar->setRange(0, kBarScale);
        m_bar->setValue(static_cast<int>(current * kBarScale / total));
    }
    // After a cancel request the job's own status texts no longer replace "Bezig met
    // annuleren...".
    if (!m_context.cancelRequested()) {
        const QString status = QString::fromStdString(m_context.status.get());
        if (m_counts->text() != status)
            m_counts->setText(status);
    }
}

void WindowBusy::cancelJob()
{
    // A repeated request, or one after the worker has stopped, does nothing. The window stays open
    // after a request until the worker has ended.
    if (!m_options.cancellable || closing() || m_context.cancelRequested() || !workerRunning())
        return;
    m_cancel->setEnabled(false);
    m_counts->setText(QStringLiteral("Bezig met annuleren..."));
    cancelWorker();
}

void WindowBusy::workerStopped()
{
    if (!closing()) {
        m_timer->stop();
        finish();
    }
}

void WindowBusy::closeRequested()
{
    // Escape and the close box ask what "Annuleren" asks.
    cancelJob();
}

QString busyDescription(std::string_view title)
{
    // The length is passed along because a string_view need not end in a null character.
    return QStringLiteral("Bezig met \"") + QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()))
        + QStringLiteral("\"...");
}

Status runBusyJob(QWidget* parent, const QString& description, BusyWork work, const BusyJobOptions& options)
{
    // Declared before the window, so it is destroyed after it and the wait cursor stays until the
    // window is gone.
    WaitCursorOver cursor(parent);
    WindowBusy window(description, std::move(work), options, parent);
    window.start();
    // Blocks the calling thread without handling events, so showAfterMs should stay short. A job
    // that ends within it never shows a window.
    if (!window.waitForEnd(options.showAfterMs)) {
        // Placed before it shows, so that the window manager keeps it where
        // it is put: over the window it belongs to, else on the screen's
        // middle. Left to the window manager it lands wherever room is.
        window.adjustSize();
        const QWidget* over = parent ? parent->window() : QApplication::activeWindow();
        if (over && over->isVisible()) {
            const QRect frame = over->frameGeometry();
            // Uses the size that adjustSize has just set. With the centre at (960, 540) and a
            // window of 420 by 100, the corner goes to (750, 490).
            window.move(frame.center() - QPoint(window.width() / 2, window.height() / 2));
        } else {
            centreOnMainScreen(window);
        }
        window.exec();
    }
    return window.status();
}

} // namespace tallyrin
