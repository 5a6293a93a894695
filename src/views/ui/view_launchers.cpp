/*
 * Carries a picked value through to something on screen. Most launchers only choose a plan
 * function and hand it to launch, which fills a fresh engine, lets the plan add its condition,
 * runs the call behind the busy window and opens the result. The plate look-up, the digit count
 * over a given table, the chart and the trip route follow paths of their own. All of them reach
 * the outside through the functions in m_services, and the paths that produce a table publish it
 * in Dshare before opening a window. registerViewLaunchers connects one shared launcher to the
 * slots of resultTargets().
 */
#include "views/ui/view_launchers.h"

#include "analysis/ui/chart_window.h"
#include "analysis/ui/graph_options_dialog.h"
#include "analysis/ui/shared_analysis_inputs.h"
#include "core/dataset.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/web_address.h"
#include "views/amount_frequency.h"
#include "views/balance_over_time.h"
#include "views/trip_route.h"
#include "views/ui/extra_info_window.h"
#include "views/ui/result_targets.h"
#include "views/ui/result_window.h"

#include <QMessageBox>
#include <QUrl>

namespace tallyrin::views {

LauncherServices defaultLauncherServices()
{
    LauncherServices services;
    services.workingDatabase = [] { return workingDatabasePath(); };
    services.runAnalysis = [](ADFanalyse& engine, const ViewCall& call) { return runViewCall(engine, call); };
    services.openResultWindow
        = [](QWidget* parent, ResultWindowInput input) { openResultWindow(parent, std::move(input)); };
    services.openChartWindow = [](QWidget* parent, ChartInput input) {
        // The window can live on the stack because exec returns only once it has closed.
        ADFWindowGrafisch window(std::move(input), parent);
        window.exec();
    };
    services.askChartOptions = [](QWidget* parent) { return askChartOptions(parent); };
    services.showMessage = [](QWidget* parent, const QString& message) {
        showSelectableMessage(parent, QStringLiteral("Details"), message);
    };
    services.readSetting = [](const std::string& tag) {
        // A failed read and an unset tag both become the empty string. ShowKentekenDetails and
        // showTripRoute then keep their default address, so a settings failure is not reported
        // here.
        auto value = DECLenFUNCTIES::sGetALGEMEEN(tag);
        return value.ok() && value.value() ? *value.value() : std::string();
    };
    services.openWebPage = [](const QUrl& address) { return openWebAddress(address); };
    services.showExtraInfo = [](QWidget* parent, const std::string& text) {
        views::WindowShowExtraInfo window(text, parent);
        window.exec();
    };
    services.lookUpVehicle = [](const std::string& plate, const analysis::VehicleLookupOptions& options) {
        return analysis::DSGetKentekenGegevensViaRDW(plate, options);
    };
    services.runBusy = runBusyJob;
    return services;
}

ViewLaunchers::ViewLaunchers(LauncherServices services)
    : m_services(std::move(services))
{
}

// Without a showMessage service the text is dropped silently; callers need not test for it.
void ViewLaunchers::message(QWidget* parent, const QString& text)
{
    if (m_services.showMessage)
        m_services.showMessage(parent, text);
}

// Runs work through the replacement service when there is one and through runBusyJob otherwise.
// The launchers hand in work that captures their locals by reference, so a replacement must also
// return only after the work has ended.
Status ViewLaunchers::busy(QWidget* parent, const QString& description, BusyWork work, const BusyJobOptions& options)
{
    if (m_services.runBusy)
        return m_services.runBusy(parent, description, std::move(work), options);
    return runBusyJob(parent, description, std::move(work), options);
}

// Runs plan on the calling thread, before the worker starts. A plan returns nothing when it does
// not know the kind or column it was given; launch then ends with Dshare untouched and no window
// or message. Unlike the optional services, workingDatabase, runAnalysis and openResultWindow are
// called without a test, so they must be set.
void ViewLaunchers::launch(QWidget* parent, const std::function<std::optional<ViewPlan>(ADFanalyse&)>& plan)
{
    ADFanalyse engine;
    engine.fDatabase = m_services.workingDatabase();
    // The shared inputs go in before the plan runs, so a member that the plan also writes ends up
    // with the plan's value. Swapping the two would let a shared input overwrite the picked one.
    copySharedAnalysisInputs(engine);
    const std::optional<ViewPlan> view = plan(engine);
    if (!view)
        return;
    // The previous view's table goes before the analysis runs.
    DeclaratiesADF::Dshare.set(std::make_shared<Dataset>());
    // Holds an error until the worker assigns a real outcome.
    AnalysisResult result = Error::cancelled();
    const Status ran = busy(parent, busyDescription(view->title), [&](JobContext& job) -> Status {
        // The interrupter goes in before the cancel check. A cancel that came earlier is seen by
        // the check, and a later one finds the interrupter in place; in the opposite order, a
        // cancel between the two steps would stop nothing.
        job.setInterrupter([&engine] { engine.cancel(); });
        result
            = job.cancelRequested() ? AnalysisResult(Error::cancelled()) : m_services.runAnalysis(engine, view->call);
        // The interrupter refers to the engine on the launching frame, so it is removed as soon as
        // there is no analysis left to stop.
        job.clearInterrupter();
        return result.ok() ? Status::success() : Status(result.error());
    });
    // A cancel ends quietly, any other error is shown. In both cases Dshare keeps the empty table
    // set above, not the previous view's.
    if (!ran.ok()) {
        if (ran.error().kind != ErrorKind::Cancelled)
            message(parent, QStringLiteral("De weergave kon niet worden gemaakt: ") + qs(ran.error().message));
        return;
    }
    // The work reports success only when result holds a value, which is why result can be
    // dereferenced from here on.
    DeclaratiesADF::Dshare.set(result->table);
    ResultWindowInput input = resultWindowInput(result->table, view->title);
    input.extraInfo = result->sExtraInfo;
    input.value = result->sVALUE;
    m_services.openResultWindow(parent, std::move(input));
}

void ViewLaunchers::ShowLedger(
    QWidget* parent, const std::string& account, const std::string& kind, const std::string& value)
{
    // Here and in the launchers below the plan may capture the arguments by reference, because
    // launch calls it before returning and does not keep it.
    launch(parent, [&](ADFanalyse& e) { return planLedger(e, account, kind, value); });
}

void ViewLaunchers::ShowRelation(QWidget* parent, const std::string& custSupID)
{
    launch(parent, [&](ADFanalyse& e) { return planRelation(e, custSupID); });
}

void ViewLaunchers::ShowTransaction(
    QWidget* parent, const std::string& trnr, const std::optional<Administration>& administration)
{
    // The family is read from the shared state here and passed in, so planTransaction depends on
    // its arguments alone. "POS" selects the cash-register call, any other family the ordinary
    // booking lines.
    const std::string family = DeclaratiesADF::sADFmainType.get();
    launch(parent, [&](ADFanalyse& e) {
        // Set after launch has copied the shared inputs, so an absent administration also replaces
        // whatever was in the engine.
        e.administration = administration;
        return planTransaction(e, trnr, family);
    });
}

void ViewLaunchers::ShowDocRef(
    QWidget* parent, const std::string& docRef, const std::optional<Administration>& administration)
{
    launch(parent, [&](ADFanalyse& e) {
        e.administration = administration;
        return planDocRef(e, docRef);
    });
}

void ViewLaunchers::ShowAMNT(QWidget* parent, const std::string& amount)
{
    launch(parent, [&](ADFanalyse& e) { return planAmount(e, amount); });
}

void ViewLaunchers::ShowRELATIONmutation(QWidget* parent, const std::string& custSupID)
{
    launch(parent, [&](ADFanalyse& e) { return planRelationLines(e, custSupID); });
}

// Opens nothing when dateColumn is neither trDt nor effDate, since planWeekday then has no plan.
// ShowFeestdagTransactions has the same rule.
void ViewLaunchers::Showweekdaytransactions(QWidget* parent, const std::string& weekday, const std::string& dateColumn)
{
    launch(parent, [&](ADFanalyse& e) { return planWeekday(e, weekday, dateColumn); });
}

// Does not go through launch, because the record comes from the vehicle service and no engine or
// database is involved. The setting is read before the worker starts, so the worker uses nothing
// but the plate and the finished options.
void ViewLaunchers::ShowKentekenDetails(QWidget* parent, const std::string& plate)
{
    if (!m_services.lookUpVehicle)
        return;
    analysis::VehicleLookupOptions options;
    if (m_services.readSetting) {
        const std::string address = m_services.readSetting(std::string(analysis::kVehicleServiceSetting));
        // An empty setting leaves the address that VehicleLookupOptions starts with.
        if (!address.empty())
            options.serviceAddress = address;
    }
    // The look-up ends within its own time limit; it cannot be stopped sooner.
    BusyJobOptions waitOnly;
    waitOnly.cancellable = false;
    analysis::VehicleLookup lookup;
    const Status ran = busy(
        parent, busyDescription("Kenteken #" + plate),
        [&](JobContext&) {
            // The outcome travels in lookup, and the work itself reports success whatever was
            // found. An error from busy therefore says nothing about the plate.
            lookup = m_services.lookUpVehicle(plate, options);
            return Status::success();
        },
        waitOnly);
    if (!ran.ok())
        return;
    // A message does not end the launcher: the result window still opens after it, with an empty
    // table when the look-up brought none.
    if (!lookup.message.empty())
        message(parent, qs(lookup.message));
    // Replaces a null table by an empty one, so that Dshare and the window both receive a dataset.
    const std::shared_ptr<Dataset> table = lookup.table ? lookup.table : std::make_shared<Dataset>();
    DeclaratiesADF::Dshare.set(table);
    m_services.openResultWindow(parent, resultWindowInput(table, "Kenteken #" + plate));
}

void ViewLaunchers::ShowJournal(QWidget* parent, const std::string& jrnID)
{
    launch(parent, [&](ADFanalyse& e) { return planJournal(e, jrnID); });
}

void ViewLaunchers::ShowBankAccNr(QWidget* parent, const std::string& number)
{
    launch(parent, [&](ADFanalyse& e) { return planBankAccount(e, number); });
}

void ViewLaunchers::ShowRELATIONsubadmin(QWidget* parent, const std::string& custSupID, const std::string& choice)
{
    launch(parent, [&](ADFanalyse& e) { return planSubledger(e, custSupID, choice); });
}

void ViewLaunchers::ShowRGStransactions(QWidget* parent, const std::string& code)
{
    launch(parent, [&](ADFanalyse& e) { return planRgsCode(e, code); });
}

void ViewLaunchers::ShowZoekterm(QWidget* parent, const std::string& term)
{
    launch(parent, [&](ADFanalyse& e) { return planSearchTerm(e, term); });
}

void ViewLaunchers::ShowFeestdagTransactions(
    QWidget* parent, const std::string& date, const std::string& dateColumn, const std::string& holiday)
{
    launch(parent, [&](ADFanalyse& e) { return planHoliday(e, date, dateColumn, holiday); });
}

void ViewLaunchers::ShowMAPPING(QWidget* parent, const std::string& code)
{
    launch(parent, [&](ADFanalyse& e) { return planMapping(e, code); });
}

// Opens nothing for a kind other than RISKSC or RISKFL.
void ViewLaunchers::ShowGENTransactionDTL(QWidget* parent, const std::string& kind, const std::string& value)
{
    launch(parent, [&](ADFanalyse& e) { return planRisk(e, kind, value); });
}

void ViewLaunchers::ShowXASdetails(
    QWidget* parent, const std::string& key, const std::string& kind, const std::string& employee)
{
    launch(parent, [&](ADFanalyse& e) { return planPayroll(e, key, kind, employee); });
}

void ViewLaunchers::ShowXAAdetails(QWidget* parent, const std::string& key, const std::string& column,
    const std::optional<Administration>& administration)
{
    launch(parent, [&](ADFanalyse& e) {
        e.administration = administration;
        return planCashRegister(e, key, column);
    });
}

// Counts over one of two sources. Without fromInput the engine analyses the working database
// through launch; with it the amounts of the given table are counted directly, and no engine or
// database is used. Both paths take their title from digitFrequencyTitle, so the windows are named
// alike.
void ViewLaunchers::ShowGetalfreqentie(
    QWidget* parent, std::int64_t digit, bool fromInput, std::shared_ptr<const Dataset> input)
{
    if (!fromInput) {
        launch(parent, [&](ADFanalyse& e) { return planDigitFrequency(e, digit); });
        return;
    }
    // Takes the place of a null input, so the count has a dataset to read in either case.
    static const Dataset kNoInput;
    std::shared_ptr<Dataset> table;
    BusyJobOptions whole;
    whole.cancellable = false;
    (void)busy(
        parent, busyDescription(digitFrequencyTitle(digit)),
        [&table, &input, digit](JobContext&) {
            // The worker reads input through a reference to this frame's shared pointer, which
            // keeps the table alive until busy has joined it.
            table = amountFrequency(input ? *input : kNoInput, digit);
            return Status::success();
        },
        whole);
    DeclaratiesADF::Dshare.set(table);
    // "2": the new window keeps the input as its own source for a further drill-down.
    ResultWindowInput shown = resultWindowInput(table, digitFrequencyTitle(digit), "2");
    shown.source = input;
    m_services.openResultWindow(parent, std::move(shown));
}

// Either shows a series the caller has built or works one out for the account. In the second case
// the order is: open the database, ask the options, compute behind the busy window, close the
// database, show the chart.
void ViewLaunchers::ShowGraph(QWidget* parent, const std::string& account, std::optional<ChartInput> fromInput)
{
    if (fromInput) {
        // The caller built the series and chose the title and the trend line.
        DeclaratiesADF::Dshare.set(fromInput->series);
        // The move comes last, because it may leave fromInput without the series that Dshare has
        // been given just before.
        m_services.openChartWindow(parent, std::move(*fromInput));
        return;
    }
    // Opened before the options dialog appears, so a database that cannot be opened is reported
    // before the user has made any choices.
    auto db = openChartDatabase(m_services.workingDatabase());
    if (!db) {
        message(parent, QStringLiteral("Databasefout: ") + qs(db.error().message));
        return;
    }
    const std::optional<ChartOptions> options = m_services.askChartOptions(parent);
    if (!options)
        return;
    BalanceChartChoice choice;
    choice.dateColumn = options->dateColumn;
    choice.flipSign = options->flipSign;
    choice.cumulative = options->cumulative;
    const std::string title = "Verloop grootboekrekening #" + account + " over de tijd";
    // As in launch, an error stands here until the worker assigns the outcome.
    Result<std::shared_ptr<Dataset>> series = Error::cancelled();
    // The entity and year filter is evaluated here, on the calling thread, when the lambda is
    // created. The worker uses that captured value and does not read the shared state itself.
    const Status ran = busy(parent, busyDescription(title),
        [&db, &series, &account, &choice, filter = DeclaratiesADF::entityYearFilter()](JobContext& job) -> Status {
            // Same order as in launch: first the interrupter, then the cancel check, so that no
            // cancel falls between them.
            job.setInterrupter([&db] { db->interrupt(); });
            series = job.cancelRequested() ? Result<std::shared_ptr<Dataset>>(Error::cancelled())
                                           : balanceOverTime(*db, account, filter, choice);
            job.clearInterrupter();
            // An interrupted query comes back as an ordinary failure, so a requested cancel is
            // what tells the two apart and makes the launcher end without a message. A real
            // failure stays in series and the work still reports success, which lets the check
            // after the join show its own text.
            if (!series && job.cancelRequested())
                return Error::cancelled();
            return Status::success();
        });
    // Closed after the join, when neither the worker nor the interrupter uses it any more, and
    // ahead of the exits below so that each of them leaves it closed.
    db->close();
    if (!ran.ok())
        return;
    // Reached with an error only when the query failed without a cancel.
    if (!series) {
        message(parent, QStringLiteral("Fout opgetreden. Probeer met andere datuminstelling"));
        return;
    }
    DeclaratiesADF::Dshare.set(*series);
    m_services.openChartWindow(parent, ChartInput { *series, "1", title, options->trendLine });
}

// Passes a row of checks, each ending in one message: the read must succeed, the trip must exist,
// both of its points must be usable and the planner address must be accepted. The browser is asked
// only after all of them.
void ViewLaunchers::showTripRoute(QWidget* parent, const std::string& tripID)
{
    auto trip = readTripAddresses(m_services.workingDatabase(), tripID);
    if (!trip) {
        const QString prefix = trip.error().kind == ErrorKind::Io ? QStringLiteral("Databasefout: ")
                                                                  : QStringLiteral("Fout bij ophalen ritgegevens: ");
        message(parent, prefix + qs(trip.error().message));
        return;
    }
    // A successful read without a value means that no trip has this id, which is different from
    // the failed read above.
    if (!trip->has_value()) {
        message(parent, QStringLiteral("Geen rit gevonden met tripID: ") + qs(tripID));
        return;
    }
    if (const std::string missing = missingPointMessage(tripID, **trip); !missing.empty()) {
        message(parent, qs(missing));
        return;
    }
    std::string base = m_services.readSetting ? m_services.readSetting(kRoutePlannerSetting) : std::string();
    // Covers a missing service, an unset tag and an empty setting alike.
    if (base.empty())
        base = kDefaultRoutePlanner;
    const std::string address = routePlannerAddress(base, **trip);
    // An empty address means that the base was refused. The message shows the base, since that is
    // the part the user can change in the settings.
    if (address.empty()) {
        message(parent, QStringLiteral("Het adres van de routeplanner is geen https-adres: ") + qs(base));
        return;
    }
    // The text is taken as already percent-encoded. StrictMode turns a malformed address into an
    // invalid QUrl, where the tolerant mode would try to repair it.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    // An unset service does nothing and shows no message; only a service that answers false leads
    // to one.
    if (m_services.openWebPage && !m_services.openWebPage(url))
        message(parent, browserFailedMessage(url));
}

void ViewLaunchers::WindowShowExtraInfo(QWidget* parent, const std::string& text)
{
    if (m_services.showExtraInfo)
        m_services.showExtraInfo(parent, text);
}

void registerViewLaunchers()
{
    // Each slot below captures its own copy of this pointer, so the launcher and its services live
    // for as long as a slot still holds one. Calling the function again replaces the slots with
    // ones for a new launcher.
    auto l = std::make_shared<ViewLaunchers>();
    ResultTargets& t = resultTargets();
    using S = const std::string&;
    t.ShowLedger = [l](QWidget* p, S a, S k, S v) { l->ShowLedger(p, a, k, v); };
    t.ShowJournal = [l](QWidget* p, S v) { l->ShowJournal(p, v); };
    t.ShowBankAccNr = [l](QWidget* p, S v) { l->ShowBankAccNr(p, v); };
    t.ShowRelation = [l](QWidget* p, S v) { l->ShowRelation(p, v); };
    t.ShowZoekterm = [l](QWidget* p, S v) { l->ShowZoekterm(p, v); };
    using A = const std::optional<Administration>&;
    t.ShowTransaction = [l](QWidget* p, S v, A a) { l->ShowTransaction(p, v, a); };
    t.ShowDocRef = [l](QWidget* p, S v, A a) { l->ShowDocRef(p, v, a); };
    t.ShowKentekenDetails = [l](QWidget* p, S v) { l->ShowKentekenDetails(p, v); };
    t.ShowGetalfreqentie = [l](QWidget* p, std::int64_t d, bool in, std::shared_ptr<const Dataset> input) {
        l->ShowGetalfreqentie(p, d, in, std::move(input));
    };
    t.ShowAMNT = [l](QWidget* p, S v) { l->ShowAMNT(p, v); };
    t.ShowMAPPING = [l](QWidget* p, S v) { l->ShowMAPPING(p, v); };
    t.ShowRGStransactions = [l](QWidget* p, S v) { l->ShowRGStransactions(p, v); };
    t.ShowRELATIONsubadmin = [l](QWidget* p, S v, S c) { l->ShowRELATIONsubadmin(p, v, c); };
    t.ShowRELATIONmutation = [l](QWidget* p, S v) { l->ShowRELATIONmutation(p, v); };
    t.Showweekdaytransactions = [l](QWidget* p, S d, S c) { l->Showweekdaytransactions(p, d, c); };
    t.ShowFeestdagTransactions = [l](QWidget* p, S d, S c, S h) { l->ShowFeestdagTransactions(p, d, c, h); };
    t.ShowGENTransactionDTL = [l](QWidget* p, S k, S v) { l->ShowGENTransactionDTL(p, k, v); };
    // Key, kind and employee are all strings, so swapping two of them here would still compile.
    t.ShowXASdetails = [l](QWidget* p, S v, S k, S e) { l->ShowXASdetails(p, v, k, e); };
    t.ShowXAAdetails = [l](QWidget* p, S v, S c, A a) { l->ShowXAAdetails(p, v, c, a); };
    t.ShowGraph = [l](QWidget* p, S a, std::optional<ChartInput> in) { l->ShowGraph(p, a, std::move(in)); };
    // The slot and the launcher method have different names for the same action.
    t.ToonRouteVoorTrip = [l](QWidget* p, S trip) { l->showTripRoute(p, trip); };
    t.WindowShowExtraInfo = [l](QWidget* p, S text) { l->WindowShowExtraInfo(p, text); };
}

} // namespace tallyrin::views
