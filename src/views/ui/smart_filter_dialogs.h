#pragma once

// The two choice dialogs of the result window's context menu. Each keeps its
// answer on OK, which answer() returns; closed with its close box, the answer
// stays empty. The answers are read by parseTopBottom and
// parseRange (views/choice_answers.h).

#include <QDialog>

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tallyrin::views {

// "Top 10 instellingen": answers "1|0", "0|1" or "1|1" (highest, lowest, both),
// "|" and the count as the field holds it.
class WindowTOPBOTTOMkeuze : public QDialog {
    Q_OBJECT
public:
    explicit WindowTOPBOTTOMkeuze(QWidget* parent = nullptr);

    const std::string& answer() const { return m_answer; }

    QRadioButton* RBhoogste() const { return m_RBhoogste; }
    QRadioButton* RBlaagste() const { return m_RBlaagste; }
    QRadioButton* RBbeide() const { return m_RBbeide; }
    QLineEdit* TFaantal() const { return m_TFaantal; }
    QWidget* UpDownArrows1() const { return m_UpDownArrows1; }
    QToolButton* PBup() const { return m_up; }
    QToolButton* PBdown() const { return m_down; }
    QPushButton* PBOK() const { return m_PBOK; }

    void UpDownArrows1_Up();
    void UpDownArrows1_Down();
    void PBOK_Action();

private:
    void Event_Open();

    std::string m_answer;
    QGroupBox* m_GBsoort = nullptr;
    QRadioButton* m_RBhoogste = nullptr;
    QRadioButton* m_RBlaagste = nullptr;
    QRadioButton* m_RBbeide = nullptr;
    QLabel* m_LBaantal = nullptr;
    QLineEdit* m_TFaantal = nullptr;
    QWidget* m_UpDownArrows1 = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QPushButton* m_PBOK = nullptr;
};

// "Getalbereik filter": answers a comparison code (">", "<", "t" or "n"), "|",
// value 1, "|" and value 2, as the fields hold them. The value fields take
// only the keys of rangeKeyRefused; OK refuses a value that is not empty and
// not a number, or an ambiguous one (rangeValueProblem), with a word in the
// dialog.
class WindowFiLTERBEREIKkeuze : public QDialog {
    Q_OBJECT
public:
    explicit WindowFiLTERBEREIKkeuze(QWidget* parent = nullptr);

    const std::string& answer() const { return m_answer; }

    QRadioButton* RBgroter() const { return m_RBgroter; }
    QRadioButton* RBkleiner() const { return m_RBkleiner; }
    QRadioButton* RBtussen() const { return m_RBtussen; }
    QRadioButton* RBniettussen() const { return m_RBniettussen; }
    QLineEdit* TFwaarde1() const { return m_TFwaarde1; }
    QLineEdit* TFwaarde2() const { return m_TFwaarde2; }
    QLabel* LBmelding() const { return m_LBmelding; }
    QPushButton* PBOK() const { return m_PBOK; }

    void PBOK_Action();

private:
    void Event_Open();

    std::string m_answer;
    QGroupBox* m_GBsoort = nullptr;
    QRadioButton* m_RBgroter = nullptr;
    QRadioButton* m_RBkleiner = nullptr;
    QRadioButton* m_RBtussen = nullptr;
    QRadioButton* m_RBniettussen = nullptr;
    QLabel* m_LBwaarde1 = nullptr;
    QLineEdit* m_TFwaarde1 = nullptr;
    QLabel* m_LBwaarde2 = nullptr;
    QLineEdit* m_TFwaarde2 = nullptr;
    QLabel* m_LBmelding = nullptr; // why OK refused a value
    QPushButton* m_PBOK = nullptr;
};

} // namespace tallyrin::views
