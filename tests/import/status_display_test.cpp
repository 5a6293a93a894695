/*
 * Checks how a progress snapshot turns into what the status window shows, and when that window
 * closes. progressView gets a snapshot alone: direction, type code and status word pick the phase,
 * counter and bar, and an empty optional means that part of the window stays as it is.
 * StatusTicker combines the same snapshot with the way the worker ended and remembers earlier
 * ticks, so the order of calls matters there. centredPosition is plain arithmetic and is tested
 * apart from the other two.
 */
#include "import/status_display.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tallyrin::import;

namespace {

// The file position is fixed at 2 of 3, so a view that shows the file counter must read "2 / 3". A
// test that needs another position overwrites both fields afterwards.
ProgressSnapshot snap(
    std::string direction, std::string code, std::string status, std::int64_t current = 0, std::int64_t total = 0)
{
    ProgressSnapshot s;
    s.direction = std::move(direction);
    s.typeCode = std::move(code);
    s.status = std::move(status);
    s.current = current;
    s.total = total;
    s.fileCurrent = 2;
    s.fileCount = 3;
    return s;
}

// Takes the place of an empty optional, so the table can hold plain strings and a failed
// comparison prints readable text. It must differ from every real phase or counter text.
const std::string kKeep = "<keep>";

std::string orKeep(const std::optional<std::string>& value)
{
    return value ? *value : kKeep;
}

} // namespace

// One row per case: what a tick shows for a direction, type code and status word.
TEST(StatusDisplay, RowsPerDirectionCodeAndWord)
{
    struct Case {
        const char* direction;
        const char* code;
        const char* word;
        std::int64_t current;
        std::int64_t total;
        std::string phase;
        std::string counter;
        std::optional<double> bar; // nullopt: bar unchanged
    };
    // START, HEAD and SQL rows show 0 / 0 whatever the snapshot counts. GRB and REL under READ 10
    // show the total twice, so 3 of 1000 becomes 1000 / 1000 at 100 percent; under the other
    // listed codes they show the bare count and leave the bar. The remaining listed words show
    // current / total with the matching percentage: 5000 of 1000000 gives 0.5. Upper and lower
    // case are equal, and -3 of 8 keeps its sign in the text while the bar stops at 0.
    const Case cases[] = {
        { "READ", "10", "START", 5, 9, "Start inlezen auditfile", "0 / 0", 0.0 },
        { "READ", "10", "TRAN", 250, 1000, "Lezen van transactieregels", "250 / 1000", 25.0 },
        { "READ", "10", "GRB", 3, 1000, "Grootboek details toevoegen database", "1000 / 1000", 100.0 },
        { "READ", "10", "REL", 3, 1000, "Relaties toevoegen aan database", "1000 / 1000", 100.0 },
        { "READ", "30", "GRB", 17, 1000, "Grootboek details inlezen", "17", std::nullopt },
        { "READ", "40", "REL", 4, 0, "Relatie details inlezen", "4", std::nullopt },
        { "READ", "saft", "TRAN", 5000, 1000000, "Lezen van transactieregels", "5000 / 1000000", 0.5 },
        { "read", "XAS", "tran", 50, 200, "Lezen van looncomponenten (bedrag)", "50 / 200", 25.0 },
        { "READ", "XAA", "START", 1, 1, "Start inlezen auditfile", "0 / 0", 0.0 },
        { "READ", "xar", "GRB", 8, 1, "Grootboek details inlezen", "8", std::nullopt },
        { "READ", "fecxml", "TRAN", 7, 14, "Lezen van transactieregels", "7 / 14", 50.0 },
        { "WRITE", "10", "HEAD", 1, 2, "Header aanmaken", "0 / 0", 0.0 },
        { "WRITE", "20", "GROOT", 1, 4, "Grootboek aanmaken", "1 / 4", 25.0 },
        { "WRITE", "32", "BASIC", 3, 4, "Basicstabel aanmaken", "3 / 4", 75.0 },
        { "WRITE", "40", "RELA", 2, 8, "Relatietabel aanmaken", "2 / 8", 25.0 },
        { "WRITE", "95", "SQL", 2, 8, "Gegevens voorbereiden database", "0 / 0", 0.0 },
        { "WRITE", "97", "TRAN", 8, 8, "Transactieregels wegschrijven", "8 / 8", 100.0 },
        { "WRITE", "98", "HEAD", 8, 8, "Header aanmaken", "0 / 0", 0.0 },
        { "WRITE", "96", "TRAN", -3, 8, "Transactieregels wegschrijven", "-3 / 8", 0.0 },
        // Words the code does not list leave phase, counter and bar alone.
        { "READ", "30", "OPENB", 4, 8, kKeep, kKeep, std::nullopt },
        { "READ", "xas", "START", 4, 8, kKeep, kKeep, std::nullopt },
        { "WRITE", "97", "START", 4, 8, kKeep, kKeep, std::nullopt },
        { "WRITE", "98", "DAGB", 4, 8, kKeep, kKeep, std::nullopt },
        { "WRITE", "10", "GROOT", 4, 8, kKeep, kKeep, std::nullopt },
        { "READ", "99", "TRAN", 4, 8, kKeep, kKeep, std::nullopt },
        { "READ", "30", "", 4, 8, kKeep, kKeep, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " " + c.code + " " + c.word);
        const StatusView view = progressView(snap(c.direction, c.code, c.word, c.current, c.total));
        EXPECT_EQ(orKeep(view.phaseText), c.phase);
        EXPECT_EQ(orKeep(view.counterText), c.counter);
        // The doubles inside the optionals are compared exactly, so expected percentages should be
        // values that binary holds exactly, such as 0.5 or 25.0.
        EXPECT_EQ(view.barPercent, c.bar);
        // This covers the READ 40 REL row with total 0 as well: a phase that shows a bare count
        // does not turn the bar busy, although its total is missing.
        EXPECT_EQ(view.barBusy, false);
        // The file counter is expected in the keep rows too. An unlisted word holds back phase,
        // counter and bar, but not the file position.
        EXPECT_EQ(orKeep(view.fileText), "2 / 3");
    }
}

TEST(StatusDisplay, BarIsClampedAndBusyWithoutTotal)
{
    // Subledger lines count past the total; a phase without a total has no bar value.
    StatusView over = progressView(snap("READ", "30", "TRAN", 1500, 1000));
    // 1500 of 1000 would be 150 percent. Only the bar is limited to 100; the counter text keeps
    // the real numbers.
    EXPECT_EQ(over.barPercent, std::optional<double>(100.0));
    EXPECT_EQ(*over.counterText, "1500 / 1000");

    // No percentage exists for a total of 0, so the busy flag takes its place and barPercent stays
    // empty, while the counter still shows the 42.
    StatusView noTotal = progressView(snap("READ", "xaa", "TRAN", 42, 0));
    EXPECT_EQ(noTotal.barBusy, true);
    EXPECT_EQ(noTotal.barPercent, std::nullopt);
    EXPECT_EQ(*noTotal.counterText, "42 / 0");

    // A negative total is handled like a zero one instead of giving a negative percentage.
    StatusView negativeTotal = progressView(snap("WRITE", "10", "TRAN", 1, -5));
    EXPECT_EQ(negativeTotal.barBusy, true);
}

TEST(StatusDisplay, UnknownDirectionChangesNothing)
{
    // Code 10 with TRAN is listed for both known directions, so the direction alone empties this
    // view. Unlike an unlisted word, it drops the file counter as well.
    const StatusView view = progressView(snap("PRINT", "10", "TRAN", 1, 2));
    EXPECT_EQ(view.phaseText, std::nullopt);
    EXPECT_EQ(view.counterText, std::nullopt);
    EXPECT_EQ(view.fileText, std::nullopt);
    EXPECT_EQ(view.barPercent, std::nullopt);
}

TEST(StatusTicker, KlaarOnlyAfterTheWorkerEndedDoneThenCloses)
{
    StatusTicker ticker;
    ProgressSnapshot s = snap("WRITE", "40", "TRAN", 10, 20);
    s.fileCurrent = 1;
    s.fileCount = 1;

    // An empty end means the worker is still running, so the tick passes on the ordinary progress
    // view.
    Tick running = ticker.tick(s, std::nullopt);
    EXPECT_EQ(running.step, TickStep::Show);
    EXPECT_EQ(*running.view.phaseText, "Transactieregels wegschrijven");

    // The snapshot still says 10 of 20. The final view fills the counter up to the total, so a
    // last count that was never reported does not leave the window at half.
    Tick done = ticker.tick(s, JobEnd::Done);
    EXPECT_EQ(done.step, TickStep::Show);
    EXPECT_EQ(*done.view.phaseText, "Klaar");
    EXPECT_EQ(*done.view.counterText, "20 / 20");
    EXPECT_EQ(done.view.barPercent, std::optional<double>(100.0));
    EXPECT_EQ(*done.view.fileText, "1 / 1");
    EXPECT_EQ(ticker.doneShown(), true);

    // The arguments are the same as in the previous tick. Only the ticker's memory of having shown
    // the final view makes this one close, which gives that view one tick on screen. The closing
    // tick carries no phase text.
    Tick closing = ticker.tick(s, JobEnd::Done);
    EXPECT_EQ(closing.step, TickStep::CloseAfterDone);
    EXPECT_EQ(closing.view.phaseText, std::nullopt);
}

TEST(StatusTicker, OtherEndsNeverShowKlaar)
{
    const struct {
        JobEnd end;
        TickStep step;
    } cases[] = {
        { JobEnd::Failed, TickStep::CloseNow },
        { JobEnd::Cancelled, TickStep::CloseNow },
        { JobEnd::NotRecognised, TickStep::CloseNotRecognised },
    };
    // A new ticker per case keeps one end from influencing the next. These ends close on the first
    // tick, without the extra tick that a finished job gets.
    for (const auto& c : cases) {
        StatusTicker ticker;
        const Tick tick = ticker.tick(snap("READ", "00", "", 0, 0), c.end);
        EXPECT_EQ(tick.step, c.step);
        EXPECT_NE(tick.view.phaseText, std::optional<std::string>("Klaar"));
        EXPECT_EQ(ticker.doneShown(), false);
    }
    // The unrecognised file's number stays in the file counter.
    StatusTicker ticker;
    EXPECT_EQ(*ticker.tick(snap("READ", "00", ""), JobEnd::NotRecognised).view.fileText, "2 / 3");
}

TEST(StatusWindowPlacement, CentresOnCallerTruncatingTowardZero)
{
    // The position is the caller's corner plus half the size difference with the 472 by 220
    // window: 100 + (740 - 472) / 2 = 234 and 80 + (460 - 220) / 2 = 200. A caller narrower than
    // the window gives a negative offset, where truncating and rounding down differ: -25.5 must
    // become -25, not -26. A width or height of zero or less gives no position.
    const struct {
        std::int64_t left, top, width, height;
        std::optional<Point> expected;
    } cases[] = {
        { 100, 80, 740, 460, Point { 234, 200 } },
        { 100, 80, 741, 460, Point { 234, 200 } }, // 234.5
        { 10, 80, 401, 460, Point { -25, 200 } }, // -25.5 truncated, not rounded down
        { 0, 0, 740, 460, Point { 134, 120 } }, // at the screen's corner, as a maximised window
        { 100, 80, 740, -1, std::nullopt },
        { 100, 80, 0, 460, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(centredPosition(c.left, c.top, c.width, c.height, 472, 220), c.expected);
}
