/*
 * Holds the values that the windows of a manual import pass to each other, and sends each message,
 * job and file choice either to a replacement function or to the real window. The
 * ManualImportServices methods try their own function first, so an object with nothing set gives
 * the real behaviour. Jobs have a step in between: the runner kept in the registry in use, which
 * has to be set before a job can run that way.
 */
#include "import/ui/manual_import_module.h"

#include "core/ui/file_choice_dialog.h"

#include "core/dataset.h"
#include "core/registry_in_use.h"

#include <QMessageBox>

namespace tallyrin::ModuleManualImport {

std::vector<std::filesystem::path> fMutationFilelocation;
std::optional<std::filesystem::path> fLedgerFilelocation;
std::optional<std::filesystem::path> fCustSuplFilelocation;
std::vector<std::filesystem::path> fManualFiles;
std::string sIMPtype;
std::shared_ptr<Dataset> DSdata;
std::vector<std::string> sHEAD(101);
bool bMANSkipFirstRow = true;
bool bManualImpMaxRow = true;
std::int64_t iManualImpMaxRow = 1000;
import::ManualCompany company;

} // namespace tallyrin::ModuleManualImport

namespace tallyrin::import {

namespace {

// Returned by reference, so that setManualImportJobRunner can assign through it.
ManualImportJobRunner& registeredRunner()
{
    return InUse<ManualImportJobRunnerSlot>::current().runner;
}

} // namespace

void setManualImportJobRunner(ManualImportJobRunner runner)
{
    registeredRunner() = std::move(runner);
}

void ManualImportServices::tell(QWidget* parent, const QString& text) const
{
    if (showMessage) {
        showMessage(parent, text);
        return;
    }
    QMessageBox box(parent);
    box.setWindowTitle("Tallyrin");
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

ManualImportJobOutcome ManualImportServices::run(QWidget* parent, ManualImportJob job) const
{
    if (runJob)
        return runJob(parent, std::move(job));
    if (const ManualImportJobRunner& runner = registeredRunner())
        return runner(parent, std::move(job), showMessage);
    // With no runner at all the user is told, and the outcome keeps its defaults: Failed, without
    // a table.
    tell(parent, QString("Taak %1 is niet beschikbaar.").arg(jobNumber(job.code)));
    return {};
}

QStringList ManualImportServices::choose(QWidget* parent, const QString& title, bool several) const
{
    if (chooseFiles)
        return chooseFiles(parent, title, several);
    const QString filter = "CSV, XLS of XLSX (*.csv *.xls *.xlsx);;Comma Separated Values (*.csv);;"
                           "Excel 97-2003 (*.xls);;Excel Workbook (*.xlsx)";
    return chooseWithPrompt(parent,
        { title, kSpreadsheetFilePrompt, filter, several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile });
}

} // namespace tallyrin::import
