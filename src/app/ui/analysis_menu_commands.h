#pragma once

// The menu commands that compute a table and open it in the result window:
// the analysis table of app/analysis_commands.h run by one pattern, the two
// search-term jobs and the two ledger-account commands.

#include "app/analysis_commands.h"
#include "core/ui/busy_window.h"
#include "jobs/ui/runner_window.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class QWidget;

namespace tallyrin::views {
struct ResultWindowInput;
} // namespace tallyrin::views

namespace tallyrin::app {

class MainWindow;

// What the commands call outside themselves; defaults wire the program's own.
// The defaults are made on the GUI thread right before a run and copy then
// what they read of the shared state (the working database, the filter, the
// settings), so that analyse, loadCache and saveCache can run on a worker.
struct AnalysisCommandServices {
    // Runs the command's analysis on the working database with the answer, on
    // the worker of `job`: stops when the job is cancelled.
    std::function<AnalysisResult(const AnalysisCommand&, const std::string& answer, JobContext& job)> analyse;
    // Runs work on a worker behind the busy window; returns once it has been
    // joined (core/ui/busy_window.h).
    std::function<Status(QWidget* parent, const QString& description, BusyWork work)> runBusy;
    // Asks the command's choice; its answer, "" for none.
    std::function<std::string(QWidget* parent, CommandChoice choice)> ask;
    // The ledger-account chooser; its answer, "**ANUL**" when cancelled.
    std::function<std::string(QWidget* parent)> chooseAccount;
    // The launchers of the ledger card and the balance chart of an account.
    std::function<void(QWidget* parent, const std::string& account)> showLedger;
    std::function<void(QWidget* parent, const std::string& account)> showGraph;
    // Opens a result window.
    std::function<void(QWidget* parent, views::ResultWindowInput input)> openResultWindow;
    // The result cache of the working database. allowed: no filter is active.
    std::function<bool()> cacheAllowed;
    // The entry stored under the name with that source text; null when there
    // is none or it cannot be read.
    std::function<std::shared_ptr<Dataset>(std::string_view name, const std::string& source)> loadCache;
    std::function<void(const Dataset& table, std::string_view name, const std::string& source)> saveCache;
    // The active search terms; an error when the settings cannot be read.
    std::function<Result<std::vector<std::string>>()> activeSearchTerms;
    // Runs a job of the runner; a done job's table is in Dshare afterwards.
    std::function<jobs::JobRunOutcome(QWidget* parent, JobCode code)> runJob;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
};
AnalysisCommandServices defaultAnalysisCommandServices();

// The pattern: the choice (a subledger command ends without one), an empty
// table in Dshare, the table from the cache or the analysis, the instruction
// "1", the title and a new result window. Reading the cache, the analysis and
// keeping its table run on a worker behind the busy window; after the join the
// table, its explanation and its value go to the result window as its input,
// and the table stays in Dshare as the one shown last. A failed analysis is shown and
// reported and opens no window; a cancelled one opens nothing and says
// nothing. Only a complete table computed without a filter is kept in the
// cache.
void runAnalysisCommand(QWidget* parent, const AnalysisCommand& command, const AnalysisCommandServices& services);
// "Zoektermen (samenvatting)": the "ZOEKT" entry kept for the same active
// terms, else the job SearchTermCounts; "Zoektermen (details)": SearchTermLines. A job that did not end
// done opens no window and stores nothing.
void runSearchTermSummary(QWidget* parent, const AnalysisCommandServices& services);
void runSearchTermDetails(QWidget* parent, const AnalysisCommandServices& services);
// "Grootboekkaart" and "Grafisch verloop grootboeknr.": the chooser, then the
// launcher for a chosen account.
void runLedgerCardCommand(QWidget* parent, const AnalysisCommandServices& services);
void runLedgerGraphCommand(QWidget* parent, const AnalysisCommandServices& services);

// Adds the commands above, by item name, with the services `make` gives per run.
void addAnalysisMenuCommands(std::map<std::string, std::function<void(MainWindow&, int)>, std::less<>>& commands,
    std::function<AnalysisCommandServices()> make = defaultAnalysisCommandServices);

} // namespace tallyrin::app
