/*
 * Drives a result window through its menu commands and double-clicks, and checks what it asks of
 * the world outside it. A shared Log holds both sides: a test puts canned dialog, browser and job
 * answers in it, and the service and target lambdas write down what the window sent them. The
 * usual order is to build the table, the targets and the window, press a cell with
 * LBdetails_CellClick, run a command by its menu text, and then compare the Log. Commands work on
 * the pressed cell, so the click has to come first. Two plain tests need no window: one matches
 * menu texts to commands, the other builds web addresses.
 */
#include "views/column_enrichment.h"
#include "views/context_menu.h"
#include "views/ui/result_window.h"

#include "core/dataset.h"
#include "core/shared_state.h"
#include "jobs/runner_jobs.h"
#include "jobs/ui/runner_window.h"
#include "views/ui/result_table_model.h"
#include "views/ui/result_targets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

namespace tallyrin::views {
// This file's names, apart from those of the files built with it.
namespace result_commands_test {
namespace {

// Gives UTF-8 bytes, which is why expected values can spell an accented letter as byte escapes, as
// in "Caf\xC3\xA9".
std::string text(const QString& s)
{
    return s.toStdString();
}

// What the window did outside itself.
struct Log {
    // One line per recorded call, in the order of the calls. Questions, VAT checks and targets
    // share this list, so a test can also check the order between them.
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<std::string> pages;
    // What openWebPage returns. The address goes into pages before this is read, so a page that
    // fails to open is still listed there.
    bool browserOpens = true;
    std::vector<std::string> prompts;
    std::string clipboard;
    // Each opened window: its input.
    struct Opened {
        // The pointer the window passed on, so a test can check that it is the very same object
        // and not an equal copy.
        std::shared_ptr<const Dataset> table;
        std::string instruct;
        std::string name;
    };
    std::vector<Opened> opened;
    std::shared_ptr<const Dataset> digitInput; // the input of the last first-digit drill-down
    // The three answers are read when a dialog lambda runs, so a test can change them between two
    // commands of one window. An empty answer plays a dialog that was left without a choice.
    std::string textAnswer;
    // Fields parted by "|": "0|1|5" reaches ZoekTopBottom as hi false, lo true and n 5.
    std::string topAnswer;
    // An operator and two bounds parted by "|". "n|10|20" reaches FilterOpBereik as "tussen" with
    // the negation set; "<|12,5|0" shows that a bound may have a decimal comma.
    std::string rangeAnswer;
    std::vector<jobs::JobRequest> jobs;
    // Handed back for each job request as it stands at that moment, so it must be set before the
    // command runs.
    jobs::JobRunOutcome jobOutcome;
};

// Builds services that show no dialog and open no browser. The lambdas hold the Log by shared
// pointer and so keep it alive, but the targets are passed by address: declare them before the
// window, so that they outlive it.
ResultWindowServices services(const std::shared_ptr<Log>& log, const ResultTargets* targets)
{
    ResultWindowServices s;
    // Settings read as empty and writes are dropped, which keeps one run from influencing the next
    // through them.
    s.readSetting = [](const std::string&) { return std::string(); };
    s.writeSetting = [](const std::string&, const std::string&) {};
    s.targets = targets;
    s.askText = [log](QWidget*, const std::string& prompt) {
        log->prompts.push_back(prompt);
        return log->textAnswer;
    };
    s.askTopBottom = [log](QWidget*) { return log->topAnswer; };
    s.askRange = [log](QWidget*) { return log->rangeAnswer; };
    // Answers yes, so a command that asks first goes on to its next step, as the country command
    // does.
    s.askYesNo = [log](QWidget*, const QString& m, const QString&) {
        log->calls.push_back("ask:" + m.toStdString());
        return true;
    };
    s.showMessage = [log](QWidget*, const QString& m) { log->messages.push_back(m.toStdString()); };
    s.setClipboard = [log](const QString& t) { log->clipboard = t.toStdString(); };
    s.openWebPage = [log](const QUrl& url) {
        log->pages.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        return log->browserOpens;
    };
    // One host ends in a slash and the other does not. The addresses expected in the double-click
    // test have a single slash after the host in both cases.
    s.registerHost = [](CompanyRegister which) {
        return std::string(which == CompanyRegister::Dutch ? "https://register.example.nl" : "https://kbo.example.be/");
    };
    s.checkVat = [log](QWidget*, const std::string& number) { log->calls.push_back("vat:" + number); };
    // Keeps the request and returns the canned outcome without running the job, so a function
    // given to registerJob is not called from here.
    s.runJob = [log](QWidget*, jobs::JobRequest request) {
        log->jobs.push_back(request);
        return log->jobOutcome;
    };
    // Makes no second window; it keeps the parts of the input that the tests compare.
    s.openResultWindow = [log](QWidget*, ResultWindowInput input) {
        log->opened.push_back({ input.table, input.instruct, input.windowName });
    };
    return s;
}

// Every target records its call.
ResultTargets recordingTargets(const std::shared_ptr<Log>& log)
{
    // Each lambda gets its own copy of rec, and with it a share in the Log, so the targets may be
    // used after this function has returned.
    ResultTargets t;
    auto rec = [log](std::string line) { log->calls.push_back(std::move(line)); };
    t.QuickFilterdataSet = [rec](ADFWindowDetails&, const std::string& f, std::int64_t c) {
        rec("QuickFilter(" + f + "," + std::to_string(c) + ")");
    };
    // The two flags are written as two digits, hi before lo: "01" means lowest without highest.
    t.ZoekTopBottom = [rec](ADFWindowDetails&, std::int64_t c, std::int64_t n, bool hi, bool lo, const std::string& h) {
        rec("TopBottom(" + std::to_string(c) + "," + std::to_string(n) + "," + (hi ? "1" : "0") + (lo ? "1" : "0") + ","
            + h + ")");
    };
    // QString::number writes a decimal point whatever the default locale is, so 12.5 stays "12.5"
    // in the record although the fixture sets a Dutch locale.
    t.FilterOpBereik = [rec](ADFWindowDetails&, std::int64_t c, const std::string& op, double a, double b, bool neg,
                           const std::string& h) {
        rec("Bereik(" + std::to_string(c) + "," + op + "," + QString::number(a).toStdString() + ","
            + QString::number(b).toStdString() + "," + (neg ? "niet" : "wel") + "," + h + ")");
    };
    t.ZoekWegvallers = [rec](ADFWindowDetails&, std::int64_t c, std::int64_t k) {
        rec("Strepen(" + std::to_string(c) + "," + std::to_string(k) + ")");
    };
    // Writes nothing to calls; its result is seen through the window it opens. It adds a column to
    // a copy instead of removing one, and puts the received column number in the name, so the test
    // can read which number was passed and that the shown table was left alone.
    t.DELkolom = [](ADFWindowDetails& w, std::int64_t c) -> TableResult {
        auto copy = std::make_shared<Dataset>(*w.DataSetAdd());
        copy->AddHead("zonder " + std::to_string(c), 1);
        return copy;
    };
    // Plays a target that fails. The error text is what the window is expected to show as its
    // message.
    t.ADDdagboeknaam = [](ADFWindowDetails&, std::int64_t) -> TableResult {
        return Error::make(ErrorKind::Database, "Werkdatabase kan niet worden geopend");
    };
    t.ADDcountry = [rec](ADFWindowDetails&, std::int64_t c) { rec("ADDcountry(" + std::to_string(c) + ")"); };
    // True sends the country command through its longer path: ask, update the country, then add
    // the column.
    t.IsTaxRegistrationCountryEmpty = [] { return true; };
    t.WindowCountryUpdate = [rec](QWidget*) { rec("WindowCountryUpdate"); };
    t.ADDcpiindex = [rec](ADFWindowDetails&, const std::string& y, std::int64_t c) {
        rec("ADDcpiindex(" + y + "," + std::to_string(c) + ")");
    };
    t.ShowLedger = [rec](QWidget*, const std::string& a, const std::string& k, const std::string& v) {
        rec("ShowLedger(" + a + "," + k + "," + v + ")");
    };
    // Keeps the source pointer for an identity check and writes its row count, or -1 when there is
    // no source.
    t.ShowGetalfreqentie = [rec, log](QWidget*, std::int64_t d, bool input, std::shared_ptr<const Dataset> source) {
        log->digitInput = source;
        rec("Getal(" + std::to_string(d) + "," + (input ? "input" : "db") + ","
            + std::to_string(source ? source->rowcount() : -1) + ")");
    };
    t.WindowShowExtraInfo = [rec](QWidget*, const std::string& details) { rec("ExtraInfo(" + details + ")"); };
    t.ToonRouteVoorTrip = [rec](QWidget*, const std::string& trip) { rec("Route(" + trip + ")"); };
    return t;
}

// Three columns and two rows, with one row tag per row. Clicks count columns from 0, so amnt is
// column 2.
std::shared_ptr<Dataset> sampleTable()
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("jrnID", 4);
    table->AddHead("desc", 1);
    table->AddHead("amnt", 2);
    // Cells hold raw values with a decimal point. The copy test expects this amount as "1.234,50",
    // so the grouping and the comma come from the window and not from the table.
    table->appendRow({ "M1", "Caf\xC3\xA9", "1234.5" });
    table->appendRow({ "M2", "b", "-2" });
    table->appendRowTag("11");
    table->appendRowTag("12");
    table->bRowtag = true;
    return table;
}

// Shares the table with the caller instead of copying it, so a test can compare the pointer later.
// The family is an argument because some commands are tested under another one, such as "POS" or
// "RIT".
ResultWindowInput inputFor(std::shared_ptr<const Dataset> table, std::string family = "FIN")
{
    ResultWindowInput input;
    input.table = std::move(table);
    input.instruct = "1";
    input.windowName = "Memoriaal";
    input.family = std::move(family);
    return input;
}

class ResultCommandsTest : public ::testing::Test {
protected:
    // Expected texts such as "1.234,50" and "62.121" depend on this locale, so it is set before a
    // window is made.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands)); }
    void TearDown() override
    {
        // The default locale and Dshare both belong to the whole process. Without this reset, a
        // later test would start with what this one left behind.
        QLocale::setDefault(QLocale::c());
        DeclaratiesADF::Dshare.set(nullptr);
    }
    // Googletest makes a new fixture object for each test, so each starts with an empty Log.
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

// Lists the top level of the menu as text and enabled state, with "-" for a separator. A submenu
// counts as one entry, and its own items are not listed.
std::vector<std::pair<std::string, bool>> menuOf(QMenu& menu)
{
    std::vector<std::pair<std::string, bool>> items;
    for (QAction* action : menu.actions())
        items.emplace_back(action->isSeparator() ? "-" : action->text().toStdString(), action->isEnabled());
    return items;
}

TEST_F(ResultCommandsTest, MenuItemsWithoutTheirTargetAreDisabled)
{
    const ResultTargets none;
    ADFWindowDetails window(inputFor(sampleTable()), services(log, &none));
    window.show();
    // The points below come from visualRect, so the list must be laid out on screen before they
    // are measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView& list = *window.LBdetails();
    const QPoint amount = list.visualRect(window.model()->index(0, 2)).center();
    std::unique_ptr<QMenu> menu = window.LBdetails_ConstructContextualMenu(amount);
    const auto items = menuOf(*menu);
    // Separators count here too, and they shift the indexes used below.
    ASSERT_EQ(items.size(), 17U);
    // Copying needs no target, so this item stays enabled when there are none.
    EXPECT_EQ(items[0], std::make_pair(std::string("Alle regels naar klembord"), true));
    EXPECT_EQ(items[4], std::make_pair(std::string("QuickFilter"), false));
    EXPECT_EQ(items[9], std::make_pair(std::string("Top 10"), false));
    EXPECT_EQ(items.back().first, "Kolommen toevoegen");
    // Below the last row, inside a column: the same menu; right of the columns: none.
    const QPoint below(amount.x(), list.visualRect(window.model()->index(1, 2)).bottom() + 30);
    EXPECT_EQ(menuOf(*window.LBdetails_ConstructContextualMenu(below)), items);
    const QPoint right(list.viewport()->width() - 2, amount.y());
    EXPECT_TRUE(window.LBdetails_ConstructContextualMenu(right)->isEmpty());

    // A disabled command does nothing when run by its text.
    window.LBdetails_CellClick(0, 2);
    log->topAnswer = "1|0|10";
    // A usable answer is ready in topAnswer. If the command ran, it would have what it needs to go
    // on, so an empty list of calls means it was stopped and not merely cancelled.
    window.LBdetails_ContextualMenuAction("Top 10");
    EXPECT_TRUE(log->calls.empty());

    const ResultTargets targets = recordingTargets(log);
    ADFWindowDetails served(inputFor(sampleTable()), services(log, &targets));
    const auto enabled = menuOf(*served.LBdetails_ConstructContextualMenu(amount));
    EXPECT_TRUE(enabled[4].second);
    EXPECT_TRUE(enabled[9].second);
}

// Every item the menu can offer reaches a command of the window by its text,
// so no item is left disabled by a text that matches no command.
TEST(ResultWindowMenu, EveryItemRunsACommandOfTheWindow)
{
    // Names and type codes pair up by position, so both lists must stay equally long. What a menu
    // offers depends on its columns and on the pressed one, which is why a second context with a
    // Match column is needed to reach the remaining commands.
    const MenuContext everything { { "accID", "custSupID", "Country", "trDt", "Saldo", "desc", "tripID" },
        { 4, 4, 4, 3, 2, 1, 1 }, 4, true, 0, "FIN" };
    const MenuContext matches { { "accID", "Match" }, { 4, 7 }, 1, false, 0, "FIN" };
    std::set<std::string> offered;
    for (const MenuContext& context : { everything, matches }) {
        const ContextMenu menu = contextMenu(context);
        std::vector<std::string> items = menu.items;
        items.insert(items.end(), menu.submenu.begin(), menu.submenu.end());
        for (const std::string& item : items) {
            // A separator and the title of the submenu stand for no command.
            if (item == "-" || item == kAddColumnsMenu)
                continue;
            const std::optional<ResultCommand> command = commandOfText(item);
            // Stops the test here, because the next lines read the optional's value.
            ASSERT_TRUE(command.has_value()) << item;
            // The text must survive the trip to a command and back. That makes each distinct text
            // in offered stand for a distinct command, so the size check below can count commands.
            EXPECT_EQ(commandText(*command), item);
            EXPECT_TRUE(ADFWindowDetails::runs(*command)) << item;
            offered.insert(item);
        }
    }
    // Every command is offered by some menu, and no two share a text.
    EXPECT_EQ(offered.size(), resultCommands().size());
    for (const ResultCommand command : resultCommands())
        EXPECT_EQ(commandOfText(commandText(command)), command) << commandText(command);
}

TEST_F(ResultCommandsTest, CopiesPutTabsAndCrLfOnTheClipboard)
{
    const ResultTargets none;
    ResultWindowServices s = services(log, &none);
    // Replaces the recording service with the real clipboard, so that the tabs and line ends are
    // checked after they have passed through Qt.
    s.setClipboard = [](const QString& t) { QGuiApplication::clipboard()->setText(t); };
    ADFWindowDetails window(inputFor(sampleTable()), s);
    window.LBdetails_CellClick(0, 1);
    window.LBdetails_ContextualMenuAction("Cel naar klembord");
    EXPECT_EQ(text(QGuiApplication::clipboard()->text()), "Caf\xC3\xA9");
    // A copied row ends in a tab, while the lines of a full copy below end in CR LF without one.
    window.LBdetails_ContextualMenuAction("Regel naar klembord");
    EXPECT_EQ(text(QGuiApplication::clipboard()->text()), "M1\tCaf\xC3\xA9\t1.234,50\t");
    // Written with a small "a" on purpose of the check: the command is still found, so this
    // difference in case does not matter.
    window.LBdetails_ContextualMenuAction("alle regels naar klembord");
    EXPECT_EQ(text(QGuiApplication::clipboard()->text()),
        "jrnID\tdesc\tamnt\r\nM1\tCaf\xC3\xA9\t1.234,50\r\nM2\tb\t-2,00\r\n");
    EXPECT_EQ(log->messages, std::vector<std::string> { "2 van 2 regels gekopieerd" });

    // Only the loaded rows of a long table, and the window says how many of
    // how many; nothing from an empty one.
    auto big = std::make_shared<Dataset>();
    big->AddHead("n", 5);
    // With a single column, each appended cell makes a row.
    for (int r = 0; r < 62121; ++r)
        big->appendCell(std::to_string(r));
    ADFWindowDetails longWindow(inputFor(big), services(log, &none));
    longWindow.LBdetails_ContextualMenuAction("Alle regels naar klembord");
    // 30,000 loaded rows plus the line with the column names give 30,001 line ends.
    EXPECT_EQ(std::count(log->clipboard.begin(), log->clipboard.end(), '\n'), 30001);
    EXPECT_EQ(log->messages.back(), "30.000 van 62.121 regels gekopieerd");
    log->messages.clear();
    // A marker that tells an untouched clipboard from one overwritten with empty text.
    log->clipboard = "kept";
    auto empty = std::make_shared<Dataset>();
    empty->AddHead("n", 5);
    ADFWindowDetails emptyWindow(inputFor(empty), services(log, &none));
    emptyWindow.LBdetails_ContextualMenuAction("Alle regels naar klembord");
    emptyWindow.LBdetails_ContextualMenuAction("Cel naar klembord");
    emptyWindow.LBdetails_ContextualMenuAction("Regel naar klembord");
    EXPECT_EQ(log->clipboard, "kept");
    EXPECT_TRUE(log->messages.empty());
}

TEST_F(ResultCommandsTest, DialogCommandsPassTheAnswerToTheirTargets)
{
    const ResultTargets targets = recordingTargets(log);
    ADFWindowDetails window(inputFor(sampleTable()), services(log, &targets));
    window.LBdetails_CellClick(1, 0);
    // An empty answer ends the command after its prompt: two prompts are expected below, but one
    // QuickFilter call.
    log->textAnswer = "";
    window.LBdetails_ContextualMenuAction("QuickFilter");
    log->textAnswer = " m1 ";
    window.LBdetails_ContextualMenuAction("QuickFilter");
    window.LBdetails_CellClick(0, 2);
    log->topAnswer = "0|1|5";
    window.LBdetails_ContextualMenuAction("Top 10");
    log->topAnswer = "";
    window.LBdetails_ContextualMenuAction("Top 10");
    log->rangeAnswer = "n|10|20";
    window.LBdetails_ContextualMenuAction("Getalbereik");
    log->rangeAnswer = "<|12,5|0";
    window.LBdetails_ContextualMenuAction("Getalbereik");
    // No range operator matches "q", so this answer leads to no call.
    log->rangeAnswer = "q|1|2";
    window.LBdetails_ContextualMenuAction("Getalbereik");
    window.LBdetails_ContextualMenuAction("Strepen");
    // The year is taken from the item's text and reaches the target as "2024".
    window.LBdetails_ContextualMenuAction("CPI-index 2024 toevoegen aan dataset");
    window.LBdetails_ContextualMenuAction("Country toevoegen aan dataset");
    window.LBdetails_ContextualMenuAction("Geen bestaand item");
    EXPECT_EQ(
        log->prompts, (std::vector<std::string> { "Geef filter voor veld jrnID:", "Geef filter voor veld jrnID:" }));
    // Mind the two ways of counting. With column 2 pressed, the filters receive 2, counted from 0,
    // while the commands that add a column receive 3, counted from 1. The blanks around " m1 "
    // reach the target unchanged.
    const std::vector<std::string> expected = { "QuickFilter( m1 ,0)", "TopBottom(2,5,01,amnt)",
        "Bereik(2,tussen,10,20,niet,amnt)", "Bereik(2,<,12.5,0,wel,amnt)", "Strepen(2,0)", "ADDcpiindex(2024,3)",
        "ask:taxRegistrationCountry is leeg", "WindowCountryUpdate", "ADDcountry(3)" };
    EXPECT_EQ(log->calls, expected);
}

TEST_F(ResultCommandsTest, ReturnedTablesOpenUnderTheSameNameAndFailuresOpenNothing)
{
    const ResultTargets targets = recordingTargets(log);
    auto table = sampleTable();
    ADFWindowDetails window(inputFor(table), services(log, &targets));
    window.LBdetails_CellClick(0, 1);
    window.LBdetails_ContextualMenuAction("Kolom verwijderen");
    ASSERT_EQ(log->opened.size(), 1U);
    EXPECT_EQ(log->opened[0].instruct, "1");
    EXPECT_EQ(log->opened[0].name, "Memoriaal");
    // The pressed column 1 arrives at DELkolom as 2. GetHead counts from 1 as well, so the column
    // added to the three of the sample is number 4.
    EXPECT_EQ(log->opened[0].table->GetHead(4), "zonder 2");
    EXPECT_EQ(table->colcount(), 3); // the shown table is unchanged

    window.LBdetails_ContextualMenuAction("Dagboeknaam toevoegen");
    EXPECT_EQ(log->opened.size(), 1U);
    EXPECT_EQ(log->messages, std::vector<std::string> { "Werkdatabase kan niet worden geopend" });
}

TEST_F(ResultCommandsTest, RelationColumnsRunJob92WithTheListColumnAndField)
{
    // The command is available while a job is registered under this code, as the last check of
    // this test shows. The function itself is not called, since the runJob service answers with
    // the canned outcome.
    jobs::registerJob(JobCode::RelationColumn,
        [](const jobs::JobRequest&, jobs::JobProgress&) -> Result<jobs::JobOutput> { return jobs::JobOutput {}; });
    const ResultTargets targets = recordingTargets(log);
    auto table = sampleTable();
    ADFWindowDetails window(inputFor(table), services(log, &targets));
    window.LBdetails_CellClick(0, 2);
    // A failed job still leaves its request in the Log, but must open no window.
    log->jobOutcome.outcome = JobOutcome::Failed;
    window.LBdetails_ContextualMenuAction("custSupName toevoegen");
    ASSERT_EQ(log->jobs.size(), 1U);
    EXPECT_EQ(log->jobs[0].code, JobCode::RelationColumn);
    // The pressed column, counted from 0, then "|" and the field to add.
    EXPECT_EQ(std::get<jobs::RelationColumnInputs>(log->jobs[0].inputs).parameter, "2|custSupName");
    EXPECT_EQ(std::get<jobs::RelationColumnInputs>(log->jobs[0].inputs).table.get(), table.get());
    EXPECT_TRUE(log->opened.empty());

    log->jobOutcome.outcome = JobOutcome::Done;
    // Works on a copy, because the window still holds the original. The extra column makes this a
    // changed result, so a second window opens.
    log->jobOutcome.output.table = std::make_shared<Dataset>(*table);
    log->jobOutcome.output.table->AddHead("custSupTp", 4);
    window.LBdetails_ContextualMenuAction("custSupTp toevoegen");
    EXPECT_EQ(std::get<jobs::RelationColumnInputs>(log->jobs[1].inputs).parameter, "2|custSupTp");
    ASSERT_EQ(log->opened.size(), 1U);
    EXPECT_EQ(log->opened[0].table, log->jobOutcome.output.table);

    // The job gave the table back as it was: told, and no second window.
    log->jobOutcome.output.table = std::make_shared<Dataset>(*table);
    // The returned copy lies at another address but has the same content, so the notice cannot
    // rest on comparing pointers.
    window.LBdetails_ContextualMenuAction("custSupID toevoegen");
    EXPECT_EQ(log->opened.size(), 1U);
    EXPECT_EQ(log->messages, std::vector<std::string> { std::string(kNothingToAddMessage) });
    // The registration outlives the window, so it is undone here; the command then becomes
    // unavailable at once in the open window.
    jobs::unregisterJob(JobCode::RelationColumn);
    EXPECT_FALSE(window.commandAvailable("custSupID toevoegen"));
}

TEST_F(ResultCommandsTest, RemovingMatchesKeepsEveryUntickedRowOfTheTable)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("amnt", 2);
    table->AddHead("Match", 7);
    // Rows 0 to 3 start ticked. There are far more rows than the 30,000 the copy test finds
    // loaded, so the result must come from the whole table and not from the loaded part.
    for (int r = 0; r < 70000; ++r)
        table->appendRow({ std::to_string(r), r < 4 ? "true" : "false" });
    const ResultTargets none;
    ADFWindowDetails window(inputFor(table, "POS"), services(log, &none));
    ResultTableModel& model = *window.model();
    // Ticks are changed through the model, so the command has to combine them with the values in
    // the table.
    model.setData(model.index(0, 1), Qt::Unchecked, Qt::CheckStateRole); // the user clears one tick
    model.setData(model.index(10, 1), Qt::Checked, Qt::CheckStateRole); // and sets another
    window.LBdetails_CellClick(0, 1);
    window.LBdetails_ContextualMenuAction("Verwijder matches");
    ASSERT_EQ(log->opened.size(), 1U);
    EXPECT_EQ(log->opened[0].name, "Dataset zonder geselecteerde regels");
    const Dataset& rest = *log->opened[0].table;
    // Row 0 was unticked and row 10 ticked, so rows 1, 2, 3 and 10 go: 70,000 - 4 = 69,996.
    EXPECT_EQ(rest.rowcount(), 69996);
    // GetCell counts from 1, so this is the first row left: row 0, kept because its tick was
    // cleared.
    EXPECT_EQ(rest.GetCell(1, 1), "0");
    EXPECT_EQ(rest.GetCell(rest.rowcount(), 1), "69999");
    EXPECT_FALSE(rest.bRowtag);
}

TEST_F(ResultCommandsTest, TaxNumberDetailsShowTheDecodedLines)
{
    const ResultTargets targets = recordingTargets(log);
    auto table = std::make_shared<Dataset>();
    table->AddHead("desc", 1);
    table->appendRow({ "aanslag 123456782B01 over 2021" });
    table->appendRow({ "geen nummer" });
    ADFWindowDetails window(inputFor(table), services(log, &targets));
    // This row has no tax number in its text, so the command must end without a call.
    window.LBdetails_CellClick(1, 0);
    window.LBdetails_ContextualMenuAction("Belastingnummer details");
    EXPECT_TRUE(log->calls.empty());
    window.LBdetails_CellClick(0, 0);
    window.LBdetails_ContextualMenuAction("Belastingnummer details");
    ASSERT_EQ(log->calls.size(), 1U);
    // rfind from position 0 tests the start of the string. Together with the search below it fixes
    // the launcher and the number line, and leaves the other decoded lines free.
    EXPECT_EQ(log->calls[0].rfind("ExtraInfo(", 0), 0U);
    EXPECT_NE(log->calls[0].find("Fiscaalnummer : 123456782"), std::string::npos) << log->calls[0];
}

TEST_F(ResultCommandsTest, TripRouteTakesTheRowsTripWhicheverCellWasPressed)
{
    const ResultTargets targets = recordingTargets(log);
    auto table = std::make_shared<Dataset>();
    table->AddHead("driverID", 4);
    table->AddHead("tripID", 4);
    table->AddHead("tripDistance", 2);
    table->appendRow({ "D1", "T1", "121.47" });
    table->appendRow({ "D2", "T2", "5" });
    ADFWindowDetails window(inputFor(table, "RIT"), services(log, &targets));
    // Presses a cell before, on and after the tripID column. Column 2 of the second row holds "5",
    // yet the trip sent must be T2.
    for (const auto& [row, column] : { std::pair { 0, 0 }, std::pair { 0, 1 }, std::pair { 1, 2 } }) {
        window.LBdetails_CellClick(row, column);
        window.LBdetails_ContextualMenuAction("Bereken route begin naar einde");
    }
    EXPECT_EQ(log->calls, (std::vector<std::string> { "Route(T1)", "Route(T1)", "Route(T2)" }));
}

TEST_F(ResultCommandsTest, DoubleClicksOpenSafeAddressesAndReachTheirLaunchers)
{
    const ResultTargets targets = recordingTargets(log);
    auto table = std::make_shared<Dataset>();
    table->AddHead("commerceNr", 4);
    table->AddHead("website", 1);
    table->AddHead("Getal", 4);
    table->AddHead("jrnID", 4);
    table->AddHead("taxRegIdent", 4);
    table->appendRow({ "12345678", "www.example.nl/a b", "3", "M1", "NL001B01" });
    // The signs &, = and + have a meaning of their own in a query, so this number shows whether it
    // is encoded as a value.
    table->appendRow({ "12&3=4+5", "javascript:alert(1)", "", "", "" });
    table->appendRow({ "BE0123456789", "https://x.example.be", "", "", "" });
    // One row against three in the shown table, so the row count in the record tells which of the
    // two was passed.
    auto source = std::make_shared<Dataset>();
    source->AddHead("Data", 2);
    source->appendCell("31.5");
    ResultWindowInput input = inputFor(table);
    input.instruct = "2";
    input.source = source;
    ADFWindowDetails window(input, services(log, &targets));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView& list = *window.LBdetails();
    // Sends a click and then a double-click to the centre of the cell. The events go to the
    // viewport, because visualRect gives its positions in viewport coordinates.
    const auto dclick = [&](int row, int column) {
        const QPoint at = list.visualRect(window.model()->index(row, column)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    };
    dclick(0, 0);
    dclick(1, 0);
    dclick(2, 0);
    // A browser that does not open gives one message with the address.
    log->browserOpens = false;
    dclick(0, 1);
    dclick(1, 1);
    const std::vector<std::string> pages
        = { "https://register.example.nl/orderstraat/product-kiezen/?kvknummer=123456780000",
              "https://register.example.nl/orderstraat/product-kiezen/?kvknummer=12%263%3D4%2B50000",
              "https://kbo.example.be/bedrijfsfiche.html?ondernemingsnummer=0123456789",
              "http://www.example.nl/a%20b" };
    EXPECT_EQ(log->pages, pages);
    EXPECT_EQ(log->messages,
        (std::vector<std::string> {
            "De webbrowser kon niet worden geopend. Open dit adres zelf in een browser:\n\nhttp://www.example.nl/a%20b",
            "Geen geldig webadres: javascript:alert(1)" }));

    dclick(0, 2); // the first digit, counted in the window's source table
    dclick(0, 4);
    dclick(0, 3); // no journal launcher yet
    const std::vector<std::string> calls = { "Getal(3,input,1)", "vat:NL001B01" };
    EXPECT_EQ(log->calls, calls);
    EXPECT_EQ(log->digitInput.get(), source.get());
    EXPECT_EQ(log->messages.back(), "Deze detailweergave is in deze versie nog niet beschikbaar.");

    // A double-click below the last row does nothing.
    const auto before = log->calls.size();
    // Aims 30 pixels under the last row, still within a column, so that the position belongs to no
    // row.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {},
        QPoint(list.visualRect(window.model()->index(2, 3)).center().x(),
            list.visualRect(window.model()->index(2, 3)).bottom() + 30));
    EXPECT_EQ(log->calls.size(), before);
}

TEST(ResultWindowAddresses, OnlyHttpsRegisterHostsAndHttpPagesAreOpened)
{
    // An empty QUrl means the address is refused: the register host has to be present and use
    // https.
    EXPECT_TRUE(companyRegisterUrl(CompanyRegister::Dutch, "http://register.example.nl", "12345678").isEmpty());
    EXPECT_TRUE(companyRegisterUrl(CompanyRegister::Dutch, "", "12345678").isEmpty());
    // The path of the base address is kept. An unencoded # would start the fragment and cut the
    // number short, so it must appear as %23.
    EXPECT_EQ(
        companyRegisterUrl(CompanyRegister::Belgian, "https://h.example/base/", "0123#x").toString(QUrl::FullyEncoded),
        "https://h.example/base/bedrijfsfiche.html?ondernemingsnummer=0123%23x");
    const std::pair<const char*, const char*> pages[] = { { "www.example.nl", "http://www.example.nl" },
        { "HTTPS://example.nl/x", "https://example.nl/x" }, { "file:///etc/passwd", "" }, { "javascript:alert(1)", "" },
        { "smb://server/share http://x", "" }, { "", "" }, { "ftp://example.nl", "" } };
    for (const auto& [address, url] : pages)
        EXPECT_EQ(text(webPageUrl(address).toString(QUrl::FullyEncoded)), url) << address;
}

} // namespace
} // namespace result_commands_test
} // namespace tallyrin::views
