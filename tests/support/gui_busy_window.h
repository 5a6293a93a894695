#pragma once

#include <functional>
#include <memory>

class QElapsedTimer;
class QTimer;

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
// own event loop, once. Made before the command that runs the job; it watches
// no longer than it lives.
class WhenBusyWindowShows {
public:
    explicit WhenBusyWindowShows(std::function<void(WindowBusy& window)> act, int limitMs = 20000);
    ~WhenBusyWindowShows();
    WhenBusyWindowShows(const WhenBusyWindowShows&) = delete;
    WhenBusyWindowShows& operator=(const WhenBusyWindowShows&) = delete;

    bool acted() const { return m_acted; }

private:
    void poll();

    std::function<void(WindowBusy& window)> m_act;
    int m_limitMs;
    bool m_acted = false;
    std::unique_ptr<QTimer> m_poll;
    std::unique_ptr<QElapsedTimer> m_clock;
};

// From inside a running job's busy window: asks `widget` to paint and waits
// until it has; true when it painted.
bool paintsWhileBusy(QWidget& widget, int limitMs = 5000);

} // namespace tallyrin::testing
