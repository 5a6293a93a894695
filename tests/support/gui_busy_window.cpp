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

void whenBusyWindowShows(const std::function<void(WindowBusy& window)>& act, int limitMs)
{
    auto* poll = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, act, limitMs] {
        WindowBusy* window = WindowBusy::accessor();
        const bool shown = window && window->isVisible();
        if (!shown && clock->elapsed() < limitMs)
            return;
        poll->stop();
        poll->deleteLater();
        delete clock;
        if (shown)
            act(*window);
    });
    poll->start();
}

bool paintsWhileBusy(QWidget& widget, int limitMs)
{
    PaintCounter counter(widget);
    widget.update();
    return waitFor([&counter] { return counter.paints() > 0; }, limitMs);
}

} // namespace tallyrin::testing
