#pragma once

// The menu commands that hand their work to the job runner: relation codes,
// VAT codes and period numbers of the transaction lines, and the payroll
// details. A command acts on how its job ended: success
// text and cache drop only after "done", nothing after a cancel; the runner
// itself shows the reason of a failure.

#include "jobs/ui/runner_window.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QWidget;

namespace tallyrin::views {
struct ResultWindowInput;
} // namespace tallyrin::views

namespace tallyrin::app {

class MainWindow;

inline constexpr const char* kRelationCodesQuestion
    = "Hiermee worden bij alle mutatieregels van een transactie een relatiecode toegevoegd als deze maar 1 keer "
      "voorkomt per transactie. Dit kan niet ongedaan gemaakt worden. Weet u zeker dat u wilt doorgaan?";
inline constexpr const char* kVatCodesQuestion
    = "Hiermee worden bij alle mutatieregels van een transactie een BTW-code toegevoegd als deze maar 1 keer "
      "voorkomt per transactie. Dit kan niet ongedaan gemaakt worden. Weet u zeker dat u wilt doorgaan?";
inline constexpr const char* kPeriodsQuestion
    = "Hiermee worden bij alle mutatieregels de periodenummers aangepast. "
      "Dit kan niet ongedaan gemaakt worden. Weet u zeker dat u wilt doorgaan?";
inline constexpr const char* kOnlyXaf23Message = "Deze functie is alleen voor XAF 2/3 bestanden bedoeld.";
inline constexpr const char* kFlatAuditfileWarning
    = "Deze functie werkt niet altijd voor ADF bestanden. U kunt wel verder.";
inline constexpr const char* kFillInChoice = "Verrijken op basis van|Op basis TransID|Op basis TransID en docRef";

struct JobCommandServices {
    // `ADFtype` of the first record of Algemeen: nothing when the working
    // database cannot be read, "" when Algemeen holds no record.
    std::function<std::optional<std::string>()> auditfileType;
    // Yes, No and Cancel with an empty title: true for Yes only.
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
    // The choice dialogs; their answer, "" for none.
    std::function<std::string(QWidget* parent, const std::string& choice)> askGrouping; // WindowSoortkeuze
    std::function<std::string(QWidget* parent)> askPeriodKind; // WindowSoortPeriode
    // The job with the dialog's answer as its parameter ("" for none).
    std::function<jobs::JobRunOutcome(QWidget* parent, JobCode code, const std::string& parameter)> runJob;
    // Drops the result cache: true when there was one, an error when it
    // could not be dropped.
    std::function<Result<bool>()> dropCache;
    std::function<void(QWidget* parent, views::ResultWindowInput input)> openResultWindow;
};
JobCommandServices defaultJobCommandServices();

void runRelationCodesCommand(QWidget* parent, const JobCommandServices& services);
void runVatCodesCommand(QWidget* parent, const JobCommandServices& services);
void runPeriodNumbersCommand(QWidget* parent, const JobCommandServices& services);
void runPayrollDetailsCommand(QWidget* parent, const JobCommandServices& services);

void addJobMenuCommands(std::map<std::string, std::function<void(MainWindow&, int)>, std::less<>>& commands,
    std::function<JobCommandServices()> make = defaultJobCommandServices);

} // namespace tallyrin::app
