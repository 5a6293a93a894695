// The result window on a table of TALLYRIN_BENCH_ROWS rows (default a million)
// of 20 columns (every column type) beside the same window on 30,000 rows, the
// floor, in the same run: time from show() to the first painted frame (its
// median in milliseconds beside the large table's ratio to the floor) and the
// memory the window adds, one batch of 30,000 rows, scrolling from the top to
// the bottom, the sum over a selection of 100,000 rows and copying every loaded
// row; the first paint of a card of as many lines held as references to
// a working database's lines; and the first paint of the search-term detail
// lines of ten terms at the real density (three common words) on
// TALLYRIN_BENCH_TERM_LINES generated lines (default 1,000,000; 5.35 M rows
// at 10 M lines, the risk bench's "mixed 10"), from the table handed to the
// window until its first paint is done, with the process's peak memory
// (VmHWM) from before its windows. Its database is kept in the temp folder
// and reused for the same size. The tables of FirstPaintAfterShow stay held
// for the run: TALLYRIN_BENCH_ROWS=30000 keeps them small. Offscreen.

#include "analysis/analysis_engine.h"
#include "core/dataset.h"
#include "support/measure.h"
#include "support/search_term_data.h"
#include "support/working_database.h"
#include "views/result_titles.h"
#include "views/ui/result_table_model.h"
#include "views/ui/result_window.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using tallyrin::Dataset;
using namespace tallyrin::views;

namespace {

constexpr int kColumns = 20;

// The large table's rows, and the floor's and the selection's, no larger.
std::int64_t largeRows = 1000000;
std::int64_t floorRows = 30000;
std::int64_t selectionRows = 100000;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "result_window_bench: %s\n", message.c_str());
    std::exit(1);
}

std::int64_t residentKb()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long size = 0;
    long resident = 0;
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return resident * 4;
}

std::shared_ptr<const Dataset> table(std::int64_t rows)
{
    static std::map<std::int64_t, std::shared_ptr<const Dataset>> made;
    if (auto it = made.find(rows); it != made.end())
        return it->second;
    auto t = std::make_shared<Dataset>();
    const std::int64_t types[] = { 4, 1, 3, 2, 5, 6, 7 };
    const char* names[] = { "accID", "desc", "trDt", "amnt", "aantal", "mixed", "vink" };
    for (int c = 0; c < kColumns; ++c)
        t->AddHead(std::string(names[c % 7]) + std::to_string(c), types[c % 7]);
    t->reserve(static_cast<std::size_t>(rows) * kColumns, static_cast<std::size_t>(rows) * kColumns * 9);
    std::string cell;
    for (std::int64_t r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            switch (types[c % 7]) {
            case 4:
                cell = std::to_string(1000 + r % 800);
                break;
            case 1:
                cell = "Omschrijving " + std::to_string(r);
                break;
            case 3:
                cell = "2024-0" + std::to_string(1 + r % 9) + "-1" + std::to_string(r % 10);
                break;
            case 2:
                cell = std::to_string(r % 100000) + "." + std::to_string(10 + r % 90);
                break;
            case 5:
                cell = std::to_string(r);
                break;
            case 6:
                cell = (r % 3 == 0 ? "R" : r % 3 == 1 ? "I" : "S") + std::to_string(r % 5000);
                break;
            default:
                cell = r % 2 ? "true" : "false";
                break;
            }
            t->appendCell(cell);
        }
        t->appendRowTag(std::to_string(r + 1));
    }
    t->bRowtag = true;
    made.emplace(rows, t);
    return t;
}

std::int64_t copiedBytes = 0;

ResultWindowServices quietServices()
{
    ResultWindowServices s;
    s.readSetting = [](const std::string&) { return std::string(); };
    s.writeSetting = [](const std::string&, const std::string&) {};
    s.setClipboard = [](const QString& text) { copiedBytes = text.size(); };
    return s;
}

// Scrolls to the end of the loaded rows and lets the view take the next batch
// and lay itself out.
// Shows the window and waits until the platform has exposed it.
void showExposed(QWidget& window)
{
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void nextBatch(QTableView& list)
{
    list.scrollToBottom();
    QCoreApplication::processEvents();
}

ResultWindowInput input(std::int64_t rows)
{
    ResultWindowInput in;
    in.table = table(rows);
    in.instruct = "1";
    in.windowName = "Grootboekmutaties";
    in.family = "FIN";
    return in;
}

// Quits a loop at the first paint of the list.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QEventLoop& loop)
        : m_loop(loop)
    {
    }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            QMetaObject::invokeMethod(&m_loop, "quit", Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

// The time from making the window on `in` to its list's first paint, in ms;
// the iteration's time.
double firstPaintMs(benchmark::State& state, const ResultWindowInput& in)
{
    QElapsedTimer clock;
    clock.start();
    ADFWindowDetails window(in, quietServices());
    QEventLoop loop;
    FirstPaint watch(loop);
    window.LBdetails()->viewport()->installEventFilter(&watch);
    window.show();
    if (!watch.painted)
        loop.exec();
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The floor's median first paint, for the large table's ratio.
double floorPaintMs = 0;

void FirstPaintAfterShow(benchmark::State& state)
{
    const std::int64_t rows = state.range(0);
    table(rows); // built outside the timing
    std::int64_t added = 0;
    std::vector<double> paints;
    for (auto _ : state) {
        const std::int64_t before = residentKb();
        paints.push_back(firstPaintMs(state, input(rows)));
        added = residentKb() - before;
    }
    state.counters["window_kb"] = static_cast<double>(added);
    // The absolute time beside the ratio: the goal is both.
    std::sort(paints.begin(), paints.end());
    const double median = paints.empty() ? 0 : paints[paints.size() / 2];
    state.counters["median_ms"] = median;
    if (state.range(1) == 0)
        floorPaintMs = median;
    else if (floorPaintMs > 0)
        state.counters["vs_floor"] = median / floorPaintMs;
}

// A new card whose rows are references to the `rows` lines of one account
// in a working database made for it (removed at the end), none of its pages
// read yet.
std::filesystem::path g_linesDatabase;
std::filesystem::path fillLines(std::int64_t rows);
std::shared_ptr<const Dataset> cardOfLines(std::int64_t rows)
{
    static std::map<std::int64_t, std::filesystem::path> made;
    if (auto it = made.find(rows); it == made.end())
        made[rows] = fillLines(rows);
    tallyrin::ADFanalyse engine;
    engine.fDatabase = made[rows];
    engine.accID = "1000";
    auto card = engine.DSanalyse(5);
    if (!card || card->table->rowcount() != rows || !card->table->holdsLines())
        fail("the card of lines");
    return card->table;
}

std::filesystem::path fillLines(std::int64_t rows)
{
    g_linesDatabase = std::filesystem::temp_directory_path() / ("result_window_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_linesDatabase);
    const std::filesystem::path file = g_linesDatabase / "data.sqlite";
    tallyrin::bench::makeOneAccountDatabase(file.string(), rows);
    return file;
}

// The first paint of a card of references to lines, beside the floor of
// FirstPaintAfterShow (a table of 30,000 rows of copied cells).
void FirstPaintOfLines(benchmark::State& state)
{
    const std::int64_t rows = state.range(0);
    std::vector<double> paints;
    for (auto _ : state) {
        ResultWindowInput in;
        in.table = cardOfLines(rows);
        in.instruct = "1";
        in.windowName = "Grootboekkaart";
        in.family = "FIN";
        paints.push_back(firstPaintMs(state, in));
    }
    std::sort(paints.begin(), paints.end());
    const double median = paints.empty() ? 0 : paints[paints.size() / 2];
    state.counters["median_ms"] = median;
    if (floorPaintMs > 0)
        state.counters["vs_floor"] = median / floorPaintMs;
    std::printf("result_window_bench: first paint of a card of %lld lines held as references: median %.1f ms "
                "(%.2fx the first paint of 30,000 copied rows), peak %lld MiB\n",
        static_cast<long long>(rows), median, floorPaintMs > 0 ? median / floorPaintMs : 0.0,
        static_cast<long long>(tallyrin::bench::peakMemoryKb() / 1024));
}

// The search-term detail lines of ten terms, three of them common words, on
// `lines` generated lines; the database and its settings made once.
std::shared_ptr<const Dataset> searchTermLines(std::int64_t lines)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tallyrin_result_window_terms_" + std::to_string(lines));
    const fs::path data = folder / "data.sqlite";
    const fs::path settings = folder / "main.sqlite";
    if (!fs::exists(data)) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        tallyrin::bench::makeSearchTermLines(folder / "making.sqlite", lines);
        fs::rename(folder / "making.sqlite", data);
    }
    tallyrin::bench::makeSearchTermSettings(settings, 10, tallyrin::bench::TermKind::Mixed);
    tallyrin::ADFanalyse engine;
    engine.fDatabase = data;
    engine.settingsLocation.file = settings;
    engine.settingsLocation.key = "";
    if (!engine.LaadZoektermenFraude().ok())
        fail("the search terms");
    auto found = engine.DSzoektermdetailsFIN();
    if (!found || !found->table->holdsLines())
        fail("the search-term detail lines");
    return found->table;
}

// The first paint of the search-term detail lines, beside the floor of
// FirstPaintAfterShow (a table of 30,000 rows of copied cells). The peak is
// the process's from a reset before the first window.
void FirstPaintOfTermLines(benchmark::State& state)
{
    const std::int64_t lines = state.range(0);
    const std::shared_ptr<const Dataset> found = searchTermLines(lines);
    std::vector<double> paints;
    tallyrin::bench::resetPeakMemory();
    for (auto _ : state)
        paints.push_back(firstPaintMs(state, resultWindowInput(found, std::string(titles::kZoektermDetails))));
    const std::int64_t peakKb = tallyrin::bench::peakMemoryKb();
    std::sort(paints.begin(), paints.end());
    const double median = paints.empty() ? 0 : paints[paints.size() / 2];
    state.counters["rows"] = static_cast<double>(found->rowcount());
    state.counters["median_ms"] = median;
    state.counters["peakMiB"] = static_cast<double>(peakKb) / 1024.0;
    if (floorPaintMs > 0)
        state.counters["vs_floor"] = median / floorPaintMs;
    std::printf("result_window_bench: first paint of the search-term detail lines (mixed 10) of %lld lines, %lld "
                "rows: median %.1f ms (goal < 50 ms; %.2fx the first paint of 30,000 copied rows, %.1f ms), peak "
                "%lld MiB\n",
        static_cast<long long>(lines), static_cast<long long>(found->rowcount()), median,
        floorPaintMs > 0 ? median / floorPaintMs : 0.0, floorPaintMs, static_cast<long long>(peakKb / 1024));
}

void OneBatch(benchmark::State& state)
{
    const std::int64_t rows = state.range(0);
    ADFWindowDetails window(input(rows), quietServices());
    showExposed(window);
    QTableView& list = *window.LBdetails();
    ResultTableModel& model = *window.model();
    std::int64_t batches = 0;
    for (auto _ : state) {
        if (model.shownRows() >= model.totalRows()) {
            state.SkipWithError("table fully loaded");
            break;
        }
        const std::int64_t before = model.shownRows();
        nextBatch(list); // the view asks for the next batch
        list.viewport()->repaint();
        if (model.shownRows() > before)
            ++batches;
    }
    state.counters["batches"] = static_cast<double>(batches);
}

void ScrollTopToBottom(benchmark::State& state)
{
    const std::int64_t rows = state.range(0);
    std::int64_t frames = 0;
    std::int64_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t before = residentKb();
        ADFWindowDetails window(input(rows), quietServices());
        showExposed(window);
        QTableView& list = *window.LBdetails();
        QScrollBar& bar = *list.verticalScrollBar();
        state.ResumeTiming();
        // A page at a time over the loaded rows, batches joining at the end,
        // until the last row is painted: 2,000 frames spread over the table.
        frames = 0;
        const std::int64_t step = std::max<std::int64_t>(1, rows / 2000);
        std::int64_t top = 0;
        while (true) {
            bar.setValue(static_cast<int>(std::min<std::int64_t>(top, bar.maximum())));
            list.viewport()->repaint();
            ++frames;
            if (bar.value() >= bar.maximum()) {
                if (window.model()->shownRows() >= window.model()->totalRows())
                    break;
                QCoreApplication::processEvents(); // the view takes the batch and lays itself out
            }
            top = std::min<std::int64_t>(top + step, bar.maximum());
        }
        added = residentKb() - before;
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["window_kb_all_rows"] = static_cast<double>(added);
}

void SelectionSum(benchmark::State& state)
{
    const std::int64_t selected = state.range(0);
    ADFWindowDetails window(input(largeRows), quietServices());
    showExposed(window);
    QTableView& list = *window.LBdetails();
    while (window.model()->rowCount() < selected)
        nextBatch(list);
    ResultTableModel& model = *window.model();
    window.LBdetails_CellClick(0, 3); // the amount column
    const QItemSelection all(model.index(0, 0), model.index(static_cast<int>(selected - 1), kColumns - 1));
    for (auto _ : state) {
        list.selectionModel()->select(all, QItemSelectionModel::ClearAndSelect); // sums
        benchmark::DoNotOptimize(model.data(model.index(0, 3), Qt::ToolTipRole));
        state.PauseTiming();
        list.selectionModel()->clearSelection();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * selected);
}

void CopyLoadedRows(benchmark::State& state)
{
    ADFWindowDetails window(input(largeRows), quietServices());
    showExposed(window);
    for (auto _ : state)
        window.LBdetails_ContextualMenuAction("Alle regels naar klembord");
    state.SetItemsProcessed(state.iterations() * window.model()->rowCount());
    state.counters["bytes"] = static_cast<double>(copiedBytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    largeRows = tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_ROWS", largeRows, 1, fail);
    floorRows = std::min(floorRows, largeRows);
    selectionRows = std::min(selectionRows, largeRows);
    const auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("FirstPaintAfterShow", FirstPaintAfterShow)
        ->Args({ floorRows, 0 })
        ->Args({ largeRows, 1 })
        ->UseManualTime()
        ->Unit(ms)
        ->Iterations(5);
    benchmark::RegisterBenchmark("FirstPaintOfLines", FirstPaintOfLines)
        ->Arg(largeRows)
        ->UseManualTime()
        ->Unit(ms)
        ->Iterations(5);
    benchmark::RegisterBenchmark("FirstPaintOfTermLines", FirstPaintOfTermLines)
        ->Arg(tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_TERM_LINES", 1000000, 1, fail))
        ->UseManualTime()
        ->Unit(ms)
        ->Iterations(5);
    benchmark::RegisterBenchmark("OneBatch", OneBatch)->Arg(largeRows)->Unit(ms)->Iterations(20);
    benchmark::RegisterBenchmark("ScrollTopToBottom", ScrollTopToBottom)
        ->Arg(floorRows)
        ->Arg(largeRows)
        ->Unit(ms)
        ->Iterations(1);
    benchmark::RegisterBenchmark("SelectionSum", SelectionSum)->Arg(selectionRows)->Unit(ms)->Iterations(10);
    benchmark::RegisterBenchmark("CopyLoadedRows", CopyLoadedRows)->Unit(ms)->Iterations(3);
    benchmark::Initialize(&argc, argv);
    { // fonts, style and platform made ready before the first measurement
        ADFWindowDetails warm(input(10), quietServices());
        showExposed(warm);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_linesDatabase.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(g_linesDatabase, ec);
    }
    return 0;
}
