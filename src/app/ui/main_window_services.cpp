// The main window's connections to the rest of the program.
#include "app/builtin_mapping.h"
#include "app/search_term_groups.h"
#include "app/ui/about_window.h"
#include "app/ui/analysis_menu_commands.h"
#include "app/ui/file_flows.h"
#include "app/ui/job_menu_commands.h"
#include "app/ui/main_window.h"
#include "app/ui/repair_menu_commands.h"
#include "app/ui/settings_menu_commands.h"
#include "app/ui/update_window.h"
#include "app/update_check.h"
#include "app/web_addresses.h"
#include "app/working_database_file.h"
#include "core/dataset_cache.h"
#include "core/reference_lookups.h"
#include "core/settings_key.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "core/ui/busy_window.h"
#include "database/conversion_engine.h"
#include "database/staged_database.h"
#include "database/ui/maintenance_windows.h"
#include "database/ui/swap_window.h"
#include "database/upgrade.h"
#include "platform/folders.h"
#include "platform/run_folder.h"
#include "reference/ui/search_terms_window.h"
#include "views/ui/entity_year_window.h"
#include "views/ui/information_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>

namespace tallyrin::app {

namespace {

// Folds a list of messages into one Status. An empty list is success; otherwise the result is a
// single Database error with one message per line, so "a" and "b" come back as one two-line text.
Status messagesToStatus(const std::vector<std::string>& messages)
{
    if (messages.empty())
        return Status::success();
    std::string text;
    for (const std::string& message : messages) {
        // The separator goes in front of a message, and only once there is text before it, so the
        // result never ends in a stray newline.
        if (!text.empty())
            text += '\n';
        text += message;
    }
    return Error::make(ErrorKind::Database, text);
}

// Reads the setting anew on every call, so a changed address counts from the next update check or
// window without rebuilding the services.
std::string currentMakerSite()
{
    // Settings that cannot be read give the built-in site, as an unset one does.
    auto stored = DECLenFUNCTIES::sGetALGEMEEN(kMakerSiteSetting);
    // The order of the tests matters: the optional inside the Result may be looked at only once
    // ok() holds. The first star then unwraps the Result, the second the optional.
    return makerSite(stored.ok() && stored->has_value() ? **stored : std::string());
}

// Work on a file that cannot stop halfway (a copy, a removal), over the modal
// window that asked for it.
Status copyOnWorker(const QString& description, const std::function<Status()>& copy)
{
    BusyJobOptions options;
    options.cancellable = false;
    // The active modal window is looked up at the moment of the call, and is null when none is
    // open. The job holds a reference to the caller's function, which relies on runBusyJob
    // returning only after the job has ended.
    return runBusyJob(
        QApplication::activeModalWidget(), description, [&copy](JobContext&) { return copy(); }, options);
}

} // namespace

// Fills every member of the services. Nothing runs here: the work happens when the main window
// calls a member. The lambdas written below capture no locals of this function, so the returned
// struct can outlive the call.
MainWindowServices defaultMainWindowServices()
{
    MainWindowServices services;
    services.dataFolder = []() -> Result<std::filesystem::path> {
        auto folder = folders::dataFolder();
        // Working databases that imports cut off by a kill left behind.
        if (folder) {
            (void)database::StagedDatabase::removeLeftovers(*folder / "data.sqlite");
            // And the journal of a change to it that a kill cut off.
            (void)database::StagedDatabase::rollBackLeftJournal(*folder / "data.sqlite");
            // And the temporary files of exports cut off by a kill.
            (void)files::removeDeadRunFolders(*folder);
        }
        // Returned as it came, error included. The clean-ups above are best effort: their results
        // are discarded, so a leftover that cannot be removed does not fail the start-up, and
        // without a folder they are skipped.
        return folder;
    };
    services.settingsKey = []() -> Result<std::string> {
        // The key belongs to the configuration folder, so a folder that cannot be found ends here
        // with its own error instead of a key.
        auto config = folders::configFolder();
        if (!config)
            return config.error();
        return core::settingsKey(*config);
    };
    services.upgradeVersion
        = [](const std::string& fromVersion) { Updatebegeleider(fromVersion, DECLenFUNCTIES::sProgvers); };
    services.upgradeWorkingDatabase = [] {
        // Shows nothing: a failed upgrade is rolled back whole and leaves the
        // file as it was; the next refresh tries again.
        (void)database::UPDATEadfDB(workingDatabasePath(), DeclaratiesADF::sADFmainType.get());
    };
    services.loadIsoLists = [] {
        const std::filesystem::path resources = folders::resourcesFolder();
        const Status countries = ISOloader::OpenISOcountryList(resources);
        const Status currencies = ISOloader::OpenISOcurrencyList(resources);
        // Both lists are loaded even when the first one fails. Only one Status fits, so the
        // countries' error wins when both fail, and the currencies' result counts when the
        // countries loaded.
        return countries ? currencies : countries;
    };
    services.syncSearchTermGroups = [] { return messagesToStatus(DECLenFUNCTIES::SyncZoekgroepen()); };
    services.importBuiltInMapping
        = [] { return DECLenFUNCTIES::ImportCasewareWPMappingIfNeeded(folders::resourcesFolder()); };
    services.makerSite = currentMakerSite;
    services.showUpdateWindow
        = [](MainWindow& window, const std::string& notes) { showUpdateWindow(&window, notes, currentMakerSite()); };

    services.openAuditfile = [](MainWindow& window, const std::filesystem::path& handedOver) {
        // The two import options are read from the check boxes when the flow starts. An empty path
        // is passed on as it is, which makes the flow ask for a file.
        OpenADF(&window, window.RBmultiple()->isChecked(), window.RBrelatie()->isChecked(), handedOver);
    };
    // The export choice is likewise read at the click, not when the services are built.
    services.saveAuditfile = [](MainWindow& window) { SaveADF(&window, window.selectedExportCode()); };
    // On a worker, so the windows stay drawn while a large file is freed; a
    // removal cannot stop halfway.
    services.deleteWorkingDatabase = [](const std::filesystem::path& file) {
        return copyOnWorker(QStringLiteral("Bezig met verwijderen van de database..."), [&file] {
            // The engine is created inside the job, so it lives and dies with that job and shares
            // no state with the window's thread. Only the path comes from outside, by reference,
            // and it must stay valid until the job ends.
            ROZazude engine;
            engine.fDatabase = file;
            return engine.Deletedatabase();
        });
    };
    services.chooseEntityYearFilter = [](MainWindow& window) {
        views::WindowMultipleFilter dialog(views::defaultEntityYearWindowServices(), &window);
        dialog.exec();
    };
    services.swapDatabases = [](MainWindow& window) -> std::string {
        database::SwapWindowServices swap;
        swap.openSettings = [] { return core::openSettings(); };
        swap.files.workingDatabase = workingDatabasePath();
        // Without a configured swap folder the copies are parked beside the working database: for
        // "/d/data.sqlite" that is "/d".
        swap.files.swapFolder = DeclaratiesADF::fSWAPfolder.empty() ? swap.files.workingDatabase.parent_path()
                                                                    : DeclaratiesADF::fSWAPfolder;
        // A whole working database is copied on a worker behind the busy
        // window, over the swap window that asked for it.
        swap.files.copyOut = [](const std::filesystem::path& working, const std::filesystem::path& target) {
            return copyOnWorker(QStringLiteral("Bezig met parkeren van de database..."),
                [&] { return exportWorkingDatabase(working, target); });
        };
        // Both directions take the source first and the target second. Here the parked copy is the
        // source and the working database the target; exchanging the two would send the data the
        // wrong way.
        swap.files.copyIn = [](const std::filesystem::path& source, const std::filesystem::path& working) {
            return copyOnWorker(QStringLiteral("Bezig met terugzetten van de database..."),
                [&] { return importWorkingDatabase(source, working); });
        };
        // The family and the window's position are snapshots taken before the dialog opens, and
        // they must be set before swap is moved into it.
        swap.family = DeclaratiesADF::sADFmainType.get();
        swap.mainWindow = window.frameGeometry();
        database::SWAPwindow dialog(std::move(swap), &window);
        dialog.exec();
        // Read after exec() has returned and while the dialog still exists; the string is handed
        // back by value.
        return dialog.answer();
    };

    // This assignment replaces the whole map, so it must come before the calls and assignments
    // that add to it further down, or their entries would be lost. Importing a database goes
    // through changeWorkingDatabase, so that the filter and the banner follow the new data; the
    // exports leave the database alone and need no such wrapper.
    services.menuCommands = {
        { "MexportDatabase", [](MainWindow& window, int) { ExportDB(&window); } },
        { "MimportDatabase",
            [](MainWindow& window, int) { window.changeWorkingDatabase([&window] { ImportDB(&window); }); } },
        { "MIexportVisionplanner", [](MainWindow& window, int) { ExportVisionPlanner(&window); } },
        { "MIfecFlat", [](MainWindow& window, int) { ExportFECflat(&window); } },
        { "MIzoektermenSetup",
            [](MainWindow& window, int) {
                // Starts from the editor's own defaults and replaces two members: the connection
                // to the settings database and the dropping of cached results. Both must be set
                // before the move into the dialog.
                auto editor = reference::defaultSearchTermsWindowServices();
                editor.connect = [] { return core::openSettings(); };
                editor.dropResultCache = [] { return DatasetCACHE::DatasetCacheDelete(); };
                reference::WindowZoektermen dialog(std::move(editor), &window);
                dialog.exec();
            } },
        { "InfoM",
            [](MainWindow& window, int) {
                // show() returns at once, so the window has to outlive this command; that is why
                // it comes from instance() and is not a local like the modal dialogs. raise()
                // brings a window that is already open to the front.
                info* about = info::instance(&window, QString::fromStdString(currentMakerSite()));
                about->show();
                about->raise();
            } },
    };
    addAnalysisMenuCommands(services.menuCommands);
    addJobMenuCommands(services.menuCommands);
    addRepairMenuCommands(services.menuCommands);
    addSettingsMenuCommands(services.menuCommands);
    // Assigning by name replaces an entry that is already there, so these commands win over one of
    // the same name added above.
    services.menuCommands["MIexportGDPDU"] = [](MainWindow& window, int) { ExportGDPDU(&window); };
    services.menuCommands["MIadfINFO"] = [](MainWindow& window, int) {
        views::openInformationWindow(&window);
        window.updateFileOpen();
    };
    services.menuCommands["MIcountryFillrelaties"]
        = [](MainWindow& window, int) { database::WindowCountryUpdate::instance(&window)->exec(); };
    services.menuCommands["MIxafANONIEM"]
        = [](MainWindow& window, int) { database::WindowANONIEM::instance(&window)->exec(); };

    services.showMessage = [](MainWindow& window, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, &window);
        box.exec();
    };
    services.confirm = [](MainWindow& window, const QString& question) {
        QMessageBox box(QMessageBox::NoIcon, QString(), question, QMessageBox::Ok | QMessageBox::Cancel, &window);
        // Only the OK button gives true. Escape or closing the box counts as Cancel, so a question
        // that is dismissed never starts the action.
        return box.exec() == QMessageBox::Ok;
    };
    return services;
}

} // namespace tallyrin::app
