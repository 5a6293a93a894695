/*
 * Fills the callbacks through which the risk settings window reaches the settings store, the
 * conversion engine and the job runner. The callbacks capture nothing: locations are looked up at
 * each call.
 */
#include "app/ui/risk_score_services.h"

#include "core/settings_store.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "jobs/ui/runner_window.h"

#include <QMessageBox>

namespace tallyrin::app {

analysis::RiskScoreServices riskScoreServices()
{
    analysis::RiskScoreServices services;
    // A failed read and a setting that was never stored both come back as an empty string, so the
    // window cannot tell them apart.
    services.loadSettings = [] {
        auto value = core::readSetting(core::settingsLocation(), analysis::kRiskSettingTag);
        return value.ok() && value.value() ? *value.value() : std::string();
    };
    services.storeSettings = [](const std::string& settings) {
        return core::writeSetting(core::settingsLocation(), analysis::kRiskSettingTag, settings);
    };
    services.recreateRiskTable = [](QWidget* parent) {
        // A fresh engine for each call takes the working database path of that moment.
        ROZazude engine;
        engine.fDatabase = workingDatabasePath();
        const Status created = engine.CreateDatabase(true);
        if (!created)
            QMessageBox::warning(parent, QStringLiteral("Risicoclassificatie berekenen"),
                QStringLiteral("Fout met aanmaken database. Fout : ")
                    + QString::fromStdString(created.error().message));
    };
    // The outcome of the job is dropped; the window hears nothing back.
    services.runClassification = [](QWidget* parent, const std::string& settings) {
        (void)jobs::runJob(parent, JobCode::RiskClassification, settings);
    };
    return services;
}

} // namespace tallyrin::app
