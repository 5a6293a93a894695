#pragma once

// The top/bottom and range dialogs of the result window's commands. Each
// empties DeclaratiesADF::sSHARE when it opens and answers there on OK;
// closed otherwise, sSHARE stays empty.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tallyrin::views {

// "Top 10 instellingen": answers "1|0", "0|1" or "1|1" (highest, lowest, both),
// "|" and the count as typed.
class WindowTOPBOTTOMkeuze : public QDialog {
    Q_OBJECT
public:
    explicit WindowTOPBOTTOMkeuze(QWidget* parent = nullptr);

    QRadioButton* RBhoogste() const { return m_highest; }
    QRadioButton* RBlaagste() const { return m_lowest; }
    QRadioButton* RBbeide() const { return m_both; }
    QLineEdit* TFaantal() const { return m_count; }
    QToolButton* PBup() const { return m_up; }
    QToolButton* PBdown() const { return m_down; }
    QPushButton* PBok() const { return m_ok; }

    void PBok_Action();

private:
    void step(int by);

    QRadioButton* m_highest = nullptr;
    QRadioButton* m_lowest = nullptr;
    QRadioButton* m_both = nullptr;
    QLineEdit* m_count = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QPushButton* m_ok = nullptr;
};

// "Getalbereik filter": answers an operator code ("<", ">", "t" or "n"), "|",
// value 1 and "|" value 2, as typed.
class WindowFiLTERBEREIKkeuze : public QDialog {
    Q_OBJECT
public:
    explicit WindowFiLTERBEREIKkeuze(QWidget* parent = nullptr);

    QRadioButton* RBgroter() const { return m_greater; }
    QRadioButton* RBkleiner() const { return m_smaller; }
    QRadioButton* RBtussen() const { return m_between; }
    QRadioButton* RBniettussen() const { return m_notBetween; }
    QLineEdit* TFwaarde1() const { return m_value1; }
    QLineEdit* TFwaarde2() const { return m_value2; }
    QPushButton* PBok() const { return m_ok; }

    void PBok_Action();

private:
    QRadioButton* m_greater = nullptr;
    QRadioButton* m_smaller = nullptr;
    QRadioButton* m_between = nullptr;
    QRadioButton* m_notBetween = nullptr;
    QLineEdit* m_value1 = nullptr;
    QLineEdit* m_value2 = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace tallyrin::views
