#pragma once

#include "core/vies_vat_check.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <thread>

class QPushButton;
class QTextEdit;

namespace tallyrin {

// What one VAT-number check came to, as the window shows it.
struct VatCheckOutcome {
    bool valid = false;
    std::string vatNumber;
    std::string name;
    std::string address;
    std::string falseCode;
};

// The text of the output area for an outcome.
QString vatCheckText(const VatCheckOutcome& outcome);

// "BTW nummer check": checks the number handed over in sSHARE with the VIES
// service on a worker thread and shows the outcome. The window stays
// responsive while the service is asked; closing it waits for the request to
// end (at most the service time-out).
class WindowCheckVAT : public QDialog {
    Q_OBJECT
public:
    // Without settings the service of the settings is asked (core::currentViesSettings).
    explicit WindowCheckVAT(QWidget* parent = nullptr, std::optional<ViesSettings> settings = {});
    ~WindowCheckVAT() override;

    QTextEdit* TAoutput() const { return m_output; }
    QPushButton* PBok() const { return m_ok; }
    bool isChecking() const { return m_checking; }

signals:
    void checkFinished();

private:
    void PBok_Action();
    void showOutcome(const VatCheckOutcome& outcome);

    QTextEdit* m_output = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_checking = false;
    std::thread m_worker;
};

} // namespace tallyrin
