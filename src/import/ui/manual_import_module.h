#pragma once

// The state of a manual import between its windows, on the GUI thread only:
// the wizard writes the company values and file choices, the driver the kind
// and its files, the readers' table and the field codes of the mapping window.
// Jobs never read it: they get copies in their request.

#include "import/manual_import_writers.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tallyrin {
class Dataset;
}

namespace tallyrin::jobs {
struct JobRequest;
struct JobRunOutcome;
} // namespace tallyrin::jobs

namespace tallyrin::ModuleManualImport {

extern std::vector<std::filesystem::path> fMutationFilelocation;
extern std::optional<std::filesystem::path> fLedgerFilelocation;
extern std::optional<std::filesystem::path> fCustSuplFilelocation;
extern std::vector<std::filesystem::path> fManualFiles;
extern std::string sIMPtype;
extern std::shared_ptr<Dataset> DSdata;
extern std::vector<std::string> sHEAD;
extern bool bMANSkipFirstRow;
extern bool bManualImpMaxRow;
extern std::int64_t iManualImpMaxRow;
// The company values of the wizard (sMICompanyName, sMICompanyID, ...).
extern import::ManualCompany company;

} // namespace tallyrin::ModuleManualImport

namespace tallyrin::import {

// The outside world of the manual import windows; tests replace it.
struct ManualImportServices {
    // A message box; empty: QMessageBox.
    std::function<void(QWidget* parent, const QString& text)> showMessage;
    // Runs a job behind the runner window; empty: jobs::runJobWindow.
    std::function<jobs::JobRunOutcome(QWidget* parent, jobs::JobRequest request)> runJob;
    // A file dialog; empty: QFileDialog. No files: cancelled.
    std::function<QStringList(QWidget* parent, const QString& title, bool several)> chooseFiles;

    void tell(QWidget* parent, const QString& text) const;
    jobs::JobRunOutcome run(QWidget* parent, jobs::JobRequest request) const;
    QStringList choose(QWidget* parent, const QString& title, bool several) const;
};

// Where the rows of the kind being mapped go.
struct MappingTarget {
    std::filesystem::path database;
    Administration administration; // "GRB", "REL", "MUT"
    TrialBalanceScope trialBalance; // "KOB"
};

} // namespace tallyrin::import
