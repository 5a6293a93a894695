#pragma once

// The choice dialogs that list rows of the working database ("data.sqlite" in
// the data folder). Each fills its popup when constructed and keeps its answer
// when OK is pressed, which answer() returns; "" after the close box or when no
// row is chosen. A database that cannot be read leaves the popup empty.
//
//   WindowPeriodeBB       the chosen period as stored; the first row preselected
//   WindowSoortSubledger  the kind's own code, "|" and "all", "bb" or "year";
//                         the kinds within the entity and year filter, none chosen

#include <QDialog>

#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tallyrin {

class WindowPeriodeBB : public QDialog {
    Q_OBJECT
public:
    explicit WindowPeriodeBB(QWidget* parent = nullptr);

    const std::string& answer() const { return m_answer; }

    QComboBox* PMperiode() const { return m_PMperiode; }
    QPushButton* PBok() const { return m_PBok; }

    void UpdatePeriodePM();
    void PBok_Action();

private:
    void Event_Open();

    std::string m_answer;
    QGroupBox* m_GroupBox1 = nullptr;
    QComboBox* m_PMperiode = nullptr;
    QPushButton* m_PBok = nullptr;
};

class WindowSoortSubledger : public QDialog {
    Q_OBJECT
public:
    explicit WindowSoortSubledger(QWidget* parent = nullptr);

    const std::string& answer() const { return m_answer; }

    QPushButton* PBok() const { return m_PBok; }
    QComboBox* PMsoortSUPadm() const { return m_PMsoortSUPadm; }
    QRadioButton* RBalles() const { return m_RBalles; }
    QRadioButton* RBbeginbalans() const { return m_RBbeginbalans; }
    QRadioButton* RBjaartransacties() const { return m_RBjaartransacties; }

    void PBok_Action();

private:
    void Event_Open();

    std::string m_answer;
    QPushButton* m_PBok = nullptr;
    QComboBox* m_PMsoortSUPadm = nullptr;
    QLabel* m_LBkies = nullptr;
    QGroupBox* m_GPmeenemen = nullptr;
    QRadioButton* m_RBalles = nullptr;
    QRadioButton* m_RBbeginbalans = nullptr;
    QRadioButton* m_RBjaartransacties = nullptr;
};

} // namespace tallyrin
