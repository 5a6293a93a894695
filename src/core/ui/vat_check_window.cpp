/*
 * Asks the VIES service about one number on a worker thread and shows the result in a read-only
 * text area. The constructor builds the window and starts the worker at once; the worker fills
 * m_outcome, marks the context finished and queues workerEnded() on the GUI thread. That method
 * joins the worker before it reads m_outcome, then either shows the text or closes the window. OK
 * and the close box cancel while m_checking is true and simply close afterwards.
 */
#include "core/ui/vat_check_window.h"

#include "core/service_settings.h"
#include "core/shared_state.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/gui_thread.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include <exception>

namespace tallyrin {

namespace {

constexpr int kVatCheckWidth = 418;
constexpr int kVatCheckHeight = 232;

} // namespace

// A valid number gives name and address. Otherwise falseCode decides: "not valid" in any case
// gives the NIET GELDIG text, and another reason, such as "Fout opgetreden", is shown as it
// stands.
QString vatCheckText(const VatCheckOutcome& outcome)
{
    const QString number = QString::fromStdString(outcome.vatNumber);
    if (outcome.valid)
        return QStringLiteral("BTW nummer ") + number + QStringLiteral("\n = GELDIG\n\nNaam: ")
            + QString::fromStdString(outcome.name) + QStringLiteral("\nAdres: ")
            + QString::fromStdString(outcome.address);
    const QString reason = QString::fromStdString(outcome.falseCode);
    if (reason.compare(QLatin1String("NOT VALID"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("BTW nummer ") + number + QStringLiteral("\n = !!! NIET GELDIG !!!\n");
    return reason;
}

// The base is built before m_context, so its constructor may only bind the reference and not use
// the context.
WindowCheckVAT::WindowCheckVAT(const std::string& number, QWidget* parent, std::optional<ViesSettings> settings)
    : WorkerWindow(m_context, 50, false, parent, Qt::WindowCloseButtonHint)
{
    setObjectName("WindowCheckVAT");
    setWindowTitle(QStringLiteral("BTW nummer check"));
    setModal(true);
    setFixedSize(kVatCheckWidth, kVatCheckHeight);

    m_output = new QTextEdit(this);
    m_output->setObjectName("TAoutput");
    m_output->setGeometry(20, 20, 378, 134);
    m_output->setReadOnly(true);
    m_output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_output->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName("PBok");
    m_ok->setGeometry(153, 183, 112, 29);
    setTabOrder(m_ok, m_output);
    connect(m_ok, &QPushButton::clicked, this, &WindowCheckVAT::PBok_Action);
    withoutDefaultOrCancelButton(*this);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres the window, counting from the screen's own corner: on a 1920 by 1080 screen at
        // 0,0 it lands at 751,424.
        move(area.left() + (area.width() - kVatCheckWidth) / 2, area.top() + (area.height() - kVatCheckHeight) / 2);
    }

    // The service's answer is shown as plain text, never as markup.
    m_output->setPlainText(QStringLiteral("Bezig met opvragen...\n\nEven geduld a.u.b...."));

    // Set before the worker starts, because workerEnded() ignores a call while this is false.
    m_checking = true;
    if (!settings)
        settings = core::currentViesSettings();
    m_context.setInterrupter([this] { m_cancel.store(true); });
    // The number and the settings are copied into the worker, so it does not depend on the
    // constructor's arguments, which are gone when it runs.
    startWorker([this, number, settings = std::move(*settings)] {
        VatCheckOutcome outcome;
        bool cancelled = false;
        try {
            VIESVATcheck check(settings);
            check.sVATnumber = number;
            outcome.valid = check.bValidateVATNumber(&m_cancel);
            outcome.vatNumber = check.sVATnumber;
            outcome.name = check.sName;
            outcome.address = check.sAdress;
            outcome.falseCode = check.sFalseCode;
            cancelled = check.bCancelled;
        } catch (const std::exception&) {
            // Drops whatever was filled in before the exception, so that no half outcome is shown.
            outcome = VatCheckOutcome {};
            outcome.falseCode = "Fout opgetreden";
        }
        // Stored before the context is marked finished: from then on the GUI thread may join and
        // read m_outcome.
        m_outcome = std::move(outcome);
        if (cancelled)
            m_context.finishCancelled();
        else
            m_context.finishDone();
        // Runs on the GUI thread; the destructor joins this worker before the
        // window goes, and Qt drops the call with the window.
        QMetaObject::invokeMethod(
            this, [this] { workerEnded(); }, Qt::QueuedConnection);
    });
}

WindowCheckVAT::~WindowCheckVAT()
{
    // Needed here although the base destructor does the same: by then m_context, m_cancel and
    // m_outcome, which the worker uses, would be destroyed.
    stopWorker();
}

void WindowCheckVAT::workerEnded()
{
    requireGuiThread("WindowCheckVAT::workerEnded");
    // Both the queued call and the cancel poll, through workerStopped(), can arrive here. The
    // first to find the worker ended clears m_checking, and the second returns.
    if (!m_checking || !joinIfEnded())
        return;
    m_checking = false;
    if (closing()) {
        // OK or the close box during the check: the window goes without the outcome.
        emit checkFinished();
        finish();
        return;
    }
    m_output->setPlainText(vatCheckText(m_outcome));
    setClosing(); // from now on the close box closes it
    emit checkFinished();
}

void WindowCheckVAT::workerStopped()
{
    workerEnded();
}

void WindowCheckVAT::closeRequested()
{
    if (!m_checking)
        return;
    // Marks the close as wanted before cancelling, since cancelWorker() polls at once and may run
    // workerEnded() within this call.
    setClosing();
    cancelWorker();
}

void WindowCheckVAT::PBok_Action()
{
    if (m_checking) {
        closeRequested();
        return;
    }
    accept();
}

} // namespace tallyrin
