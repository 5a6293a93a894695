#pragma once

// The dialog that adds one row to the trial balance of an administration and
// year. It closes when the row is stored; a refusal or failure is shown and
// the dialog stays open with what was typed.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace tallyrin::reference {

struct NewRowDialogServices {
    // A connection to the working database.
    std::function<Result<sqlite::Database>()> connect;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
};

class WindowKOBAeditNWregel : public QDialog {
    Q_OBJECT
public:
    WindowKOBAeditNWregel(
        NewRowDialogServices services, std::string company, std::string year, QWidget* parent = nullptr);

    QLineEdit* TFaccID() const { return m_TFaccID; }
    QLineEdit* TFaccDESC() const { return m_TFaccDESC; }
    QLineEdit* TFmappingnr() const { return m_TFmappingnr; }
    QLineEdit* TFhuidig() const { return m_TFhuidig; }
    QLineEdit* TFvorig() const { return m_TFvorig; }
    QPushButton* PBtoevoegen() const { return m_PBtoevoegen; }
    QPushButton* PBannuleren() const { return m_PBannuleren; }

    // Whether a row was stored.
    bool added() const { return m_added; }

    void PBtoevoegen_Action();
    void PBannuleren_Action();

private:
    void say(const QString& text);

    NewRowDialogServices m_services;
    std::string m_company;
    std::string m_year;
    QLineEdit* m_TFaccID = nullptr;
    QLineEdit* m_TFaccDESC = nullptr;
    QLineEdit* m_TFmappingnr = nullptr;
    QLineEdit* m_TFhuidig = nullptr;
    QLineEdit* m_TFvorig = nullptr;
    QPushButton* m_PBtoevoegen = nullptr;
    QPushButton* m_PBannuleren = nullptr;
    bool m_added = false;
};

} // namespace tallyrin::reference
