/*
 * Two modal dialogs whose popup is filled from the working database. A constructor builds the
 * controls, connects OK and calls Event_Open last, which centres the window and loads the rows.
 * The rows are read at that moment, so a later change in the database shows only when the popup is
 * filled again. OK turns the chosen row into the answer before accept() ends exec(); with no row
 * chosen the answer is empty, yet the dialog still closes as accepted.
 */
#include "core/ui/database_choice_windows.h"

#include "core/dialog_choices.h"
#include "core/shared_state.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/dialog_frame.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace tallyrin {

namespace {

QPushButton* okButton(QWidget* parent, int x, int y)
{
    auto* button = new QPushButton("OK", parent);
    button->setObjectName("PBok");
    button->setGeometry(x, y, 103, 22);
    return button;
}

} // namespace

// --- "Beginperiode" ---------------------------------------------------------

WindowPeriodeBB::WindowPeriodeBB(QWidget* parent)
    : QDialog(parent)
{
    setUpFixedDialog(*this, "WindowPeriodeBB", "Beginperiode", 343, 182);
    m_GroupBox1 = new QGroupBox("Kies periode beginbalans", this);
    m_GroupBox1->setObjectName("GroupBox1");
    m_GroupBox1->setGeometry(9, 11, 324, 127);
    m_PMperiode = new QComboBox(m_GroupBox1);
    m_PMperiode->setObjectName("PMperiode");
    // Given in window coordinates; inside the box at (9, 11) the popup lands at (77, 36).
    placeInWindow(*m_PMperiode, *m_GroupBox1, 86, 47, 154, 37);
    m_PBok = okButton(this, 120, 150);
    connect(m_PBok, &QPushButton::clicked, this, &WindowPeriodeBB::PBok_Action);
    withoutDefaultOrCancelButton(*this);
    Event_Open();
}

void WindowPeriodeBB::Event_Open()
{
    centreOnMainScreen(*this);
    UpdatePeriodePM();
}

void WindowPeriodeBB::UpdatePeriodePM()
{
    // This method is public and can run again; clearing first keeps the periods from being listed
    // twice.
    m_PMperiode->clear();
    for (const std::string& period : openingBalancePeriods(workingDatabasePath()))
        m_PMperiode->addItem(QString::fromStdString(period));
    // Index -1 means no selection, which PBok_Action turns into an empty answer when there are no
    // periods.
    m_PMperiode->setCurrentIndex(m_PMperiode->count() > 0 ? 0 : -1);
}

void WindowPeriodeBB::PBok_Action()
{
    const int row = m_PMperiode->currentIndex();
    m_answer = row < 0 ? std::string() : m_PMperiode->itemText(row).toStdString();
    accept();
}

// --- "Soort Subadministratie" -----------------------------------------------

WindowSoortSubledger::WindowSoortSubledger(QWidget* parent)
    : QDialog(parent)
{
    setUpFixedDialog(*this, "WindowSoortSubledger", "Soort Subadministratie", 343, 250);
    m_PBok = okButton(this, 129, 208);
    m_PMsoortSUPadm = new QComboBox(this);
    m_PMsoortSUPadm->setObjectName("PMsoortSUPadm");
    m_PMsoortSUPadm->setGeometry(20, 39, 303, 22);
    m_LBkies = new QLabel("Kies soort subadministratie", this);
    m_LBkies->setObjectName("LBkies");
    m_LBkies->setGeometry(20, 7, 303, 20);
    m_GPmeenemen = new QGroupBox("Meenemen:", this);
    m_GPmeenemen->setObjectName("GPmeenemen");
    m_GPmeenemen->setGeometry(9, 73, 314, 115);
    auto radio = [this](const char* name, const char* caption, int y) {
        auto* button = new QRadioButton(caption, m_GPmeenemen);
        button->setObjectName(name);
        // y is a window position: 96 in a box at y 73 becomes 23 inside it.
        placeInWindow(*button, *m_GPmeenemen, 19, y, 284, 20);
        return button;
    };
    m_RBalles = radio("RBalles", "Alles", 96);
    m_RBbeginbalans = radio("RBbeginbalans", "Beginbalans", 128);
    m_RBjaartransacties = radio("RBjaartransacties", "Jaartransacties", 160);
    auto* scope = new QButtonGroup(this);
    scope->addButton(m_RBalles);
    scope->addButton(m_RBbeginbalans);
    scope->addButton(m_RBjaartransacties);
    m_RBalles->setChecked(true);
    setTabOrder(m_PBok, m_PMsoortSUPadm);
    setTabOrder(m_PMsoortSUPadm, m_RBalles);

    connect(m_PBok, &QPushButton::clicked, this, &WindowSoortSubledger::PBok_Action);
    withoutDefaultOrCancelButton(*this);
    Event_Open();
}

void WindowSoortSubledger::Event_Open()
{
    centreOnMainScreen(*this);
    m_PMsoortSUPadm->clear();
    // Each row carries its kind's own code, which is what OK answers.
    for (const SubledgerKind& kind : subledgerKinds(workingDatabasePath(), DeclaratiesADF::entityYearFilter()))
        m_PMsoortSUPadm->addItem(QString::fromStdString(kind.text), QString::fromStdString(kind.code));
    // QComboBox selects the first row by itself when items are added to an empty list. Undoing
    // that after the loop makes the user choose, so a kind is not answered by accident.
    m_PMsoortSUPadm->setCurrentIndex(-1);
}

void WindowSoortSubledger::PBok_Action()
{
    const int row = m_PMsoortSUPadm->currentIndex();
    if (row < 0) {
        m_answer.clear();
    } else {
        // With neither of the two narrower options checked, "Alles" is the one left, hence "all"
        // as the last case.
        const char* scope = m_RBbeginbalans->isChecked() ? "bb" : m_RBjaartransacties->isChecked() ? "year" : "all";
        // The code comes from the row's data, not from its displayed text: code K with
        // "Beginbalans" checked answers "K|bb".
        m_answer = m_PMsoortSUPadm->itemData(row).toString().toStdString() + "|" + scope;
    }
    accept();
}

} // namespace tallyrin
