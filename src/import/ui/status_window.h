#pragma once

// The modal import and export status window `StatusADF`: it starts the job's
// worker on a thread when it opens, copies the progress into its labels and bar
// every 1,500 ms, and closes only after the worker has ended and been joined.
//
// Callers use runStatusWindow(): it resets the error report for an import (an
// export appends to it), runs the window modally, publishes the job's results
// in the shared state, and afterwards shows "Bestand werd niet herkend als een
// auditfile!" or the error report where the job calls for it.

#include "core/job_context.h"
#include "core/ui/worker_window.h"
#include "import/status_display.h"
#include "import/status_job.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tallyrin::import {

struct StatusWindowOptions {
    int tickMs = 1500; // period of the progress timer
    int doneWaitMs = 1000; // "Klaar" stays this long after the closing tick
    int notRecognisedWaitMs = 2000; // wait before closing on an unrecognised file
    int cancelPollMs = 50; // how often a cancelled window looks for its worker's end
    // Shown after the window has closed; empty: a message box and the error report window.
    std::function<void(QWidget* parent, const QString& text)> showMessage;
    std::function<void(QWidget* parent)> showErrorReport;
};

// How a status window's job ended.
struct StatusWindowOutcome {
    JobOutcome outcome = JobOutcome::Running;
    Error reason; // of a failed or cancelled job
    bool notRecognised = false; // a file was not recognised
    StatusJobResult result;
    ProgressSnapshot last; // the progress when the job ended
};

// Runs one import or export behind the modal status window. Callers fill the
// request (copySharedOptions adds the options of the shared state) and do not
// reset or show the error report themselves. After the worker has been joined
// its result is put into the shared state (applyStatusJobResult).
StatusWindowOutcome runStatusWindow(
    QWidget* parent, const StatusJobRequest& request, const StatusWindowOptions& options = {});

// On the GUI thread, before a job starts: the import and export options of the
// shared state (DeclaratiesADF, DECLenFUNCTIES) and the program's version
// copied into the request. The pipeline fields (direction, files, database,
// output code, the chosen kind of multiple import) are the caller's.
void copySharedOptions(StatusJobRequest& request);

// On the GUI thread, after the worker has been joined: the job's rows added to
// the error report, and its last state and what it produced put into the
// shared state. An import sets the software, the next own company number and,
// when it got as far as its summary facts, the files read and their number;
// after an import that replaced the working database, the entity and year
// filter is cleared and DeclaratiesADF::sADFmainType holds the new family.
void applyStatusJobResult(const StatusJobRequest& request, const StatusWindowOutcome& outcome);

class StatusADF : public WorkerWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 472;
    static constexpr int kHeight = 220;

    explicit StatusADF(StatusJobRequest request, StatusWindowOptions options = {}, QWidget* parent = nullptr);
    ~StatusADF() override; // cancels and joins a worker that still runs

    // Valid once the window has closed.
    StatusWindowOutcome outcome() const;

    QPushButton* PBannuleren() const { return m_cancel; }
    QProgressBar* PB() const { return m_bar; }
    QLabel* LBstatus() const { return m_status; }
    QLabel* LBstatinfo() const { return m_statinfo; }
    QLabel* LBvantot() const { return m_vantot; }
    QTimer* ADFtimer() const { return m_timer; }
    QLabel* LBbestand() const { return m_bestand; }
    QLabel* LBfileStatus() const { return m_fileStatus; }

protected:
    void showEvent(QShowEvent* event) override;
    void workerStopped() override;

private:
    void Event_Open();
    void PBannuleren_Action();
    void ADFtimer_Action();
    void apply(const StatusView& view);
    ProgressSnapshot snapshot() const;
    std::optional<JobEnd> jobEnd();
    void closeWindow();

    StatusJobRequest m_request;
    StatusWindowOptions m_options;
    StatusJobProgress m_progress;
    StatusJobResult m_result;
    StatusTicker m_ticker;
    bool m_opened = false;

    QLabel* m_status = nullptr;
    QLabel* m_statinfo = nullptr;
    QLabel* m_vantot = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_bestand = nullptr;
    QLabel* m_fileStatus = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace tallyrin::import
