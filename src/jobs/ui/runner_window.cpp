/*
 * Runs one job behind a modal window and acts on its result. The request is checked first; then
 * the window's first show starts the worker thread, a timer tick turns the shared progress into
 * label texts and a bar value, and the tick that finds the worker ended closes the window. A
 * cancel stops that timer, so closing then falls to workerStopped(). The worker writes its result
 * into m_output, which outcome() hands out only after the join. Messages about the run and the
 * hand-over of its output follow once the window object is gone.
 */
#include "jobs/ui/runner_window.h"
#include "jobs/ui/shared_job_inputs.h"

#include "core/shared_state.h"
#include "core/ui/error_report_window.h"
#include "jobs/job_display.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <cmath>

namespace tallyrin::jobs {

namespace {

// The bar counts in hundredths of a percent.
WindowSTATUSgeneral* g_openRunner = nullptr;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place, Qt::Alignment align)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

void tell(QWidget* parent, const JobWindowOptions& options, const QString& text)
{
    // A caller's callback replaces the box entirely; otherwise exec() blocks here until the user
    // answers.
    if (options.showMessage) {
        options.showMessage(parent, text);
        return;
    }
    QMessageBox box(parent);
    box.setWindowTitle("Tallyrin");
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

WindowSTATUSgeneral::WindowSTATUSgeneral(
    JobDefinition definition, JobRequest request, JobWindowOptions options, QWidget* parent)
    : WorkerWindow(m_progress.context, options.cancelPollMs, true, parent)
    , m_definition(std::move(definition))
    , m_request(std::move(request))
    , m_options(std::move(options))
{
    setObjectName("WindowSTATUSgeneral");
    setWindowTitle("Status");
    setModal(true);
    setFixedSize(600, 252);

    m_LBtaskDESC = makeLabel(this, "LBtaskDESC", QString(), QRect(20, 10, 515, 20), Qt::AlignLeft);
    m_LBstatus = makeLabel(this, "LBstatus", " /", QRect(178, 50, 241, 20), Qt::AlignHCenter);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("ProgressBaruitv");
    m_bar->setGeometry(20, 106, 560, 40);
    m_bar->setRange(0, kBarScale);
    m_bar->setValue(0);
    m_LBfiles = makeLabel(this, "LBfiles", QString(), QRect(76, 193, 241, 20), Qt::AlignHCenter);
    m_cancel = new QPushButton("Annuleren", this);
    m_cancel->setObjectName("PushButton1");
    m_cancel->setGeometry(444, 193, 113, 20);
    // In a dialog, Enter presses an auto-default button; with both settings off it cannot cancel
    // the job by accident.
    m_cancel->setAutoDefault(false);
    m_cancel->setDefault(false);

    m_timer = new QTimer(this);
    m_timer->setObjectName("TimerUitvoer");
    m_timer->setInterval(m_options.tickMs);

    connect(m_cancel, &QPushButton::clicked, this, &WindowSTATUSgeneral::PushButton1_Action);
    connect(m_timer, &QTimer::timeout, this, &WindowSTATUSgeneral::TimerUitvoer_Action);
}

WindowSTATUSgeneral::~WindowSTATUSgeneral()
{
    // Must come first: the worker's lambda uses m_definition, m_request, m_progress and m_output,
    // which are destroyed before the base class destructor runs.
    stopWorker();
    // Cleared only when it still points here, so that another window's registration survives.
    if (g_openRunner == this)
        g_openRunner = nullptr;
}

WindowSTATUSgeneral* WindowSTATUSgeneral::accessor()
{
    return g_openRunner;
}

JobRunOutcome WindowSTATUSgeneral::outcome() const
{
    JobRunOutcome result;
    // Until the join the worker may still be writing m_output, so an early call gets the default
    // result with outcome Running.
    if (!joined())
        return result;
    result.outcome = m_progress.context.outcome();
    result.reason = m_progress.context.reason();
    result.output = m_output;
    return result;
}

void WindowSTATUSgeneral::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag keeps a later show from starting the job
    // again.
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
}

void WindowSTATUSgeneral::Event_Open()
{
    g_openRunner = this;
    m_dStartDatumTijd.start();
    m_LBfiles->setText(QString());
    if (!m_definition.description.empty()) {
        m_LBtaskDESC->setText(QString::fromStdString(m_definition.description));
        // Set before the worker starts, so it cannot overwrite a phase that the running job has
        // set.
        m_progress.phase = Prepared;
    }
    m_timer->start();
    startWorker([this] { m_output = runJobWork(m_definition, m_request, m_progress); });
}

void WindowSTATUSgeneral::TimerUitvoer_Action()
{
    if (closing())
        return;
    // An ended worker is joined and the window closed without drawing a last progress view, so the
    // bar need not reach its end.
    if (joinIfEnded()) {
        closeWindow();
        return;
    }
    // Integer division gives whole seconds: 2999 ms counts as 2.
    const JobView view = jobView(m_definition, snapshotOf(m_progress), m_dStartDatumTijd.elapsed() / 1000);
    if (view.workbookOpened) {
        int prepared = Prepared;
        // Exchanges only Prepared for Working. If the phase holds any other value by now, the
        // exchange fails and that value stays.
        m_progress.phase.compare_exchange_strong(prepared, Working);
    }
    // An absent part of the view leaves its widget as it was, so the last text or bar position
    // stays visible.
    if (view.description)
        m_LBtaskDESC->setText(QString::fromStdString(*view.description));
    if (view.counts)
        m_LBstatus->setText(QString::fromStdString(*view.counts));
    if (view.fileLine)
        m_LBfiles->setText(QString::fromStdString(*view.fileLine));
    if (view.barPercent) {
        // Scales percent to the bar's range of 0 to kBarScale and rounds to the nearest step, so
        // 50 percent lands halfway.
        m_bar->setValue(static_cast<int>(std::lround(*view.barPercent * (kBarScale / 100))));
        m_bar->repaint();
    }
}

void WindowSTATUSgeneral::PushButton1_Action()
{
    // Ignored before the first show, when there is no worker yet, and once closing has begun.
    if (closing() || !m_opened)
        return;
    // The job stops at its next check; the window closes once it has ended.
    m_cancel->setEnabled(false);
    // Without ticks the labels and bar freeze at their last state while the job winds down.
    m_timer->stop();
    cancelWorker();
}

void WindowSTATUSgeneral::workerStopped()
{
    // The guard keeps the closing steps from running twice.
    if (!closing())
        closeWindow();
}

void WindowSTATUSgeneral::closeWindow()
{
    // Unregistered before finish(), so accessor() no longer returns a window that is closing.
    if (g_openRunner == this)
        g_openRunner = nullptr;
    m_timer->stop();
    finish();
}

QString refusedJobMessage(JobCode code)
{
    return QString("Taak %1 is niet beschikbaar.").arg(jobNumber(code));
}

JobRunOutcome runJobWindow(QWidget* parent, JobRequest request, const JobWindowOptions& options)
{
    JobRunOutcome outcome;
    std::optional<JobDefinition> definition = registeredJob(request.code);
    if (!definition) {
        outcome.refused = true;
        tell(parent, options, refusedJobMessage(request.code));
        return outcome;
    }
    // Checked while the request is still whole; it is moved into the window below.
    if (Status inputs = checkJobInputs(request); !inputs.ok()) {
        outcome.refused = true;
        tell(parent, options, QString::fromStdString(inputs.error().message));
        return outcome;
    }
    {
        // The inner block destroys the window before any message appears; the outcome is copied
        // out first because it lives in the window.
        WindowSTATUSgeneral window(std::move(*definition), std::move(request), options, parent);
        window.exec();
        outcome = window.outcome();
    }
    switch (outcome.outcome) {
    case JobOutcome::Done:
        // Publishing comes before the messages: it puts the error rows into the report that is
        // shown below.
        publishJobOutput(outcome.output);
        if (!outcome.output.notice.empty())
            tell(parent, options, QString::fromStdString(outcome.output.notice));
        if (!outcome.output.errorRows.empty())
            showErrorReportIfFlagged(parent);
        break;
    case JobOutcome::Failed:
        tell(parent, options, QString::fromStdString(outcome.reason.message));
        break;
    case JobOutcome::Cancelled:
    case JobOutcome::Running:
        break;
    }
    return outcome;
}

JobRunOutcome runJob(QWidget* parent, JobCode code, const JobWindowOptions& options)
{
    return runJobWindow(parent, jobRequestFromSharedState(code), options);
}

JobRunOutcome runJob(QWidget* parent, JobCode code, std::string parameter, const JobWindowOptions& options)
{
    JobRequest request = jobRequestFromSharedState(code);
    std::visit(
        [&parameter](auto& inputs) {
            // Inputs without a `parameter` member compile to nothing here, so the caller's text is
            // dropped silently. The visit runs for one alternative only, so the text is moved at
            // most once.
            if constexpr (requires { inputs.parameter; })
                inputs.parameter = std::move(parameter);
        },
        request.inputs);
    return runJobWindow(parent, std::move(request), options);
}

} // namespace tallyrin::jobs
