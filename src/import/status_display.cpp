/*
 * Turns a snapshot of a running job into the texts and bar value that one tick shows. The
 * direction and type code select a table of phase rows, the status word selects a row in it, and
 * that row's counter kind decides how the counts appear. The ticker picks between this running
 * view and the finished one; its one flag is the state that lasts from tick to tick. Centring is
 * separate arithmetic that shares nothing with the rest.
 */
#include "import/status_display.h"

#include "core/output_formats.h"
#include "database/type_detection.h"
#include "import/reader_table.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>
#include <vector>

namespace tallyrin::import {

bool sameCode(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        // Going through unsigned char matters: std::tolower is undefined for negative values,
        // which bytes above 127 give where char is signed.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

namespace {

using Row = StatusPhase;
using RowKind = PhaseCounter;

// The rows of a direction and code: an input type code's, or an output format's phases.
std::optional<std::span<const Row>> findRows(bool read, std::string_view code)
{
    if (!read) {
        for (const OutputFormat& format : outputFormats()) {
            if (sameCode(format.code, code))
                return format.phases;
        }
        return std::nullopt;
    }
    // An unrecognised file has no rows: the end of the job shows it.
    if (sameCode(code, database::kTypeUnknown))
        return std::span<const Row>();
    if (const ReaderRow* reader = findReader(code))
        return reader->statusRows;
    return std::nullopt;
}

std::optional<bool> readDirection(std::string_view direction)
{
    if (sameCode(direction, "READ"))
        return true;
    if (sameCode(direction, "WRITE"))
        return false;
    return std::nullopt;
}

double percent(std::int64_t current, std::int64_t total)
{
    // The caller has checked that total is above zero. A count that runs past its total is held at
    // the end: 130 of 120 gives 100, not 108.3.
    const double value = static_cast<double>(current) / static_cast<double>(total) * 100.0;
    return std::clamp(value, 0.0, 100.0);
}

} // namespace

std::string countText(std::int64_t current, std::int64_t total)
{
    return std::to_string(current) + " / " + std::to_string(total);
}

StatusView progressView(const ProgressSnapshot& s)
{
    StatusView view;
    const std::optional<bool> read = readDirection(s.direction);
    if (!read)
        return view;
    // Set before the row lookup, so the file counter moves on even when the type code has no rows.
    view.fileText = countText(s.fileCurrent, s.fileCount);
    const auto rows = findRows(*read, s.typeCode);
    if (!rows)
        return view;
    for (const Row& row : *rows) {
        if (!sameCode(row.word, s.status))
            continue;
        view.phaseText = std::string(row.text);
        switch (row.counter) {
        case RowKind::Start:
            view.counterText = "0 / 0";
            view.barPercent = 0.0;
            break;
        case RowKind::Counting:
            view.counterText = countText(s.current, s.total);
            // With 30 of 120 the bar stands at 25; a total of zero would mean a division by zero,
            // so the bar goes busy instead.
            if (s.total > 0)
                view.barPercent = percent(s.current, s.total);
            else
                view.barBusy = true;
            break;
        case RowKind::CountOnly:
            view.counterText = std::to_string(s.current);
            break;
        case RowKind::Full:
            view.counterText = countText(s.total, s.total);
            view.barPercent = 100.0;
            break;
        }
        // The first row with the word wins; later rows with the same word are not looked at.
        break;
    }
    return view;
}

StatusView doneView(const ProgressSnapshot& s)
{
    StatusView view;
    if (readDirection(s.direction))
        view.fileText = countText(s.fileCurrent, s.fileCount);
    view.phaseText = "Klaar";
    view.counterText = countText(s.total, s.total);
    view.barPercent = 100.0;
    return view;
}

Tick StatusTicker::tick(const ProgressSnapshot& snapshot, std::optional<JobEnd> end)
{
    Tick result;
    // Tested before `end`, so the tick after "Klaar" closes the window whatever the caller passes
    // then.
    if (m_doneShown) {
        result.step = TickStep::CloseAfterDone;
        return result;
    }
    if (!end) {
        result.view = progressView(snapshot);
        return result;
    }
    switch (*end) {
    case JobEnd::Done:
        result.view = doneView(snapshot);
        m_doneShown = true;
        break;
    case JobEnd::NotRecognised:
        if (readDirection(snapshot.direction))
            result.view.fileText = countText(snapshot.fileCurrent, snapshot.fileCount);
        result.step = TickStep::CloseNotRecognised;
        break;
    case JobEnd::Failed:
    case JobEnd::Cancelled:
        result.step = TickStep::CloseNow;
        break;
    }
    return result;
}

std::optional<Point> centredPosition(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
    std::int64_t windowWidth, std::int64_t windowHeight)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const auto place = [](std::int64_t origin, std::int64_t outer, std::int64_t inner) {
        // The half is added before truncation: origin -10, outer 101, inner 100 gives -9.5 and so
        // -9, where integer division would give -10.
        const double value = static_cast<double>(origin) + static_cast<double>(outer - inner) / 2.0;
        return static_cast<std::int64_t>(value); // truncates toward zero
    };
    return Point { place(left, width, windowWidth), place(top, height, windowHeight) };
}

} // namespace tallyrin::import
