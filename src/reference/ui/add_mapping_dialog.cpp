/*
 * Builds a fixed-size modal form for one mapping line and turns what was entered into an optional
 * answer. The add button stores the three fields and then accepts; the cancel button clears the
 * answer and then rejects. The asking function looks only at that optional once the modal loop has
 * ended, not at the dialog's result code, so the answer has to be settled before the dialog
 * closes.
 */
#include "reference/ui/add_mapping_dialog.h"

#include "core/ui/dialog_buttons.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tallyrin::reference {

WindowADDmapping::WindowADDmapping(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WindowADDmapping"));
    setWindowTitle(QStringLiteral("Mapping toevoegen"));
    // Only its two buttons close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(568, 276);

    m_PBannuleren = new QPushButton(QStringLiteral("Annuleren"), this);
    m_PBannuleren->setObjectName(QStringLiteral("PBannuleren"));
    m_PBannuleren->setGeometry(380, 231, 108, 25);
    auto* number = new QLabel(QStringLiteral("Mappingnr."), this);
    number->setObjectName(QStringLiteral("LBmapnr"));
    number->setGeometry(20, 66, 133, 20);
    m_TFmapnr = new QLineEdit(this);
    m_TFmapnr->setObjectName(QStringLiteral("TFmapnr"));
    m_TFmapnr->setGeometry(196, 64, 250, 22);
    auto* kind = new QLabel(QStringLiteral("Balans / Resultaat"), this);
    kind->setObjectName(QStringLiteral("LBmapSoort"));
    kind->setGeometry(20, 109, 133, 20);
    m_PMbp = new QComboBox(this);
    m_PMbp->setObjectName(QStringLiteral("PMbp"));
    m_PMbp->setGeometry(196, 111, 152, 20);
    m_PMbp->addItems({ QStringLiteral("Balans"), QStringLiteral("Resultaat") });
    m_PMbp->setCurrentIndex(0);
    auto* description = new QLabel(QStringLiteral("Omschrijving"), this);
    description->setObjectName(QStringLiteral("LBmapOMSCHR"));
    description->setGeometry(20, 150, 133, 20);
    m_TFomschrijving = new QLineEdit(this);
    m_TFomschrijving->setObjectName(QStringLiteral("TFomschrijving"));
    m_TFomschrijving->setGeometry(196, 143, 343, 62);
    m_PBtoevoegen = new QPushButton(QStringLiteral("Toevoegen"), this);
    m_PBtoevoegen->setObjectName(QStringLiteral("PBtoevoegen"));
    m_PBtoevoegen->setGeometry(67, 231, 108, 25);

    // Each call starts from the control the previous one ended on, so a new field has to be linked
    // into the middle of the chain: cancel, number, kind, description, add.
    setTabOrder(m_PBannuleren, m_TFmapnr);
    setTabOrder(m_TFmapnr, m_PMbp);
    setTabOrder(m_PMbp, m_TFomschrijving);
    setTabOrder(m_TFomschrijving, m_PBtoevoegen);
    withoutDefaultOrCancelButton(*this);

    connect(m_PBtoevoegen, &QPushButton::clicked, this, &WindowADDmapping::PBtoevoegen_Action);
    connect(m_PBannuleren, &QPushButton::clicked, this, &WindowADDmapping::PBannuleren_Action);
}

void WindowADDmapping::PBtoevoegen_Action()
{
    // The caption is compared, not the index, and whatever is not "Balans" becomes "R". Changing
    // the caption in the constructor alone would turn every line into "R".
    const bool balance = m_PMbp->currentText().compare(QStringLiteral("Balans"), Qt::CaseInsensitive) == 0;
    m_answer = MappingAnswer { m_TFmapnr->text(), balance ? QStringLiteral("B") : QStringLiteral("R"),
        m_TFomschrijving->text() };
    accept();
}

void WindowADDmapping::PBannuleren_Action()
{
    // Drops an answer that an earlier add action on the same object may have stored.
    m_answer.reset();
    reject();
}

std::optional<MappingAnswer> askMappingLine(QWidget* parent)
{
    WindowADDmapping dialog(parent);
    dialog.exec();
    // answer() refers into the dialog, but the return type is a value, so the copy is made before
    // the dialog is destroyed.
    return dialog.answer();
}

} // namespace tallyrin::reference
