#pragma once

// "Input dialoog": asks for one line of text. The caller constructs the dialog
// with the prompt, the initial text and whether the field takes one digit only,
// and runs exec(). answer() is the answer: OK gives the text trimmed, Return the
// text as typed; "" after Annuleren or the close box.

#include <QDialog>
#include <QString>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tallyrin {

class ADFtextInputWindow : public QDialog {
    Q_OBJECT
public:
    explicit ADFtextInputWindow(
        const QString& prompt = {}, const QString& initial = {}, bool oneDigit = false, QWidget* parent = nullptr);

    const std::string& answer() const { return m_answer; }

    QPushButton* PBok() const { return m_PBok; }
    QPushButton* PBannuleren() const { return m_PBannuleren; }
    QLabel* LBdialoog() const { return m_LBdialoog; }
    QLineEdit* TFinput() const { return m_TFinput; }

    void PBok_Action();
    void PBannuleren_Action();
    void TFinput_Return();

private:
    void Event_Open(const QString& prompt, const QString& initial, bool oneDigit);

    std::string m_answer;
    QPushButton* m_PBok = nullptr;
    QPushButton* m_PBannuleren = nullptr;
    QLabel* m_LBdialoog = nullptr;
    QLineEdit* m_TFinput = nullptr;
};

} // namespace tallyrin
