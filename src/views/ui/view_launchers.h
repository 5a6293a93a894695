#pragma once

// The view launchers: each turns one picked value into a result table about
// that entity and opens it in a new modal result window over `parent`,
// returning when that window has closed. They make a fresh analysis request on
// the GUI thread, empty Dshare, run the one analysis on a worker behind the
// busy window (a cancel opens nothing), and after the join leave the table in
// Dshare and pass it with the view's title to the result window. Also the
// balance-over-time chart, the trip route in the browser and the
// extra-information window.

#include "analysis/analysis_engine.h"
#include "analysis/ui/chart_input.h"
#include "analysis/vehicle_lookup.h"
#include "core/ui/busy_window.h"
#include "views/view_launchers.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QUrl;
class QWidget;

namespace tallyrin {

struct ChartOptions;

namespace views {

struct ResultWindowInput;

// What the launchers call outside themselves; tests replace members.
struct LauncherServices {
    std::function<std::filesystem::path()> workingDatabase; // "data.sqlite" in the data folder
    std::function<AnalysisResult(ADFanalyse& engine, const ViewCall& call)> runAnalysis;
    std::function<void(QWidget* parent, ResultWindowInput input)> openResultWindow;
    std::function<void(QWidget* parent, ChartInput input)> openChartWindow;
    // The chart options dialog: nothing when closed without OK.
    std::function<std::optional<ChartOptions>(QWidget* parent)> askChartOptions;
    std::function<void(QWidget* parent, const QString& message)> showMessage;
    std::function<std::string(const std::string& tag)> readSetting; // empty when unset
    // Opens a web page in the browser (only https addresses reach it from
    // here); false when no browser took it.
    std::function<bool(const QUrl& address)> openWebPage;
    std::function<void(QWidget* parent, const std::string& text)> showExtraInfo;
    // The vehicle registration look-up; blocks, so the launcher calls it off
    // the GUI thread with the options it read on the GUI thread.
    std::function<analysis::VehicleLookup(const std::string& plate, const analysis::VehicleLookupOptions& options)>
        lookUpVehicle;
    // Runs work on a worker behind the busy window and returns once it has
    // been joined; unset: runBusyJob (core/ui/busy_window.h).
    std::function<Status(QWidget* parent, const QString& description, BusyWork work, const BusyJobOptions& options)>
        runBusy;
};
LauncherServices defaultLauncherServices();

class ViewLaunchers {
public:
    explicit ViewLaunchers(LauncherServices services = defaultLauncherServices());

    void ShowLedger(QWidget* parent, const std::string& account, const std::string& kind, const std::string& value);
    void ShowRelation(QWidget* parent, const std::string& custSupID);
    // By the family of the loaded database: cash-register lines for "POS";
    // of the administration when one is given.
    void ShowTransaction(
        QWidget* parent, const std::string& trnr, const std::optional<Administration>& administration = {});
    void ShowDocRef(
        QWidget* parent, const std::string& docRef, const std::optional<Administration>& administration = {});
    void ShowAMNT(QWidget* parent, const std::string& amount);
    void ShowRELATIONmutation(QWidget* parent, const std::string& custSupID);
    void Showweekdaytransactions(QWidget* parent, const std::string& weekday, const std::string& dateColumn);
    void ShowJournal(QWidget* parent, const std::string& jrnID);
    void ShowBankAccNr(QWidget* parent, const std::string& number);
    // choice: the subledger kind and scope, as the subledger dialog answered.
    void ShowRELATIONsubadmin(QWidget* parent, const std::string& custSupID, const std::string& choice);
    void ShowRGStransactions(QWidget* parent, const std::string& code);
    void ShowZoekterm(QWidget* parent, const std::string& term);
    void ShowFeestdagTransactions(
        QWidget* parent, const std::string& date, const std::string& dateColumn, const std::string& holiday);
    void ShowMAPPING(QWidget* parent, const std::string& code);
    void ShowGENTransactionDTL(QWidget* parent, const std::string& kind, const std::string& value);
    void ShowXASdetails(QWidget* parent, const std::string& key, const std::string& kind, const std::string& employee);
    // administration: only the lines of that administration.
    void ShowXAAdetails(QWidget* parent, const std::string& key, const std::string& column,
        const std::optional<Administration>& administration = {});
    // The registration record of a licence plate, fetched on a worker behind the
    // busy window, in a result window titled "Kenteken #" and the plate.
    void ShowKentekenDetails(QWidget* parent, const std::string& plate);
    // fromInput: the amounts of `input` (none when null), kept by the new
    // window as its source.
    void ShowGetalfreqentie(
        QWidget* parent, std::int64_t digit, bool fromInput, std::shared_ptr<const Dataset> input = nullptr);
    // fromInput: the caller's series under its title, instruction and trend
    // line; nothing: the account's balance over time from the working database.
    void ShowGraph(QWidget* parent, const std::string& account, std::optional<ChartInput> fromInput = std::nullopt);
    // The route planner from the trip's start to its end address.
    void showTripRoute(QWidget* parent, const std::string& tripID);
    void WindowShowExtraInfo(QWidget* parent, const std::string& text);

private:
    void launch(QWidget* parent, const std::function<std::optional<ViewPlan>(ADFanalyse&)>& plan);
    void message(QWidget* parent, const QString& text);
    Status busy(QWidget* parent, const QString& description, BusyWork work, const BusyJobOptions& options = {});

    LauncherServices m_services;
};

// Fills the launcher slots of resultTargets() (all but the vehicle look-up).
void registerViewLaunchers();

} // namespace views
} // namespace tallyrin
