/*
 * Runs the menu commands that repair, merge or clean up the working database.
 * addRepairMenuCommands binds them to item names, and each click builds a new
 * RepairCommandServices through which the command asks its questions, does its work and reports.
 * Repairs, merging, deleting accounts and converting countries go through onWorker, which runs the
 * job behind a busy window while the command waits; the job writes its outcome into a local of the
 * command, read only afterwards. Dropping the cache runs directly.
 */
#include "app/ui/repair_menu_commands.h"

#include "app/ui/main_window.h"
#include "core/dataset_cache.h"
#include "core/shared_state.h"
#include "core/ui/choice_windows.h"
#include "core/ui/qt_helpers.h"
#include "database/country_repair.h"
#include "database/fill_in_jobs.h"
#include "database/maintenance_connection.h"
#include "platform/folders.h"

#include <QMessageBox>

namespace tallyrin::app {

namespace {

void showFailure(QWidget* parent, const RepairCommandServices& s, const Error& error)
{
    s.showMessage(parent, "Fout bij updaten: " + qs(error.message));
}

// The engine's work on a worker, behind the busy window; the callers read what
// it wrote after the join.
void onWorker(
    QWidget* parent, const RepairCommandServices& s, const QString& description, const std::function<void()>& work)
{
    // The job itself reports success whatever the work did, because the real outcome sits in the
    // variable the work captured. That is why the status of the busy run is discarded below. The
    // work is held by reference, so a replaced runBusy must finish the job before it returns.
    BusyWork job = [&work](JobContext&) {
        work();
        return Status::success();
    };
    // With an empty runBusy the job still runs, with the same non-cancellable options as the
    // default one.
    if (s.runBusy) {
        (void)s.runBusy(parent, description, std::move(job));
        return;
    }
    BusyJobOptions options;
    options.cancellable = false;
    (void)runBusyJob(parent, description, std::move(job), options);
}

const QString kRepairing = QStringLiteral("Bezig met bijwerken van de werkdatabase...");

} // namespace

RepairCommandServices defaultRepairCommandServices()
{
    RepairCommandServices s;
    s.database = workingDatabasePath();
    s.confirm = [](QWidget* parent, const QString& question) {
        QMessageBox box(
            QMessageBox::NoIcon, QString(), question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
        // No, Cancel, Escape and closing the box all count as a refusal.
        return box.exec() == QMessageBox::Yes;
    };
    s.showMessage = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
        box.exec();
    };
    s.askChoice = [](QWidget* parent, const std::string& choice) {
        WindowSoortkeuze dialog(choice, parent);
        dialog.exec();
        return dialog.answer();
    };
    // The lambdas below each keep their own copy of this path. Changing s.database afterwards
    // moves only the existence checks of the commands, not the file the jobs work on.
    const std::filesystem::path file = s.database;
    s.refusal = [file](database::Repair repair) { return database::repairRefusal(file, repair); };
    s.repair = [file](database::Repair repair) { return database::runRepair(file, repair); };
    s.merge = [file] { return database::mergeAdministrations(file); };
    s.deleteZeroAccounts
        = [file](bool openingBalanceOnly) { return database::FunctieDELETEaccID(file, openingBalanceOnly); };
    s.countriesToIso = [file] { return database::iUpdateAdressenCountryToISO2(file, folders::resourcesFolder()); };
    s.dropCache = [file] { return DatasetCACHE::drop(file); };
    s.refreshMainWindow = [](QWidget* parent) {
        // A parent that is null or not a MainWindow gives a null cast, and the refresh is skipped.
        if (auto* window = qobject_cast<MainWindow*>(parent))
            window->updateFileOpen();
    };
    s.runBusy = [](QWidget* parent, const QString& description, BusyWork work) {
        BusyJobOptions options;
        options.cancellable = false;
        return runBusyJob(parent, description, std::move(work), options);
    };
    return s;
}

void runRepairCommand(QWidget* parent, database::Repair repair, const RepairCommandServices& s)
{
    // A working database that cannot be read: nothing to repair, nothing said.
    if (!std::filesystem::exists(s.database))
        return;
    // Three outcomes: a failed Result ends the command silently, a filled optional holds the
    // reason to show, and an empty optional lets the repair go on to its question.
    auto refusal = s.refusal(repair);
    if (!refusal)
        return;
    if (*refusal) {
        s.showMessage(parent, qs(**refusal));
        return;
    }
    const database::RepairText& text = database::repairText(repair);
    if (!s.confirm(parent, qs(text.question)))
        return;
    // Starts as cancelled, so a job that never ran is reported as a failure and not as a success.
    Status done = Error::cancelled();
    onWorker(parent, s, kRepairing, [&] { done = s.repair(repair); });
    // A repair in which only the compaction failed still counts as done: the user gets the success
    // text, with the compaction notice added on a new line.
    const bool compactionFailed = database::onlyCompactionFailed(done);
    if (!done && !compactionFailed) {
        showFailure(parent, s, done.error());
        return;
    }
    QString success = qs(text.success);
    if (repair == database::Repair::RemoveBsn)
        success += "\n" + QString(kBsnCopiesNote);
    if (compactionFailed)
        success += "\n" + qs(database::compactionNotice(done.error()));
    s.showMessage(parent, success);
}

void runMergeCommand(QWidget* parent, const RepairCommandServices& s)
{
    if (!std::filesystem::exists(s.database))
        return;
    if (!s.confirm(parent, kMergeQuestion))
        return;
    Result<database::MergeOutcome> merged = Error::cancelled();
    onWorker(parent, s, QStringLiteral("Bezig met samenvoegen van de auditfiles..."), [&] { merged = s.merge(); });
    if (!merged) {
        s.showMessage(parent, "Fout bij samenvoegen: " + qs(merged.error().message));
        return;
    }
    // Refreshed before the message, so the banner already shows the merged state while the box is
    // open.
    s.refreshMainWindow(parent);
    s.showMessage(parent, "Succesvol auditfiles samengevoegd");
}

void runZeroAccountsCommand(QWidget* parent, const RepairCommandServices& s)
{
    if (!s.confirm(parent, kZeroAccountsQuestion))
        return;
    const std::string answer = s.askChoice(parent, kZeroAccountsChoice);
    // Any other answer, an empty one included, ends the command without a change.
    if (answer != "1" && answer != "2")
        return;
    Status done = Error::cancelled();
    // Answer "2" passes true and limits the deletion to the opening balance; "1" passes false.
    onWorker(parent, s, kRepairing, [&] { done = s.deleteZeroAccounts(answer == "2"); });
    if (!done) {
        showFailure(parent, s, done.error());
        return;
    }
    s.showMessage(parent, "Succesvol overbodige grootboekrekeningnummers verwijderd");
    // The cache is dropped only after a successful deletion, since its results may still count the
    // removed accounts. If dropping fails, that error follows the success message and the deletion
    // stands.
    if (const Result<bool> dropped = s.dropCache(); !dropped.ok())
        showFailure(parent, s, dropped.error());
}

// Asks nothing beforehand. The number of changed records is shown even when it is 0.
void runCountryNamesCommand(QWidget* parent, const RepairCommandServices& s)
{
    Result<std::int64_t> count = Error::cancelled();
    onWorker(parent, s, kRepairing, [&] { count = s.countriesToIso(); });
    if (!count) {
        showFailure(parent, s, count.error());
        return;
    }
    s.showMessage(parent, QString::number(*count) + " records geupdate");
}

void runDropCacheCommand(QWidget* parent, const RepairCommandServices& s)
{
    // An error and a dropped cache each get a message; false, meaning nothing was dropped, stays
    // silent. ok() is tested first because value() needs a successful Result.
    const Result<bool> dropped = s.dropCache();
    if (!dropped.ok())
        s.showMessage(parent, "Fout bij verwijderen cache: " + qs(dropped.error().message));
    else if (dropped.value())
        s.showMessage(parent, "Cache verwijderd!");
}

void addRepairMenuCommands(std::map<std::string, std::function<void(MainWindow&, int)>, std::less<>>& commands,
    std::function<RepairCommandServices()> make)
{
    for (const database::RepairText& text : database::repairTexts()) {
        // Copied out of the loop so that the command keeps the value itself and not a reference to
        // the table entry.
        const database::Repair repair = text.repair;
        commands[std::string(text.item)] = [make, repair](MainWindow& w, int) { runRepairCommand(&w, repair, make()); };
    }
    // make() runs at the click, not here, so each command works on the database path that holds at
    // that moment.
    commands["MIadfMERGE"] = [make](MainWindow& w, int) { runMergeCommand(&w, make()); };
    commands["MIverwijderNulAccID"] = [make](MainWindow& w, int) { runZeroAccountsCommand(&w, make()); };
    commands["MIcounties2ISO2"] = [make](MainWindow& w, int) { runCountryNamesCommand(&w, make()); };
    commands["MIcasheverwijderen"] = [make](MainWindow& w, int) { runDropCacheCommand(&w, make()); };
}

} // namespace tallyrin::app
