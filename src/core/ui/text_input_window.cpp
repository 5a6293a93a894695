/*
 * Asks for one line of text in a dialog of fixed size. The constructor makes and connects the
 * widgets, then Event_Open fills in the prompt and the starting text. OK and Return both store the
 * field's text in m_answer and accept; Annuleren rejects without touching m_answer, which is empty
 * until one of the other two has run.
 */
#include "core/ui/text_input_window.h"

#include "core/ui/dialog_buttons.h"
#include "core/ui/dialog_frame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace tallyrin {

ADFtextInputWindow::ADFtextInputWindow(const QString& prompt, const QString& initial, bool oneDigit, QWidget* parent)
    : QDialog(parent)
{
    setUpFixedDialog(*this, "ADFtextInputWindow", "Input dialoog", 365, 150);

    m_PBok = new QPushButton("OK", this);
    m_PBok->setObjectName("PBok");
    m_PBok->setGeometry(46, 116, 96, 22);
    m_PBannuleren = new QPushButton("Annuleren", this);
    m_PBannuleren->setObjectName("PBannuleren");
    m_PBannuleren->setGeometry(240, 116, 93, 22);
    m_LBdialoog = new QLabel("Geef waarde voor", this);
    m_LBdialoog->setObjectName("LBdialoog");
    m_LBdialoog->setGeometry(20, 20, 325, 43);
    m_LBdialoog->setWordWrap(true);
    m_LBdialoog->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_TFinput = new QLineEdit(this);
    m_TFinput->setObjectName("TFinput");
    m_TFinput->setGeometry(20, 74, 325, 22);
    setTabOrder(m_PBok, m_PBannuleren);
    setTabOrder(m_PBannuleren, m_TFinput);

    connect(m_PBok, &QPushButton::clicked, this, &ADFtextInputWindow::PBok_Action);
    connect(m_PBannuleren, &QPushButton::clicked, this, &ADFtextInputWindow::PBannuleren_Action);
    // Return has a slot of its own because it keeps the spaces that OK trims: " 7 " gives "7"
    // through OK and " 7 " through Return.
    connect(m_TFinput, &QLineEdit::returnPressed, this, &ADFtextInputWindow::TFinput_Return);
    withoutDefaultOrCancelButton(*this);

    // Comes after the widgets exist, since Event_Open writes through their pointers.
    Event_Open(prompt, initial, oneDigit);
}

void ADFtextInputWindow::Event_Open(const QString& prompt, const QString& initial, bool oneDigit)
{
    m_LBdialoog->setText(prompt);
    m_TFinput->setText(initial);
    if (oneDigit) {
        // One position that takes a digit and may stay empty.
        m_TFinput->setMaxLength(1);
        // The field owns the validator as its parent. The ? makes the empty text acceptable;
        // without it Return in an empty field would not emit returnPressed.
        m_TFinput->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]?"), m_TFinput));
    }
    m_TFinput->setFocus();
}

void ADFtextInputWindow::PBok_Action()
{
    m_answer = m_TFinput->text().trimmed().toStdString();
    accept();
}

void ADFtextInputWindow::TFinput_Return()
{
    m_answer = m_TFinput->text().toStdString();
    accept();
}

void ADFtextInputWindow::PBannuleren_Action()
{
    reject();
}

} // namespace tallyrin
