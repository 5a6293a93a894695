#include "import/ui/manual_import_module.h"

#include "core/ui/file_choice_dialog.h"

#include "core/dataset.h"
#include "jobs/ui/runner_window.h"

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

jobs::JobRunOutcome ManualImportServices::run(QWidget* parent, jobs::JobRequest request) const
{
    if (runJob)
        return runJob(parent, std::move(request));
    jobs::JobWindowOptions options;
    if (showMessage)
        options.showMessage = showMessage;
    return jobs::runJobWindow(parent, std::move(request), options);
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
