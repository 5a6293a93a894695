/*
 * Connects menu items to the code that computes a table and shows it. Each menu handler asks for a
 * fresh set of services, a struct of replaceable functions through which dialogs, workers, jobs
 * and the cache are reached. An analysis command asks for its choice, lets a worker fetch or
 * compute the table, then passes the table to a result window. The search-term commands reach the
 * same end through jobs, while the ledger commands hand a chosen account to a launcher. The table
 * commands share DeclaratiesADF::Dshare, which showResult fills before it opens the window.
 */
#include "app/ui/analysis_menu_commands.h"

#include "analysis/ui/shared_analysis_inputs.h"
#include "app/ui/account_chooser_window.h"
#include "app/ui/main_window.h"
#include "core/dataset.h"
#include "core/dataset_cache.h"
#include "core/error_report.h"
#include "core/shared_state.h"
#include "core/ui/choice_windows.h"
#include "core/ui/database_choice_windows.h"
#include "core/ui/qt_helpers.h"
#include "views/result_titles.h"
#include "views/ui/result_targets.h"
#include "views/ui/result_window.h"

#include <QMessageBox>

#include <optional>

namespace tallyrin::app {

namespace {

// What a command shows: the table with what the result window shows beside it.
struct ShownResult {
    std::shared_ptr<Dataset> table;
    // Stays empty, like the value below, for a table from the cache or from a job; a fresh
    // analysis fills both.
    std::string extraInfo;
    std::string value; // kept by the window for the drill-down
};

// Dshare is set first because the table pointer is moved into the window input afterwards. Without
// a window launcher the table still ends up in Dshare.
void showResult(QWidget* parent, ShownResult shown, std::string_view title, const AnalysisCommandServices& services)
{
    // The table shown last stays in Dshare for the windows and jobs that read it.
    DeclaratiesADF::Dshare.set(shown.table);
    if (!services.openResultWindow)
        return;
    views::ResultWindowInput input = views::resultWindowInput(std::move(shown.table), std::string(title));
    input.extraInfo = std::move(shown.extraInfo);
    input.value = std::move(shown.value);
    services.openResultWindow(parent, std::move(input));
}

void reportFailure(QWidget* parent, const Error& error, std::string_view title, const AnalysisCommandServices& services)
{
    // The error rows are added before the message, so the failure is recorded even when there is
    // no showMessage service.
    ErrorModule::AddERRORblock(analysisErrorRows(error, title));
    if (services.showMessage)
        services.showMessage(parent, "Fout bij \"" + qs(title) + "\". Fout : " + qs(error.message));
}

// Each dialog blocks in exec() and is asked for its answer while it still exists on the stack.
// CommandChoice::None yields the empty string.
std::string askChoice(QWidget* parent, CommandChoice choice)
{
    switch (choice) {
    case CommandChoice::OpeningPeriod: {
        WindowPeriodeBB dialog(parent);
        dialog.exec();
        return dialog.answer();
    }
    case CommandChoice::MappingLevel: {
        WindowSoortNiveau dialog(parent);
        dialog.exec();
        return dialog.answer();
    }
    case CommandChoice::Subledger: {
        WindowSoortSubledger dialog(parent);
        dialog.exec();
        return dialog.answer();
    }
    case CommandChoice::None:
        break;
    }
    return {};
}

} // namespace

AnalysisCommandServices defaultAnalysisCommandServices()
{
    AnalysisCommandServices s;
    // The shared inputs of this run, copied here on the GUI thread.
    struct Inputs {
        // Read when make_shared builds the struct, so the analysis and both cache functions of one
        // set of services stay on the same database, even if another becomes the working one
        // during the run.
        std::filesystem::path database = workingDatabasePath();
        ADFanalyse engine;
    };
    auto inputs = std::make_shared<Inputs>();
    inputs->engine.fDatabase = inputs->database;
    copySharedAnalysisInputs(inputs->engine);
    // Builds a separate engine per call from the inputs copied earlier, so the worker does not
    // read the shared state for them. The captured shared_ptr keeps those inputs alive as long as
    // a copy of this function exists.
    s.analyse = [inputs](const AnalysisCommand& command, const std::string& answer, JobContext& job) {
        ADFanalyse engine;
        engine.fDatabase = inputs->database;
        copyAnalysisInputs(inputs->engine, engine);
        // Registered before cancelRequested() is tested: a cancel that came earlier is caught by
        // the test, and a later one reaches the running engine through the interrupter.
        job.setInterrupter([&engine] { engine.cancel(); });
        AnalysisResult result
            = job.cancelRequested() ? AnalysisResult(Error::cancelled()) : runAnalysisCall(engine, command, answer);
        // The interrupter refers to the local engine, so it has to be gone before the engine is
        // destroyed on return.
        job.clearInterrupter();
        return result;
    };
    s.runBusy = [](QWidget* parent, const QString& description, BusyWork work) {
        return runBusyJob(parent, description, std::move(work));
    };
    s.ask = askChoice;
    s.chooseAccount = chooseLedgerAccount;
    // The launcher is looked up at the moment of the call, not when the services are made; an
    // unset one makes the call do nothing.
    s.showLedger = [](QWidget* parent, const std::string& account) {
        if (const auto& launch = views::resultTargets().ShowLedger)
            launch(parent, account, {}, {});
    };
    s.showGraph = [](QWidget* parent, const std::string& account) {
        if (const auto& launch = views::resultTargets().ShowGraph)
            launch(parent, account, std::nullopt);
    };
    s.openResultWindow
        = [](QWidget* parent, views::ResultWindowInput input) { views::openResultWindow(parent, std::move(input)); };
    // Unlike the database path, the filter is read anew on each call, so two calls within one run
    // can give different answers.
    s.cacheAllowed = [] {
        return app::cacheAllowed(DeclaratiesADF::entityYearFilter(), DECLenFUNCTIES::sFILTERoptionsENTITY,
            DECLenFUNCTIES::sFILTERoptionsYEAR);
    };
    s.loadCache = [database = inputs->database](std::string_view name, const std::string& source) {
        return DatasetCACHE::loadStoredFrom(database, name, source);
    };
    s.saveCache
        = [database = inputs->database](const Dataset& table, std::string_view name, const std::string& source) {
              // A table that cannot be kept is computed again next time.
              (void)DatasetCACHE::save(database, table, name, source);
          };
    // Uses an engine of its own and the working database at the time of the call. It reads shared
    // inputs directly and so belongs on the GUI thread.
    s.activeSearchTerms = []() -> Result<std::vector<std::string>> {
        ADFanalyse engine;
        engine.fDatabase = workingDatabasePath();
        copySharedAnalysisInputs(engine);
        if (Status loaded = engine.LaadZoektermenFraude(); !loaded)
            return loaded.error();
        return engine.sZoektermen;
    };
    s.runJob = [](QWidget* parent, JobCode code) { return jobs::runJob(parent, code); };
    s.showMessage = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
        box.exec();
    };
    return s;
}

void runAnalysisCommand(QWidget* parent, const AnalysisCommand& command, const AnalysisCommandServices& services)
{
    std::string answer;
    if (command.choice != CommandChoice::None) {
        // An empty answer ends a subledger command here, before Dshare is touched, so the previous
        // table stays there. With the other choices the command goes on and the empty answer
        // reaches both the title and the analysis.
        answer = services.ask ? services.ask(parent, command.choice) : std::string();
        if (command.choice == CommandChoice::Subledger && answer.empty())
            return;
    }
    const std::string title = commandTitle(command, answer);
    DeclaratiesADF::Dshare.set(std::make_shared<Dataset>());

    // The filter is read here: the busy window is modal, so it stays as it is
    // until the table has been computed and kept.
    const bool cached = !command.cacheName.empty() && services.cacheAllowed && services.cacheAllowed();
    // The worker writes these two through references, and they are read after runBusy has
    // returned. A replacement for runBusy must therefore not return while the work is still
    // running.
    std::shared_ptr<Dataset> stored;
    std::optional<AnalysisOutput> computed;
    const BusyWork work = [&](JobContext& job) -> Status {
        // A miss gives null and falls through to the analysis; a hit returns early and leaves
        // `computed` empty.
        stored = cached && services.loadCache ? services.loadCache(command.cacheName, {}) : nullptr;
        if (stored)
            return Status::success();
        // Catches a cancel made while the cache was being read, before the analysis starts.
        if (job.cancelRequested())
            return Error::cancelled();
        AnalysisResult result = services.analyse ? services.analyse(command, answer, job)
                                                 : AnalysisResult(Error::make(ErrorKind::Invalid, "geen analyse"));
        if (!result)
            return result.error();
        // Saving has to come before the move below, which takes the table out of `result`. The
        // same `cached` flag governs reading and storing.
        if (cached && cacheable(command, *result) && services.saveCache)
            services.saveCache(*result->table, command.cacheName, {});
        computed = std::move(result.value());
        return Status::success();
    };
    const Status ran = services.runBusy ? services.runBusy(parent, busyDescription(title), work)
                                        : Status(Error::make(ErrorKind::Invalid, "geen analyse"));
    if (!ran) {
        if (ran.error().kind != ErrorKind::Cancelled)
            reportFailure(parent, ran.error(), title, services);
        // The earlier table is not put back: Dshare was already replaced by an empty one at the
        // start.
        return;
    }
    ShownResult shown;
    if (stored)
        shown.table = std::move(stored);
    else if (computed)
        shown = { computed->table, computed->sExtraInfo, computed->sVALUE };
    showResult(parent, std::move(shown), title, services);
}

void runSearchTermSummary(QWidget* parent, const AnalysisCommandServices& services)
{
    // The entry counts the terms that were active when it was made.
    std::optional<std::string> fingerprint;
    // Without a fingerprint the cache is neither read nor written. That is the case when a filter
    // is active or the terms cannot be read; the job still runs then.
    if (services.cacheAllowed && services.cacheAllowed() && services.activeSearchTerms) {
        if (auto terms = services.activeSearchTerms())
            fingerprint = searchTermsFingerprint(*terms);
    }
    std::shared_ptr<Dataset> stored
        = fingerprint && services.loadCache ? services.loadCache(kSearchTermCacheName, *fingerprint) : nullptr;
    if (!stored) {
        if (!services.runJob)
            return;
        const jobs::JobRunOutcome outcome = services.runJob(parent, JobCode::SearchTermCounts);
        if (outcome.outcome != JobOutcome::Done)
            return;
        stored = outcome.output.table;
        // The filter is tested again because it may have changed while the job ran. cacheAllowed
        // needs no null test here: a fingerprint exists only if it was callable above.
        if (stored && fingerprint && services.cacheAllowed() && services.saveCache)
            services.saveCache(*stored, kSearchTermCacheName, *fingerprint);
    }
    showResult(parent, { std::move(stored) }, views::titles::kZoektermSamenvatting, services);
}

void runSearchTermDetails(QWidget* parent, const AnalysisCommandServices& services)
{
    // No cache is involved, so the job runs each time the command is chosen.
    if (!services.runJob)
        return;
    const jobs::JobRunOutcome outcome = services.runJob(parent, JobCode::SearchTermLines);
    if (outcome.outcome != JobOutcome::Done)
        return;
    showResult(parent, { outcome.output.table }, views::titles::kZoektermDetails, services);
}

namespace {

// Folds the ways of not choosing into nullopt: no chooser, "" from the close box and "**ANUL**"
// from the cancel button. An answer such as "1300" is returned unchanged.
std::optional<std::string> chosenAccount(QWidget* parent, const AnalysisCommandServices& services)
{
    std::string account = services.chooseAccount ? services.chooseAccount(parent) : std::string();
    if (account.empty() || account == kCancelledChoice)
        return std::nullopt;
    return account;
}

} // namespace

void runLedgerCardCommand(QWidget* parent, const AnalysisCommandServices& services)
{
    if (auto account = chosenAccount(parent, services); account && services.showLedger)
        services.showLedger(parent, *account);
}

void runLedgerGraphCommand(QWidget* parent, const AnalysisCommandServices& services)
{
    if (auto account = chosenAccount(parent, services); account && services.showGraph)
        services.showGraph(parent, *account);
}

void addAnalysisMenuCommands(std::map<std::string, std::function<void(MainWindow&, int)>, std::less<>>& commands,
    std::function<AnalysisCommandServices()> make)
{
    for (const AnalysisCommand& command : analysisCommands()) {
        // The handler keeps a reference to the table element, not to the loop variable, so the
        // entries of analysisCommands() must outlive the map. `make` is copied and called when the
        // item is chosen, which gives each run the database and filter of that moment. Assigning
        // through [] replaces a handler already present under the name.
        commands[std::string(command.item)]
            = [&command, make](MainWindow& window, int) { runAnalysisCommand(&window, command, make()); };
    }
    commands[std::string(kSearchTermSummaryItem)]
        = [make](MainWindow& window, int) { runSearchTermSummary(&window, make()); };
    commands[std::string(kSearchTermDetailsItem)]
        = [make](MainWindow& window, int) { runSearchTermDetails(&window, make()); };
    commands["MIgrbkaart"] = [make](MainWindow& window, int) { runLedgerCardCommand(&window, make()); };
    commands["MIverloopGRBgrafisch"] = [make](MainWindow& window, int) { runLedgerGraphCommand(&window, make()); };
}

} // namespace tallyrin::app
