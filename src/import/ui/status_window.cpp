/*
 * Runs a status job on a worker thread behind a modal progress window and brings its result back
 * to the GUI thread. Showing the window starts the worker and a timer; each tick takes a snapshot
 * of m_progress, lets m_ticker turn it into texts and a next step, and applies both. The worker
 * writes m_result, which is read once the worker has been joined. runStatusWindow wraps this with
 * the error report and the messages, while copySharedOptions and applyStatusJobResult move values
 * between the shared state and the job's request and result.
 */
#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "core/shared_state.h"
#include "core/ui/error_report_window.h"

#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <cmath>
#include <utility>

namespace tallyrin::import {

namespace {

// The bar counts in hundredths of a percent, so that 0.5 % shows.
QLabel* makeLabel(
    QWidget* parent, const char* name, const QString& text, const QRect& place, bool bold, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(alignment | Qt::AlignVCenter);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

} // namespace

// The base class is initialised first, so cancelPollMs is read before options is moved into
// m_options.
StatusADF::StatusADF(StatusJobRequest request, StatusWindowOptions options, QWidget* parent)
    : WorkerWindow(m_progress.context, options.cancelPollMs, false, parent)
    , m_request(std::move(request))
    , m_options(std::move(options))
{
    setObjectName("StatusADF");
    setWindowTitle("StatusADF");
    setModal(true);
    setFixedSize(kWidth, kHeight);

    m_status = makeLabel(this, "LBstatus", "Huidige proces", QRect(20, 8, 100, 20), true, Qt::AlignLeft);
    m_statinfo = makeLabel(this, "LBstatinfo", " ", QRect(20, 40, 432, 20), false, Qt::AlignLeft);
    m_vantot = makeLabel(this, "LBvantot", "0 / 0", QRect(140, 99, 193, 20), true, Qt::AlignHCenter);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("PB");
    m_bar->setGeometry(20, 131, 432, 29);
    m_bar->setRange(0, kBarScale);
    m_bar->setValue(0);
    m_bestand = makeLabel(this, "LBbestand", "Bestand", QRect(28, 180, 100, 20), true, Qt::AlignLeft);
    m_fileStatus = makeLabel(this, "LBfileStatus", "0 / 0", QRect(186, 180, 100, 20), true, Qt::AlignHCenter);
    m_cancel = new QPushButton("Annuleren", this);
    m_cancel->setObjectName("PBannuleren");
    m_cancel->setGeometry(381, 179, 80, 22);
    m_cancel->setAutoDefault(true);
    m_cancel->setDefault(true); // Return cancels, as the window was designed

    m_timer = new QTimer(this);
    m_timer->setObjectName("ADFtimer");
    m_timer->setInterval(m_options.tickMs);

    connect(m_cancel, &QPushButton::clicked, this, &StatusADF::PBannuleren_Action);
    connect(m_timer, &QTimer::timeout, this, &StatusADF::ADFtimer_Action);
}

StatusADF::~StatusADF()
{
    // Has to happen here and not in the base destructor: the worker uses m_request, m_progress and
    // m_result, and these members are gone by the time the base is destroyed.
    stopWorker();
}

StatusWindowOutcome StatusADF::outcome() const
{
    StatusWindowOutcome result;
    // Until the worker is joined it may still be writing m_result, so a default outcome is
    // returned instead of a half-written one.
    if (!joined())
        return result;
    result.outcome = m_progress.context.outcome();
    result.reason = m_progress.context.reason();
    result.notRecognised = m_result.unrecognisedFile.has_value();
    result.result = m_result;
    result.last = snapshot();
    return result;
}

void StatusADF::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can get more than one show event, for instance after being hidden; the flag keeps
    // the job from starting twice.
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
}

void StatusADF::Event_Open()
{
    // Without a usable position the window stays where Qt puts it.
    if (auto place = centredPosition(m_request.callerLeft, m_request.callerTop, m_request.callerWidth,
            m_request.callerHeight, kWidth, kHeight)) {
        move(static_cast<int>(place->x), static_cast<int>(place->y));
    }
    startWorker([this] { m_result = runStatusJob(m_request, m_progress); });
    m_timer->start();
}

// The values are read one by one while the worker may be running, so a snapshot can pair a new
// current with an older total. That is good enough for display, and after the join they no longer
// change.
ProgressSnapshot StatusADF::snapshot() const
{
    const JobContext& job = m_progress.context;
    ProgressSnapshot s;
    s.direction = m_request.direction;
    s.typeCode = m_progress.typeCode.get();
    s.status = job.status.get();
    s.current = job.current.load();
    s.total = job.total.load();
    s.fileCurrent = job.fileCurrent.load();
    s.fileCount = job.fileCount.load();
    return s;
}

// Gives no value while the worker runs. An unrecognised file is tested before the outcome, so it
// decides the end whatever outcome the job reported. A joined worker whose outcome still says
// Running counts as Failed.
std::optional<JobEnd> StatusADF::jobEnd()
{
    if (!joinIfEnded())
        return std::nullopt;
    if (m_result.unrecognisedFile)
        return JobEnd::NotRecognised;
    switch (m_progress.context.outcome()) {
    case JobOutcome::Done:
        return JobEnd::Done;
    case JobOutcome::Cancelled:
        return JobEnd::Cancelled;
    case JobOutcome::Failed:
    case JobOutcome::Running:
        break;
    }
    return JobEnd::Failed;
}

void StatusADF::ADFtimer_Action()
{
    if (closing())
        return;
    // Asked before the snapshot is taken: once an end is known the worker has been joined, so the
    // snapshot holds the final values. The other way round, the last view could miss the final
    // step.
    const std::optional<JobEnd> end = jobEnd();
    const Tick tick = m_ticker.tick(snapshot(), end);
    apply(tick.view);
    switch (tick.step) {
    case TickStep::Show:
        break;
    case TickStep::CloseAfterDone:
        m_timer->stop();
        // While the last view stays visible, this flag makes the cancel button and workerStopped
        // do nothing, so the window closes once, after the wait.
        setClosing();
        QTimer::singleShot(m_options.doneWaitMs, this, &StatusADF::closeWindow);
        break;
    case TickStep::CloseNotRecognised:
        m_timer->stop();
        setClosing();
        QTimer::singleShot(m_options.notRecognisedWaitMs, this, &StatusADF::closeWindow);
        break;
    case TickStep::CloseNow:
        m_timer->stop();
        closeWindow();
        break;
    }
}

void StatusADF::PBannuleren_Action()
{
    if (closing())
        return;
    // The worker stops at its next check; the window closes once it has ended.
    m_cancel->setEnabled(false);
    // With the timer stopped the display freezes and ADFtimer_Action no longer closes the window;
    // workerStopped does that.
    m_timer->stop();
    cancelWorker();
}

void StatusADF::workerStopped()
{
    if (!closing())
        closeWindow();
}

void StatusADF::apply(const StatusView& view)
{
    if (view.phaseText)
        m_statinfo->setText(QString::fromStdString(*view.phaseText));
    if (view.counterText)
        m_vantot->setText(QString::fromStdString(*view.counterText));
    if (view.barBusy) {
        // A range of 0 to 0 makes QProgressBar show its moving busy pattern.
        m_bar->setRange(0, 0);
    } else if (view.barPercent) {
        // The range is restored before the value, because QProgressBar ignores a value outside its
        // range. In hundredths of a percent, 0.5 becomes 50.
        m_bar->setRange(0, kBarScale);
        m_bar->setValue(static_cast<int>(std::lround(*view.barPercent * (kBarScale / 100))));
    }
    if (view.fileText)
        m_fileStatus->setText(QString::fromStdString(*view.fileText));
}

void StatusADF::closeWindow()
{
    m_timer->stop();
    finish();
}

StatusWindowOutcome runStatusWindow(
    QWidget* parent, const StatusJobRequest& request, const StatusWindowOptions& options)
{
    // An import starts a fresh error report; an export that has rows to report
    // starts one too (the report names only its own run), one without keeps
    // the report as it is and shows nothing.
    const bool import = sameCode(request.direction, "READ");
    if (import)
        resetErrorReport();
    StatusWindowOutcome outcome;
    {
        // The inner block destroys the window, and with it stops the worker, before the result is
        // applied; the outcome is copied out first.
        StatusADF window(request, options, parent);
        window.exec();
        outcome = window.outcome();
    }
    const bool exportReported = !import && !outcome.result.errorRows.empty();
    // Must come before applyStatusJobResult, which adds this run's rows to the report.
    if (exportReported)
        resetErrorReport();

    applyStatusJobResult(request, outcome);

    if (outcome.notRecognised) {
        if (options.showMessage) {
            options.showMessage(parent, QString::fromUtf8(kNotRecognisedMessage));
        } else {
            QMessageBox box(parent);
            box.setText(QString::fromUtf8(kNotRecognisedMessage));
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
        }
    }
    // The flag may still be set by an earlier run. An export without rows did not reset it, so the
    // extra condition keeps that old report from being shown again.
    if (ErrorModule::bIsError && (import || exportReported)) {
        if (options.showErrorReport)
            options.showErrorReport(parent);
        else
            showErrorReportIfFlagged(parent);
    }
    return outcome;
}

} // namespace tallyrin::import

namespace tallyrin::import {

void copySharedOptions(StatusJobRequest& request)
{
    ROZazude::ReadOptions& read = request.read;
    read.deleteSpecial = DeclaratiesADF::bDeleteSpecial.load();
    read.checkRelations = DeclaratiesADF::bCheckRelaties.load();
    read.periodPrefix = DeclaratiesADF::bPeriode.load();
    read.uniqueCompanyIdent = DeclaratiesADF::bUniekeCompanyID.load();
    read.openingBalanceOnlyFirst = DeclaratiesADF::bOBonlyFirstxaf.load();
    request.orderedByHand = DECLenFUNCTIES::bSortADFfiles.load();
    request.programVersion = DECLenFUNCTIES::sProgvers;
    request.write.splitRows = DeclaratiesADF::ISplitSET.load();
    request.write.openDocument = DeclaratiesADF::bODS.load();
    request.protectedTargets = protectedFiles();
    const QString separator = QLocale::system().decimalPoint();
    // The job takes a single ASCII character: a system comma is passed on as a comma, while a
    // longer separator or one such as U+066B becomes a full stop.
    request.write.decimalSeparator = separator.size() == 1 && separator.at(0).unicode() < 0x80
        ? static_cast<char>(separator.at(0).unicode())
        : '.';
}

void applyStatusJobResult(const StatusJobRequest& request, const StatusWindowOutcome& outcome)
{
    // The job's last state stays readable in the shared pipeline state.
    const StatusJobResult& result = outcome.result;
    ErrorModule::AddERRORblock(result.errorRows);
    if (sameCode(request.direction, "READ")) {
        DeclaratiesADF::sADFsoftware.set(result.software);
    }
    // If the database was not replaced, the family and the filter keep their values, which belong
    // to the database still in use.
    if (result.databaseReplaced) {
        DeclaratiesADF::sADFmainType.set(result.family);
        DeclaratiesADF::clearEntityYearFilter();
    }
}

} // namespace tallyrin::import
