#pragma once

// The menu commands that repair or reshape the working database, and
// "Cache verwijderen". The work is done by the engine in database/repairs.h,
// on a worker behind the busy window (it cannot be stopped halfway); a failure
// is shown and leaves the file as it was.

#include "core/ui/busy_window.h"
#include "database/repairs.h"

#include <QString>

#include <functional>
#include <map>
#include <string>

class QWidget;

namespace tallyrin::app {

class MainWindow;

inline constexpr const char* kMergeQuestion
    = "Hiermee worden auditfiles samengevoegd als ware het één entiteit is. Gebruik dit bijvoorbeeld bij opgedeelde "
      "auditfiles waar grootboek, relatieschema, dagboeken etc gelijk zijn. Dit kan niet ongedaan gemaakt worden. "
      "Weet u zeker dat u wilt doorgaan?";
inline constexpr const char* kZeroAccountsQuestion
    = "Hiermee worden grootboekrekeningen verwijderd met 0 aan transacties. Dit kan niet ongedaan gemaakt worden. "
      "Weet u zeker dat u wilt doorgaan?";
inline constexpr const char* kZeroAccountsChoice
    = "Verwijderen overbodige grootboekrekeningnummers|Alles|Alleen beginbalans";
inline constexpr const char* kBsnCopiesNote
    = "Let op: eerder gemaakte kopieën van deze database (exports, geparkeerde databases, back-ups) bevatten de BSN "
      "nummers nog.";

struct RepairCommandServices {
    std::filesystem::path database; // the working database
    // Yes, No and Cancel with an empty title: true for Yes only.
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
    // WindowSoortkeuze on the choice text; its answer.
    std::function<std::string(QWidget* parent, const std::string& choice)> askChoice;
    std::function<Result<std::optional<std::string>>(database::Repair)> refusal;
    std::function<Status(database::Repair)> repair;
    std::function<Result<database::MergeOutcome>()> merge;
    std::function<Status(bool openingBalanceOnly)> deleteZeroAccounts;
    std::function<Result<std::int64_t>()> countriesToIso;
    // True when there was a cache, false when none, an error when it stayed.
    std::function<Result<bool>()> dropCache;
    std::function<void(QWidget* parent)> refreshMainWindow;
    // Runs work on a worker behind the busy window without "Annuleren";
    // unset: runBusyJob.
    std::function<Status(QWidget* parent, const QString& description, BusyWork work)> runBusy;
};
RepairCommandServices defaultRepairCommandServices();

void runRepairCommand(QWidget* parent, database::Repair repair, const RepairCommandServices& services);
void runMergeCommand(QWidget* parent, const RepairCommandServices& services);
void runZeroAccountsCommand(QWidget* parent, const RepairCommandServices& services);
void runCountryNamesCommand(QWidget* parent, const RepairCommandServices& services);
void runDropCacheCommand(QWidget* parent, const RepairCommandServices& services);

void addRepairMenuCommands(std::map<std::string, std::function<void(MainWindow&, int)>, std::less<>>& commands,
    std::function<RepairCommandServices()> make = defaultRepairCommandServices);

} // namespace tallyrin::app
