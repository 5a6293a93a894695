#pragma once

#include "app/open_flow.h"
#include "import/status_job.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tallyrin::app {

// The dialogs and windows the open and save flows use. The program's own are
// set by default; tests replace members (and put them back).
struct FlowHooks {
    // Open dialog: the chosen files, empty when cancelled.
    std::function<QStringList(
        QWidget* parent, const QString& title, const QString& folder, const QString& filter, bool multiple)>
        openFiles;
    // Save dialog: the chosen file, empty when cancelled. `suggested` is a path in the start folder.
    std::function<QString(QWidget* parent, const QString& title, const QString& suggested, const QString& filter,
        const QString& defaultSuffix)>
        saveFile;
    // The multiple-import choice: true for "Opgedeelde auditfiles samenvoegen",
    // false for "Meerdere entiteiten / jaren inlezen", nothing when closed.
    std::function<std::optional<bool>(QWidget* parent)> chooseMultipleKind;
    // The file-order window: the files in the order it left them.
    std::function<std::vector<std::filesystem::path>(QWidget* parent, std::vector<std::filesystem::path> files)>
        orderFiles;
    // Runs the import or export of a request behind the status window, which
    // resets the error report first and shows it afterwards.
    std::function<void(QWidget* parent, const import::StatusJobRequest& request)> runStatusJob;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
};

FlowHooks& flowHooks();
FlowHooks defaultFlowHooks();

// The open flow: asks for the auditfile(s), or takes `handedOver` (a file the
// system handed over or one dropped, imported alone without a dialog) when it
// is not empty; fills the pipeline state, builds the job's request from it and
// imports into a fresh working database; shows the error report when the
// import recorded problems. The caller refreshes its banner afterwards.
void OpenADF(
    QWidget* mainWindow, bool multipleTicked, bool relationTicked, const std::filesystem::path& handedOver = {});

// A document handed over by the system or dropped: imported without a file
// dialog when it exists; false (and nothing done) otherwise.
bool openDocument(QWidget* mainWindow, const std::filesystem::path& file, bool multipleTicked, bool relationTicked);

// The save flow for the output code of the selected export button.
void SaveADF(QWidget* mainWindow, const std::string& outputCode);
// The menu commands "FEC Audit File (flat file)" and "GDPDU (Duitsland)": the
// working database as an FEC flat file ("96") or a GDPdU package ("98")
// through the status window, the target from a save dialog. A code without a
// registered writer is refused with a message.
void ExportFECflat(QWidget* mainWindow);
void ExportGDPDU(QWidget* mainWindow);

// Copies the working database to an ".ADB" file the user names.
void ExportDB(QWidget* mainWindow);

// Replaces the working database by an ".ADB" file the user chooses, after
// checking it. The caller refreshes its banner afterwards.
void ImportDB(QWidget* mainWindow);

// Writes the planning-tool sheet of the working database to a file the user names.
void ExportVisionPlanner(QWidget* mainWindow);

} // namespace tallyrin::app
