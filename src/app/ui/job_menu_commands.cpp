/*
 * Runs four menu commands that each start a job and act on its result. They reach the dialogs, the
 * database, the job runner and the cache through JobCommandServices, whose real versions
 * defaultJobCommandServices builds. The two code fill-ins share runFillIn; period renumbering
 * takes the same path of question, choice, job, message and cache drop without the type check,
 * while the payroll command goes straight to its job and opens a window with the table.
 * addJobMenuCommands ties the commands to their menu names.
 */
#include "app/ui/job_menu_commands.h"

#include "app/ui/main_window.h"
#include "core/dataset_cache.h"
#include "core/shared_state.h"
#include "core/ui/choice_windows.h"
#include "platform/sqlite.h"
#include "views/result_titles.h"
#include "views/ui/result_window.h"

#include <QMessageBox>

namespace tallyrin::app {

namespace {

bool done(const jobs::JobRunOutcome& outcome)
{
    // A refused run counts as not done, whatever its outcome field says.
    return !outcome.refused && outcome.outcome == JobOutcome::Done;
}

// The job dropped the result cache with its change; a cache left by anything
// else goes too, and a drop that fails is told rather than passed over.
void dropCacheOrTell(QWidget* parent, const JobCommandServices& s)
{
    // The bool inside the result is ignored: having had no cache to drop is not an error.
    if (const Result<bool> dropped = s.dropCache(); !dropped.ok())
        s.showMessage(parent, "Fout bij verwijderen cache: " + QString::fromStdString(dropped.error().message));
}

// The fill-in of relation or VAT codes: the type gate (a database of another
// type, a manually imported one included, is told so), the question, the
// grouping and the job.
void runFillIn(QWidget* parent, const JobCommandServices& s, JobCode code, const char* question, const char* success)
{
    // An unset service and an unreadable database both give nothing, and the command then ends
    // without a message.
    const std::optional<std::string> type = s.auditfileType ? s.auditfileType() : std::nullopt;
    if (!type)
        return;
    // Only the first character decides: "2" and "2x" both pass, while an empty type becomes '\0'
    // and gets the message below.
    const char first = type->empty() ? '\0' : type->front();
    if (first != '1' && first != '2' && first != '3') {
        s.showMessage(parent, kOnlyXaf23Message);
        return;
    }
    // A type starting with 1 is warned about but not stopped; the question that follows still lets
    // the user leave.
    if (first == '1')
        s.showMessage(parent, kFlatAuditfileWarning);
    if (!s.confirm(parent, question))
        return;
    // The chosen text goes on unchanged as the job's parameter; an empty answer ends the command
    // before anything is changed.
    const std::string answer = s.askGrouping(parent, kFillInChoice);
    if (answer.empty())
        return;
    if (!done(s.runJob(parent, code, answer)))
        return;
    s.showMessage(parent, success);
    // Comes last: the job has already succeeded, so a failed drop gets its own message after the
    // success text instead of replacing it.
    dropCacheOrTell(parent, s);
}

} // namespace

// The functions capture nothing, so copies of the set can be kept after this call.
JobCommandServices defaultJobCommandServices()
{
    JobCommandServices s;
    s.auditfileType = []() -> std::optional<std::string> {
        // Opened anew on each call, so the type is that of the working database at that moment.
        auto db = sqlite::Database::openReadOnly(workingDatabasePath().string());
        if (!db)
            return std::nullopt;
        auto statement = db->prepare("SELECT ADFtype FROM Algemeen LIMIT 1");
        if (!statement)
            return std::nullopt;
        // step() gives false both at the end of the rows and on an error, and ok() tells them
        // apart. No record becomes "", which runFillIn answers with a message; an error becomes
        // nothing, which ends it silently.
        if (!statement->step())
            return statement->ok() ? std::optional<std::string>(std::string()) : std::nullopt;
        return statement->text(0);
    };
    s.confirm = [](QWidget* parent, const QString& question) {
        QMessageBox box(
            QMessageBox::NoIcon, QString(), question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
        // No, Cancel and closing the box all give false.
        return box.exec() == QMessageBox::Yes;
    };
    s.showMessage = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
        box.exec();
    };
    s.askGrouping = [](QWidget* parent, const std::string& choice) {
        WindowSoortkeuze dialog(choice, parent);
        dialog.exec();
        return dialog.answer();
    };
    s.askPeriodKind = [](QWidget* parent) {
        WindowSoortPeriode dialog(parent);
        dialog.exec();
        return dialog.answer();
    };
    s.runJob = [](QWidget* parent, JobCode code, const std::string& parameter) {
        return jobs::runJob(parent, code, parameter);
    };
    s.dropCache = [] { return DatasetCACHE::DatasetCacheDelete(); };
    s.openResultWindow
        = [](QWidget* parent, views::ResultWindowInput input) { views::openResultWindow(parent, std::move(input)); };
    return s;
}

void runRelationCodesCommand(QWidget* parent, const JobCommandServices& services)
{
    runFillIn(parent, services, JobCode::RelationCodeFillIn, kRelationCodesQuestion,
        "Succesvol alle relatiecodes toegevoegd");
}

void runVatCodesCommand(QWidget* parent, const JobCommandServices& services)
{
    runFillIn(parent, services, JobCode::VatCodeFillIn, kVatCodesQuestion, "Succesvol alle BTW-codes toegevoegd");
}

// There is no type check here, so the command runs for any auditfile type.
void runPeriodNumbersCommand(QWidget* parent, const JobCommandServices& s)
{
    if (!s.confirm(parent, kPeriodsQuestion))
        return;
    const std::string answer = s.askPeriodKind(parent);
    if (answer.empty())
        return;
    if (!done(s.runJob(parent, JobCode::PeriodRenumbering, answer)))
        return;
    s.showMessage(parent, "Succesvol alle periodes aangepast toegevoegd");
    dropCacheOrTell(parent, s);
}

// Asks nothing beforehand and leaves the cache alone. The outcome is kept in a variable because
// its table fills the result window.
void runPayrollDetailsCommand(QWidget* parent, const JobCommandServices& s)
{
    const jobs::JobRunOutcome outcome = s.runJob(parent, JobCode::PayrollStatement, {});
    if (!done(outcome))
        return;
    s.openResultWindow(
        parent, views::resultWindowInput(outcome.output.table, std::string(views::titles::kLoondetails)));
}

void addJobMenuCommands(std::map<std::string, std::function<void(MainWindow&, int)>, std::less<>>& commands,
    std::function<JobCommandServices()> make)
{
    // Each entry holds its own copy of `make` and calls it when the command runs, so every run
    // gets a fresh set of services. An entry already stored under the same name is replaced.
    commands["MENUrelatiecodeTransactie"] = [make](MainWindow& w, int) { runRelationCodesCommand(&w, make()); };
    commands["MENUbtwVerrijk"] = [make](MainWindow& w, int) { runVatCodesCommand(&w, make()); };
    commands["MIperiodeNRupdate"] = [make](MainWindow& w, int) { runPeriodNumbersCommand(&w, make()); };
    commands["MIxasLoondetails"] = [make](MainWindow& w, int) { runPayrollDetailsCommand(&w, make()); };
}

} // namespace tallyrin::app
