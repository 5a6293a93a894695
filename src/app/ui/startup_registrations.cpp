#include "app/ui/startup_registrations.h"

#include "analysis/ui/risk_score_window.h"
#include "app/readers_and_writers.h"
#include "app/ui/main_window.h"
#include "app/ui/reference_editor_services.h"
#include "app/ui/risk_score_services.h"
#include "core/settings_store.h"
#include "import/ui/manual_import_flow.h"
#include "jobs/analysis_jobs.h"
#include "jobs/filter_query.h"
#include "jobs/maintenance_jobs.h"
#include "jobs/manual_import_jobs.h"
#include "jobs/payroll_statement_job.h"
#include "jobs/report_run.h"
#include "jobs/spreadsheet_job.h"
#include "jobs/ui/manual_import_runner.h"
#include "jobs/ui/report_window.h"
#include "reference/ui/editor_menu.h"
#include "reference/ui/reference_menu_openers.h"
#include "views/ui/derived_table_targets.h"
#include "views/ui/smart_filter_menu.h"
#include "views/ui/view_launchers.h"

#include <QLocale>

namespace tallyrin::app {

namespace {

// The decimal separator of the user's number settings, when it is one ASCII character.
char systemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point.at(0).unicode() < 0x80 ? static_cast<char>(point.at(0).unicode()) : '.';
}

} // namespace

std::unique_ptr<Registrations> registerStartupParts()
{
    auto registrations = std::make_unique<Registrations>();
    registerReadersAndWriters();
    // The work of the runner's jobs.
    jobs::registerFilterQueryJob();
    jobs::registerJob<JobCode::RelationCodeFillIn>(jobs::relationCodeFillInJob);
    jobs::registerJob<JobCode::VatCodeFillIn>(jobs::vatCodeFillInJob);
    jobs::registerJob<JobCode::PeriodRenumbering>(jobs::periodRenumberingJob);
    jobs::registerJob<JobCode::RelationColumn>(jobs::relationColumnJob);
    jobs::registerAnalysisJobs();
    const char decimalSeparator = systemDecimalSeparator();
    jobs::registerSpreadsheetJob(decimalSeparator);
    jobs::registerPayrollStatementJob();
    jobs::registerReportRunJob(decimalSeparator);
    jobs::registerManualImportJobs();
    jobs::registerManualImportRunner();
    // The result window's derived tables, added columns and views.
    views::registerDerivedTableTargets();
    views::registerViewLaunchers();
    // The windows of menu items in the areas below the main window.
    import::registerManualImportMenuOpeners([](QWidget* parent, const std::function<void()>& action) {
        if (auto* main = qobject_cast<MainWindow*>(parent))
            main->changeWorkingDatabase(action);
    else action();
});
reference::registerEditorMenuOpeners([](const std::string& tag) {
    auto value = DECLenFUNCTIES::sGetALGEMEEN(tag);
    return value.ok() && value.value() ? *value.value() : std::string();
});
jobs::registerReportMenuOpeners();
// The mapping and trial balance editors, with the databases of this installation.
reference::ReferenceEditorServices services = referenceEditorServices();
// "Importeer KOBA" reads its file through the manual import.
services.importTrialBalance = [](QWidget* parent, const reference::TrialBalanceImport& request) {
    (void)import::importTrialBalanceFile(parent, request.file, { request.company, request.year, request.group });
};
reference::registerReferenceMenuOpeners(std::move(services));
// The risk settings window, with the settings database and the job runner.
analysis::registerRiskMenuOpeners(riskScoreServices());
views::registerSmartFilterMenuOpeners();
return registrations;
} // namespace tallyrin::app

} // namespace tallyrin::app
