#pragma once

#include <functional>

class QWidget;

namespace tallyrin {
class WindowBusy;
}

namespace tallyrin::testing {

// Counts the paint events a widget gets.
class PaintCounter {
public:
    explicit PaintCounter(QWidget& widget);
    ~PaintCounter();
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    int paints() const;

private:
    struct Filter;
    Filter* m_filter;
};

// Once a busy window shows (within `limitMs`), `act` runs on it from inside its
// own event loop, once. Call before the command that runs the job.
void whenBusyWindowShows(const std::function<void(WindowBusy& window)>& act, int limitMs = 20000);

// From inside a running job's busy window: asks `widget` to paint and waits
// until it has; true when it painted.
bool paintsWhileBusy(QWidget& widget, int limitMs = 5000);

} // namespace tallyrin::testing
