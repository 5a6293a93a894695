/*
 * Runs the menu commands of a result window against the real derived-table code and checks the
 * tables that come out. The fixture registers the targets, builds a window over a small table and
 * hands it services that record questions, messages and newly opened windows instead of showing
 * them. A test clicks a cell to choose the column, sends a menu text, then reads the recorded
 * windows. Commands that look things up need a working database, found through the process-wide
 * data folder, which the fixture puts back after each test.
 */
#include "views/ui/derived_table_targets.h"

#include "analysis/ui/graph_options_dialog.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "database/ui/maintenance_windows.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"
#include "views/column_enrichment.h"
#include "views/ui/result_targets.h"
#include "views/ui/result_window.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tallyrin::views {
namespace {

using Strings = std::vector<std::string>;

// One request to open a result window. The table and name are copied out of the input for short
// checks; the full input is kept so that a test can build the follow-up window from it.
struct Opened {
    std::shared_ptr<const Dataset> table;
    std::string name;
    ResultWindowInput input;
};

// A window over `table` whose commands reach the real derived tables; the
// windows it opens and the messages it shows are recorded.
class DerivedTableTargets : public ::testing::Test {
protected:
    void SetUp() override { registerDerivedTableTargets(m_targets); }
    void TearDown() override
    {
        // These are process-wide values, so a table or folder left behind would reach the next
        // test.
        DeclaratiesADF::Dshare.set(nullptr);
        DECLenFUNCTIES::fappDATA = m_oldData;
    }

    std::unique_ptr<ADFWindowDetails> window(std::shared_ptr<Dataset> table)
    {
        ResultWindowServices s;
        s.readSetting = [](const std::string&) { return std::string(); };
        s.writeSetting = [](const std::string&, const std::string&) {};
        s.targets = &m_targets;
        // The lambdas read m_answer and m_yes when the window asks, so a test can change them
        // between two commands on the same window. They hold the fixture's address, so the window
        // must not outlive it.
        s.askText = [this](QWidget*, const std::string&) { return m_answer; };
        s.askYesNo = [this](QWidget*, const QString& message, const QString&) {
            m_questions.push_back(message.toStdString());
            return m_yes;
        };
        s.showMessage = [this](QWidget*, const QString& m) { m_messages.push_back(m.toStdString()); };
        s.openResultWindow = [this](QWidget*, ResultWindowInput input) {
            m_opened.push_back({ input.table, input.windowName, input });
        };
        ResultWindowInput input;
        input.table = std::move(table);
        input.instruct = "1";
        input.windowName = "Grootboek 1000";
        input.family = "FIN";
        return std::make_unique<ADFWindowDetails>(std::move(input), s);
    }

    // Reads one column from top to bottom. Rows and columns of a Dataset count from 1 here, while
    // the cell clicks in the tests count from 0.
    static Strings column(const Dataset& t, std::int64_t c)
    {
        Strings cells;
        for (std::int64_t r = 1; r <= t.rowcount(); ++r)
            cells.push_back(t.GetCell(r, c));
        return cells;
    }

    // The working database made from the sample auditfile.
    void importSample()
    {
        // A failed ASSERT leaves this helper but not the calling test, which then runs on with the
        // old data folder.
        ASSERT_TRUE(m_import.read({ std::string(TALLYRIN_FIXTURES_DIR) + "/xaf/xaf32_sample.xaf" }, "30").ok());
        DECLenFUNCTIES::fappDATA = m_import.dir().path();
    }

    ResultTargets m_targets;
    tallyrin::testing::FinancialImport m_import;
    std::string m_answer;
    bool m_yes = false;
    Strings m_questions;
    Strings m_messages;
    std::vector<Opened> m_opened;
    // Initialised when the fixture is constructed, before a test body can change the folder, so
    // TearDown restores the value from before the test.
    std::filesystem::path m_oldData = DECLenFUNCTIES::fappDATA;
};

// Three rows chosen so that the outcomes differ per command: 100.00 and -100.00 cancel out, 5
// stays over, and "huur" occurs twice. The row tags 1 to 3 are the rowids that the enrichment test
// gives its transaction lines.
std::shared_ptr<Dataset> ledger()
{
    auto t = std::make_shared<Dataset>();
    t->AddHead("trDt", 3);
    t->AddHead("Omschrijving", 1);
    t->AddHead("Saldo", 2);
    t->appendRow({ "2023-01-02", "huur", "100.00" });
    t->appendRow({ "2023-01-01", "storno", "-100.00" });
    t->appendRow({ "2023-01-02", "huur", "5" });
    for (const char* tag : { "1", "2", "3" })
        t->appendRowTag(tag);
    t->bRowtag = true;
    return t;
}

// Each command starts from the table in the window and not from the previous result: the last one
// yields trDt and Saldo, without the match column that the second one added to its own copy.
TEST_F(DerivedTableTargets, MenuCommandsOpenRealTables)
{
    auto shown = window(ledger());
    shown->LBdetails_CellClick(0, 2);
    shown->LBdetails_ContextualMenuAction("Som kolommen");
    shown->LBdetails_ContextualMenuAction("Strepen");
    shown->LBdetails_CellClick(0, 1);
    shown->LBdetails_ContextualMenuAction("Draaitabel");
    m_answer = "HUUR";
    shown->LBdetails_ContextualMenuAction("Zoek");
    shown->LBdetails_ContextualMenuAction("Kolom verwijderen");

    ASSERT_EQ(m_opened.size(), 5u);
    EXPECT_EQ(m_opened[0].name, "Som velden");
    // 100.00 - 100.00 + 5 = 5.
    EXPECT_EQ(column(*m_opened[0].table, 2), (Strings { "5" }));
    EXPECT_EQ(m_opened[1].name, "Grootboek: met MatchStatus");
    // The first two rows cancel each other and are marked; the 5 has no counterpart.
    EXPECT_EQ(column(*m_opened[1].table, 4), (Strings { "true", "true", "false" }));
    EXPECT_EQ(m_opened[2].name, "Draaitabel op kolom 1");
    // Grouped on the clicked Omschrijving column: huur is 100 + 5 = 105 and storno is -100.
    EXPECT_EQ(column(*m_opened[2].table, 2), (Strings { "105", "-100" }));
    EXPECT_EQ(m_opened[3].name, "Zoek op HUUR");
    // The search text is in capitals and the cells are not, so finding both rows shows that case
    // is ignored.
    EXPECT_EQ(m_opened[3].table->rowcount(), 2);
    EXPECT_EQ(m_opened[4].name, "Grootboek 1000");
    EXPECT_EQ(m_opened[4].table->sHead(), (Strings { "trDt", "Saldo" }));
    EXPECT_TRUE(m_messages.empty());
}

// The dialog is modal and blocks createDSinput, so the action on it is queued first with a zero
// timer, which fires once the dialog runs its own event loop.
TEST_F(DerivedTableTargets, ChartInputNeedsTheDialogsOk)
{
    auto shown = window(ledger());
    // Closed with the close box: nothing is built.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    EXPECT_FALSE(m_targets.createDSinput(*shown, 1));

    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<WindowGraphKeuze*>(QApplication::activeModalWidget())) {
            // The date choice makes trDt the axis. Three rows give two points in ascending order,
            // because 2023-01-02 occurs twice.
            dialog->RBtrdt()->setChecked(true);
            dialog->PBok_Action();
        }
    });
    const auto input = m_targets.createDSinput(*shown, 1);
    ASSERT_TRUE(input);
    ASSERT_TRUE(input->table);
    EXPECT_EQ(column(*input->table, 1), (Strings { "2023-01-01", "2023-01-02" }));

    // First-digit input from Debet and Credit; a table with neither is refused with a message.
    const auto amounts = m_targets.createDSinput(*shown, 3);
    ASSERT_TRUE(amounts);
    // No timer is queued for kind 3, as it asks nothing. The Saldo cells come through as text in
    // row order, signs and decimals unchanged.
    EXPECT_EQ(column(*amounts->table, 1), (Strings { "100.00", "-100.00", "5" }));
    auto names = std::make_shared<Dataset>();
    names->AddHead("Debet", 2);
    names->appendRow({ "1" });
    // A table with a Debet column alone yields no input and one message.
    EXPECT_FALSE(m_targets.createDSinput(*window(names), 3));
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_FALSE(m_targets.createDSinput(*shown, 2));
}

TEST_F(DerivedTableTargets, EnrichmentsReadTheWorkingDatabaseAndReferenceFiles)
{
    testing::TempDir dir;
    DECLenFUNCTIES::fappDATA = dir.path();
    ASSERT_TRUE(database::createWorkingDatabase(workingDatabasePath(), database::financialTables()).ok());
    {
        auto db = tallyrin::testing::openWritable(workingDatabasePath().string());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("PRAGMA synchronous = OFF; "
                             "INSERT INTO Transactieregels (rowid, jrnID, companyIdent, fiscalYear) VALUES "
                             "(1, 'MEM', 'A', '2023'), (2, 'BNK', 'A', '2023'), (3, 'MEM', 'B', '2023');"
                             "INSERT INTO Dagboek (jrnID, desc, companyIdent, fiscalYear) VALUES "
                             "('MEM', 'Memoriaal', 'A', '2023')")
                        .ok());
    }
    auto shown = window(ledger());
    shown->LBdetails_CellClick(0, 0);
    shown->LBdetails_ContextualMenuAction("Dagboeknaam toevoegen");
    ASSERT_EQ(m_opened.size(), 1u);
    // The new column comes directly after the clicked one, not at the end.
    EXPECT_EQ(m_opened[0].table->sHead(), (Strings { "trDt", "JrnDesc", "Omschrijving", "Saldo" }));
    // Rows without a match keep an empty cell and are not dropped, so the row count stays the
    // same.
    EXPECT_EQ(column(*m_opened[0].table, 2), (Strings { "Memoriaal", "", "" }));

    // No risk table: the message and no window.
    ASSERT_TRUE(
        tallyrin::testing::openWritable(workingDatabasePath().string())->exec("DROP TABLE RisicoclassificatieTR").ok());
    shown->LBdetails_ContextualMenuAction("RiskScore toevoegen");
    // Still the one window from the journal command.
    EXPECT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_messages, (Strings { std::string(kRiskErrorMessage) }));

    auto countries = std::make_shared<Dataset>();
    countries->AddHead("custSupID", 4);
    countries->AddHead("Country", 4);
    // The code is in lower case on purpose: the lookups below must find it all the same. This
    // table has no row tags, so these two commands work from the cell value.
    countries->appendRow({ "R1", "nl" });
    auto byCountry = window(countries);
    byCountry->LBdetails_CellClick(0, 1);
    byCountry->LBdetails_ContextualMenuAction("CPI-index 2023 toevoegen aan dataset");
    byCountry->LBdetails_ContextualMenuAction("Countryname toevoegen aan dataset");
    ASSERT_EQ(m_opened.size(), 3u);
    EXPECT_EQ(m_opened[1].name, "Grootboek 1000 MET CPI-INDEX");
    EXPECT_EQ(m_opened[1].table->sHead(), (Strings { "custSupID", "Country", "CPIscore_2023" }));
    EXPECT_EQ(m_opened[1].table->GetCell(1, 3), "79");
    EXPECT_EQ(m_opened[2].name, "Grootboek 1000 MET COUNTRYNAME");
    EXPECT_FALSE(m_opened[2].table->GetCell(1, 3).empty());
}

// Follows the amounts through two windows: the analysis puts them in the input's source, the
// second window takes them over, and a double-click hands them on to the frequency view.
TEST_F(DerivedTableTargets, FirstDigitTestOfTheShownTableKeepsItsInputForTheDrillDown)
{
    importSample();
    auto shown = window(ledger());
    shown->LBdetails_ContextualMenuAction("Benford Law analyse");
    ASSERT_EQ(m_opened.size(), 1u) << (m_messages.empty() ? "" : m_messages[0]);
    EXPECT_EQ(m_opened[0].name, "Benfords Law - op basis (Grootboek 1000)");
    EXPECT_EQ(m_opened[0].input.instruct, "2");
    EXPECT_EQ(column(*m_opened[0].table, 1).front(), "1");
    EXPECT_EQ(column(*m_opened[0].input.source, 1), (Strings { "100.00", "-100.00", "5" }));

    // The Benford window keeps that input; a double-click on a digit opens
    // the amount-frequency view over it.
    std::vector<std::pair<std::int64_t, bool>> frequencies;
    std::shared_ptr<const Dataset> counted;
    // A separate set of targets with one entry, so that the drill-down is recorded here and does
    // not open a real view.
    ResultTargets drill;
    drill.ShowGetalfreqentie
        = [&frequencies, &counted](QWidget*, std::int64_t digit, bool fromInput, std::shared_ptr<const Dataset> input) {
              frequencies.emplace_back(digit, fromInput);
              counted = std::move(input);
          };
    ResultWindowServices s;
    s.readSetting = [](const std::string&) { return std::string(); };
    s.writeSetting = [](const std::string&, const std::string&) {};
    s.targets = &drill;
    ADFWindowDetails benford(m_opened[0].input, s);
    EXPECT_FALSE(benford.LBextra()->text().isEmpty());
    ASSERT_TRUE(benford.bDSbron());
    benford.show();
    // The mouse events below are aimed at pixel positions, so the window must be on screen and
    // laid out before visualRect is asked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&benford));
    QTableView& list = *benford.LBdetails();
    const QPoint digitOne = list.visualRect(list.model()->index(0, 0)).center();
    // A plain click comes first, as with a real user, so the cell is already the current one when
    // the double-click arrives.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, digitOne);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, digitOne);
    // The first row holds digit 1, and the flag tells the view to count over the kept input. One
    // entry also shows that the single click did not open the view.
    EXPECT_EQ(frequencies, (std::vector<std::pair<std::int64_t, bool>> { { 1, true } }));
    // Compares pointers: the view must get the very table the window holds, not an equal copy.
    EXPECT_EQ(counted, benford.DSbron());
}

// A table of relation codes, as a relation overview shows them.
std::shared_ptr<Dataset> relations()
{
    auto t = std::make_shared<Dataset>();
    t->AddHead("custSupID", 4);
    t->AddHead("Saldo", 2);
    t->appendRow({ "C200", "10.00" });
    t->appendRow({ "D100", "5.00" });
    return t;
}

TEST_F(DerivedTableTargets, AnEmptyTaxCountryIsOfferedForRepairBeforeTheCountryColumn)
{
    importSample();
    auto shown = window(relations());
    shown->LBdetails_CellClick(0, 0);

    // "Nee": no repair, the column stays empty.
    shown->LBdetails_ContextualMenuAction("Country toevoegen aan dataset");
    // The question is asked once, and the answer no does not stop the command: the column is still
    // added, with empty cells.
    EXPECT_EQ(m_questions, (Strings { "taxRegistrationCountry is leeg" }));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(column(*m_opened[0].table, 2), (Strings { "", "" }));

    // "Ja": the repair window fills the relations from their addresses; its
    // count is told and the window closes.
    m_yes = true;
    bool ran = false;
    // Two modal windows follow each other inside the menu call below, so one queued action is not
    // enough. The repeating timer looks every 10 ms which window is on top and acts on that one.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&ran] {
        QWidget* modal = QApplication::activeModalWidget();
        // Without the ran flag, a later tick that still finds the repair window on top would start
        // the repair again.
        if (auto* repair = qobject_cast<database::WindowCountryUpdate*>(modal); repair && !ran) {
            ran = true;
            // Clicked outside this slot: the count's message opens inside the click.
            QTimer::singleShot(
                0, repair->PBuitvoeren(), [repair] { QTest::mouseClick(repair->PBuitvoeren(), Qt::LeftButton); });
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->accept();
        }
    });
    // Must run before the command, which does not return until the repair window has closed.
    driver.start(10);
    shown->LBdetails_ContextualMenuAction("Country toevoegen aan dataset");
    driver.stop();
    EXPECT_TRUE(ran);
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_EQ(m_opened[1].name, "Grootboek 1000 MET COUNTRY");
    // C200 becomes NL and D100 becomes DE, both from the addresses in the imported sample.
    EXPECT_EQ(column(*m_opened[1].table, 2), (Strings { "NL", "DE" }));

    // Filled now: no question.
    shown->LBdetails_ContextualMenuAction("Country toevoegen aan dataset");
    // The count is two from the earlier runs and does not grow, so the repair was saved in the
    // database and not just used for one result.
    EXPECT_EQ(m_questions.size(), 2u);
    EXPECT_EQ(m_opened.size(), 3u);
}

TEST_F(DerivedTableTargets, AColumnCommandWithNothingToAddTellsSoAndOpensNoWindow)
{
    // The database is filled, so a command that adds nothing does so because of the tags in the
    // table and not for lack of reference data.
    importSample();
    auto emptyTagged = std::make_shared<Dataset>();
    emptyTagged->AddHead("trDt", 3);
    emptyTagged->bRowtag = true;
    auto blanks = std::make_shared<Dataset>();
    blanks->AddHead("trDt", 3);
    blanks->appendRow({ "2023-01-02" });
    // The table counts as tagged, yet its one tag is blank and points to no transaction line.
    blanks->appendRowTag("");
    blanks->bRowtag = true;

    struct Case {
        const char* what;
        std::shared_ptr<Dataset> table;
        const char* item;
    };
    for (const Case& c : { Case { "empty tagged table", emptyTagged, "Dagboeknaam toevoegen" },
             Case { "blank tags", blanks, "Grootboeknaam toevoegen" },
             Case { "blank tags", blanks, "Mapping toevoegen" }, Case { "blank tags", blanks, "costID toevoegen" } }) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.item);
        // Messages are cleared per case so that each must give its own. m_opened is left alone, as
        // it has to stay empty over the whole loop.
        m_messages.clear();
        auto shown = window(c.table);
        shown->LBdetails_CellClick(0, 0);
        shown->LBdetails_ContextualMenuAction(c.item);
        EXPECT_TRUE(m_opened.empty());
        EXPECT_EQ(m_messages, (Strings { std::string(kNothingToAddMessage) }));
    }
}

} // namespace
} // namespace tallyrin::views
