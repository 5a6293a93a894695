/*
 * Builds two fixed-size dialogs and passes what the user chose to the functions that change the
 * database. A click on the run button reads the controls at that moment, calls one engine function
 * with the stored database path, and shows the outcome through a replaceable message function. The
 * instance methods keep at most one shared window per class and make a new one after the old one
 * was deleted on closing. The helpers place controls by fixed coordinates, and plainButton also
 * serves the swap window.
 */
#include "database/ui/maintenance_windows.h"

#include "core/shared_state.h"
#include "core/ui/dialog_buttons.h"
#include "database/anonymise.h"
#include "database/country_repair.h"
#include "database/maintenance_connection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace tallyrin::database {

namespace {

// On a 1920 by 1080 screen a window of 540 by 336 goes to (690, 372). Without a screen the window
// keeps its position.
void centreOnScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    window->move((area.width() - window->width()) / 2, (area.height() - window->height()) / 2);
}

// The box starts ticked, and the parent owns it, so it needs no delete.
QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, QRect place)
{
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setChecked(true);
    return box;
}

// setWindowFlags replaces the complete set, which leaves a title bar and a close button. It also
// hides a window that is already visible, so this belongs in a constructor.
void fixedWindow(QDialog* window, const char* title, int width, int height)
{
    window->setWindowTitle(QString::fromUtf8(title));
    window->setFixedSize(width, height);
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

QString errorText(const char* lead, const Error& error)
{
    return QString::fromUtf8(lead) + QString::fromStdString(error.message);
}

} // namespace

// Qt makes a push button in a dialog auto-default unless told otherwise, and Enter could then
// click it. Both properties are switched off to prevent that.
QPushButton* plainButton(QWidget* parent, const char* name, const char* caption, QRect place)
{
    auto* push = new QPushButton(QString::fromUtf8(caption), parent);
    push->setObjectName(QString::fromLatin1(name));
    push->setGeometry(place);
    push->setAutoDefault(false);
    push->setDefault(false);
    return push;
}

// exec() waits until the user closes the box, so the code after a message runs only then. The text
// is the full content; the box has no title or icon.
MessageShower defaultMessageShower()
{
    return [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
        box.exec();
    };
}

// ---- WindowANONIEM ----

WindowANONIEM::WindowANONIEM(std::filesystem::path database, QWidget* parent, MessageShower message)
    : QDialog(parent)
    , m_database(std::move(database))
    , m_message(std::move(message))
{
    setObjectName(QStringLiteral("WindowANONIEM"));
    fixedWindow(this, "Anoniemiseren XAF/ADF", 540, 336);
    m_general = checkBox(this, "CBalgemeen", "Header (bedrijfsnaam, BTWnr, adres)", { 20, 20, 414, 20 });
    m_relations = checkBox(
        this, "CBrelaties", "Relaties (namen, kvknr, e-mails, contactpersoon. adressen etc.)", { 20, 52, 427, 20 });
    m_transactions = checkBox(this, "CBtransacties", "Transactieomschrijvingen", { 20, 84, 427, 20 });
    m_ledger = checkBox(this, "CBgrootboekNummer", "Grootboekrekening omschrijvingen", { 20, 117, 427, 20 });
    m_journalBank = checkBox(this, "CBdagboekBank", "Bankrekeningen uit dagboeken", { 20, 150, 427, 20 });
    m_run = plainButton(this, "PBuitvoeren", "Uitvoeren", { 95, 278, 111, 28 });
    m_close = plainButton(this, "PBannuleren", "OK / Annuleren", { 374, 278, 111, 28 });
    connect(m_run, &QPushButton::clicked, this, &WindowANONIEM::PBuitvoeren_Action);
    // This dialog has no accept path: a run leaves it open, and this button ends it with the
    // rejected result whether or not something was done.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    withoutDefaultOrCancelButton(*this);
}

WindowANONIEM* WindowANONIEM::instance(QWidget* parent)
{
    static QPointer<WindowANONIEM> window;
    // QPointer turns null by itself when Qt deletes the window, which WA_DeleteOnClose brings
    // about on closing. The next call then makes a fresh window with all boxes ticked. The parent
    // and the database path count only when a window is made; an existing window ignores the
    // parent passed in.
    if (!window) {
        window = new WindowANONIEM(workingDatabasePath(), parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return window;
}

void WindowANONIEM::showEvent(QShowEvent* event)
{
    // Done at each show, since the size is already fixed by then; a window the user had moved
    // returns to the centre when shown again.
    centreOnScreen(this);
    QDialog::showEvent(event);
}

// The ticks are collected into one options value, so the engine gets the groups in a single call.
// With all boxes unticked the call is still made.
void WindowANONIEM::PBuitvoeren_Action()
{
    AnonymiseOptions options;
    options.general = m_general->isChecked();
    options.relations = m_relations->isChecked();
    options.transactions = m_transactions->isChecked();
    options.ledger = m_ledger->isChecked();
    options.journalBank = m_journalBank->isChecked();
    const Status done = anonymiseWorkingDatabase(m_database, options);
    // A compaction that failed after the commit leaves the work done.
    if (done.ok() || onlyCompactionFailed(done))
        m_message(this, QString::fromUtf8(kAnonymiseDoneText));
    else
        m_message(this, errorText(kAnonymiseFailedText, done.error()));
}

// ---- WindowCountryUpdate ----

WindowCountryUpdate::WindowCountryUpdate(std::filesystem::path database, QWidget* parent, MessageShower message)
    : QDialog(parent)
    , m_database(std::move(database))
    , m_message(std::move(message))
{
    setObjectName(QStringLiteral("WindowCountryUpdate"));
    fixedWindow(this, "taxRegistrationCountry update", 422, 268);
    m_explanation = new QLabel(
        QStringLiteral("Met deze functie kun je de taxRegistrationCountry kolom vullen binnen de relatietabel op "
                       "basis straatadres / postadres. U kunt kiezen welke als eerst wordt gebruikt en of bestaande "
                       "waarde dienen te worden overschreven.\r"),
        this);
    m_explanation->setObjectName(QStringLiteral("LBuitleg"));
    m_explanation->setWordWrap(true);
    m_explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_explanation->setGeometry(20, 7, 382, 79);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("PMsoortAdres"));
    // The position in this list is what the fill function receives: 0 for Streetadres, 1 for
    // Postaladres. Reordering the items changes the meaning of the choice.
    m_kind->addItems({ QStringLiteral("Streetadres"), QStringLiteral("Postaladres") });
    m_kind->setCurrentIndex(0);
    m_kind->setGeometry(20, 98, 152, 22);
    auto* kindLabel = new QLabel(QStringLiteral(" << kiest op basis welke adres eerst"), this);
    kindLabel->setObjectName(QStringLiteral("LBsoort"));
    kindLabel->setGeometry(191, 98, 211, 20);
    // Made directly and not through checkBox(), which would tick it: replacing existing values has
    // to be chosen by the user.
    m_overwrite = new QCheckBox(QStringLiteral("Overschrijven bestaande inhoud?"), this);
    m_overwrite->setObjectName(QStringLiteral("CBoverschrijven"));
    m_overwrite->setGeometry(20, 138, 271, 20);
    m_run = plainButton(this, "PBuitvoeren", "Uitvoeren", { 49, 209, 130, 30 });
    m_cancel = plainButton(this, "PBannuleren", "Annuleren", { 236, 209, 130, 30 });
    connect(m_run, &QPushButton::clicked, this, &WindowCountryUpdate::PBuitvoeren_Action);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    withoutDefaultOrCancelButton(*this);
}

WindowCountryUpdate* WindowCountryUpdate::instance(QWidget* parent)
{
    static QPointer<WindowCountryUpdate> window;
    // This pointer is separate from the one in WindowANONIEM, so the two windows can exist side by
    // side. As there, closing the window clears it and the next call starts with default choices.
    if (!window) {
        window = new WindowCountryUpdate(workingDatabasePath(), parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return window;
}

void WindowCountryUpdate::showEvent(QShowEvent* event)
{
    centreOnScreen(this);
    QDialog::showEvent(event);
}

void WindowCountryUpdate::PBuitvoeren_Action()
{
    // The combo box index and the overwrite tick are read at the click, so a second attempt after
    // a failure uses whatever the user has changed meanwhile.
    auto count = FillTaxRegistrationCountry(m_database, m_kind->currentIndex(), m_overwrite->isChecked());
    if (!count) {
        m_message(this, errorText(kFillFailedText, count.error()));
        return;
    }
    // The message comes before accept() because this window is its parent; with the default
    // message box the window closes after the user has answered. A count of 0 is a success too and
    // is reported as such.
    m_message(this, QString::fromUtf8(kCountFilledText) + QString::number(*count));
    accept();
}

} // namespace tallyrin::database
