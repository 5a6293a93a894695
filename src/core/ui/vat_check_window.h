#pragma once

#include "core/job_context.h"
#include "core/ui/worker_window.h"
#include "core/vies_vat_check.h"

#include <QString>

#include <atomic>
#include <optional>
#include <string>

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

// "BTW nummer check": checks the number it is given with the VIES
// service on a worker thread and shows the outcome. The window stays
// responsive while the service is asked; OK or the close box during the check
// cancels the request and closes the window once the worker has ended.
class WindowCheckVAT : public WorkerWindow {
    Q_OBJECT
public:
    // Without settings the service of the settings is asked (core::currentViesSettings).
    explicit WindowCheckVAT(
        const std::string& number = {}, QWidget* parent = nullptr, std::optional<ViesSettings> settings = {});
    ~WindowCheckVAT() override;

    QTextEdit* TAoutput() const { return m_output; }
    QPushButton* PBok() const { return m_ok; }
    bool isChecking() const { return m_checking; }

signals:
    void checkFinished();

protected:
    void workerStopped() override;
    void closeRequested() override;

private:
    void PBok_Action();
    void workerEnded();

    QTextEdit* m_output = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_checking = false;
    JobContext m_context;
    std::atomic<bool> m_cancel { false };
    VatCheckOutcome m_outcome; // written by the worker, read after the join
};

} // namespace tallyrin
