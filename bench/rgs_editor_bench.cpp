// The RGS code editor on the shipped RGS 3.7 list (4,963 codes) and an
// administration of TALLYRIN_BENCH_ACCOUNTS ledger accounts (default 3,000),
// a third of them without a code and the others linked to codes of levels 3 to
// 5 of the list. Offscreen.
//
// - FirstFill: the window made and shown until it is exposed: the accounts
//   loaded, the code list read and every account's code described, both lists
//   filled and the top of the tree built.
// - Drag: the first accounts (the argument's count, selected as one run)
//   dragged over a closed level-3 folder, which opens, and dropped on one of
//   its level-4 codes, as the windowing system delivers the events.
//
// No floor: the figures are the times the user waits for the window, not a
// multiple of other work.
//
// The list is the one the build makes, in build/resources or in the folder
// named by TALLYRIN_RGS_FOLDER.

#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "reference/rgs_codes.h"
#include "reference/ui/rgs_editor_window.h"
#include "support/measure.h"
#include "writable_database.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::reference;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "rgs_editor_bench: %s\n", what.c_str());
    std::exit(2);
}

fs::path rgsFolder()
{
    const char* named = std::getenv("TALLYRIN_RGS_FOLDER");
    return named && *named ? fs::path(named) : fs::path(TALLYRIN_BENCH_RGS_FOLDER);
}

std::int64_t g_accounts = 3000;
fs::path g_database;

// One administration whose accounts carry codes of the list in list order.
void makeDatabase()
{
    auto codes = readRgsCodes(rgsFolder() / "RGS37.sqlite");
    if (!codes)
        fail(codes.error().message);
    std::vector<std::string> linkable;
    for (const RgsCode& code : *codes)
        if (code.level >= 3)
            linkable.push_back(code.code);
    g_database = fs::temp_directory_path() / ("tallyrin_rgs_editor_bench_" + std::to_string(g_accounts) + ".sqlite");
    fs::remove(g_database);
    if (auto made = database::createWorkingDatabase(g_database, database::financialTables()); !made)
        fail(made.error().message);
    auto db = tallyrin::testing::openWritable(g_database.string());
    if (!db)
        fail(db.error().message);
    if (!db->exec("BEGIN; INSERT INTO Algemeen (companyIdent, fiscalYear) VALUES ('12345678', '2024')"))
        fail("Algemeen");
    auto insert = db->prepare("INSERT INTO Grootboek (accID, accDesc, accTp, leadReference, companyIdent, fiscalYear) "
                              "VALUES (?, ?, ?, ?, '12345678', '2024')");
    if (!insert)
        fail(insert.error().message);
    for (std::int64_t a = 0; a < g_accounts; ++a) {
        const std::string code
            = a % 3 == 0 ? std::string() : linkable[static_cast<std::size_t>(a * 7) % linkable.size()];
        insert->bind(1, std::to_string(10000 + a))
            .bind(2, "Grootboekrekening " + std::to_string(a))
            .bind(3, code.rfind('W', 0) == 0 ? "P" : "B")
            .bind(4, code);
        if (auto done = insert->run(); !done)
            fail(done.error().message);
    }
    if (!db->exec("COMMIT"))
        fail("commit");
}

EditorServices services()
{
    EditorServices s;
    s.database = g_database;
    s.rgsFolder = rgsFolder();
    s.askUnsaved = [](QWidget*) { return UnsavedAnswer::Cancel; };
    s.message = [](QWidget*, const QString& text) { fail(text.toStdString()); };
    return s;
}

void showExposed(QWidget& window)
{
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

QTreeWidgetItem* findCode(QTreeWidget* tree, const QString& code)
{
    QList<QTreeWidgetItem*> open;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        open << tree->topLevelItem(i);
    while (!open.isEmpty()) {
        QTreeWidgetItem* item = open.takeFirst();
        if (item->data(0, Qt::UserRole).toString() == code)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            open << item->child(i);
    }
    fail("no code " + code.toStdString());
}

void FirstFill(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<WindowRGSadd>(services());
        showExposed(*window);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (window->grbDataset().rowcount() != g_accounts)
            fail("accounts not loaded");
    }
    state.counters["accounts"] = static_cast<double>(g_accounts);
}

void Drag(benchmark::State& state)
{
    const int selected = static_cast<int>(std::min<std::int64_t>(state.range(0), g_accounts));
    WindowRGSadd window(services());
    showExposed(window);
    RgsCodeTree* tree = window.LBrgs();
    RgsAccountList* accounts = window.LBgrootboek();
    tree->expandItem(findCode(tree, "WBed"));
    for (auto _ : state) {
        state.PauseTiming();
        // The folder closed and emptied again, so that the hover opens it anew.
        QTreeWidgetItem* folder = findCode(tree, "WBedKan");
        tree->collapseItem(folder);
        qDeleteAll(folder->takeChildren());
        // One run of rows, as a click and a shift-click select them.
        accounts->clearSelection();
        accounts->selectionModel()->select(
            QItemSelection(accounts->model()->index(0, 0), accounts->model()->index(selected - 1, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        state.ResumeTiming();

        std::unique_ptr<QMimeData> payload(accounts->selectionPayload());
        const QPoint over = tree->visualItemRect(folder).center();
        QDragEnterEvent enter(over, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(over, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        QTreeWidgetItem* target = folder->childCount() > 0 ? folder->child(0) : nullptr;
        if (!target)
            fail("the folder did not open");
        const QPoint at = tree->visualItemRect(target).center();
        QDragMoveEvent onTarget(at, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &onTarget);
        QDropEvent drop(at, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &drop);
        QCoreApplication::processEvents();
        if (!drop.isAccepted() || window.grbDataset().GetCell(1, 4) != "WBedKanKan")
            fail("the drop was not taken");
    }
    state.counters["selected"] = selected;
}

} // namespace

BENCHMARK(FirstFill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Drag)->Arg(1)->Arg(100)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_accounts = bench::countFromEnvironment("TALLYRIN_BENCH_ACCOUNTS", 3000, 1, fail);
    makeDatabase();
    { // fonts, style and platform made ready before the first measurement
        WindowRGSadd warm(services());
        showExposed(warm);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove(g_database);
    return 0;
}
