/*
 * Drives the smart filter window, its value picker and its saved filter list through their
 * widgets, as a user would, and checks the widgets, the kept state and the resulting tables. A
 * fixture gives each test its own temporary folder with a small database and resets shared static
 * state, because the windows keep their choices there between openings. Messages are collected in
 * a list instead of being shown. Modal windows block their caller, so a test queues a driver first
 * and then makes the call that opens the window. Results of a run arrive through the shared table
 * in DeclaratiesADF and a callback that stands in for the result window.
 */
#include "core/ui/menu_openers.h"
#include "views/ui/result_window.h"
#include "views/ui/saved_filters_window.h"
#include "views/ui/smart_filter_menu.h"
#include "views/ui/smart_filter_window.h"
#include "views/ui/value_picker_window.h"

#include "core/dataset.h"
#include "core/shared_state.h"
#include "core/utilities.h"
#include "database/working_schema.h"
#include "jobs/filter_query.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace tallyrin::views {
namespace {

// Converts to UTF-8, so expected values can be plain string literals and a failed comparison
// prints readable text.
std::string text(const QString& s)
{
    return s.toStdString();
}

std::vector<std::string> popupRows(const QComboBox& popup)
{
    std::vector<std::string> rows;
    for (int i = 0; i < popup.count(); ++i)
        rows.push_back(text(popup.itemText(i)));
    return rows;
}

std::vector<std::string> listRows(const QListWidget& list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.count(); ++i)
        rows.push_back(text(list.item(i)->text()));
    return rows;
}

// Joins the three columns of a criterion with a bar, so a row reads "accID|gelijk aan|3". The
// value may hold bars itself; the joined text is meant for comparing, not for splitting again.
std::vector<std::string> criteriaRows(const QTreeWidget& list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        rows.push_back(text(item->text(0) + "|" + item->text(1) + "|" + item->text(2)));
    }
    return rows;
}

// Runs `drive` on the modal window of type W once it is shown.
template <typename W> void whenModal(std::function<void(W&)> drive)
{
    // A zero timer fires once an event loop runs. The call that opens the modal window must
    // therefore come after whenModal, and its own loop then starts the driver. The function is
    // captured by value because whenModal has returned by that time.
    QTimer::singleShot(0, [drive] {
        // The cast gives null when no modal window is active or when it is of another type, so a
        // wrong window fails the test instead of being driven.
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        drive(*window);
    });
}

// Picks a row by its exact, case-sensitive text. A text that is not in the popup gives index -1,
// which clears the choice without an error, so a misspelled row shows up only in later checks.
void choose(QComboBox& popup, const char* row)
{
    popup.setCurrentIndex(popup.findText(QString::fromUtf8(row)));
}

// A financial working database of four lines and a settings database with an
// empty Filters table, both in the data folder of the shared state.
class SmartFilterWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These members are static and outlive a test. Without the reset, a window would open with
        // the table, criteria or pivot choices that an earlier test in the same process left
        // behind.
        DECLenFUNCTIES::fappDATA = dir.path();
        DECLenFUNCTIES::DBfolderALG = dir.path() / "main.sqlite";
        DECLenFUNCTIES::sALGkey.clear();
        DeclaratiesADF::sADFmainType.set("FIN");
        DeclaratiesADF::setEntityYearFilter({});
        DECLenFUNCTIES::filterTABLElistindex = 0;
        DECLenFUNCTIES::filterVELD.clear();
        DECLenFUNCTIES::filterOPERATOR.clear();
        DECLenFUNCTIES::filterWAARDE.clear();
        DECLenFUNCTIES::filterDRAAIproperties.clear();
        DECLenFUNCTIES::filterDRAAIaan = false;
        // The execute button runs its query as a job, so the job has to be registered before a
        // test clicks it.
        jobs::registerFilterQueryJob();

        const auto data = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(data, database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(data.string());
        ASSERT_TRUE(db.ok());
        // Account 1000 has a debit and a credit line in the same year, while 8000 is alone in
        // 2024. The expected row counts, signs and distinct values further on rest on these four
        // lines.
        const std::tuple<const char*, const char*, const char*, const char*> lines[] = { { "1000", "100", "D", "2023" },
            { "1000", "40", "C", "2023" }, { "1100", "7.5", "D", "2023" }, { "8000", "2", "C", "2024" } };
        for (const auto& [acc, amnt, side, year] : lines) {
            // The amount goes in as a number and the other fields as text, so amounts can be
            // signed and calculated with.
            ASSERT_TRUE(db->insertRecord("Transactieregels",
                              { { "accID", acc }, { "amnt", readNumber(amnt).value }, { "amntTp", side },
                                  { "fiscalYear", year }, { "companyIdent", "A1" } })
                            .ok());
            // Account 1000 comes by twice. OR IGNORE skips an insert that breaks a uniqueness rule
            // instead of failing the setup.
            ASSERT_TRUE(db->exec(std::string("INSERT OR IGNORE INTO Grootboek (accID, accDesc, accTp, companyIdent, "
                                             "fiscalYear) VALUES ('")
                              + acc + "', 'Rekening " + acc + "', 'B', 'A1', '" + year + "')")
                            .ok());
        }
        auto settings = tallyrin::testing::openWritable(DECLenFUNCTIES::DBfolderALG.string());
        ASSERT_TRUE(settings->exec("CREATE TABLE Filters (Code TEXT, Naam TEXT, JSON TEXT, Datum TEXT)").ok());
    }

    // Starts from the default services and swaps the two parts that a test has to observe or speed
    // up. The lambdas hold the fixture pointer, so a window built with them must not outlive the
    // test.
    SmartFilterServices services()
    {
        SmartFilterServices s = defaultSmartFilterServices();
        s.showMessage = [this](QWidget*, const QString& message) { messages.push_back(text(message)); };
        // The job window has a message hook of its own. Pointing it at the same list puts the
        // window's messages and the job's messages in one sequence that a test can count.
        s.runJob = [this](QWidget* parent, jobs::JobRequest request) {
            jobs::JobWindowOptions options;
            options.tickMs = 10;
            options.showMessage = [this](QWidget*, const QString& message) { messages.push_back(text(message)); };
            return jobs::runJobWindow(parent, std::move(request), options);
        };
        return s;
    }

    // Reads the column names from the database itself, in table order, so the tests follow the
    // schema instead of repeating it.
    std::vector<std::string> transactionColumns()
    {
        auto db = tallyrin::testing::openWritable((dir.path() / "data.sqlite").string());
        return *db->columnNames("Transactieregels");
    }

    // Holds both databases. GoogleTest builds a new fixture object for each test, so tests share
    // no files.
    testing::TempDir dir;
    std::vector<std::string> messages;
};

// Follows one window from its opening state through a table choice, criteria, field moves and mode
// switches, to the choice of another table and of none. The steps build on each other, so their
// order matters.
TEST_F(SmartFilterWindow, FirstOpeningAndATableChoice)
{
    Filter window(services());
    EXPECT_EQ(Filter::accessor(), &window);
    EXPECT_EQ(text(window.windowTitle()), "Tallyrin - Filter");
    EXPECT_EQ(window.size(), QSize(920, 602));
    EXPECT_EQ(window.POPMtabel()->count(), 9);
    EXPECT_EQ(window.POPMtabel()->currentIndex(), 0);
    EXPECT_EQ(text(window.LBfilter()->headerItem()->text(2)), "Waarde");
    EXPECT_EQ(window.PPFilterDraai()->currentIndex(), 0);
    EXPECT_EQ(text(window.POPMbewerking()->currentText()), "gelijk aan");
    EXPECT_EQ(text(window.PMdraaiBEWERKING()->currentText()), "Som");
    EXPECT_TRUE(window.CBamt2saldo()->isChecked());
    EXPECT_TRUE(window.CBaddAccIDdesc()->isChecked());
    EXPECT_EQ(window.ListBveldenAAN()->count(), 0);

    choose(*window.POPMtabel(), "Mutaties");
    // The popup shows a display name, while sTabel holds the name of the database table behind it.
    EXPECT_EQ(window.sTabel, "Transactieregels");
    const std::vector<std::string> columns = transactionColumns();
    EXPECT_EQ(listRows(*window.ListBveldenAAN()), columns);
    // The field list keeps the column order of the table, whereas the popups use the names sorted
    // without regard to case.
    std::vector<std::string> sorted = window.sSelVelden;
    EXPECT_EQ(popupRows(*window.PMdraaiCOL()), sorted);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    }));
    // A QComboBox selects its first row when it is filled from empty, so -1 means that the window
    // has to clear the choice after filling.
    for (QComboBox* p : { window.POPMveld(), window.PMdraaiCOL(), window.PMdraaiROW(), window.PMdraaiVALUE() })
        EXPECT_EQ(p->currentIndex(), -1);

    // Criteria, moves and modes.
    choose(*window.POPMveld(), "accID");
    // The spaces are deliberate: the value must reach the criterion untrimmed. It also stays in
    // the edit field after adding, which is why the second criterion below repeats it with an
    // empty field name.
    window.TFfilterwaarde()->setText(" 1000 ");
    window.PBtoevoegen()->click();
    window.POPMveld()->setCurrentIndex(-1);
    window.PBtoevoegen()->click();
    EXPECT_EQ(criteriaRows(*window.LBfilter()),
        (std::vector<std::string> { "accID|gelijk aan| 1000 ", "|gelijk aan| 1000 " }));
    window.LBfilter()->topLevelItem(1)->setSelected(true);
    window.PBremove()->click();
    EXPECT_EQ(window.LBfilter()->topLevelItemCount(), 1);
    // Two rows that are not adjacent move together and arrive in list order.
    window.ListBveldenAAN()->item(1)->setSelected(true);
    window.ListBveldenAAN()->item(3)->setSelected(true);
    window.PBremoveField()->click();
    EXPECT_EQ(listRows(*window.ListBveldenUIT()), (std::vector<std::string> { columns[1], columns[3] }));
    window.PBremoveall()->click();
    window.PBaddAll()->click();
    EXPECT_EQ(listRows(*window.ListBveldenAAN()).size(), columns.size());
    // The mode button only swaps the visible page. The criterion must survive the round trip,
    // which the count of 1 below confirms.
    window.RBdraaitabel()->click();
    EXPECT_EQ(window.PPFilterDraai()->currentIndex(), 1);
    window.RBfilter()->click();
    EXPECT_EQ(window.PPFilterDraai()->currentIndex(), 0);
    EXPECT_EQ(window.LBfilter()->topLevelItemCount(), 1);

    // Another table drops the criteria.
    choose(*window.POPMtabel(), "Grootboek");
    EXPECT_EQ(window.sTabel, "Grootboek");
    EXPECT_EQ(window.LBfilter()->topLevelItemCount(), 0);
    choose(*window.POPMtabel(), "");
    EXPECT_EQ(window.sTabel, "");
    EXPECT_EQ(window.ListBveldenAAN()->count(), 0);
    EXPECT_EQ(window.PMdraaiCOL()->count(), 0);
}

// Checks what passes from one window to the next. The inner scopes destroy each window before the
// next is built, so the values seen at a new opening come from state kept outside the window.
TEST_F(SmartFilterWindow, KeptStateAcrossOpenings)
{
    {
        Filter window(services());
        choose(*window.POPMtabel(), "Mutaties");
        // The values are out of order on purpose: after reopening, the criteria must still read 3,
        // 1, 2 and not be sorted.
        for (const char* value : { "3", "1", "2" }) {
            choose(*window.POPMveld(), "accID");
            window.TFfilterwaarde()->setText(value);
            window.PBtoevoegen()->click();
        }
        window.show();
        window.close();
    }
    {
        Filter window(services());
        EXPECT_EQ(text(window.POPMtabel()->currentText()), "Mutaties");
        EXPECT_EQ(window.ListBveldenAAN()->count(), static_cast<int>(transactionColumns().size()));
        EXPECT_EQ(criteriaRows(*window.LBfilter()),
            (std::vector<std::string> { "accID|gelijk aan|3", "accID|gelijk aan|1", "accID|gelijk aan|2" }));
        window.POPMtabel()->setCurrentIndex(-1);
        // Cancelling stores the window's state just as closing does, so the cleared table choice
        // is kept as -1.
        window.PBannuleren()->click();
    }
    // The empty choice emptied the criteria; the close keeps that.
    EXPECT_EQ(DECLenFUNCTIES::filterTABLElistindex, -1);
    EXPECT_TRUE(DECLenFUNCTIES::filterVELD.empty());
    // Kept rows beyond their popups leave them unchosen; kept criteria are listed as they stand.
    DECLenFUNCTIES::filterVELD = { "a", "b", "c" };
    DECLenFUNCTIES::filterOPERATOR = { "bevat", "bevat", "bevat" };
    DECLenFUNCTIES::filterWAARDE = { "1", "2", "3" };
    // Row 40 does not exist in a popup of nine rows, so no table is chosen. The three criteria are
    // still listed, because restoring them does not depend on the table.
    DECLenFUNCTIES::filterTABLElistindex = 40;
    DECLenFUNCTIES::filterDRAAIproperties = { 2, 500, -1, 9 };
    DECLenFUNCTIES::filterDRAAIaan = true;
    Filter window(services());
    EXPECT_EQ(window.POPMtabel()->currentIndex(), -1);
    EXPECT_EQ(window.PMdraaiBEWERKING()->currentIndex(), -1);
    EXPECT_TRUE(window.RBdraaitabel()->isChecked());
    EXPECT_EQ(window.PPFilterDraai()->currentIndex(), 1);
    EXPECT_EQ(window.LBfilter()->topLevelItemCount(), 3);
}

// Runs four openings in a row: a filter, a pivot, a refused pivot and a cancel. Each starts from
// the state the previous one kept, so they cannot be reordered.
TEST_F(SmartFilterWindow, FilterAndPivotRunFromTheMenuToAResultWindow)
{
    std::vector<std::pair<std::string, std::int64_t>> shown;
    // Stands in for the result window. It records the name and row count during the call, and
    // checks that the table handed over is the shared one.
    const auto openResult = [&shown](QWidget*, ResultWindowInput input) {
        EXPECT_EQ(input.table, DeclaratiesADF::Dshare.get());
        shown.emplace_back(input.windowName, input.table->rowcount());
    };

    whenModal<Filter>([](Filter& window) {
        choose(*window.POPMtabel(), "Mutaties");
        // Moves the fields out, drops them and adds two by hand, so that exactly accID and amnt
        // are selected, in that order.
        window.PBremoveall()->click();
        window.ListBveldenUIT()->clear();
        window.ListBveldenAAN()->addItem("accID");
        window.ListBveldenAAN()->addItem("amnt");
        choose(*window.POPMveld(), "accID");
        // A bar separates alternatives. The value matches both lines of account 1000 and the one
        // of 1100, which gives the three rows expected below; 8000 stays out.
        window.TFfilterwaarde()->setText("1000|1100");
        window.PBtoevoegen()->click();
        window.PBuitvoeren()->click();
    });
    // Blocks until the window is finished. The driver queued above does the work, and the result
    // callback has run by the time this returns.
    openSmartFilter(nullptr, services(), openResult);
    ASSERT_EQ(shown.size(), 1u) << (messages.empty() ? "" : messages.front());
    EXPECT_EQ(shown[0].first, "Filter op tabel: Mutaties [accID|gelijk aan|{1000|1100}] ");
    EXPECT_EQ(shown[0].second, 3);
    EXPECT_EQ(DECLenFUNCTIES::filterveldenAAN, (std::vector<std::string> { "accID", "amnt" }));
    EXPECT_TRUE(DECLenFUNCTIES::filterBamt2saldo);
    EXPECT_FALSE(DECLenFUNCTIES::filterDRAAIaan);
    // Account details follow accID; the amount is signed by its side.
    const auto table = DeclaratiesADF::Dshare.get();
    // Two fields were selected, yet there are five columns: three account details are put in after
    // accID, which moves the amount to column 5. Columns count from 1.
    ASSERT_EQ(table->colcount(), 5);
    EXPECT_EQ(table->GetHead(2), "accDesc");
    EXPECT_EQ(table->GetCell(2, 2), "Rekening 1000");
    // Row 2 is the line of 40 on side C, so the signed amount is -40.
    EXPECT_EQ(readNumber(table->GetCell(2, 5)).value, -40.0);

    whenModal<Filter>([](Filter& window) {
        EXPECT_EQ(window.LBfilter()->topLevelItemCount(), 1);
        // The criterion kept from the filter run would leave out account 8000 and give two pivot
        // rows. Without it, accounts 1000, 1100 and 8000 each make one row.
        window.LBfilter()->clear();
        window.RBdraaitabel()->click();
        choose(*window.PMdraaiCOL(), "fiscalYear");
        choose(*window.PMdraaiROW(), "accID");
        choose(*window.PMdraaiVALUE(), "amnt");
        choose(*window.PMdraaiBEWERKING(), "Aantal");
        window.PBuitvoeren()->click();
    });
    openSmartFilter(nullptr, services(), openResult);
    ASSERT_EQ(shown.size(), 2u) << (messages.empty() ? "" : messages.front());
    EXPECT_EQ(shown[1].first, "Draaitabel op tabel: Mutaties|fiscalYear|accID|amnt|Aantal");
    EXPECT_EQ(shown[1].second, 3);
    EXPECT_TRUE(DECLenFUNCTIES::filterDRAAIaan);
    EXPECT_EQ(DECLenFUNCTIES::filterDRAAIproperties.size(), 4u);

    // The next opening restores the pivot run.
    whenModal<Filter>([](Filter& window) {
        EXPECT_TRUE(window.RBdraaitabel()->isChecked());
        EXPECT_EQ(text(window.PMdraaiCOL()->currentText()), "fiscalYear");
        EXPECT_EQ(text(window.PMdraaiBEWERKING()->currentText()), "Aantal");
        // A refused query tells the runner's reason and opens no result window.
        window.PMdraaiCOL()->setCurrentIndex(-1);
        window.PBuitvoeren()->click();
    });
    openSmartFilter(nullptr, services(), openResult);
    EXPECT_EQ(shown.size(), 2u);
    // Exactly one message also means that the two earlier runs finished without any.
    EXPECT_EQ(messages.size(), 1u);

    // Cancelling leaves an empty table and no result window.
    whenModal<Filter>([](Filter& window) { window.PBannuleren()->click(); });
    openSmartFilter(nullptr, services(), openResult);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(DeclaratiesADF::Dshare.get()->colcount(), 0);
}

// Saves a form, changes the window, loads the filter back and compares the two states as
// documents. The choices differ from the opening state, so a value that was not restored would
// show.
TEST_F(SmartFilterWindow, SavedFiltersRoundTripThroughTheListWindow)
{
    Filter window(services());
    choose(*window.POPMtabel(), "Mutaties");
    window.RBdraaitabel()->click();
    window.CBamt2saldo()->setChecked(false);
    choose(*window.PMdraaiCOL(), "fiscalYear");
    choose(*window.PMdraaiROW(), "accID");
    choose(*window.PMdraaiBEWERKING(), "Hoogste");
    // The quote and the bar in the second value must survive being written to the JSON document
    // and read back.
    for (const char* value : { "b", "a\"|c" }) {
        choose(*window.POPMveld(), "amnt");
        choose(*window.POPMbewerking(), "groter dan");
        window.TFfilterwaarde()->setText(value);
        window.PBtoevoegen()->click();
    }
    window.ListBveldenAAN()->item(0)->setSelected(true);
    window.PBremoveField()->click();
    const SmartFilterForm saved = window.form();

    whenModal<FILTERwindow>([](FILTERwindow& list) {
        // With a document to save, the list window offers adding but not choosing. Opened for
        // loading, as further down, it does not offer adding.
        EXPECT_TRUE(list.PBaddFILTER()->isEnabled());
        EXPECT_FALSE(list.PBchooseFILTER()->isEnabled());
        list.TFnaam()->setText("Crediteuren 2023");
        list.PBaddFILTER()->click();
    });
    window.PBsaveFILTER()->click();

    // Change everything, then load the saved filter back.
    choose(*window.POPMtabel(), "Grootboek");
    window.RBfilter()->click();
    window.CBamt2saldo()->setChecked(true);
    window.CBaddAccIDdesc()->setChecked(false);
    whenModal<FILTERwindow>([](FILTERwindow& list) {
        EXPECT_FALSE(list.PBaddFILTER()->isEnabled());
        ASSERT_EQ(list.LBfilters()->topLevelItemCount(), 1);
        // The code comes from the name: "Crediteuren 2023" gives its first four letters in
        // capitals, followed by the number 01.
        EXPECT_EQ(text(list.LBfilters()->topLevelItem(0)->text(0)), "CRED01");
        list.LBfilters()->topLevelItem(0)->setSelected(true);
        list.PBchooseFILTER()->click();
    });
    window.PBloadFILTER()->click();
    const SmartFilterForm loaded = window.form();
    EXPECT_EQ(savedFilterDocument(loaded), savedFilterDocument(saved));
    // Loading leaves this box as it was set just before, while the mode and its page do change
    // back.
    EXPECT_FALSE(window.CBaddAccIDdesc()->isChecked());
    EXPECT_EQ(window.PPFilterDraai()->currentIndex(), 1);

    // A cancelled load changes nothing.
    whenModal<FILTERwindow>([](FILTERwindow& list) { list.PBannuleren()->click(); });
    window.PBloadFILTER()->click();
    EXPECT_EQ(savedFilterDocument(window.form()), savedFilterDocument(saved));
    EXPECT_TRUE(messages.empty());
}

// Feeds documents straight to LOADfilter: some without usable content, some of the wrong shape,
// and some that change part of the form.
TEST_F(SmartFilterWindow, LoadingDocuments)
{
    Filter window(services());
    choose(*window.POPMtabel(), "Grootboek");
    choose(*window.POPMveld(), "accID");
    // Gives the form a table and a criterion to lose, so that a load which clears anything changes
    // the comparison document.
    window.PBtoevoegen()->click();
    const std::string before = savedFilterDocument(window.form());

    const auto load = [&window](const char* document) { window.LOADfilter(document); };
    // These four are accepted but hold no known key, so they leave the form alone and give no
    // message.
    for (const char* same : { "", "{}", "[]", R"({"Onbekend":"x"})" }) {
        load(same);
        EXPECT_EQ(savedFilterDocument(window.form()), before) << same;
    }
    // In turn: text that breaks off, a number where a string is expected, a list in place of an
    // object, numbers in place of objects, and a filled array at the top level. An empty array is
    // accepted above, but this one is refused.
    for (const char* invalid : { "{\"TableName\":", R"({"FilterModes":2})", R"({"FilterOptions":[["a"]]})",
             R"({"SelectedFields":[1,2]})", "[{}]" }) {
        load(invalid);
        EXPECT_EQ(savedFilterDocument(window.form()), before) << invalid;
    }
    // One message for each of the five refused documents and none for the four before them. The
    // unchanged form shows that a refused document is not applied in part.
    EXPECT_EQ(messages.size(), 5u);

    // A mode of "1" selects the filter, while "x" ends up as the pivot. The saldo flag accepts
    // "TRUE" in capitals, but "yes" switches it off.
    load(R"({"FilterModes":"x","AmtAsSaldo":"TRUE"})");
    EXPECT_TRUE(window.RBdraaitabel()->isChecked());
    EXPECT_TRUE(window.CBamt2saldo()->isChecked());
    load(R"({"AmtAsSaldo":"yes","FilterModes":"1"})");
    EXPECT_TRUE(window.RBfilter()->isChecked());
    EXPECT_FALSE(window.CBamt2saldo()->isChecked());

    // The table is matched on its display name without regard to case. A table choice made by a
    // load refills the fields and drops the criteria, as a choice by hand does.
    load(R"({"TableName":"mutaties"})");
    EXPECT_EQ(text(window.POPMtabel()->currentText()), "Mutaties");
    EXPECT_EQ(listRows(*window.ListBveldenAAN()), transactionColumns());
    EXPECT_EQ(window.LBfilter()->topLevelItemCount(), 0);

    // Another family's table: no table, the lists filled from the document as they stand.
    load(R"({"TableName":"Kassatransactieregels","filterDRAAIcolField":"accID",)"
         R"("FilterOptions":[{"Veld":"geenVeld","Conditie":"bevat","Waarde":"x"}],)"
         R"("SelectedFields":[{"FieldName":"bestaatNiet"}],"UnselectedFields":{}})");
    EXPECT_EQ(window.POPMtabel()->currentIndex(), -1);
    EXPECT_EQ(window.PMdraaiCOL()->count(), 0);
    EXPECT_EQ(criteriaRows(*window.LBfilter()), std::vector<std::string> { "geenVeld|bevat|x" });
    EXPECT_EQ(listRows(*window.ListBveldenAAN()), std::vector<std::string> { "bestaatNiet" });
}

// Tests the picker first on its own, for its list handling and its answer, and then as opened from
// the filter window.
TEST_F(SmartFilterWindow, ValuePickerAnswers)
{
    const auto data = dir.path() / "data.sqlite";
    {
        WindowFilterSelWaarde picker(data, "Transactieregels", "accID");
        // Account 1000 occurs on two lines but is listed once, since the picker offers distinct
        // values in sorted order.
        EXPECT_EQ(picker.values()->stringList(), (QStringList { "1000", "1100", "8000" }));
        EXPECT_EQ(text(picker.LBuniekwaarde()->model()->headerData(0, Qt::Horizontal).toString()), "Veld");
        // Row 2 is selected before row 0, yet the chosen list below reads 1000, 8000: a move
        // follows the list order, not the order of selection.
        picker.LBuniekwaarde()->selectionModel()->select(
            picker.values()->index(2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        picker.LBuniekwaarde()->selectionModel()->select(
            picker.values()->index(0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        picker.PBremoveField()->click();
        EXPECT_EQ(picker.chosen()->stringList(), (QStringList { "1000", "8000" }));
        picker.LBfilter()->selectionModel()->select(
            picker.chosen()->index(0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        picker.PBaddField()->click();
        // A value moved back is added at the end; the list is not sorted again.
        EXPECT_EQ(picker.values()->stringList(), (QStringList { "1100", "1000" }));
        picker.PBok()->click();
        EXPECT_EQ(picker.answer(), "8000");
    }
    {
        WindowFilterSelWaarde picker(data, "Transactieregels", "accID");
        // Nothing is moved to the chosen list here. OK then answers with one selected value: of
        // rows 2 and 1 that is 1100, from row 1.
        for (int row : { 2, 1 })
            picker.LBuniekwaarde()->selectionModel()->select(
                picker.values()->index(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        picker.PBok()->click();
        EXPECT_EQ(picker.answer(), "1100");
    }
    {
        WindowFilterSelWaarde picker(data, "Transactieregels", "accID");
        picker.PBok()->click();
        EXPECT_EQ(picker.answer(), "");
    }
    // An empty table name, a quote inside a field name and an unknown table must each give an
    // empty list rather than stop the picker from opening.
    for (const auto& [table, field] : std::initializer_list<std::pair<const char*, const char*>> {
             { "", "accID" }, { "Transactieregels", "acc\"ID" }, { "Onbekend", "accID" } }) {
        WindowFilterSelWaarde picker(data, table, field);
        EXPECT_EQ(picker.values()->rowCount(), 0) << table << "." << field;
    }

    // Through the Smart Filter window: no field, no picker; an answer replaces the value.
    Filter window(services());
    choose(*window.POPMtabel(), "Mutaties");
    window.TFfilterwaarde()->setText("oud");
    // No driver is queued for this click. A picker that opened here would wait for input and block
    // the test, so getting past this line is itself the check.
    window.PBselWaarde()->click();
    whenModal<WindowFilterSelWaarde>([](WindowFilterSelWaarde& picker) {
        picker.LBuniekwaarde()->selectAll();
        picker.PBremoveField()->click();
        picker.PBok()->click();
    });
    choose(*window.POPMveld(), "accID");
    window.PBselWaarde()->click();
    // The chosen values are joined with bars, the form in which a criterion takes alternatives,
    // and they replace the old text.
    EXPECT_EQ(text(window.TFfilterwaarde()->text()), "1000|1100|8000");
    whenModal<WindowFilterSelWaarde>([](WindowFilterSelWaarde& picker) { picker.PBannuleren()->click(); });
    window.PBselWaarde()->click();
    EXPECT_EQ(text(window.TFfilterwaarde()->text()), "1000|1100|8000");
}

// Tests the list window without the filter window: adding two filters under one name, choosing,
// deleting, and a settings database that fails to open.
TEST_F(SmartFilterWindow, SavedFilterListWindow)
{
    SavedFiltersServices services = defaultSavedFiltersServices();
    // A fixed day makes the date column predictable.
    services.today = [] { return std::string("2024-03-01"); };
    services.showMessage = [this](QWidget*, const QString& message) { messages.push_back(text(message)); };

    {
        FILTERwindow list(services, "{\"a\":\"1\"}");
        // Adding without a name gives a message and leaves the window usable: the same window
        // accepts the filter once a name is set.
        list.PBaddFILTER()->click();
        EXPECT_EQ(messages, std::vector<std::string> { "Geef eerst een naam op van het filter!" });
        list.TFnaam()->setText("ab");
        list.PBaddFILTER()->click();
        EXPECT_EQ(list.result(), QDialog::Accepted);
    }
    {
        FILTERwindow list(services, "{}");
        list.TFnaam()->setText("ab");
        list.PBaddFILTER()->click();
    }
    {
        FILTERwindow list(services);
        ASSERT_EQ(list.LBfilters()->topLevelItemCount(), 2);
        // A short name is filled up with zeros, so the second filter called "ab" becomes AB0002.
        // Using a name twice is allowed, because the number in the code tells them apart.
        EXPECT_EQ(text(list.LBfilters()->topLevelItem(1)->text(0)), "AB0002");
        EXPECT_EQ(text(list.LBfilters()->topLevelItem(1)->text(2)), "2024-03-01");
        // Nothing is selected yet, so choosing and deleting both have no effect and the two rows
        // remain.
        list.PBchooseFILTER()->click();
        list.PBdeleteFILTER()->click();
        EXPECT_EQ(list.LBfilters()->topLevelItemCount(), 2);
        list.LBfilters()->topLevelItem(1)->setSelected(true);
        list.PBdeleteFILTER()->click();
        EXPECT_EQ(list.LBfilters()->topLevelItemCount(), 1);
        // The selection must be empty after a delete, or another click could remove a filter that
        // the user did not pick.
        EXPECT_TRUE(list.LBfilters()->selectedItems().isEmpty());
        list.LBfilters()->topLevelItem(0)->setSelected(true);
        list.PBchooseFILTER()->click();
        // The second filter held an empty object, so this answer shows that the delete removed the
        // selected row and kept the first.
        EXPECT_EQ(list.answer(), "{\"a\":\"1\"}");
    }

    // A settings database that does not open is told; the window stays open.
    services.openSettings = [] { return Result<sqlite::Database>(Error::make(ErrorKind::Io, "kapot")); };
    // The message about the missing name is still in the list and would spoil the count below.
    messages.clear();
    FILTERwindow broken(services, "{}");
    broken.show();
    broken.TFnaam()->setText("x");
    broken.PBaddFILTER()->click();
    EXPECT_TRUE(broken.isVisible());
    // The failure is told twice over the building, showing and adding above, and the add does not
    // close the window as a successful one does.
    EXPECT_EQ(messages.size(), 2u);
    broken.close();
    EXPECT_EQ(broken.answer(), "");
}

} // namespace
} // namespace tallyrin::views

namespace tallyrin::views {
namespace {

// Looks up the opener by its menu id and runs it with the default services, so the recording hooks
// of the fixture are not used here.
TEST_F(SmartFilterWindow, TheMenuItemOpensTheWindow)
{
    registerSmartFilterMenuOpeners();
    const MenuOpener open = menuOpener("MIsmartFilter");
    ASSERT_TRUE(open);
    // Set inside the driver, so the test notices when the opener returns without ever having shown
    // the window.
    bool opened = false;
    whenModal<Filter>([&opened](Filter& window) {
        opened = true;
        window.close();
    });
    open(nullptr);
    EXPECT_TRUE(opened);
    // Closing the window without running a query leaves an empty shared table, the same outcome as
    // cancelling.
    EXPECT_EQ(DeclaratiesADF::Dshare.get()->colcount(), 0);
}

} // namespace
} // namespace tallyrin::views
