/*
 * Runs a report export from a modal window, with a timer that moves the run through its phases.
 * Opening fills the period list and the form; the export button copies the choices into m_request
 * and sets phase 1, and the ticks then start the worker, show its progress and end the run. While
 * the worker runs, the window reads only m_progress; m_output is read after the join. Finishing
 * and cancelling both set the closing flag first, which makes a late tick or a late period list do
 * nothing.
 */
#include "jobs/ui/report_window.h"

#include "core/error_report.h"
#include "core/shared_state.h"
#include "core/ui/choice_windows.h"
#include "core/ui/error_report_window.h"
#include "core/ui/file_choice_dialog.h"
#include "core/ui/gui_thread.h"
#include "core/ui/menu_openers.h"
#include "jobs/report_periods.h"
#include "jobs/report_progress.h"
#include "jobs/report_run.h"
#include "jobs/ui/dynamic_form.h"
#include "jobs/ui/runner_window.h"
#include "jobs/ui/shared_job_inputs.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace tallyrin::jobs {

namespace fs = std::filesystem;

namespace {

// The bars count in hundredths of a percent.
WindowAutomatiseren* g_open = nullptr;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    // Qt makes a push button in a dialog auto-default, so Enter could press it; with both settings
    // off, Enter triggers no button by default.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QProgressBar* makeBar(QWidget* parent, const char* name, const QRect& place)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setGeometry(place);
    bar->setRange(0, kBarScale);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// Turns a percentage into bar steps, rounded to the nearest: with 10,000 steps, 33.333 percent
// gives 3333.
void setPercent(QProgressBar* bar, double percent)
{
    bar->setValue(static_cast<int>(std::lround(percent * (kBarScale / 100))));
}

// The request of the shared state with the banner's company and year.
JobRequest sharedRequest()
{
    JobRequestOf<JobCode::ReportRun> request = jobRequestFromSharedState<JobCode::ReportRun>();
    ReportRunChoices& choices = request.own();
    choices.companyIdent = DeclaratiesADF::sADFcompID.get();
    choices.fiscalYear = DeclaratiesADF::sADFyear.get();
    return request;
}

} // namespace

// The base is built first, so it reads cancelPollMs before the services are moved into the member.
WindowAutomatiseren::WindowAutomatiseren(ReportWindowServices services, QWidget* parent)
    : WorkerWindow(m_progress.context, services.cancelPollMs, true, parent, Qt::WindowCloseButtonHint)
    , m_services(std::move(services))
{
    setObjectName("WindowAutomatiseren");
    setWindowTitle("Automatiseren");
    setModal(true);
    setFixedSize(972, 586);

    // The container already builds once here from whatever FormData holds; Event_Opening replaces
    // the list and builds again.
    m_ccForm1 = new ccForm(this);
    m_ccForm1->setObjectName("ccForm1");
    m_ccForm1->setGeometry(20, 57, 412, 509);
    m_Butannuleren = makeButton(this, "Butannuleren", "Annuleren", QRect(832, 534, 120, 32));
    m_PBkiesOutputFolder = makeButton(this, "PBkiesOutputFolder", "Kies outputfolder", QRect(462, 57, 140, 60));
    m_ProgressBarFiles = makeBar(this, "ProgressBarFiles", QRect(462, 366, 490, 20));
    m_TimerExport = new QTimer(this);
    m_TimerExport->setObjectName("TimerExport");
    m_TimerExport->setInterval(m_services.tickMs);
    m_Butexporteren = makeButton(this, "Butexporteren", "Exporteren", QRect(692, 534, 120, 32));
    m_LabOpties = makeLabel(this, "LabOpties", "Kies de exportopties:", QRect(20, 20, 412, 20));
    m_LbstatusFiles = makeLabel(this, "LbstatusFiles", QString(), QRect(462, 336, 490, 20));
    m_ProgressTransactions = makeBar(this, "ProgressTransactions", QRect(462, 456, 490, 20));
    m_LBstatinfo = makeLabel(this, "LBstatinfo", QString(), QRect(462, 426, 300, 20));
    m_LBvantot = makeLabel(this, "LBvantot", "0 / 0", QRect(772, 426, 180, 20));
    m_LBvantot->setAlignment(Qt::AlignCenter);
    auto* frame = new QFrame(this);
    frame->setObjectName("Rectangle1");
    frame->setGeometry(612, 57, 340, 60);
    frame->setFrameShape(QFrame::Box);
    frame->setStyleSheet("QFrame#Rectangle1 { background: white; border: 1px solid black; }");
    m_TFfolder = makeLabel(this, "TFfolder", QString(), QRect(618, 60, 328, 54));
    m_TFfolder->setWordWrap(true);
    m_PMperiode = new QComboBox(this);
    m_PMperiode->setObjectName("PMperiode");
    m_PMperiode->setGeometry(662, 140, 140, 26);
    m_LBbeginperiode = makeLabel(this, "LBbeginperiode", "Kies periode beginbalans", QRect(462, 143, 190, 20));
    m_LBmappingsniveau = makeLabel(this, "LBmappingsniveau", "Mappingsniveau", QRect(462, 186, 190, 20));
    m_TFniveau = new QLineEdit(this);
    m_TFniveau->setObjectName("TFniveau");
    m_TFniveau->setGeometry(662, 183, 60, 26);
    m_TFniveau->setReadOnly(true);
    m_ButkiesnIveau = makeButton(this, "ButkiesnIveau", "Kies niveau", QRect(732, 181, 120, 30));

    connect(m_Butannuleren, &QPushButton::clicked, this, &WindowAutomatiseren::Butannuleren_Pressed);
    connect(m_PBkiesOutputFolder, &QPushButton::clicked, this, &WindowAutomatiseren::PBkiesOutputFolder_Pressed);
    connect(m_Butexporteren, &QPushButton::clicked, this, &WindowAutomatiseren::Butexporteren_Pressed);
    connect(m_ButkiesnIveau, &QPushButton::clicked, this, &WindowAutomatiseren::ButkiesnIveau_Pressed);
    connect(m_TimerExport, &QTimer::timeout, this, &WindowAutomatiseren::TimerExport_Action);

    g_open = this;
    Event_Opening();
    // Ticks in phase 0 fall through the switch and do nothing.
    m_TimerExport->start();
}

WindowAutomatiseren::~WindowAutomatiseren()
{
    // The thread's lambda posts to this window, so it has to end before the window goes. The join
    // blocks the GUI thread until the read notices the stop or completes.
    if (m_periodThread.joinable()) {
        m_periodThread.request_stop();
        m_periodThread.join();
    }
    // The worker writes to m_output and m_progress, which are destroyed right after this body and
    // before the base class, so it has to stop here.
    stopWorker();
    // Leaves the pointer alone when another window has become the open one.
    if (g_open == this)
        g_open = nullptr;
}

WindowAutomatiseren* WindowAutomatiseren::accessor()
{
    return g_open;
}

// Asks anew at each call and keeps nothing, so the period list, the form and the export each work
// from a request of their own.
JobRequest WindowAutomatiseren::baseRequest() const
{
    return m_services.request ? m_services.request() : sharedRequest();
}

void WindowAutomatiseren::Event_Opening()
{
    UpdatePeriodePM();
    m_TFniveau->setText(QString::number(m_iMappingNiveau));
    const JobRequest request = baseRequest();
    // The controls still hold positions in the old list, so the rebuild follows directly.
    FormModule::FormData = FormADFvullen(request.settingsLocation);
    m_ccForm1->UpdateForms();
    m_ccForm1->update();
}

void WindowAutomatiseren::UpdatePeriodePM()
{
    m_PMperiode->clear();
    const fs::path database = baseRequest().database;
    // This path never starts the thread, so periodsPending() stays false and the export is
    // available from the start.
    if (openingBalancePeriodsAtOnce(database)) {
        showPeriods(openingBalancePeriods(database));
        return;
    }
    // Making the index over many lines takes seconds: the list and the export
    // wait for it on a thread; the window goes on answering.
    m_PMperiode->setEnabled(false);
    m_Butexporteren->setEnabled(false);
    // The path is captured by value because the local is gone while the thread runs. As long as
    // this thread is joinable, periodsPending() holds the export back.
    m_periodThread = std::jthread([this, database](std::stop_token stop) {
        std::vector<std::string> periods = openingBalancePeriods(database, stop);
        // After a stop the destructor is waiting for the join, so no result is posted.
        if (stop.stop_requested())
            return;
        // Widgets may be touched only on the GUI thread, so the list travels as a queued call to
        // the window's event loop. Qt drops the call if the window is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, periods = std::move(periods)] { periodsRead(periods); }, Qt::QueuedConnection);
    });
}

void WindowAutomatiseren::showPeriods(const std::vector<std::string>& periods)
{
    for (const std::string& period : periods)
        m_PMperiode->addItem(QString::fromStdString(period));
    // With no periods the index is -1, which the export turns into an empty period.
    m_PMperiode->setCurrentIndex(m_PMperiode->count() > 0 ? 0 : -1);
}

void WindowAutomatiseren::periodsRead(const std::vector<std::string>& periods)
{
    requireGuiThread("WindowAutomatiseren::periodsRead");
    // Posting this call was the thread's last step, so the join is short. It is also what makes
    // periodsPending() false; without it the export button would go on returning early.
    if (m_periodThread.joinable())
        m_periodThread.join();
    // Comes after the join, so a closing window also gets rid of the thread but leaves its
    // controls as they are.
    if (closing())
        return;
    showPeriods(periods);
    m_PMperiode->setEnabled(true);
    m_Butexporteren->setEnabled(true);
}

void WindowAutomatiseren::tell(const QString& text)
{
    if (m_services.showMessage) {
        m_services.showMessage(this, text);
        return;
    }
    QMessageBox box(this);
    box.setWindowTitle("Tallyrin");
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void WindowAutomatiseren::PBkiesOutputFolder_Pressed()
{
    // Phase 0 is the only one in which the choices may change; the disabled button does not stop a
    // direct call.
    if (m_iAMfase != 0)
        return;
    std::optional<QString> chosen;
    if (m_services.chooseFolder) {
        chosen = m_services.chooseFolder(this);
    } else {
        const QStringList folders = chooseWithPrompt(this,
            { QStringLiteral("Kies een output map"),
                QStringLiteral("Selecteer de map waar de outputbestanden opgeslagen moeten worden."), QString(),
                QFileDialog::Directory, QStringLiteral("Kies") });
        if (!folders.isEmpty())
            chosen = folders.first();
    }
    // A cancelled dialog keeps the folder chosen before.
    if (!chosen)
        return;
    const fs::path folder = fs::path(chosen->toStdString());
    std::error_code ec;
    // The overload with an error code returns false instead of throwing, so a folder that can't be
    // examined gets the same message as one that doesn't exist.
    if (chosen->isEmpty() || !fs::is_directory(folder, ec)) {
        tell("Gekozen map bestaat niet.");
        return;
    }
    m_fOutputFolder = folder;
    m_TFfolder->setText(QString::fromStdString(folder.string()));
}

void WindowAutomatiseren::ButkiesnIveau_Pressed()
{
    if (m_iAMfase != 0)
        return;
    QString answer;
    if (m_services.chooseLevel) {
        answer = m_services.chooseLevel(this);
    } else {
        WindowSoortNiveau dialog(this);
        dialog.exec();
        answer = QString::fromStdString(dialog.answer());
    }
    // A dialog closed without its OK button keeps the level in force.
    if (answer.isEmpty())
        return;
    m_TFniveau->setText(answer);
    // The field shows the answer as given, the number loses any fraction: "3" gives 3, "2.5" gives
    // 2, and text that is no number gives 0.
    m_iMappingNiveau = static_cast<std::int64_t>(answer.toDouble());
}

void WindowAutomatiseren::Butexporteren_Pressed()
{
    if (m_iAMfase != 0 || periodsPending())
        return;
    if (!m_fOutputFolder) {
        tell("Selecteer eerst een outputfolder!");
        return;
    }
    // Looked up before the controls are locked, so a refusal leaves the window in phase 0 and
    // usable.
    std::optional<JobDefinition> definition = registeredJob(JobCode::ReportRun);
    if (!definition) {
        tell(refusedJobMessage(JobCode::ReportRun));
        return;
    }
    m_definition = std::move(*definition);
    m_sBBperiode = m_PMperiode->currentIndex() >= 0 ? m_PMperiode->currentText().toStdString() : std::string();

    // From here on the run has its own request; what is chosen or shared later does not reach it.
    m_request = JobRequestOf<JobCode::ReportRun>(baseRequest());
    ReportRunChoices& choices = m_request.own();
    // Entries that came with the base request are dropped, so the run gets just those of the form,
    // in form order.
    choices.entries.clear();
    for (const FormInfo& entry : FormModule::FormData)
        choices.entries.push_back({ entry.sTag, entry.currentValue() });
    choices.outputFolder = *m_fOutputFolder;
    choices.period = m_sBBperiode;
    choices.mappingLevel = m_iMappingNiveau;

    setRunControlsEnabled(false);
    m_iAMfase = 1;
    // Starting a running timer begins its interval again, so the worker starts one full tick after
    // the press. Cancelling before that tick closes the window with no worker to wait for.
    m_TimerExport->start();
}

void WindowAutomatiseren::setRunControlsEnabled(bool enabled)
{
    m_Butexporteren->setEnabled(enabled);
    m_PBkiesOutputFolder->setEnabled(enabled);
    m_ButkiesnIveau->setEnabled(enabled);
    m_PMperiode->setEnabled(enabled);
    m_ccForm1->setEnabled(enabled);
}

void WindowAutomatiseren::TimerExport_Action()
{
    if (closing())
        return;
    // Comes before the switch, so the tick that sees the end also handles it. The phase is changed
    // on the GUI thread only; the worker reports its end through the context.
    if (m_iAMfase == 2 && m_progress.context.finished())
        m_iAMfase = 3;
    switch (m_iAMfase) {
    case 1:
        // The worker uses the members through `this`, so the definition and the request must not
        // change until it is joined. The phase checks and the disabled controls see to that.
        startWorker([this] { m_output = runJobWork(m_definition, m_request, m_progress); });
        m_iAMfase = 2;
        break;
    case 2:
        showProgress();
        break;
    case 3:
        finishRun();
        break;
    default:
        break;
    }
}

void WindowAutomatiseren::showProgress()
{
    m_LbstatusFiles->setText("Export " + QString::fromStdString(m_progress.text.get()));
    setPercent(
        m_ProgressBarFiles, percentOf(m_progress.context.fileCurrent.load(), m_progress.context.fileCount.load()));
    // The values are read one after the other while the worker goes on, so one display can mix two
    // moments; the next tick replaces it.
    const WriterStatusView view = writerStatusView(
        m_progress.context.status.get(), m_progress.context.current.load(), m_progress.context.total.load());
    m_LBstatinfo->setText(QString::fromStdString(view.info));
    m_LBvantot->setText(QString::fromStdString(view.counts));
    setPercent(m_ProgressTransactions, view.percent);
}

void WindowAutomatiseren::finishRun()
{
    // Set before any message, because a message box runs its own event loop: Escape or a cancel
    // then returns at once instead of closing the window under this method.
    setClosing();
    m_TimerExport->stop();
    // The worker assigns m_output, so it is joined before the output is read below.
    joinIfEnded();
    m_runOutcome = m_progress.context.outcome();
    switch (m_runOutcome) {
    case JobOutcome::Done:
        // The last tick may have shown an entry before the last: a finished
        // run shows every entry done.
        showProgress();
        // Has to follow showProgress, which sets this bar from the counters.
        setPercent(m_ProgressBarFiles, 100);
        if (!m_output.errorRows.empty()) {
            resetErrorReport(); // the report names only this run
            ErrorModule::AddERRORblock(m_output.errorRows);
        }
        tell(QString::fromStdString(m_output.notice));
        if (!m_output.errorRows.empty()) {
            if (m_services.showErrorReport)
                m_services.showErrorReport(this);
            else
                showErrorReportIfFlagged(parentWidget());
        }
        break;
    case JobOutcome::Failed:
        tell(QString::fromStdString(m_progress.context.reason().message));
        break;
    // Neither outcome gets a message; the window just closes.
    case JobOutcome::Cancelled:
    case JobOutcome::Running:
        break;
    }
    closeWindow();
}

void WindowAutomatiseren::Butannuleren_Pressed()
{
    // A second press, or Escape while the worker is still stopping, does nothing.
    if (closing())
        return;
    setClosing();
    // In phases 0 and 1 no worker has been started, so there is nothing to wait for.
    if (m_iAMfase < 2) {
        closeWindow();
        return;
    }
    // The run stops at its next check and removes the file it was writing;
    // the window closes once the worker has ended.
    m_TimerExport->stop();
    m_Butannuleren->setEnabled(false);
    cancelWorker();
}

void WindowAutomatiseren::workerStopped()
{
    // The outcome is read and not assumed to be Cancelled, as the run may have ended by itself
    // just before the cancel.
    m_runOutcome = m_progress.context.outcome();
    closeWindow();
}

void WindowAutomatiseren::closeWindow()
{
    // Cleared here and not only in the destructor, so accessor() doesn't return a window that has
    // finished but still exists.
    if (g_open == this)
        g_open = nullptr;
    m_TimerExport->stop();
    finish();
}

// The dialog's own reject is not called, as it would close the window while a worker still runs.
void WindowAutomatiseren::reject()
{
    Butannuleren_Pressed();
}

void WindowAutomatiseren::closeRequested()
{
    Butannuleren_Pressed();
}

void registerReportMenuOpeners()
{
    registerMenuOpener("MIautoExport", [](QWidget* parent) {
        // Of the container's 412 pixels this leaves 22 for the scroll bar, which is always shown.
        // The form reads the width once, when the window is constructed.
        FormModule::iFormwidth = 390;
        WindowAutomatiseren window({}, parent);
        // Returns when the window has closed; the destructor then joins a period thread that is
        // still reading.
        window.exec();
    });
}

} // namespace tallyrin::jobs
