#pragma once

// The small choice dialogs. Each is constructed, run with exec() and keeps its
// answer when OK is pressed, which answer() returns; the close box answers
// nothing (""). None has a default or cancel button, and each centres itself on
// the main screen.
//
//   WindowSoortkeuze          "question|option 1|option 2" in; "1", "2" or "" out
//   WindowSoortMultipleKeuze  true: the parts of one auditfile; nothing after the close box
//   WindowSoortPeriode        "EM", "EW", "TM" or "TW"; "" after the close box
//   WindowSoortNiveau         the level "1" to "5"; "" after the close box

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tallyrin {

class WindowSoortkeuze : public QDialog {
    Q_OBJECT
public:
    explicit WindowSoortkeuze(std::string_view request = {}, QWidget* parent = nullptr);

    const std::string& answer() const { return m_answer; }

    QGroupBox* GroupBox1() const { return m_GroupBox1; }
    QRadioButton* RBoptie1() const { return m_RBoptie1; }
    QRadioButton* RBoptie2() const { return m_RBoptie2; }
    QPushButton* PBok() const { return m_PBok; }

    void PBok_Action();

private:
    void Event_Open(std::string_view request);

    std::string m_answer;
    QGroupBox* m_GroupBox1 = nullptr;
    QRadioButton* m_RBoptie1 = nullptr;
    QRadioButton* m_RBoptie2 = nullptr;
    QPushButton* m_PBok = nullptr;
};

class WindowSoortMultipleKeuze : public QDialog {
    Q_OBJECT
public:
    explicit WindowSoortMultipleKeuze(QWidget* parent = nullptr);

    std::optional<bool> answer() const { return m_answer; }

    QRadioButton* RBopgedeeld() const { return m_RBopgedeeld; }
    QRadioButton* RBsamenvoegen() const { return m_RBsamenvoegen; }
    QPushButton* PBok() const { return m_PBok; }

    void PBok_Action();

private:
    std::optional<bool> m_answer;
    QGroupBox* m_GroupBox1 = nullptr;
    QRadioButton* m_RBopgedeeld = nullptr;
    QRadioButton* m_RBsamenvoegen = nullptr;
    QPushButton* m_PBok = nullptr;
};

class WindowSoortPeriode : public QDialog {
    Q_OBJECT
public:
    explicit WindowSoortPeriode(QWidget* parent = nullptr);

    const std::string& answer() const { return m_answer; }

    QRadioButton* RBeffectief() const { return m_RBeffectief; }
    QRadioButton* RBtrdate() const { return m_RBtrdate; }
    QRadioButton* RBmaand() const { return m_RBmaand; }
    QRadioButton* RBweek() const { return m_RBweek; }
    QPushButton* PBok() const { return m_PBok; }

    void PBok_Action();

private:
    std::string m_answer;
    QGroupBox* m_GroupBox1 = nullptr;
    QRadioButton* m_RBeffectief = nullptr;
    QRadioButton* m_RBtrdate = nullptr;
    QPushButton* m_PBok = nullptr;
    QGroupBox* m_GroupBox2 = nullptr;
    QRadioButton* m_RBmaand = nullptr;
    QRadioButton* m_RBweek = nullptr;
};

class WindowSoortNiveau : public QDialog {
    Q_OBJECT
public:
    explicit WindowSoortNiveau(QWidget* parent = nullptr);

    std::int64_t iNiveau = 2;

    const std::string& answer() const { return m_answer; }

    QLabel* LBniveau() const { return m_LBniveau; }
    QPushButton* BBup() const { return m_BBup; }
    QPushButton* BBdown() const { return m_BBdown; }
    QPushButton* PBok() const { return m_PBok; }

    void BBup_Action();
    void BBdown_Action();
    void PBok_Action();

private:
    void Event_Open();
    void showLevel();

    std::string m_answer;
    QGroupBox* m_GroupBox1 = nullptr;
    QLabel* m_LBniveau = nullptr;
    QPushButton* m_BBup = nullptr;
    QPushButton* m_BBdown = nullptr;
    QPushButton* m_PBok = nullptr;
};

} // namespace tallyrin
