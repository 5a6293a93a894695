#include "app/ui/file_flows.h"

#include "app/document_type.h"
#include "app/planning_sheet.h"
#include "app/save_flow.h"
#include "app/ui/window_sort_files.h"
#include "app/working_database_file.h"
#include "core/export_target.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "core/ui/busy_window.h"
#include "core/ui/choice_windows.h"
#include "database/conversion_engine.h"
#include "import/status_job.h"
#include "import/ui/status_window.h"
#include "platform/folders.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace tallyrin::app {

namespace fs = std::filesystem;

namespace {

QString qt(const fs::path& path)
{
    return QString::fromStdString(path.string());
}
fs::path native(const QString& path)
{
    return fs::path(path.toStdString());
}

void rememberFolder(const char* setting, const fs::path& file)
{
    DECLenFUNCTIES::SetALGEMEEN(setting, file.parent_path().string());
}

// The frame of the main window, on which the status window centres itself.
void copyFrame(QWidget* mainWindow, import::StatusJobRequest& request)
{
    if (!mainWindow)
        return;
    const QRect frame = mainWindow->geometry();
    request.callerLeft = frame.x();
    request.callerTop = frame.y();
    request.callerWidth = frame.width();
    request.callerHeight = frame.height();
}

// A stored setting, empty when not set. Settings that cannot be read count as
// not set: a dialog then starts where it starts on a first use, a switch is off.
std::string storedSetting(const char* setting)
{
    auto stored = DECLenFUNCTIES::sGetALGEMEEN(setting);
    return stored.ok() && stored->has_value() ? **stored : std::string();
}

// A remembered folder taken as it is, else the documents folder.
fs::path rememberedOrDocuments(const char* setting)
{
    const std::string remembered = storedSetting(setting);
    return remembered.empty() ? folders::documentsFolder() : fs::path(remembered);
}

// "Soort multiple import": the answer of OK; the close box answers nothing.
std::optional<bool> askMultipleKind(QWidget* parent)
{
    WindowSoortMultipleKeuze dialog(parent);
    dialog.exec();
    return dialog.answer();
}

// The copy or the writing on a worker, behind the busy window; it cannot be
// stopped halfway.
Status onWorker(QWidget* mainWindow, const QString& description, const std::function<Status()>& work)
{
    BusyJobOptions options;
    options.cancellable = false;
    return runBusyJob(
        mainWindow, description, [&work](JobContext&) { return work(); }, options);
}

// A copy of the working database on a worker, behind the busy window with
// "Annuleren": a cancel stops it with its target as it was.
Status cancellableOnWorker(QWidget* mainWindow, const QString& description, const BusyWork& work)
{
    return runBusyJob(mainWindow, description, work);
}

// False, after telling the user, when `target` is a file no export may write onto.
bool exportTargetAllowed(QWidget* mainWindow, const fs::path& target)
{
    const Status allowed = checkExportTarget(target);
    if (!allowed)
        flowHooks().showMessage(mainWindow, QString::fromStdString(allowed.error().message));
    return allowed.ok();
}

} // namespace

FlowHooks defaultFlowHooks()
{
    FlowHooks hooks;
    hooks.openFiles
        = [](QWidget* parent, const QString& title, const QString& folder, const QString& filter, bool multiple) {
              QFileDialog dialog(parent, title, folder, filter);
              dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
              dialog.setAcceptMode(QFileDialog::AcceptOpen);
              return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
          };
    hooks.saveFile = [](QWidget* parent, const QString& title, const QString& suggested, const QString& filter,
                         const QString& defaultSuffix) {
        QFileDialog dialog(parent, title, suggested, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(defaultSuffix);
        dialog.setLabelText(QFileDialog::Accept, "Opslaan als");
        dialog.selectFile(suggested);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().front();
    };
    hooks.chooseMultipleKind = askMultipleKind;
    hooks.orderFiles = [](QWidget* parent, std::vector<fs::path> files) {
        WindowSortFiles window(std::move(files), parent);
        window.exec();
        return window.files();
    };
    hooks.runStatusJob
        = [](QWidget* parent, const import::StatusJobRequest& request) { import::runStatusWindow(parent, request); };
    hooks.showMessage = [](QWidget* parent, const QString& text) { QMessageBox::warning(parent, "Tallyrin", text); };
    return hooks;
}

FlowHooks& flowHooks()
{
    static FlowHooks hooks = defaultFlowHooks();
    return hooks;
}

void OpenADF(QWidget* mainWindow, bool multipleTicked, bool relationTicked, const fs::path& handedOver)
{
    FlowHooks& hooks = flowHooks();
    DeclaratiesADF::bMultipleOpgedeeld.store(true);
    if (multipleTicked) {
        if (auto parts = hooks.chooseMultipleKind(mainWindow))
            DeclaratiesADF::bMultipleOpgedeeld.store(*parts);
        DeclaratiesADF::bOPTIONmultiple.store(true);
    } else {
        DeclaratiesADF::bOPTIONmultiple.store(false);
    }

    std::vector<fs::path> files;
    bool multipleSelection = false;
    if (!handedOver.empty()) {
        // A handed-over or dropped file is imported alone, without a dialog.
        files.push_back(absoluteDocumentPath(handedOver));
    } else {
        multipleSelection = DeclaratiesADF::bOPTIONmultiple.load();
        const fs::path start = dialogStartFolder(storedSetting("OpenFolder"), DECLenFUNCTIES::fSpecialFolder());
        const QStringList chosen = hooks.openFiles(mainWindow, "Selecteer een auditfile", qt(start),
            QString::fromStdString(auditfileDialogFilter()), multipleSelection);
        for (const QString& file : chosen)
            files.push_back(absoluteDocumentPath(native(file)));
        if (!multipleSelection && files.size() > 1)
            files.resize(1);
    }
    if (files.empty())
        return;

    rememberFolder("OpenFolder", files.front());
    if (multipleSelection && DECLenFUNCTIES::bSortADFfiles.load())
        files = hooks.orderFiles(mainWindow, std::move(files));

    // The job gets its inputs here, on the GUI thread; the worker reads no
    // shared state.
    import::StatusJobRequest request;
    request.direction = "READ";
    request.files = std::move(files); // as the order window left them
    request.database = workingDatabasePath();
    import::copySharedOptions(request);
    request.read.multipleFiles = DeclaratiesADF::bOPTIONmultiple.load();
    request.read.partsOfOne = DeclaratiesADF::bMultipleOpgedeeld.load();
    request.read.addRelationType = relationTicked;
    // The first ledger card after the import need not wait for the status window to close.
    request.buildIndexesWhenInPlace = true;
    copyFrame(mainWindow, request);
    // The loaded working database stays until the import has succeeded.
    hooks.runStatusJob(mainWindow, request);
}

bool openDocument(QWidget* mainWindow, const fs::path& file, bool multipleTicked, bool relationTicked)
{
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec))
        return false;
    OpenADF(mainWindow, multipleTicked, relationTicked, file);
    return true;
}

namespace {

// Whether there is a working database to export; says so when there is none,
// before any dialog asks for a target.
bool workingDatabaseToExport(QWidget* mainWindow)
{
    const fs::path data = workingDatabasePath();
    std::error_code ec;
    if (fs::is_regular_file(data, ec))
        return true;
    flowHooks().showMessage(mainWindow, QString::fromStdString("De werkdatabase bestaat niet: " + data.string()));
    return false;
}

// The save dialog, then the export of `choice` through the status window.
void saveThroughStatusWindow(QWidget* mainWindow, import::StatusJobRequest& request, const OutputChoice& choice,
    const std::string& suggested = {})
{
    FlowHooks& hooks = flowHooks();
    if (!workingDatabaseToExport(mainWindow))
        return;
    const fs::path start = dialogStartFolder(storedSetting("SaveFolder"), DECLenFUNCTIES::fSpecialFolder());
    const QString target = hooks.saveFile(mainWindow, "Opslaan als",
        qt(start / (suggested.empty() ? "output." + choice.namePart : suggested)),
        QString::fromStdString(dialogFilter(choice)), QString::fromStdString(choice.extension));
    if (target.isEmpty() || !exportTargetAllowed(mainWindow, native(target)))
        return;
    request.files = { native(target) };
    request.database = workingDatabasePath();
    import::copySharedOptions(request);
    request.write.csvSplit = equalsNoCase(storedSetting("CSVsplit"), "true");
    hooks.runStatusJob(mainWindow, request);
    rememberFolder("SaveFolder", native(target));
}

void startExport(QWidget* mainWindow, import::StatusJobRequest& request, const std::string& code)
{
    request.direction = "WRITE";
    request.outputCode = code;
    copyFrame(mainWindow, request);
}

} // namespace

void SaveADF(QWidget* mainWindow, const std::string& outputCode)
{
    const auto choice = outputChoice(outputCode, DeclaratiesADF::bODS.load());
    if (!choice)
        return;
    import::StatusJobRequest request;
    startExport(mainWindow, request, choice->code);
    // Remembered before the dialog, so a cancelled export keeps the choice too.
    DECLenFUNCTIES::SetALGEMEEN("LASTEXPORT", choice->code);
    if (choice->code == "99") {
        ExportDB(mainWindow);
        return;
    }
    saveThroughStatusWindow(mainWindow, request, *choice);
}

namespace {

// An output code without a registered writer is refused before anything is asked.
bool writerAvailable(QWidget* mainWindow, std::string_view code)
{
    if (ROZazude::hasWriter(code))
        return true;
    flowHooks().showMessage(mainWindow, "Deze export is in deze versie niet beschikbaar.");
    return false;
}

} // namespace

void ExportGDPDU(QWidget* mainWindow)
{
    if (!writerAvailable(mainWindow, "98"))
        return;
    import::StatusJobRequest request;
    startExport(mainWindow, request, "98");
    saveThroughStatusWindow(mainWindow, request, OutputChoice { "98", "GDPdU auditfiles", "zip", "ZIP" }, "GDPdU.ZIP");
}

void ExportFECflat(QWidget* mainWindow)
{
    if (!writerAvailable(mainWindow, "96"))
        return;
    import::StatusJobRequest request;
    startExport(mainWindow, request, "96");
    saveThroughStatusWindow(mainWindow, request, OutputChoice { "96", "FEC auditfiles", "FEC", "FEC" });
}

void ExportDB(QWidget* mainWindow)
{
    FlowHooks& hooks = flowHooks();
    if (!workingDatabaseToExport(mainWindow))
        return;
    const fs::path start = rememberedOrDocuments("SaveFolder");
    const QString target = hooks.saveFile(
        mainWindow, "Opslaan als", qt(start / "Export database"), "TLR database (*.ADB);;Alle bestanden (*.*)", "ADB");
    if (target.isEmpty() || !exportTargetAllowed(mainWindow, native(target)))
        return;
    const fs::path data = workingDatabasePath();
    std::error_code ec;
    if (!fs::exists(data, ec))
        return;
    const fs::path copy = native(target);
    if (Status status = cancellableOnWorker(mainWindow, QStringLiteral("Bezig met exporteren van de database..."),
            [&data, &copy](JobContext& job) { return exportWorkingDatabaseAsJob(data, copy, job); });
        !status && status.error().kind != ErrorKind::Cancelled)
        hooks.showMessage(mainWindow, QString::fromStdString(status.error().message));
    rememberFolder("SaveFolder", native(target));
}

void ImportDB(QWidget* mainWindow)
{
    FlowHooks& hooks = flowHooks();
    const fs::path start = rememberedOrDocuments("OpenFolder");
    const QStringList chosen
        = hooks.openFiles(mainWindow, "Selecteer een Tallyrin database", qt(start), "Tallyrin database (*.ADB)", false);
    if (chosen.isEmpty())
        return;
    const fs::path source = native(chosen.front());
    rememberFolder("OpenFolder", source);
    const fs::path data = workingDatabasePath();
    if (Status status = cancellableOnWorker(mainWindow, QStringLiteral("Bezig met importeren van de database..."),
            [&source, &data](JobContext& job) { return importWorkingDatabaseAsJob(source, data, job); });
        !status) {
        if (status.error().kind != ErrorKind::Cancelled)
            hooks.showMessage(mainWindow, QString::fromStdString(status.error().message));
        return;
    }
    DeclaratiesADF::clearEntityYearFilter();
}

void ExportVisionPlanner(QWidget* mainWindow)
{
    FlowHooks& hooks = flowHooks();
    const fs::path start = rememberedOrDocuments("SaveFolder");
    const QString target
        = hooks.saveFile(mainWindow, "Opslaan als", qt(start / "sjabloon.xlsx"), "Excel (*.xlsx)", "xlsx");
    if (target.isEmpty() || !exportTargetAllowed(mainWindow, native(target)))
        return;
    const fs::path data = workingDatabasePath();
    const fs::path sheet = native(target);
    if (Status status = onWorker(mainWindow, QStringLiteral("Bezig met opslaan van het Visionplanner sjabloon..."),
            [&data, &sheet] { return WriteVisionPlanner(data, sheet); });
        !status)
        hooks.showMessage(mainWindow,
            "Het Visionplanner sjabloon is niet opgeslagen: " + QString::fromStdString(status.error().message));
}

} // namespace tallyrin::app
