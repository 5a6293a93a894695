/*
 * Shows a fixed-size modal dialog with five text fields and stores their contents as one new trial
 * balance row for the company and year given to the constructor. The add button reads the fields,
 * parses the two amounts, opens the database and hands the row to addTrialBalanceRow, in that
 * order, so an early failure leaves the later steps undone. A stored row sets the added flag and
 * closes the dialog as accepted; cancelling closes it as rejected with the flag still false.
 */
#include "reference/ui/new_row_dialog.h"

#include "core/ui/dialog_buttons.h"
#include "core/ui/dialog_frame.h"
#include "reference/trial_balance.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tallyrin::reference {

namespace {

// Caption and edit box become children of parent, which deletes them with itself. The caption sits
// one pixel lower than the box: top 42 puts the caption at 43.
QLineEdit* field(QWidget* parent, const char* label, const char* labelName, const char* name, int top, int width)
{
    auto* caption = new QLabel(QString::fromUtf8(label), parent);
    caption->setObjectName(QString::fromUtf8(labelName));
    caption->setGeometry(20, top + 1, 121, 20);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(178, top, width, 22);
    return edit;
}

} // namespace

WindowKOBAeditNWregel::WindowKOBAeditNWregel(
    NewRowDialogServices services, std::string company, std::string year, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_company(std::move(company))
    , m_year(std::move(year))
{
    setObjectName(QStringLiteral("WindowKOBAeditNWregel"));
    setWindowTitle(QStringLiteral("Untitled"));
    // Only its two buttons close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(462, 302);

    m_TFaccID = field(this, "Rekeningnr (AccID)", "LBreknummer", "TFaccID", 42, 135);
    m_TFaccDESC = field(this, "Rekeningomschrijving", "LBrekomsch", "TFaccDESC", 86, 249);
    m_TFmappingnr = field(this, "Mappingnr", "LBmapping", "TFmappingnr", 129, 135);
    m_TFhuidig = field(this, "Saldo huidig jaar", "LBsaldoHuidig", "TFhuidig", 171, 135);
    m_TFvorig = field(this, "Saldo vorig jaar", "LBsaldoVorig", "TFvorig", 211, 135);
    m_PBtoevoegen = new QPushButton(QStringLiteral("Toevoegen"), this);
    m_PBtoevoegen->setObjectName(QStringLiteral("PBtoevoegen"));
    m_PBtoevoegen->setGeometry(304, 260, 101, 22);
    m_PBannuleren = new QPushButton(QStringLiteral("Annuleren"), this);
    m_PBannuleren->setObjectName(QStringLiteral("PBannuleren"));
    m_PBannuleren->setGeometry(72, 260, 101, 22);
    setTabOrder(m_TFaccID, m_TFaccDESC);
    setTabOrder(m_TFaccDESC, m_TFmappingnr);
    setTabOrder(m_TFmappingnr, m_TFhuidig);
    setTabOrder(m_TFhuidig, m_TFvorig);
    setTabOrder(m_TFvorig, m_PBtoevoegen);
    setTabOrder(m_PBtoevoegen, m_PBannuleren);
    withoutDefaultOrCancelButton(*this);

    connect(m_PBtoevoegen, &QPushButton::clicked, this, &WindowKOBAeditNWregel::PBtoevoegen_Action);
    connect(m_PBannuleren, &QPushButton::clicked, this, &WindowKOBAeditNWregel::PBannuleren_Action);
    centreOnMainScreen(*this);
}

void WindowKOBAeditNWregel::say(const QString& text)
{
    // showMessage may be empty; the text is then dropped and the caller carries on as after a
    // shown message.
    if (m_services.showMessage)
        m_services.showMessage(this, text);
}

void WindowKOBAeditNWregel::PBtoevoegen_Action()
{
    NewTrialBalanceRow row;
    row.accID = m_TFaccID->text().trimmed().toStdString();
    row.description = m_TFaccDESC->text().trimmed().toStdString();
    row.mapping = m_TFmappingnr->text().trimmed().toStdString();
    // Pairs an amount box with the row field it fills, current year first. The first text that
    // parseAmount refuses is reported and its box gets the focus; with both wrong, the user first
    // hears about the current year. No connection is open yet at this point.
    for (auto [edit, amount] : { std::pair { m_TFhuidig, &row.current }, std::pair { m_TFvorig, &row.previous } }) {
        auto parsed = parseAmount(edit->text().toStdString());
        if (!parsed) {
            say(QString::fromStdString(parsed.error().message));
            edit->setFocus();
            return;
        }
        *amount = parsed.value();
    }

    // Without a connect service an Io error takes the place of the connection, so both cases end
    // in the same message below.
    auto opened = m_services.connect ? m_services.connect() : Result<sqlite::Database>(Error::make(ErrorKind::Io, ""));
    if (!opened) {
        say(QStringLiteral("Kan geen verbinding maken met de database."));
        return;
    }
    auto stored = addTrialBalanceRow(opened.value(), m_company, m_year, row);
    if (!stored) {
        say(QStringLiteral("Fout bij toevoegen van de regel: ") + QString::fromStdString(stored.error().message));
        return;
    }
    // An existing account comes back as a successful call with its own outcome, so the error test
    // above does not catch it.
    if (stored.value() == NewRowOutcome::AccountExists) {
        say(QStringLiteral("Nieuwe accID mag nog niet voorkomen!"));
        m_TFaccID->setFocus();
        return;
    }
    m_added = true;
    accept();
}

void WindowKOBAeditNWregel::PBannuleren_Action()
{
    reject();
}

} // namespace tallyrin::reference
