#pragma once

// The risk settings window `WindowRiskScore`, "Risicoclassificatie berekenen":
// which tests the risk classification applies, their weights, the amount
// threshold and the date basis. "OK" stores the settings string as
// "riskSetting" and closes; a store that fails shows the error and keeps the
// window open. "Risico analyse uitvoeren" re-creates the risk table first when
// "Forceer database update" is ticked, then runs the classification; the
// window stays open.

#include "analysis/risk_settings.h"
#include "platform/result.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tallyrin::analysis {

// What the window asks of the rest of the program; tests replace members.
struct RiskScoreServices {
    // The stored settings string; empty when not set or unreadable.
    std::function<std::string()> loadSettings;
    std::function<Status(const std::string& settings)> storeSettings;
    // Drops and re-creates the risk table of the working database.
    std::function<void(QWidget* parent)> recreateRiskTable;
    // Runs the classification with the settings string (JobCode::RiskClassification in the runner).
    std::function<void(QWidget* parent, const std::string& settings)> runClassification;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
};

class WindowRiskScore : public QDialog {
    Q_OBJECT
public:
    explicit WindowRiskScore(RiskScoreServices services, QWidget* parent = nullptr);
    ~WindowRiskScore() override;

    // The open risk settings window, or nullptr.
    static WindowRiskScore* accessor();

    QCheckBox* CBzscore() const;
    QCheckBox* CBround() const;
    QCheckBox* CBzoektermen() const;
    QCheckBox* CBnegatief() const;
    QCheckBox* CBweekend() const;
    QCheckBox* CBfeestdag() const;
    QLineEdit* TFround() const;
    QPushButton* PBok() const;
    QLineEdit* TFzoekterm() const;
    QLineEdit* TFnegatief() const;
    QLineEdit* TFweekend() const;
    QLineEdit* TFfeestdag() const;
    QGroupBox* GBweekendenfeestdag() const;
    QRadioButton* RBtrdt() const;
    QRadioButton* RBeffdate() const;
    QRadioButton* RBbeidedates() const;
    QPushButton* PBuitvoeren() const;
    QCheckBox* CBdagb() const;
    QLineEdit* TFdagboek() const;
    QCheckBox* CBdagbTpM() const;
    QCheckBox* CBdagbTpZ() const;
    QCheckBox* CBamount() const;
    QLineEdit* TFamount() const;
    QLineEdit* TFamnthigher() const;
    QCheckBox* CBzeldzaam() const;
    QLineEdit* TFzeldzaam() const;
    QLineEdit* TFzscore1() const;
    QLineEdit* TFzscore2() const;
    QLineEdit* TFzscore3() const;
    QCheckBox* CBforceerDB() const;

    void PBok_Action();
    void PBuitvoeren_Action();

    // The controls as choices, and choices into the controls.
    RiskChoices choices() const;
    void setChoices(const RiskChoices& choices);

protected:
    void showEvent(QShowEvent* event) override;

private:
    template <typename T> T* control(const char* name) const;
    void CreateControls();
    void Event_Open();
    void LaadStartWaardes();
    void Makeinstuctions();

    RiskScoreServices m_services;
    std::string m_sInstructies;
    bool m_opened = false;
};

// Binds the menu item "MIRISKcalculation" to the window.
void registerRiskMenuOpeners(RiskScoreServices services);

} // namespace tallyrin::analysis
