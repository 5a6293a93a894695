#pragma once

// What the import and export status window shows: the phase rows per direction,
// type code and status word, and the tick sequence that ends with "Klaar" and
// closes the window. Pure logic; the window applies the views.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::import {

// Directions, type codes, families and status words compare without regard to case.
bool sameCode(std::string_view a, std::string_view b);

// The progress state as one tick reads it.
struct ProgressSnapshot {
    std::string direction; // "READ" or "WRITE"
    std::string typeCode; // input type code or output code
    std::string status; // status word of the running reader or writer
    std::int64_t current = 0;
    std::int64_t total = 0;
    std::int64_t fileCurrent = 0;
    std::int64_t fileCount = 0;
};

// What a tick writes into the window; an empty field keeps what the window shows.
struct StatusView {
    std::optional<std::string> phaseText; // LBstatinfo
    std::optional<std::string> counterText; // LBvantot
    std::optional<double> barPercent; // PB, 0 to 100
    bool barBusy = false; // PB without a known total
    std::optional<std::string> fileText; // LBfileStatus
};

// "current / total" in plain decimal digits, whatever the locale.
std::string countText(std::int64_t current, std::int64_t total);

// The row of the status word for the snapshot's direction and type code, with
// the file counter. A word the type code does not list leaves phase, counter and
// bar as they are; an unknown direction changes nothing.
StatusView progressView(const ProgressSnapshot& snapshot);

// The row of a job that has finished: "Klaar", a full bar, the total twice.
StatusView doneView(const ProgressSnapshot& snapshot);

// How the worker's job ended, as the window sees it.
enum class JobEnd { Done, NotRecognised, Failed, Cancelled };

enum class TickStep {
    Show, // apply the view, keep ticking
    CloseAfterDone, // timer off, short wait, close
    CloseNotRecognised, // timer off, longer wait, close, then the message
    CloseNow, // close at once
};

struct Tick {
    StatusView view;
    TickStep step = TickStep::Show;
};

// One status window's sequence of ticks. "Klaar" is shown only once the worker
// has ended with its job done; the next tick closes the window.
class StatusTicker {
public:
    // `end` is empty while the worker runs.
    Tick tick(const ProgressSnapshot& snapshot, std::optional<JobEnd> end);
    bool doneShown() const { return m_doneShown; }

private:
    bool m_doneShown = false;
};

// Where the window goes when centred on the caller's rectangle: each coordinate
// is computed in floating point and truncated toward zero. Empty when the
// rectangle has no width or height (the window stays where it was placed); a
// caller at the screen's edge, at 0, is centred on like any other.
struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Point&) const = default;
};
std::optional<Point> centredPosition(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
    std::int64_t windowWidth, std::int64_t windowHeight);

} // namespace tallyrin::import
