#pragma once

// The report automation window `WindowAutomatiseren`: the report choices on
// the dynamic form, the output folder, the opening-balance period and the
// mapping level. "Exporteren" copies the choices into the run's request; the
// 1,000 ms timer starts the run on a worker (phase 1 to 2), shows its progress
// (phase 2) and, once the worker has ended (phase 3), joins it, tells the
// summary, shows the error report when a report failed, and closes.
//
// On a large working database without the index on the period, the period
// list is read on a thread of its own; until it is filled the list and
// "Exporteren" are disabled, while the rest of the window answers.
//
// From "Exporteren" on, the buttons that change the run, the period list and
// the form are disabled. "Annuleren" or the close box during a run cancels it,
// waits for the worker (which removes the file it was writing) and closes.

#include "core/ui/worker_window.h"
#include "jobs/runner_jobs.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tallyrin::jobs {

class ccForm;

struct ReportWindowServices {
    // The run's request without its report choices: database, settings,
    // filter, format, split size and the banner's company and year. Called at
    // opening and again at "Exporteren". Empty: copied from the shared state.
    std::function<JobRequest()> request;
    // The folder dialog; nothing when cancelled. Empty: the system's.
    std::function<std::optional<QString>(QWidget* parent)> chooseFolder;
    // The level dialog's answer, empty when it was closed. Empty: WindowSoortNiveau.
    std::function<QString(QWidget* parent)> chooseLevel;
    // Empty: a message box.
    std::function<void(QWidget* parent, const QString& text)> showMessage;
    // Empty: the error report window.
    std::function<void(QWidget* parent)> showErrorReport;
    int tickMs = 1000;
    int cancelPollMs = 50;
};

class WindowAutomatiseren : public WorkerWindow {
    Q_OBJECT
public:
    explicit WindowAutomatiseren(ReportWindowServices services = {}, QWidget* parent = nullptr);
    ~WindowAutomatiseren() override; // cancels and joins a worker that still runs

    // The window that is open, or nullptr. GUI thread only.
    static WindowAutomatiseren* accessor();

    int iAMfase() const { return m_iAMfase; }
    std::int64_t iMappingNiveau() const { return m_iMappingNiveau; }
    const std::optional<std::filesystem::path>& fOutputFolder() const { return m_fOutputFolder; }
    bool periodsPending() const { return m_periodThread.joinable(); }
    JobProgress& progress() { return m_progress; }
    // How the run ended; Running while none ended.
    JobOutcome runOutcome() const { return m_runOutcome; }

    ccForm* ccForm1() const { return m_ccForm1; }
    QPushButton* Butannuleren() const { return m_Butannuleren; }
    QPushButton* PBkiesOutputFolder() const { return m_PBkiesOutputFolder; }
    QProgressBar* ProgressBarFiles() const { return m_ProgressBarFiles; }
    QTimer* TimerExport() const { return m_TimerExport; }
    QPushButton* Butexporteren() const { return m_Butexporteren; }
    QLabel* LbstatusFiles() const { return m_LbstatusFiles; }
    QProgressBar* ProgressTransactions() const { return m_ProgressTransactions; }
    QLabel* LBstatinfo() const { return m_LBstatinfo; }
    QLabel* LBvantot() const { return m_LBvantot; }
    QLabel* TFfolder() const { return m_TFfolder; }
    QComboBox* PMperiode() const { return m_PMperiode; }
    QLineEdit* TFniveau() const { return m_TFniveau; }
    QPushButton* ButkiesnIveau() const { return m_ButkiesnIveau; }

    void Butannuleren_Pressed();
    void PBkiesOutputFolder_Pressed();
    void Butexporteren_Pressed();
    void ButkiesnIveau_Pressed();
    void TimerExport_Action();

public slots:
    void reject() override; // Escape acts as the close box

protected:
    void workerStopped() override;
    void closeRequested() override;

private:
    void Event_Opening();
    void UpdatePeriodePM();
    void showPeriods(const std::vector<std::string>& periods);
    void periodsRead(const std::vector<std::string>& periods);
    void showProgress();
    void setRunControlsEnabled(bool enabled);
    void finishRun();
    void closeWindow();
    void tell(const QString& text);
    JobRequest baseRequest() const;

    ReportWindowServices m_services;
    JobDefinition m_definition;
    JobRequestOf<JobCode::ReportRun> m_request;
    JobProgress m_progress;
    JobOutput m_output;
    std::jthread m_periodThread;
    JobOutcome m_runOutcome = JobOutcome::Running;

    int m_iAMfase = 0;
    std::optional<std::filesystem::path> m_fOutputFolder;
    std::int64_t m_iMappingNiveau = 2;
    std::string m_sBBperiode;

    ccForm* m_ccForm1 = nullptr;
    QPushButton* m_Butannuleren = nullptr;
    QPushButton* m_PBkiesOutputFolder = nullptr;
    QProgressBar* m_ProgressBarFiles = nullptr;
    QTimer* m_TimerExport = nullptr;
    QPushButton* m_Butexporteren = nullptr;
    QLabel* m_LabOpties = nullptr;
    QLabel* m_LbstatusFiles = nullptr;
    QProgressBar* m_ProgressTransactions = nullptr;
    QLabel* m_LBstatinfo = nullptr;
    QLabel* m_LBvantot = nullptr;
    QLabel* m_TFfolder = nullptr;
    QComboBox* m_PMperiode = nullptr;
    QLabel* m_LBbeginperiode = nullptr;
    QLabel* m_LBmappingsniveau = nullptr;
    QLineEdit* m_TFniveau = nullptr;
    QPushButton* m_ButkiesnIveau = nullptr;
};

// Binds the menu item "Auto export" (MIautoExport): the form 390 wide and the
// window shown modally.
void registerReportMenuOpeners();

} // namespace tallyrin::jobs
