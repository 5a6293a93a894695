#pragma once

// "Input dialoog": asks for one line of text. The caller sets
// DeclaratiesADF::sSHARE (prompt), sVALUE (initial text) and sVALUETP ("INT" for
// one digit), constructs the dialog, which takes and empties the three slots,
// and runs exec(). The answer is in sSHARE: OK gives the text trimmed, Return
// the text as typed; "" after Annuleren or the close box.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tallyrin {

class ADFtextInputWindow : public QDialog {
    Q_OBJECT
public:
    explicit ADFtextInputWindow(QWidget* parent = nullptr);

    QPushButton* PBok() const { return m_PBok; }
    QPushButton* PBannuleren() const { return m_PBannuleren; }
    QLabel* LBdialoog() const { return m_LBdialoog; }
    QLineEdit* TFinput() const { return m_TFinput; }

    void PBok_Action();
    void PBannuleren_Action();
    void TFinput_Return();

private:
    void Event_Open();

    QPushButton* m_PBok = nullptr;
    QPushButton* m_PBannuleren = nullptr;
    QLabel* m_LBdialoog = nullptr;
    QLineEdit* m_TFinput = nullptr;
};

} // namespace tallyrin
