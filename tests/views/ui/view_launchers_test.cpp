/*
 * Checks that the view launchers turn a double-clicked value into the right engine call, window
 * title and message. Most tests build ViewLaunchers on fakeServices(), whose callbacks write what
 * happened into a shared Log; the test then reads calls, opened windows, messages and pages back
 * from it. Two tests go further and run real queries on a temporary database, one through a modal
 * result window and one behind the busy window. DeclaratiesADF holds the family, the entity and
 * year filter and the current table for the whole process, so tests that depend on these set them
 * before launching. The last tests cover the extra-info window and the web addresses that may
 * open.
 */
#include "views/ui/view_launchers.h"

#include "analysis/ui/graph_options_dialog.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "core/ui/busy_window.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/gui_busy_window.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"
#include "views/ui/extra_info_window.h"
#include "views/ui/result_targets.h"
#include "views/ui/result_window.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tallyrin::views {
// This file's names, apart from those of the files built with it.
namespace view_launchers_test {
namespace {

// The inputs a launcher set on its engine, as "name=value" joined by ";".
std::string inputsOf(const ADFanalyse& e)
{
    // Fields are written in a fixed order and skipped when empty, so one string shows both what a
    // launcher set and that it set nothing else. A ledger call for account 1000 in period 03 gives
    // "accID=1000;period=03".
    std::string text;
    const auto add = [&text](const char* name, const std::string& value) {
        if (!value.empty())
            text += std::string(text.empty() ? "" : ";") + name + "=" + value;
    };
    add("accID", e.accID);
    add("Trnr", e.Trnr);
    add("docRef", e.docRef);
    // Zero counts as not set here, as it does for iRiskScore below; a launcher that passed 0 would
    // leave no trace in the text.
    add("getal", e.getal ? std::to_string(e.getal) : "");
    add("amnt", e.amnt);
    add("custSupID", e.custSupID);
    // The day condition holds a column, a kind of match and a value, which are joined into one
    // entry: "trDt weekday 0" for a day of the week, "effDate date 2024-12-25" for one date.
    if (!e.dayofweek.empty())
        add("dayofweek",
            std::string(e.dayofweek.columnName())
                + (e.dayofweek.match == DayCondition::Match::Weekday ? " weekday " : " date ") + e.dayofweek.value);
    add("period", e.period);
    add("jrnID", e.jrnID);
    add("FiscalYear", e.FiscalYear);
    add("bankAccNr", e.bankAccNr);
    add("XASlooncomp", e.XASlooncomp);
    add("XASwknrNR", e.XASwknrNR);
    add("rgsCode", e.rgsCode);
    add("Zoekterm", e.Zoekterm);
    add("uur", e.uur);
    add("empID", e.empID);
    add("registerID", e.registerID);
    add("artID", e.artID);
    add("artGroupID", e.artGroupID);
    add("sMappingnr", e.sMappingnr);
    add("iRiskScore", e.iRiskScore ? std::to_string(e.iRiskScore) : "");
    add("sFlag", e.sFlag);
    add("sSHARE", e.sSHARE);
    return text;
}

const char* methodName(ViewMethod m)
{
    // There is no default branch, so a compiler that checks switches over enums can warn when a
    // new ViewMethod has no name here. The "?" below is reached just for a value outside the
    // listed ones.
    switch (m) {
    case ViewMethod::DSanalyse:
        return "DSanalyse";
    case ViewMethod::DSrelationDetails:
        return "DSrelationDetails";
    case ViewMethod::DSanalyseXAA:
        return "DSanalyseXAA";
    case ViewMethod::DSanalyseXAS:
        return "DSanalyseXAS";
    case ViewMethod::DSxasWerknemer:
        return "DSxasWerknemer";
    }
    return "?";
}

// What the launchers did: engine calls, opened windows with their input,
// messages and pages.
struct Log {
    // The code is written even when it is 0, the argument only when it is not empty:
    // "DSrelationDetails 0 R1 | " against "DSanalyse 5 | accID=1000".
    std::vector<std::string> calls; // "method code argument | inputs"
    struct Opened {
        std::string kind; // "result" or "chart"
        std::shared_ptr<const Dataset> table;
        std::shared_ptr<const Dataset> source;
        std::string instruct;
        std::string name;
        // Filled for charts; result windows are logged with false.
        bool trend = false;
    };
    std::vector<Opened> opened;
    std::vector<std::string> messages;
    std::vector<std::string> pages;
    // The answer openWebPage gives the launcher. The address is logged either way, so a test can
    // compare it with the message shown after a failure.
    bool browserOpens = true;
    std::vector<std::string> extraInfo;
    // Without a value it plays a dialog closed without OK.
    std::optional<ChartOptions> chartAnswer;
    // Handed out as the engine's table. Because it is shared, a test can check by pointer that the
    // window got this very object.
    std::shared_ptr<Dataset> result = std::make_shared<Dataset>();
    // Makes the fake analysis return a database error after it has logged the call.
    bool fail = false;
    std::string database;
    std::string setting;
};

// Each callback holds its own copy of the shared pointer, so the log outlives the launcher and
// tests can change its answers between launches. The default path does not need to exist, since
// the fake analysis merely logs it; tests whose launcher opens the database itself pass a real
// one.
LauncherServices fakeServices(const std::shared_ptr<Log>& log, std::filesystem::path database = "/nowhere/data.sqlite")
{
    LauncherServices s;
    s.workingDatabase = [database] { return database; };
    // Takes the place of the engine run: it logs the method, code, argument and inputs as they
    // stand at the moment of the call, then answers from the log with the table or the error.
    s.runAnalysis = [log](ADFanalyse& e, const ViewCall& call) -> AnalysisResult {
        log->database = e.fDatabase.string();
        log->calls.push_back(std::string(methodName(call.method)) + " " + std::to_string(call.code)
            + (call.argument.empty() ? "" : " " + call.argument) + " | " + inputsOf(e));
        // The previous table is gone while the analysis runs.
        EXPECT_EQ(DeclaratiesADF::Dshare.get()->rowcount(), 0);
        // Comes after the logging, so a failed run still counts as one call while no window opens.
        if (log->fail)
            return Error::make(ErrorKind::Database, "no such table: Transactieregels");
        AnalysisOutput out;
        out.table = log->result;
        return out;
    };
    s.openResultWindow = [log](QWidget*, ResultWindowInput input) {
        log->opened.push_back({ "result", input.table, input.source, input.instruct, input.windowName, false });
    };
    s.openChartWindow = [log](QWidget*, ChartInput input) {
        // The series goes in the table field and the source stays null, so tests read charts and
        // result windows through the same struct.
        log->opened.push_back({ "chart", input.series, nullptr, input.instruct, input.windowName, input.trendLine });
    };
    s.askChartOptions = [log](QWidget*) { return log->chartAnswer; };
    s.showMessage = [log](QWidget*, const QString& m) { log->messages.push_back(m.toStdString()); };
    // The setting's name is ignored: whichever one is asked for gets the same answer.
    s.readSetting = [log](const std::string&) { return log->setting; };
    s.openWebPage = [log](const QUrl& url) {
        // The fully encoded form keeps the percent escapes visible, so the comparison is with the
        // address as it would be sent.
        log->pages.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        return log->browserOpens;
    };
    s.showExtraInfo = [log](QWidget*, const std::string& text) { log->extraInfo.push_back(text); };
    return s;
}

TEST(ViewLaunchers, EachRunsItsAnalysisAndOpensItsViewUnderItsTitle)
{
    // One launch with the log entry and the window title it must lead to. The launcher is passed
    // in, because every case gets a new one.
    struct Case {
        std::function<void(ViewLaunchers&)> launch;
        std::string call;
        std::string title;
    };
    // The family steers the choice of method: ShowTransaction runs DSanalyse 6 under FIN and
    // DSanalyseXAA 10 in the last case below.
    DeclaratiesADF::sADFmainType.set("FIN");
    // Titles keep the value as it was shown, while the engine gets it converted. "-1.234,50" goes
    // in as -1234.50, the risk score "4.9" as 4 and "[leeg]" as rgsCode E. Mode letters and kinds
    // work in either case, such as "p", "D", "riskfl" and "uur". An empty ledger mode ignores the
    // extra value "x", and mode "e" switches from code 5 to 25. Weekday 9 has no name but still
    // runs, which leaves two spaces in the title.
    const Case cases[] = {
        { [](auto& l) { l.ShowLedger(nullptr, "1000", "", "x"); }, "DSanalyse 5 | accID=1000",
            "Grootboekkaart(en) #1000" },
        { [](auto& l) { l.ShowLedger(nullptr, "1000", "p", "03"); }, "DSanalyse 5 | accID=1000;period=03",
            "Grootboekkaart(en) #1000 - periode 03" },
        { [](auto& l) { l.ShowLedger(nullptr, "1000", "D", "70"); }, "DSanalyse 5 | accID=1000;jrnID=70",
            "Grootboekkaart(en) #1000 - dagboeknummer 70" },
        { [](auto& l) { l.ShowLedger(nullptr, "1000", "M", "2024"); }, "DSanalyse 5 | accID=1000;FiscalYear=2024",
            "Grootboekkaart(en) #1000 - jaar 2024" },
        { [](auto& l) { l.ShowLedger(nullptr, "1000|2000", "e", "x"); }, "DSanalyse 25 | accID=1000|2000",
            "Grootboekkaart(en) #1000|2000" },
        { [](auto& l) { l.ShowRelation(nullptr, "R1"); }, "DSrelationDetails 0 R1 | ", "Relatiekaart #R1" },
        { [](auto& l) { l.ShowTransaction(nullptr, "88"); }, "DSanalyse 6 | Trnr=88", "Boeking met Transactie #88" },
        { [](auto& l) { l.ShowDocRef(nullptr, "F-1"); }, "DSanalyse 6 | docRef=F-1", "Boeking met DocRef #F-1" },
        { [](auto& l) { l.ShowAMNT(nullptr, "-1.234,50"); }, "DSanalyse 9 | amnt=-1234.50",
            "Boekingen met bedrag: -1.234,50" },
        { [](auto& l) { l.ShowRELATIONmutation(nullptr, "R1"); }, "DSanalyse 9 | custSupID=R1",
            "Boekingen met relatienummer: R1" },
        { [](auto& l) { l.Showweekdaytransactions(nullptr, "0", "trDt"); }, "DSanalyse 9 | dayofweek=trDt weekday 0",
            "Boekingen op Zondag van trDt" },
        { [](auto& l) { l.Showweekdaytransactions(nullptr, "9", "effDate"); },
            "DSanalyse 9 | dayofweek=effDate weekday 9", "Boekingen op  van effDate" },
        { [](auto& l) { l.ShowJournal(nullptr, "70"); }, "DSanalyse 13 | jrnID=70", "Mutaties dagboek nr. 70" },
        { [](auto& l) { l.ShowBankAccNr(nullptr, "NL01"); }, "DSanalyse 16 | bankAccNr=NL01",
            "Relaties gekoppeld aan bankrekeningnummer :NL01" },
        { [](auto& l) { l.ShowRELATIONsubadmin(nullptr, "R1", "Debiteuren|year"); },
            "DSanalyse 51 | custSupID=R1;sSHARE=Debiteuren|year", "Subadministratie regels met relatienummer: R1" },
        { [](auto& l) { l.ShowRGStransactions(nullptr, "[leeg]"); }, "DSanalyse 9 | rgsCode=E",
            "Boekingen met RGScode: [leeg]" },
        { [](auto& l) { l.ShowRGStransactions(nullptr, "BLim"); }, "DSanalyse 9 | rgsCode=BLim",
            "Boekingen met RGScode: BLim" },
        { [](auto& l) { l.ShowZoekterm(nullptr, "kas"); }, "DSanalyse 20 | Zoekterm=kas", "Boeking met zoekterm #kas" },
        { [](auto& l) { l.ShowFeestdagTransactions(nullptr, "2024-12-25", "effDate", "Kerstmis"); },
            "DSanalyse 9 | dayofweek=effDate date 2024-12-25", "Boekingen op Kerstmis (2024-12-25)  van effDate" },
        { [](auto& l) { l.ShowMAPPING(nullptr, "[ONGEMAPT]"); }, "DSanalyse 9 | sMappingnr=[ONGEMAPT]",
            "Boekingen met MAPPING: [ONGEMAPT]" },
        { [](auto& l) { l.ShowGENTransactionDTL(nullptr, "RISKSC", "4.9"); }, "DSanalyse 72 | iRiskScore=4",
            "Transacties met Riskscore: 4.9" },
        { [](auto& l) { l.ShowGENTransactionDTL(nullptr, "riskfl", "flag_weekend"); },
            "DSanalyse 73 | sFlag=flag_weekend", "Transacties met Risicoflag: flag_weekend" },
        { [](auto& l) { l.ShowXASdetails(nullptr, "10", "W", "123"); }, "DSanalyseXAS 3 | XASlooncomp=10;XASwknrNR=123",
            "Loonstaatkolomnr #10 - werknemerNR 123" },
        { [](auto& l) { l.ShowXASdetails(nullptr, "L7", "LC", ""); }, "DSanalyseXAS 5 | XASlooncomp=L7",
            "Looncomponentnr: L7" },
        { [](auto& l) { l.ShowXASdetails(nullptr, "10", "NP", ""); }, "DSanalyseXAS 29 | period=10",
            "Nettoloon details in periode: 10" },
        { [](auto& l) { l.ShowXASdetails(nullptr, "123", "NW", ""); }, "DSanalyseXAS 29 | XASwknrNR=123",
            "Nettoloon details - werknemer: 123" },
        { [](auto& l) { l.ShowXASdetails(nullptr, "123", "WKNRD", ""); }, "DSxasWerknemer 0 123 | ",
            "Werknemerkaart #123" },
        { [](auto& l) { l.ShowXAAdetails(nullptr, "09", "uur"); }, "DSanalyseXAA 10 | uur=09",
            "Kassaregels binnen het uur 09" },
        { [](auto& l) { l.ShowXAAdetails(nullptr, "E1", "EMPID"); }, "DSanalyseXAA 10 | empID=E1",
            "Kassaregels met werknemer #E1" },
        { [](auto& l) { l.ShowXAAdetails(nullptr, "K1", "registerID"); }, "DSanalyseXAA 10 | registerID=K1",
            "Kassaregels van kassaregister #K1" },
        { [](auto& l) { l.ShowXAAdetails(nullptr, "G1", "artGroupID"); }, "DSanalyseXAA 10 | artGroupID=G1",
            "Kassaregels met artGroup #G1" },
        { [](auto& l) { l.ShowXAAdetails(nullptr, "A1", "artID"); }, "DSanalyseXAA 10 | artID=A1",
            "Kassaregels met artID #A1" },
        { [](auto& l) { l.ShowGetalfreqentie(nullptr, 7, false); }, "DSanalyse 8 | getal=7",
            "Getalfrequentie begingetal 7" },
        { [](auto& l) {
             // The family is shared by the process, so this case sets it back to FIN before it
             // returns.
             DeclaratiesADF::sADFmainType.set("pos");
             l.ShowTransaction(nullptr, "88");
             DeclaratiesADF::sADFmainType.set("FIN");
         },
            "DSanalyseXAA 10 | Trnr=88", "Boeking met Transactie #88" },
    };
    for (const Case& c : cases) {
        // A new log for each case, so that entry 0 and the counts of one belong to this launch
        // alone.
        auto log = std::make_shared<Log>();
        // The table has a heading but no rows: a launcher opens its window for an empty result as
        // well.
        log->result->AddHead("x", Dataset::Text);
        ViewLaunchers launchers(fakeServices(log));
        c.launch(launchers);
        // An assertion that ends the test, because the next line reads calls[0]; the same holds
        // for the opened windows below.
        ASSERT_EQ(log->calls.size(), 1u) << c.title;
        EXPECT_EQ(log->calls[0], c.call) << c.title;
        EXPECT_EQ(log->database, "/nowhere/data.sqlite");
        ASSERT_EQ(log->opened.size(), 1u) << c.title;
        EXPECT_EQ(log->opened[0].kind, "result");
        EXPECT_EQ(log->opened[0].name, c.title);
        // Tables that come from an analysis open with "1"; the frequency of an input table, tested
        // further down, opens with "2".
        EXPECT_EQ(log->opened[0].instruct, "1");
        // Compares pointers: the window must receive the engine's own table and not a copy with
        // the same cells.
        EXPECT_EQ(log->opened[0].table, log->result) << c.title;
    }
}

TEST(ViewLaunchers, ADrillDownOpensARealResultWindowOnTheEngineTable)
{
    testing::TempDir dir;
    // fappDATA is shared by the process. It is pointed at the temporary folder before
    // workingDatabasePath() is asked for, so that the database is made there and the launcher
    // finds it there.
    const std::filesystem::path savedData = DECLenFUNCTIES::fappDATA;
    DECLenFUNCTIES::fappDATA = dir.path();
    ASSERT_TRUE(database::createWorkingDatabase(workingDatabasePath(), database::financialTables()).ok());
    {
        // The inner block closes the writing connection before the drill-down reads the same file.
        auto db = tallyrin::testing::openWritable(workingDatabasePath().string());
        ASSERT_TRUE(db.ok());
        // Two lines are in journal 70 and one is in 80, so the drill-down on 70 must show 2 rows.
        // The account row has the same entity and year as the lines, because the line lists show
        // each line with its account.
        ASSERT_TRUE(db->exec("INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) VALUES "
                             "('1000', 'Kas', 'A', '2024'); INSERT INTO Transactieregels (Trnr, jrnID, accID, "
                             "trDt, amnt, amntTp, companyIdent, fiscalYear) VALUES ('1', '70', '1000', "
                             "'2024-01-02', 5, 'D', 'A', '2024'), ('2', '70', '1000', '2024-01-03', 5, 'C', 'A', "
                             "'2024'), ('3', '80', '1000', '2024-01-03', 1, 'C', 'A', '2024')")
                        .ok());
    }
    // A filter left behind by an earlier test could hide the lines of entity A or year 2024.
    DeclaratiesADF::clearEntityYearFilter();
    DeclaratiesADF::sADFmainType.set("FIN");
    // The window below is not given a launcher object, so its double-click depends on this
    // registration being done first.
    registerViewLaunchers();

    auto journals = std::make_shared<Dataset>();
    // The drill-down starts from the value 70 under the heading jrnID, in a window of the FIN
    // family; together they lead to the journal view.
    journals->AddHead("jrnID", Dataset::Code);
    journals->appendRow({ "70" });
    ResultWindowInput input;
    input.table = journals;
    input.instruct = "1";
    input.windowName = "Dagboeken";
    input.family = "FIN";
    // The default services stay in place except for the settings, which read as empty so that the
    // outcome does not depend on what is stored on the machine.
    ResultWindowServices services = defaultResultWindowServices();
    services.readSetting = [](const std::string&) { return std::string(); };
    ADFWindowDetails window(input, services);

    // The drill-down's window is modal: read it and close it from the event loop.
    std::string title;
    // Starts at -1 to tell a window that was not seen from one that opened with 0 rows.
    std::int64_t rows = -1;
    QTimer poll;
    // LBdetails_DoubleClick() does not return while the modal window is open, so this handler runs
    // inside that window's own event loop. It must be connected and started before the
    // double-click, or the test would hang.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The cast gives null when no modal window is open or when it is of another type, such as
        // a busy window; that tick does nothing and the next one tries again.
        if (auto* opened = qobject_cast<ADFWindowDetails*>(QApplication::activeModalWidget())) {
            title = opened->windowTitle().toStdString();
            // Title and row count are taken before close(), which ends the modal loop and lets the
            // double-click return.
            rows = opened->DataSetAdd()->rowcount();
            opened->close();
        }
    });
    poll.start(10);
    // Row and column count from 0 here, whereas Dataset::GetCell counts from 1.
    window.LBdetails_DoubleClick(0, 0);
    // Stopped so that a later tick cannot close another window.
    poll.stop();
    EXPECT_EQ(title, "Details - Mutaties dagboek nr. 70");
    EXPECT_EQ(rows, 2);

    DECLenFUNCTIES::fappDATA = savedData;
}

// A drill-down into a journal of 400,000 lines runs its query on a worker
// behind the busy window: the window under it goes on painting, "Annuleren"
// stops the query, and nothing opens.
TEST(ViewLaunchers, ACancelledDrillDownOnABigLedgerStopsItsQueryOnTheWorkerThreadAndOpensNothing)
{
    testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "data.sqlite";
    ASSERT_TRUE(database::createWorkingDatabase(file, database::financialTables()).ok());
    {
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) "
                             "INSERT INTO Transactieregels (Trnr, jrnID, accID, trDt, amnt, amntTp, companyIdent, "
                             "fiscalYear, Trdesc) SELECT CAST(i / 2 AS TEXT), '70', CAST(1000 + i % 400 AS TEXT), "
                             "printf('2024-%02d-%02d', 1 + i % 12, 1 + i % 28), i % 997, "
                             "CASE i % 2 WHEN 0 THEN 'D' ELSE 'C' END, 'A', '2024', 'regel ' || i FROM n")
                        .ok());
    }
    DeclaratiesADF::clearEntityYearFilter();
    DeclaratiesADF::sADFmainType.set("FIN");
    auto log = std::make_shared<Log>();
    // Starts from the real services, so the query, its worker and the busy window are the ones the
    // program uses. Just the path, the result window and the messages are replaced.
    LauncherServices services = defaultLauncherServices();
    services.workingDatabase = [file] { return file; };
    services.openResultWindow = [log](QWidget*, ResultWindowInput) { log->opened.push_back({ "result" }); };
    services.showMessage = [log](QWidget*, const QString& text) { log->messages.push_back(text.toStdString()); };
    ViewLaunchers launchers(services);

    QWidget below;
    below.resize(400, 300);
    // The window has to be visible, or there would be nothing for it to paint while the query
    // runs.
    below.show();
    bool shown = false;
    bool painted = false;
    std::chrono::steady_clock::time_point cancelled;
    // Set up before the launch, because ShowJournal() blocks until the query has ended and the
    // callback has to run during that wait.
    tallyrin::testing::WhenBusyWindowShows watch([&](WindowBusy& busy) {
        shown = true;
        // Painting is tested before the click: after it the query stops, and the window under it
        // would paint in any case.
        painted = tallyrin::testing::paintsWhileBusy(below);
        cancelled = std::chrono::steady_clock::now();
        busy.PBannuleren()->click();
    });
    launchers.ShowJournal(&below, "70");
    // Measures from the click until ShowJournal() has returned, which includes the time the query
    // takes to stop. When the callback did not run, the start is the clock's zero and the figure
    // means nothing, so shown is asserted first.
    const auto stopping = std::chrono::steady_clock::now() - cancelled;

    ASSERT_TRUE(shown) << "the query ended before the busy window showed";
    EXPECT_TRUE(painted);
    // The bound is wide enough for a slow machine; it catches a cancel that waits for a long query
    // to finish by itself.
    EXPECT_LT(stopping, std::chrono::seconds(3));
    EXPECT_TRUE(log->opened.empty());
    // A cancel is not treated as an error: the user gets no message for it.
    EXPECT_TRUE(log->messages.empty());
    // The shared table was emptied before the run and a cancelled run puts nothing in its place.
    EXPECT_EQ(DeclaratiesADF::Dshare.get()->rowcount(), 0);
}

TEST(ViewLaunchers, NoViewForUnknownKindsAndAFailedAnalysisOpensNothing)
{
    auto log = std::make_shared<Log>();
    ViewLaunchers launchers(fakeServices(log));
    // These four values belong to no view: an unknown kind for each of the three detail launchers
    // and a column that is no date column for the weekdays. They end before the engine is called
    // and without a message, as the count of one message further down confirms.
    launchers.ShowGENTransactionDTL(nullptr, "RISKXX", "4");
    launchers.ShowXASdetails(nullptr, "1", "Q", "");
    launchers.ShowXAAdetails(nullptr, "1", "lineTime");
    launchers.Showweekdaytransactions(nullptr, "1", "amnt");
    EXPECT_TRUE(log->calls.empty());
    EXPECT_TRUE(log->opened.empty());

    // The old table has a column but no rows. The row count of 0 that the fake analysis checks
    // would hold for it too, so the column count at the end is what proves that it was replaced.
    auto previous = std::make_shared<Dataset>();
    previous->AddHead("old", Dataset::Text);
    DeclaratiesADF::Dshare.set(previous);
    log->fail = true;
    launchers.ShowJournal(nullptr, "70");
    EXPECT_EQ(log->calls.size(), 1u);
    EXPECT_TRUE(log->opened.empty());
    ASSERT_EQ(log->messages.size(), 1u);
    // The launcher puts its own sentence in front of the engine's error text, which it passes on
    // unchanged.
    EXPECT_EQ(log->messages[0], "De weergave kon niet worden gemaakt: no such table: Transactieregels");
    EXPECT_EQ(DeclaratiesADF::Dshare.get()->colcount(), 0); // the empty table, not the previous view's
}

// With the flag set the launcher counts the cells of the given table itself and leaves the engine
// alone; without it, the same method runs DSanalyse 8, as the case with digit 7 above shows.
TEST(ViewLaunchers, AmountFrequencyOfTheInputTableKeepsItAsSource)
{
    auto log = std::make_shared<Log>();
    ViewLaunchers launchers(fakeServices(log));
    auto input = std::make_shared<Dataset>();
    input->AddHead("Data", Dataset::Amount);
    // -12.5 and 12.50 become one amount, 12.50, with a count of 2; 130 is listed as 130.00, and 7
    // drops out because it does not start with 1.
    for (const char* v : { "-12.5", "12.50", "130", "7" })
        input->appendRow({ std::string_view(v) });
    launchers.ShowGetalfreqentie(nullptr, 1, true, input);
    EXPECT_TRUE(log->calls.empty());
    ASSERT_EQ(log->opened.size(), 1u);
    // Instruction "2" goes together with a source table. The window keeps the input by pointer,
    // and the input still has its 4 rows.
    EXPECT_EQ(log->opened[0].instruct, "2");
    EXPECT_EQ(log->opened[0].name, "Getalfrequentie begingetal 1");
    EXPECT_EQ(log->opened[0].source, input);
    EXPECT_EQ(input->rowcount(), 4);
    // The reference stays valid because the log entry holds the table.
    const Dataset& table = *log->opened[0].table;
    ASSERT_EQ(table.rowcount(), 2);
    EXPECT_EQ(table.GetCell(1, 1), "12.50");
    EXPECT_EQ(table.GetCell(1, 2), "2");
    EXPECT_EQ(table.GetCell(2, 1), "130.00");
}

TEST(ViewLaunchers, BalanceChartFromTheDatabaseOrTheInputTable)
{
    testing::TempDir dir;
    const auto data = dir.path() / "data.sqlite";
    ASSERT_TRUE(database::createWorkingDatabase(data, database::financialTables()).ok());
    {
        auto db = tallyrin::testing::openWritable(data.string());
        ASSERT_TRUE(db.ok());
        // Neither line has an effDate, so a chart on that column has nothing to stand on, while
        // one on trDt gets two dates.
        ASSERT_TRUE(db->exec("INSERT INTO Transactieregels (accID, trDt, effDate, amnt, amntTp) VALUES "
                             "('1000', '2024-03-01', NULL, 100, 'D'), ('1000', '2024-04-01', NULL, 30, 'C')")
                        .ok());
    }
    DeclaratiesADF::clearEntityYearFilter();
    auto log = std::make_shared<Log>();

    // A working database that cannot be opened: the error, no dialog, no chart.
    ViewLaunchers missing(fakeServices(log, dir.path() / "none" / "data.sqlite"));
    // An answer for the dialog is ready, so the database is the one thing that can stop this
    // chart.
    log->chartAnswer = ChartOptions { "trDt", false, true, true };
    missing.ShowGraph(nullptr, "1000");
    ASSERT_EQ(log->messages.size(), 1u);
    // rfind with start 0 tests whether the text begins with this prefix. The rest of the message
    // comes from the database layer and is not compared.
    EXPECT_EQ(log->messages[0].rfind("Databasefout: ", 0), 0u);
    EXPECT_TRUE(log->opened.empty());

    ViewLaunchers launchers(fakeServices(log, data));
    log->chartAnswer.reset(); // the dialog closed without OK
    launchers.ShowGraph(nullptr, "1000");
    EXPECT_TRUE(log->opened.empty());

    log->chartAnswer = ChartOptions { "effDate", false, false, true }; // lines without effDate
    launchers.ShowGraph(nullptr, "1000");
    // Both launchers write to one log, which still holds the earlier database error; back() takes
    // the newest message.
    EXPECT_EQ(log->messages.back(), "Fout opgetreden. Probeer met andere datuminstelling");
    EXPECT_TRUE(log->opened.empty());

    // Asks for a cumulated balance with its sign turned round: 100 debit less 30 credit is 70, so
    // the second date shows -70.00.
    log->chartAnswer = ChartOptions { "trDt", true, true, true };
    launchers.ShowGraph(nullptr, "1000");
    ASSERT_EQ(log->opened.size(), 1u);
    EXPECT_EQ(log->opened[0].kind, "chart");
    EXPECT_EQ(log->opened[0].name, "Verloop grootboekrekening #1000 over de tijd");
    EXPECT_EQ(log->opened[0].instruct, "1");
    EXPECT_TRUE(log->opened[0].trend);
    EXPECT_EQ(log->opened[0].table->GetCell(2, 2), "-70.00");

    // The input mode charts the input table itself under the caller's title.
    auto series = std::make_shared<Dataset>();
    // The series has no columns or rows and its chart still opens. The account "ignored" does not
    // show up in the title, which comes from the input.
    launchers.ShowGraph(
        nullptr, "ignored", ChartInput { series, "1", "Verloop grafische mutaties - op basis (x)", true });
    ASSERT_EQ(log->opened.size(), 2u);
    EXPECT_EQ(log->opened[1].table, series);
    EXPECT_EQ(log->opened[1].name, "Verloop grafische mutaties - op basis (x)");
}

TEST(ViewLaunchers, TripRouteOpensTheEncodedPlannerAddressOrSaysWhy)
{
    testing::TempDir dir;
    const auto data = dir.path() / "data.sqlite";
    ASSERT_TRUE(database::createWorkingDatabase(data, database::tripTables()).ok());
    {
        auto db = tallyrin::testing::openWritable(data.string());
        ASSERT_TRUE(db.ok());
        // The row has a number extension, a comma inside the city and letters that take two bytes
        // in UTF-8, so that joining and encoding are both put to work. "3" and "b" join to 3b, and
        // É becomes %C3%89.
        ASSERT_TRUE(db->exec("INSERT INTO Ritten (tripID, vehicleID, driverID, startStreetname, startNumber, "
                             "startNumberExtension, startPostalCode, startCity, endStreetname, endNumber, "
                             "endPostalCode, endCity) VALUES ('7', 'V', 'D', 'Église', '3', 'b', '1000', "
                             "'Liège, centre', 'Dorpsweg', '1', '9999 ZZ', 'Zoë')")
                        .ok());
    }
    auto log = std::make_shared<Log>();
    ViewLaunchers launchers(fakeServices(log, data));
    // The base ends in a slash, yet the expected address has a single slash before "maps".
    log->setting = "https://route.example/";
    launchers.showTripRoute(nullptr, "7");
    ASSERT_EQ(log->pages.size(), 1u);
    EXPECT_EQ(log->pages[0],
        "https://route.example/maps/dir/?api=1&origin=%C3%89glise%203b%2C%201000%20Li%C3%A8ge%2C%20centre"
        "&destination=Dorpsweg%201%2C%209999%20ZZ%20Zo%C3%AB&travelmode=driving");
    EXPECT_TRUE(log->messages.empty());

    // No browser opens: one message, holding the address to copy.
    log->browserOpens = false;
    // The launcher tries the page once more, so the log gets a second entry, and the message must
    // hold exactly that encoded address.
    launchers.showTripRoute(nullptr, "7");
    ASSERT_EQ(log->pages.size(), 2u);
    ASSERT_EQ(log->messages.size(), 1u);
    EXPECT_EQ(log->messages[0],
        "De webbrowser kon niet worden geopend. Open dit adres zelf in een browser:\n\n" + log->pages[1]);
    log->browserOpens = true;
    // Drops the failed attempt, so that a page count of 1 in the checks below means that nothing
    // more was opened.
    log->pages.pop_back();

    launchers.showTripRoute(nullptr, "8");
    EXPECT_EQ(log->messages.back(), "Geen rit gevonden met tripID: 8");
    {
        // A trip whose start has no address of any kind opens no route.
        auto db = tallyrin::testing::openWritable(data.string());
        // The end point has a description only, which is enough for an address; the start has
        // neither street fields nor a description, so the message names just the start.
        ASSERT_TRUE(db->exec("INSERT INTO Ritten (tripID, vehicleID, driverID, endLocationDescription) VALUES "
                             "('9', 'V', 'D', 'Dam 1 Amsterdam')")
                        .ok());
    }
    launchers.showTripRoute(nullptr, "9");
    EXPECT_EQ(log->messages.back(), "Geen route voor rit 9: het beginpunt heeft geen adres in het bestand.");
    EXPECT_EQ(log->pages.size(), 1u);
    // Trip 7 has two good addresses, so a refusal can only come from the setting, which is http
    // instead of https.
    log->setting = "http://route.example";
    launchers.showTripRoute(nullptr, "7");
    EXPECT_EQ(log->messages.back(), "Het adres van de routeplanner is geen https-adres: http://route.example");
    EXPECT_EQ(log->pages.size(), 1u);

    // This path was not created. The launcher reports it as a database error, not as a trip that
    // was not found.
    ViewLaunchers financial(fakeServices(log, dir.path() / "none.sqlite"));
    financial.showTripRoute(nullptr, "7");
    EXPECT_EQ(log->messages.back().rfind("Databasefout: ", 0), 0u);
}

TEST(ViewLaunchers, VehicleLookUpRunsOffTheGuiThreadAndOpensItsTable)
{
    auto log = std::make_shared<Log>();
    LauncherServices services = fakeServices(log);
    // Taken on the thread that runs the test, so the look-up can compare its own thread with it.
    const auto gui = std::this_thread::get_id();
    // Captured by reference without a lock. That holds because the look-ups write to it one at a
    // time and the test reads it after both launches have returned.
    std::vector<std::string> plates;
    services.lookUpVehicle = [&plates, gui](const std::string& plate, const analysis::VehicleLookupOptions&) {
        EXPECT_NE(std::this_thread::get_id(), gui);
        // The pause makes it visible whether the launcher waits: if it returned at once, the
        // plates and windows checked below would not be there yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        plates.push_back(plate);
        analysis::VehicleLookup out;
        out.table = std::make_shared<Dataset>();
        out.table->AddHead("Element", Dataset::Text);
        out.table->AddHead("Inhoud", Dataset::Text);
        // "XX" gives a message together with a table that has headings and no rows. The launcher
        // must pass on both, so a message does not keep the window from opening.
        if (plate == "XX")
            out.message = "De server gaf geen geldige lijst terug.";
        else
            out.table->appendRow({ "kenteken", plate });
        return out;
    };
    ViewLaunchers launchers(services);
    launchers.ShowKentekenDetails(nullptr, "AB-12-CD");
    launchers.ShowKentekenDetails(nullptr, "XX");
    EXPECT_EQ(plates, (std::vector<std::string> { "AB-12-CD", "XX" }));
    ASSERT_EQ(log->opened.size(), 2u);
    EXPECT_EQ(log->opened[0].name, "Kenteken #AB-12-CD");
    EXPECT_EQ(log->opened[0].instruct, "1");
    EXPECT_EQ(log->opened[0].table->GetCell(1, 2), "AB-12-CD");
    EXPECT_EQ(log->opened[1].table->rowcount(), 0); // the window opens all the same
    EXPECT_EQ(log->messages, (std::vector<std::string> { "De server gaf geen geldige lijst terug." }));
}

TEST(ExtraInfoWindow, ShowsEveryBarAsALineBreakAndCopiesTheEditedText)
{
    // Bars at the end and next to each other count too: "a|" ends in an empty line and "a||b" has
    // one in the middle.
    const std::pair<const char*, const char*> cases[]
        = { { "een regel", "een regel" }, { "a|b|c", "a\nb\nc" }, { "a|", "a\n" }, { "a||b", "a\n\nb" }, { "", "" } };
    for (const auto& [handed, shown] : cases) {
        WindowShowExtraInfo window(handed);
        EXPECT_EQ(window.TAinfo()->toPlainText().toStdString(), shown) << handed;
    }
    QString copied;
    // The third argument receives the text that the button copies, so the test can read it without
    // the system clipboard.
    WindowShowExtraInfo window("Fiscaalnummer : 1|jaar : 24", nullptr, [&copied](const QString& t) { copied = t; });
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Extra info"));
    EXPECT_EQ(window.size(), QSize(534, 276));
    // The text is changed before the click to show that the copy is taken from the box as it
    // stands and not from the text handed in.
    window.TAinfo()->appendPlainText(QStringLiteral("extra"));
    window.PBklembord()->click();
    EXPECT_EQ(copied, QStringLiteral("Fiscaalnummer : 1\njaar : 24\nextra"));
}

} // namespace
} // namespace view_launchers_test
} // namespace tallyrin::views

namespace tallyrin::views {
namespace view_launchers_test {
namespace {

TEST(WebPages, OnlyHttpAddressesWithAHostAndNoControlCharactersOpen)
{
    const std::pair<std::string, std::string> cases[] = {
        { "www.example.nl", "http://www.example.nl" },
        { "  example.nl/over ons  ", "http://example.nl/over%20ons" },
        { "HTTPS://Example.nl/x?a=1", "https://example.nl/x?a=1" },
        { "http://example.nl:8080/", "http://example.nl:8080/" },
        { "www.example.nl:8080/x", "http://www.example.nl:8080/x" },
        { "file:///etc/passwd", "" },
        { "file:///tmp/x.command?http://", "" },
        { "smb://server/share#http://x", "" },
        { "mailto:a@example.nl", "" },
        { "javascript:alert(1)//http://", "" },
        { "http://", "" },
        { "http://example.nl/a\nb", "" },
        { "http://example.nl/\x01", "" },
        { std::string("http://example.nl/\0x", 20), "" },
        { "www.example.nl\t", "http://www.example.nl" },
    };
    // A refused address is an empty QUrl, whose text is empty as well, so one comparison serves
    // both outcomes. The encoded form shows the space in "over ons" as %20 and the host in lower
    // case.
    for (const auto& [address, url] : cases)
        EXPECT_EQ(webPageUrl(address).toString(QUrl::FullyEncoded).toStdString(), url) << address;
}

} // namespace
} // namespace view_launchers_test
} // namespace tallyrin::views
