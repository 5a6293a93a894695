#pragma once

// The state of a manual import between its windows, on the GUI thread only:
// the wizard writes the company values and file choices, the driver the kind
// and its files, the readers' table and the field codes of the mapping window.
// Jobs never read it: they get copies in their request.

#include "core/job_code.h"
#include "core/job_context.h"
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

// A job of the manual import on the job runner: the reads of workbooks or CSV
// files into a table, or the write of the mapped mutation rows into the database.
struct ManualImportJob {
    JobCode code {};
    std::vector<std::filesystem::path> files; // the reads
    bool skipFirstRow = false;
    std::filesystem::path database; // ManualWrite
    std::shared_ptr<const Dataset> table;
    std::vector<std::string> fieldCodes;
    std::string companyIdent;
    std::string fiscalYear;
};

struct ManualImportJobOutcome {
    JobOutcome outcome = JobOutcome::Failed;
    std::shared_ptr<Dataset> importTable; // of a done reader job
};

using ManualMessage = std::function<void(QWidget* parent, const QString& text)>;
// Runs a job behind the runner window; the message shows what the runner tells
// after its window has closed (empty: a message box).
using ManualImportJobRunner
    = std::function<ManualImportJobOutcome(QWidget* parent, ManualImportJob job, const ManualMessage& showMessage)>;

// The runner of the job runner's window, registered at start-up into the
// registry in use.
struct ManualImportJobRunnerSlot {
    ManualImportJobRunner runner;
};
void setManualImportJobRunner(ManualImportJobRunner runner);

// The outside world of the manual import windows; tests replace it.
struct ManualImportServices {
    // A message box; empty: QMessageBox.
    ManualMessage showMessage;
    // Runs a job behind the runner window; empty: the registered runner.
    std::function<ManualImportJobOutcome(QWidget* parent, ManualImportJob job)> runJob;
    // A file dialog; empty: QFileDialog. No files: cancelled.
    std::function<QStringList(QWidget* parent, const QString& title, bool several)> chooseFiles;

    void tell(QWidget* parent, const QString& text) const;
    ManualImportJobOutcome run(QWidget* parent, ManualImportJob job) const;
    QStringList choose(QWidget* parent, const QString& title, bool several) const;
};

// Where the rows of the kind being mapped go.
struct MappingTarget {
    std::filesystem::path database;
    Administration administration; // "GRB", "REL", "MUT"
    TrialBalanceScope trialBalance; // "KOB"
};

} // namespace tallyrin::import
