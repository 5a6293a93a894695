/*
 * Lets a test act on a busy window and count paints while a job runs. A timer made beforehand
 * polls for the window from within the event loop, and an event filter does the counting.
 */
#include "support/gui_busy_window.h"

#include "core/ui/busy_window.h"
#include "support/gui_wait.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tallyrin::testing {

struct PaintCounter::Filter : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints.
        return false;
    }
    int paints = 0;
};

PaintCounter::PaintCounter(QWidget& widget)
    : m_filter(new Filter)
{
    widget.installEventFilter(m_filter);
}

PaintCounter::~PaintCounter()
{
    delete m_filter; // removes itself from the widget
}

int PaintCounter::paints() const
{
    return m_filter->paints;
}

WhenBusyWindowShows::WhenBusyWindowShows(std::function<void(WindowBusy& window)> act, int limitMs)
    : m_act(std::move(act))
    , m_limitMs(limitMs)
    , m_poll(std::make_unique<QTimer>())
    , m_clock(std::make_unique<QElapsedTimer>())
{
    m_clock->start();
    m_poll->setInterval(5);
    QObject::connect(m_poll.get(), &QTimer::timeout, [this] { poll(); });
    m_poll->start();
}

// Defined here, where QTimer and QElapsedTimer are complete types, as the unique_ptr members need.
WhenBusyWindowShows::~WhenBusyWindowShows() = default;

void WhenBusyWindowShows::poll()
{
    WindowBusy* window = WindowBusy::accessor();
    const bool shown = window && window->isVisible();
    if (!shown && m_clock->elapsed() < m_limitMs)
        return;
    // Stopped before acting, because m_act may run an event loop in which another timeout would
    // call it again. After the time limit it stops without acting.
    m_poll->stop();
    if (shown) {
        m_acted = true;
        m_act(*window);
    }
}

bool paintsWhileBusy(QWidget& widget, int limitMs)
{
    PaintCounter counter(widget);
    widget.update();
    return waitFor([&counter] { return counter.paints() > 0; }, limitMs);
}

} // namespace tallyrin::testing
