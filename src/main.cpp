#include "app/ui/application.h"
#include "app/settings_store.h"
#include "app/ui/main_window.h"
#include "app/ui/reference_editor_services.h"
#include "app/ui/risk_score_services.h"
#include "export/flat_writer.h"
#include "export/csv_writer.h"
#include "export/fec_flat_writer.h"
#include "export/gdpdu_export.h"
#include "export/ods_export.h"
#include "export/xaf2_writer.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "import/financial_xml_reader.h"
#include "import/flat_reader.h"
#include "import/ui/manual_import_flow.h"
#include "import/ui/manual_import_jobs.h"
#include "jobs/analysis_jobs.h"
#include "jobs/filter_query.h"
#include "jobs/maintenance_jobs.h"
#include "jobs/spreadsheet_job.h"
#include "jobs/payroll_statement_job.h"
#include "views/ui/derived_table_targets.h"
#include "jobs/report_run.h"
#include "jobs/ui/report_window.h"
#include "reference/ui/editor_menu.h"
#include "reference/ui/reference_menu_openers.h"
#include "views/ui/view_launchers.h"
#include "views/ui/smart_filter_menu.h"

#include <QLocale>
#include <QTimer>

int main(int argc, char* argv[])
{
    tallyrin::app::App application(argc, argv);

    // The readers and writers that imports and exports run through ROZazude.
    tallyrin::import::registerFlatAuditfileReader();
    tallyrin::import::registerFinancialXmlReaders();
    tallyrin::exports::registerFlatAuditfileWriter();
    tallyrin::exports::registerXaf2Writer();
    tallyrin::exports::registerCsvWriter();
    tallyrin::exports::registerFecFlatWriter();
    tallyrin::exports::registerXaf3Writer();
    tallyrin::exports::registerXaf4Writer();
    tallyrin::exports::registerOdsWriter();
    tallyrin::exports::registerGdpduWriter();
    // The work of the runner's jobs.
    tallyrin::jobs::registerFilterQueryJob();
    tallyrin::jobs::registerJob(50, tallyrin::jobs::relationCodeFillInJob);
    tallyrin::jobs::registerJob(51, tallyrin::jobs::vatCodeFillInJob);
    tallyrin::jobs::registerJob(52, tallyrin::jobs::periodRenumberingJob);
    tallyrin::jobs::registerJob(92, tallyrin::jobs::relationColumnJob);
    tallyrin::jobs::registerAnalysisJobs();
    const QString decimalPoint = QLocale::system().decimalPoint();
    tallyrin::jobs::registerSpreadsheetJob(decimalPoint.size() == 1 && decimalPoint.at(0).unicode() < 0x80
            ? static_cast<char>(decimalPoint.at(0).unicode())
            : '.');
    tallyrin::jobs::registerPayrollStatementJob();
    // The result window's derived tables and added columns.
    tallyrin::views::registerDerivedTableTargets();
    tallyrin::jobs::registerReportRunJob(decimalPoint.size() == 1 && decimalPoint.at(0).unicode() < 0x80
            ? static_cast<char>(decimalPoint.at(0).unicode())
            : '.');
    tallyrin::import::registerManualImportJobs();
    tallyrin::import::registerManualImportMenuOpeners(
        [](QWidget* parent, const std::function<void()>& action) {
            if (auto* main = qobject_cast<tallyrin::app::MainWindow*>(parent))
                main->changeWorkingDatabase(action);
            else
                action();
        });
    // The windows of menu items in the areas below the main window.
    tallyrin::reference::registerEditorMenuOpeners([](const std::string& tag) {
        auto value = tallyrin::DECLenFUNCTIES::sGetALGEMEEN(tag);
        return value.ok() && value.value() ? *value.value() : std::string();
    });
    tallyrin::jobs::registerReportMenuOpeners();
    // The mapping and trial balance editors, with the databases of this installation.
    {
        tallyrin::reference::ReferenceEditorServices services = tallyrin::app::referenceEditorServices();
        // "Importeer KOBA" reads its file through the manual import.
        services.importTrialBalance = [](QWidget* parent, const tallyrin::reference::TrialBalanceImport& request) {
            (void)tallyrin::import::importTrialBalanceFile(
                parent, request.file, { request.company, request.year, request.group });
        };
        tallyrin::reference::registerReferenceMenuOpeners(std::move(services));
    }
    // The risk settings window, with the settings database and the job runner.
    tallyrin::analysis::registerRiskMenuOpeners(tallyrin::app::riskScoreServices());
    tallyrin::views::registerSmartFilterMenuOpeners();
    // The views that result windows open from a picked value.
    tallyrin::views::registerViewLaunchers();

    tallyrin::app::MainWindow window;
    window.show(); // the first show runs the start-up work

    // A document handed over by the system, or named as the argument, goes
    // through the open flow once the event loop runs.
    application.documents().setHandler([&window](const std::filesystem::path& file) {
        QTimer::singleShot(0, &window, [&window, file] { window.openFile(file); });
    });
    if (auto document = tallyrin::app::documentArgument(QCoreApplication::arguments()))
        application.documents().Event_OpenDocument(*document);

    return QApplication::exec();
}
