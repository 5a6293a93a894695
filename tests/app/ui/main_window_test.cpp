/*
 * Tests the main window as a whole, on a temporary data folder and with services that record
 * messages and questions in place of showing them. Most tests prepare stored settings or a working
 * database, create the window, wait in showAndStart until its start-up has run, and then click,
 * drop or trigger menu items. The wait matters because the banner and the built-in lists come
 * after the first paint. The window and the tests also share process-wide state, such as the
 * family and the entity and year filter, which the fixture resets before each test. Working
 * databases are small real files, one shape per family.
 */
#include "app/handed_over_queue.h"
#include "app/ui/main_window.h"

#include "app/menu_table.h"
#include "app/ui/main_menu_bar.h"
#include "core/reference_lookups.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "main_window_start.h"
#include "support/database_file.h"
#include "support/local_http_server.h"
#include "support/setting_text.h"
#include "support/temp_dir.h"
#include "views/ui/information_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;
using namespace tallyrin::core;
using tallyrin::testing::createDatabaseFile;
using tallyrin::testing::TempDir;

namespace {

// Used both by the window's services and by settings(), so that a test can open the settings
// database the window made, or prepare one that the window will read.
constexpr const char* kKey = "test-key-0123456789abcdef";

// The items that only a financial working database offers.
const std::vector<std::string> kFinancialOnly = {
    "MIoverigeExport",
    "MIverkennend",
    "MIkwaliteit",
    "MIkobaOptions",
    "MISubadministraties",
    "MIbasisDETAILS",
    "MIrgsanalyse",
    "MIFraude",
    "MIriskclaasication",
    "MIAutomatiseren",
    "MIautoExport",
    "MEMUrgsADD",
    "MIGRBsoortEDIT",
    "MIJRNomschEDIT",
    "MEMUsubMERGE",
    "MENUsubCONV",
    "MENUsubVerrijken",
};

// The items that are disabled for a family; every other item is enabled.
std::set<std::string> disabledFor(const std::string& family)
{
    // These four belong to the other families, so they are all that FIN disables. The other
    // families start from the full list and take their own items out again: SAL ends with 17 + 4 -
    // 2 = 19 names, POS and RIT with 20.
    std::set<std::string> disabled = { "MIxasLoonbasis", "MIxaaKassaBasis", "MIxarBasis", "MIxasBewerkingen" };
    if (family == "FIN")
        return disabled;
    disabled.insert(kFinancialOnly.begin(), kFinancialOnly.end());
    if (family == "SAL") {
        disabled.erase("MIxasLoonbasis");
        disabled.erase("MIxasBewerkingen");
    } else if (family == "POS") {
        disabled.erase("MIxaaKassaBasis");
    } else if (family == "RIT") {
        disabled.erase("MIxarBasis");
    }
    return disabled;
}

// A small working database of a family, as an import leaves it.
std::vector<std::string> workingDatabase(const std::string& family)
{
    // The NULL in TwDlNm must leave no trace in the banner, which is expected to read "Ingelezen:
    // Jansen 2022".
    if (family == "SAL")
        return { "CREATE TABLE Generiek (veld TEXT, info TEXT)", "INSERT INTO Generiek VALUES ('Type', 'S')",
            "CREATE TABLE Algemeen (Bljr TEXT)", "INSERT INTO Algemeen VALUES ('2022')",
            "CREATE TABLE Inhoudingsplichtige (Nm TEXT, TwDlNm TEXT)",
            "INSERT INTO Inhoudingsplichtige VALUES ('Jansen', NULL)" };
    if (family == "RIT")
        return { "CREATE TABLE Generiek (veld TEXT, info TEXT)", "INSERT INTO Generiek VALUES ('Type', 'R')",
            "CREATE TABLE Algemeen (employerName TEXT, registrationNr TEXT, reportingStartDateTime TEXT)",
            "INSERT INTO Algemeen VALUES ('Vervoer BV', 'AB-12-CD', '2024-01-01')" };
    // FIN and POS differ in nothing but this letter. They give the same file line in the banner,
    // so the letter alone has to lead the window to the right family.
    const std::string letter = family == "POS" ? "P" : "A";
    return { "CREATE TABLE Generiek (veld TEXT, info TEXT)", "INSERT INTO Generiek VALUES ('Type', '" + letter + "')",
        "CREATE TABLE Algemeen (companyIdent TEXT, companyName TEXT, fiscalYear TEXT)",
        "INSERT INTO Algemeen VALUES ('12345', 'Voorbeeld', '2023')" };
}

std::string text(const QString& value)
{
    return value.toStdString();
}

std::string caption(const MenuEntry& entry)
{
    return std::string(entry.caption);
}

class MainWindowTest : public ::testing::Test {
protected:
    // A new fixture object does not reset static state, so a family or filter set by an earlier
    // test would otherwise still be there. The test that loops over the families also calls this
    // by hand between its rounds.
    void SetUp() override
    {
        DeclaratiesADF::sADFmainType.set("FIN");
        DeclaratiesADF::clearEntityYearFilter();
        DECLenFUNCTIES::fappDATA.clear();
        DECLenFUNCTIES::DBfolderALG.clear();
    }

    // Returns a fresh set that a test may change before it builds its window. The lambdas hold the
    // fixture's address, so a window must not outlive the test; as a local of the test body it is
    // gone before the fixture is. Services not set here keep the defaults of MainWindowServices.
    MainWindowServices services()
    {
        MainWindowServices s;
        s.dataFolder = [this] { return Result<std::filesystem::path>(m_dir.path()); };
        s.settingsKey = [] { return Result<std::string>(std::string(kKey)); };
        s.makerSite = [] { return std::string("http://127.0.0.1:9"); }; // refused at once
        s.showMessage = [this](MainWindow&, const QString& message) { m_messages.push_back(text(message)); };
        // The answer is read when the question comes, so a test can change m_answer between two
        // clicks on the same window.
        s.confirm = [this](MainWindow&, const QString& question) {
            m_questions.push_back(text(question));
            return m_answer;
        };
        return s;
    }

    std::string dataFile(const char* name) const { return (m_dir.path() / name).string(); }
    SettingsLocation settings() const { return { dataFile("main.sqlite"), kKey }; }
    // Removes the old file first, so that the CREATE TABLE statements do not meet the tables of an
    // earlier family. Tests use this to replace the database under a running window, some from
    // inside a service.
    void writeWorkingDatabase(const std::string& family)
    {
        std::filesystem::remove(dataFile("data.sqlite"));
        createDatabaseFile(dataFile("data.sqlite"), workingDatabase(family));
    }

    // Every item of the bar is enabled exactly when the family does not disable
    // it and, without a working database, it reads none.
    void expectMenusOf(const MainWindow& window, const std::string& family, bool workingDatabase = true)
    {
        std::set<std::string> disabled = disabledFor(family);
        if (!workingDatabase) {
            // A name may already be disabled by the family; the set takes it once.
            for (std::string_view name : itemsNeedingWorkingDatabase())
                disabled.insert(std::string(name));
        }
        for (QAction* item : window.mainMenuBar()->items()) {
            const std::string name = text(item->objectName());
            // Checks both directions: an item that is not in the set must be enabled, so an item
            // disabled by mistake fails just like one left enabled.
            EXPECT_EQ(item->isEnabled(), disabled.count(name) == 0) << family << " " << name;
        }
    }

    TempDir m_dir;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_questions;
    bool m_answer = true;
};

} // namespace

TEST_F(MainWindowTest, OpensOnAnEmptyDataFolder)
{
    MainWindow window(services());
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));

    EXPECT_EQ(text(window.windowTitle()), "Tallyrin 2.15");
    EXPECT_EQ(text(window.LBcurrentFile()->text()), "geen auditfile geopend");
    EXPECT_EQ(text(window.LBcurrentSoort()->text()), "");
    EXPECT_EQ(text(window.LBfilteractief()->text()), "");
    EXPECT_EQ(window.centralWidget()->size(), QSize(740, 460));
    EXPECT_TRUE(window.acceptDrops());
    EXPECT_EQ(m_messages, std::vector<std::string> {});

    // The settings database was made and the running version recorded.
    EXPECT_TRUE(std::filesystem::exists(dataFile("main.sqlite")));
    EXPECT_EQ(tallyrin::testing::settingText(readSetting(settings(), "Progversion")), "2.15");

    // No working database: the menus of the financial family without its analyses.
    expectMenusOf(window, "FIN", false);
    // Both items belong to the financial family. Without a working database the first is off
    // because it reads one, while the second stays available.
    EXPECT_FALSE(window.menuItem("MIbasisDETAILS")->isEnabled());
    EXPECT_TRUE(window.menuItem("MIriskclaasication")->isEnabled());

    // First start: the default check marks and "ADF" as the export choice.
    const std::set<std::string> checked = { "MIopeninbalanceADF", "MperiodeNummer", "MIxlsx", "MIDBcomprimeren" };
    // Goes over all items and not just the four names, so a tick that should not be there fails
    // too.
    for (QAction* item : window.mainMenuBar()->items())
        EXPECT_EQ(item->isChecked(), checked.count(text(item->objectName())) == 1) << text(item->objectName());
    EXPECT_TRUE(window.RB1adf()->isChecked());
    // The code follows the selected button: "10" for RB1adf here, "40" after the click on RBxaf40
    // below.
    EXPECT_EQ(window.selectedExportCode(), "10");
    for (QRadioButton* button : window.findChildren<QRadioButton*>())
        EXPECT_TRUE(button->isEnabled()) << text(button->objectName());
    EXPECT_TRUE(window.BevelBfilter()->isEnabled());

    // Choosing another format deselects "ADF".
    window.RBxaf40()->click();
    EXPECT_FALSE(window.RB1adf()->isChecked());
    EXPECT_EQ(window.selectedExportCode(), "40");
}

TEST_F(MainWindowTest, StartsCleanWithTheProgramsOwnServices)
{
    // Keeps the program's own services for loading the lists and built-in groups, so this start
    // does the real work. The five taken from the fixture keep it inside the temporary folder and
    // away from dialogs that would wait for a user.
    MainWindowServices s = defaultMainWindowServices();
    const MainWindowServices test = services();
    s.dataFolder = test.dataFolder;
    s.settingsKey = test.settingsKey;
    s.makerSite = test.makerSite;
    s.showMessage = test.showMessage;
    s.confirm = test.confirm;

    MainWindow window(s);
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    EXPECT_EQ(m_messages, std::vector<std::string> {});
    EXPECT_FALSE(ISOloader::sLANDISOCODE.empty());
    EXPECT_FALSE(ISOloader::sCURISOCODE.empty());
    auto db = tallyrin::testing::openSettingsAt(settings());
    ASSERT_TRUE(db.ok());
    auto groups = db->scalar("SELECT count(*) FROM Zoekgroep WHERE Zoektgroep IN ('StandaardNL', 'StandaardEN')");
    // The scalar is an optional inside a Result, so both levels must be checked before the double
    // dereference on the next line.
    ASSERT_TRUE(groups.ok() && groups->has_value());
    // One row for each of the two names; a start that added a group twice would give a higher
    // count.
    EXPECT_EQ(std::get<std::int64_t>(**groups), 2);
    auto mapping = db->scalar("SELECT count(*) FROM Mappinggroep WHERE Mappinggroep = 'CasewareWP'");
    ASSERT_TRUE(mapping.ok() && mapping->has_value());
    EXPECT_EQ(std::get<std::int64_t>(**mapping), 1);
}

TEST_F(MainWindowTest, BannerExportChoiceAndMenusFollowTheFamilyOfTheWorkingDatabase)
{
    // The expected spacing differs on purpose: two spaces stand before the year or start date, but
    // one in the salary line.
    const struct {
        std::string family;
        std::string familyLine;
        std::string fileLine;
    } cases[] = {
        { "FIN", "Financiele auditfile :", "Ingelezen: Voorbeeld (12345)  2023" },
        { "SAL", "Salaris auditfile :", "Ingelezen: Jansen 2022" },
        { "POS", "Auditfile Afrekensystemen :", "Ingelezen: Voorbeeld (12345)  2023" },
        { "RIT", "Auditfile Ritregistratiesystemen :", "Ingelezen: Vervoer BV (AB-12-CD)  2024-01-01" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        // The loop stays within one fixture, so the family read in the last round would still be
        // set. Starting again from "FIN" means that "SAL", "POS" or "RIT" can come from nowhere
        // but the database of this round.
        SetUp();
        writeWorkingDatabase(c.family);
        MainWindow window(services());
        // Picks a format before the start, to see what the start does with it. FIN keeps it and
        // gives code "32"; for the other families the selection moves to the database export and
        // gives "99".
        window.RBxaf32()->setChecked(true);
        ASSERT_TRUE(tallyrin::testing::showAndStart(window));

        EXPECT_EQ(DeclaratiesADF::sADFmainType.get(), c.family);
        EXPECT_EQ(text(window.LBcurrentSoort()->text()), c.familyLine);
        EXPECT_EQ(text(window.LBcurrentFile()->text()), c.fileLine);
        expectMenusOf(window, c.family);

        const bool financial = c.family == "FIN";
        for (QRadioButton* button : window.findChildren<QRadioButton*>()) {
            const bool database = button == window.RBdatabase();
            // Outside the financial family the database export is the one format left to choose.
            EXPECT_EQ(button->isEnabled(), financial || database) << text(button->objectName());
        }
        EXPECT_EQ(window.BevelBfilter()->isEnabled(), financial);
        EXPECT_EQ(window.selectedExportCode(), financial ? "32" : "99");

        // Opening a menu runs the enabling pass again with the same result.
        window.mainMenuBar()->enableAllItems();
        // All items were enabled just before, so the family's set can come back only if the signal
        // makes the window run its pass.
        emit window.mainMenuBar()->menu("MIAnalyse")->aboutToShow();
        expectMenusOf(window, c.family);
    }
}

TEST_F(MainWindowTest, ReadingAnotherFamilyStartsFromAllItemsEnabled)
{
    writeWorkingDatabase("SAL");
    MainWindow window(services());
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    // MEMUrgsADD is off for SAL and on for FIN. If the next read merely disabled more items, it
    // would stay off and the check below would fail.
    EXPECT_FALSE(window.menuItem("MEMUrgsADD")->isEnabled());

    writeWorkingDatabase("FIN");
    // The file was replaced behind the window's back, so the window is told here to read it again.
    window.updateFileOpen();
    expectMenusOf(window, "FIN");
    // "Database" stays selected until the user chooses another format.
    EXPECT_TRUE(window.RBdatabase()->isChecked());
    EXPECT_TRUE(window.RB1adf()->isEnabled());
}

TEST_F(MainWindowTest, MenuBarHoldsEveryMenuAndItemAsBuilt)
{
    // The window is neither shown nor started here: the whole menu bar exists once the constructor
    // has run.
    MainWindow window(services());
    MainMenuBar* bar = window.mainMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(window.menuBar(), bar);

    std::vector<std::string> titles;
    for (QAction* action : bar->actions())
        titles.push_back(text(action->text()));
    EXPECT_EQ(titles,
        (std::vector<std::string> { "&Bestand", "Analyse", "Automatiseren", "Bewerk", "&Instellingen", "Info" }));

    std::vector<std::string> fileMenu;
    // Separators are written as "-", so the comparison also fixes where they stand between the
    // items.
    for (QAction* action : bar->menu("FileMenu")->actions())
        fileMenu.push_back(action->isSeparator() ? "-" : text(action->text()));
    EXPECT_EQ(fileMenu,
        (std::vector<std::string> {
            "Export database", "Import database", "-", "Overige Exports", "Manuele import", "-", "Einde" }));
    std::vector<std::string> otherExports;
    for (QAction* action : bar->menu("MIoverigeExport")->actions())
        otherExports.push_back(text(action->text()));
    EXPECT_EQ(otherExports,
        (std::vector<std::string> { "FEC Audit File (flat file)", "GDPDU (Duitsland)", "Visionplanner sjabloon" }));

    std::vector<std::string> analyseTop;
    for (QAction* action : bar->menu("MIAnalyse")->actions())
        analyseTop.push_back(action->isSeparator() ? "-" : text(action->text()));
    EXPECT_EQ(analyseTop,
        (std::vector<std::string> { "Auditfile Info", "Smart Filter", "Externe kolommenbalans", "Risicoclassificatie",
            "-", "Basis verkenning", "Kwaliteit", "Subadministratie", "Basis details (XAF 3.x)",
            "RGS analyses (XAF 3.x + RGS)", "Fraude tools", "-", "XAS (Salaris) basisanalyses",
            "XAA (POS) basisanalyses", "XAR (ritten) basisanalyse" }));

    // The Qt menu tree matches the table entry by entry: name, caption, parent, set index.
    int analyseItems = 0;
    for (int builder = 0; builder < kMenuBuilderCount; ++builder) {
        for (const MenuEntry& entry : menuBuilderEntries(builder)) {
            SCOPED_TRACE(std::string(entry.name));
            // Names are not unique, as MIstreep shows, so an entry with a set index is looked up
            // by both. For the others the name has to be enough.
            QAction* item
                = entry.setIndex == kNoSetIndex ? bar->item(entry.name) : bar->item(entry.name, entry.setIndex);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(text(item->objectName()), std::string(entry.name));
            EXPECT_EQ(item->isSeparator(), entry.kind == MenuEntryKind::Separator);
            if (!item->isSeparator()) {
                EXPECT_EQ(text(item->text()), caption(entry));
            }
            // An empty parent marks an entry of the bar itself; any other entry must be among the
            // actions of the menu it names.
            if (entry.parent.empty()) {
                EXPECT_TRUE(bar->actions().contains(item));
            } else {
                EXPECT_TRUE(bar->menu(entry.parent)->actions().contains(item));
            }
            // An invalid property means that no index was set, which keeps such an item apart from
            // one whose index is 0.
            EXPECT_EQ(item->property("setIndex").isValid(), entry.setIndex != kNoSetIndex);
            EXPECT_TRUE(item->shortcut().isEmpty());
            EXPECT_TRUE(item->isVisible());
            if (builder == 1)
                ++analyseItems;
        }
    }
    // The loop checks just what the table holds and would not notice an entry that was dropped
    // from it. This count, of the entries of builder 1 with its separators, would.
    EXPECT_EQ(analyseItems, 89);

    // The two separators named MIstreep are told apart by their set index.
    EXPECT_TRUE(bar->menu("FileMenu")->actions().contains(window.menuItem("MIstreep", 1)));
    EXPECT_TRUE(bar->menu("SetupMenu")->actions().contains(window.menuItem("MIstreep", 0)));
    // An index that no entry has gives null, not one of the other two separators; an unknown name
    // does the same.
    EXPECT_EQ(window.menuItem("MIstreep", 2), nullptr);
    EXPECT_EQ(window.menuItem("NoSuchItem"), nullptr);
}

TEST_F(MainWindowTest, MenuCommandsReceiveTheSetIndexOfTheirItem)
{
    MainWindow window(services());
    std::vector<std::pair<std::string, int>> chosen;
    // The name is captured by value because it changes each round, the list by reference because
    // all commands add to it.
    for (const char* name : { "MixaaPerUur", "MIdayofweek", "MIgrootboek", "MIzoektermenSetup" })
        window.setMenuCommand(name, [&chosen, name](int index) { chosen.emplace_back(name, index); });
    // MIfecFlat gets no command in this test. It is triggered all the same and must add nothing to
    // the list.
    for (const char* name : { "MixaaPerUur", "MIdayofweek", "MIgrootboek", "MIzoektermenSetup", "MIfecFlat" })
        window.menuItem(name)->trigger();
    // MIgrootboek reports -1 and MIdayofweek 0, so a command can tell the two apart.
    EXPECT_EQ(chosen,
        (std::vector<std::pair<std::string, int>> {
            { "MixaaPerUur", 1 }, { "MIdayofweek", 0 }, { "MIgrootboek", -1 }, { "MIzoektermenSetup", 1 } }));
}

TEST_F(MainWindowTest, ChoosingASwitchLeavesItsTickToItsCommand)
{
    MainWindow window(services());
    const char* switches[] = { "MIcheckRelaties", "MIopeninbalanceADF", "MuniekeCompanyID", "MperiodeNummer",
        "MIbijMultipleSortFiles", "MIDBcomprimeren", "MIxlsx", "MIods", "MICSVbestandSplitsen" };
    for (const char* name : switches) {
        SCOPED_TRACE(name);
        QAction* item = window.menuItem(name);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isCheckable());
        for (const bool ticked : { false, true }) {
            // Without a command the tick stays as it was.
            item->setChecked(ticked);
            // Qt flips a checkable action before it reports the trigger, so the window has to put
            // the tick back. Both starting values are tried, as a window that simply cleared the
            // tick would pass with false alone.
            item->trigger();
            EXPECT_EQ(item->isChecked(), ticked);
        }

        // A command that flips its setting and sets the tick from it: one flip per choice.
        bool setting = false;
        item->setChecked(setting);
        // The command refers to the setting of this round of the loop, so the item must not be
        // triggered once the round is over.
        window.setMenuCommand(name, [&setting, item](int) {
            setting = !setting;
            item->setChecked(setting);
        });
        // One choice must run the command exactly once: false becomes true here and false again
        // with the next trigger. Run twice, the setting would already be back at false and the
        // tick would be missing.
        item->trigger();
        EXPECT_TRUE(item->isChecked());
        item->trigger();
        EXPECT_FALSE(item->isChecked());
        EXPECT_FALSE(setting);
    }
}

TEST_F(MainWindowTest, StoredSettingsSetCheckMarksAndTheExportChoice)
{
    // The tables must exist before settings can be written, and the window must find them filled
    // when it starts.
    ASSERT_TRUE(prepareSettingsDatabase(settings()).ok());
    ASSERT_TRUE(writeSetting(settings(), "LASTEXPORT", "40").ok());
    ASSERT_TRUE(writeSetting(settings(), "ODS", "true").ok());
    ASSERT_TRUE(writeSetting(settings(), "CheckRelations", "false").ok());
    ASSERT_TRUE(writeSetting(settings(), "Progversion", "2.14").ok());
    std::vector<std::string> upgradedFrom;
    MainWindowServices s = services();
    // Collects the calls in a list, so that a second upgrade call would fail the test as well as a
    // wrong version.
    s.upgradeVersion = [&](const std::string& from) { upgradedFrom.push_back(from); };

    MainWindow window(s);
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    EXPECT_TRUE(window.RBxaf40()->isChecked());
    EXPECT_TRUE(window.menuItem("MIods")->isChecked());
    // MIxlsx is ticked by default, as the test on an empty folder shows; the stored ODS choice
    // takes its place.
    EXPECT_FALSE(window.menuItem("MIxlsx")->isChecked());
    // The tick is the reverse of the stored value here: "false" leaves bCheckRelaties false and
    // shows the item ticked.
    EXPECT_TRUE(window.menuItem("MIcheckRelaties")->isChecked());
    EXPECT_FALSE(DeclaratiesADF::bCheckRelaties);
    EXPECT_EQ(upgradedFrom, std::vector<std::string> { "2.14" });
    // The older version is handed to upgradeVersion first and then replaced, so the next start has
    // nothing to upgrade from.
    EXPECT_EQ(tallyrin::testing::settingText(readSetting(settings(), "Progversion")), "2.15");
}

TEST_F(MainWindowTest, AFailingStartupStepIsShownAndStartupGoesOn)
{
    // The data folder lies below a file, so the settings database cannot be made.
    tallyrin::testing::writeFile(dataFile("blocker"), "x");
    MainWindowServices s = services();
    s.dataFolder = [this] { return Result<std::filesystem::path>(m_dir.path() / "blocker" / "data"); };
    bool mappingImported = false;
    s.syncSearchTermGroups = [] { return Status(Error::make(ErrorKind::Database, "Fout bij verwerken van groep X")); };
    // The mapping comes after the search terms, so this flag shows that their failure did not stop
    // the start.
    s.importBuiltInMapping = [&] {
        mappingImported = true;
        return Status::success();
    };

    MainWindow window(s);
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    // Stops the test when the count is wrong, because the lines below index into the list.
    ASSERT_EQ(m_messages.size(), 2u);
    // A search with rfind from position 0 tests for a prefix. The rest of the message is the
    // reason from below, which can differ per platform.
    EXPECT_EQ(m_messages[0].rfind("Fout met aanmaken database. Fout : ", 0), 0u) << m_messages[0];
    EXPECT_EQ(m_messages[1], "Fout bij verwerken van groep X");
    EXPECT_TRUE(mappingImported);
    EXPECT_EQ(text(window.windowTitle()), "Tallyrin 2.15");
    EXPECT_TRUE(window.menuItem("MIxlsx")->isChecked()); // defaults
    EXPECT_EQ(text(window.LBcurrentFile()->text()), "geen auditfile geopend");
    // Depending on how fast the connection is refused, the check is still being polled or already
    // over. Either way the start got as far as the update check.
    EXPECT_TRUE(window.TimerUpdate()->isActive() || window.updateCheck().finished());
    EXPECT_TRUE(window.acceptDrops());
}

TEST_F(MainWindowTest, AWorkingDatabaseThatCannotBeOpenedIsNamedAtStart)
{
    // A file full of the letter x has no database header, so it exists but cannot be opened. That
    // is a different case from a missing file, which the window reports as no open auditfile and
    // without a message.
    tallyrin::testing::writeFile(dataFile("data.sqlite"), std::string(4096, 'x'));
    MainWindow window(services());
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].rfind("De werkdatabase " + dataFile("data.sqlite") + " kan niet worden geopend: ", 0), 0u)
        << m_messages[0];
}

TEST_F(MainWindowTest, WithoutItsKeyTheSettingsDatabaseIsNotMade)
{
    MainWindowServices s = services();
    s.settingsKey = [] { return Result<std::string>(Error::make(ErrorKind::Io, "sleutelbestand onleesbaar")); };
    MainWindow window(s);
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    EXPECT_EQ(m_messages,
        std::vector<std::string> { "Fout met de sleutel van de instellingen. Fout : sleutelbestand onleesbaar" });
    // The missing key must stop the window before it makes the file, not after. The start itself
    // still ends, with the default check marks and ready for drops.
    EXPECT_FALSE(std::filesystem::exists(dataFile("main.sqlite")));
    EXPECT_TRUE(window.menuItem("MIDBcomprimeren")->isChecked()); // defaults
    EXPECT_TRUE(window.acceptDrops());
}

TEST_F(MainWindowTest, AFileNamedAtStartOpensOnceTheWindowIsShown)
{
    tallyrin::testing::writeFile(dataFile("start.xaf"), "<auditfile/>");
    std::vector<bool> shownWhenOpened;
    MainWindowServices s = services();
    s.openAuditfile = [&](MainWindow& window, const std::filesystem::path& handedOver) {
        EXPECT_EQ(handedOver, std::filesystem::path(dataFile("start.xaf")));
        // The visibility test comes first because a window that was not shown may have no window
        // handle yet.
        shownWhenOpened.push_back(window.isVisible() && window.windowHandle()->isExposed());
    };
    {
        MainWindow window(s);
        window.openFileWhenShown(dataFile("start.xaf"));
        // Gives the event loop time to open the file too early, which the next line would catch.
        QTest::qWait(100);
        EXPECT_TRUE(shownWhenOpened.empty());
        window.show();
        // Keeps handling events until the count is reached or the wait runs out, since the file
        // opens some time after show() returns.
        QTRY_COMPARE(shownWhenOpened.size(), std::size_t(1));
        EXPECT_TRUE(shownWhenOpened[0]);
    }
    // A window that is never shown still opens the file after a bounded wait.
    MainWindow hidden(s);
    // The second argument bounds the wait. The false recorded below proves that the file was
    // opened without the window ever being shown.
    hidden.openFileWhenShown(dataFile("start.xaf"), 3);
    QTRY_COMPARE(shownWhenOpened.size(), std::size_t(2));
    EXPECT_FALSE(shownWhenOpened[1]);
}

// Files handed over while the window is busy are kept in the data folder
// until they open, and a start finds and opens those an earlier run left.
TEST_F(MainWindowTest, HandedOverFilesStillQueuedAreKeptForTheNextStart)
{
    // The space in the second name checks that the queue keeps a path in one piece.
    for (const char* name : { "b.xaf", "c d.xaf" })
        tallyrin::testing::writeFile(dataFile(name), "<auditfile/>");
    std::vector<std::string> opened;
    MainWindowServices s = services();
    s.openAuditfile = [&](MainWindow&, const std::filesystem::path& handedOver) {
        opened.push_back(handedOver.filename().string());
    };
    const std::vector<std::filesystem::path> queued { dataFile("b.xaf"), dataFile("c d.xaf") };
    {
        MainWindow window(s);
        ASSERT_TRUE(tallyrin::testing::showAndStart(window));
        // An open modal dialog is what makes the window busy here, so the files handed over next
        // have to wait.
        QDialog busy(&window);
        busy.setModal(true);
        busy.show();
        window.openHandedOverFiles(queued);
        QTest::qWait(300);
        EXPECT_TRUE(opened.empty());
        // What a kill now would leave.
        EXPECT_TRUE(std::filesystem::exists(handedOverQueueFile(m_dir.path())));
        // Hiding the dialog frees the window. The queue file may go only once both files have been
        // opened, or a stop in between would lose one.
        busy.hide();
        QTRY_COMPARE(opened.size(), std::size_t(2));
        EXPECT_FALSE(std::filesystem::exists(handedOverQueueFile(m_dir.path())));
    }
    opened.clear();
    // Writes the queue the way an earlier run would have left it; the next window gets no file
    // from the test itself.
    ASSERT_TRUE(keepHandedOverQueue(m_dir.path(), { queued.begin(), queued.end() }));
    MainWindow next(s);
    ASSERT_TRUE(tallyrin::testing::showAndStart(next));
    QTRY_COMPARE(opened.size(), std::size_t(2));
    // The order in which the files were handed over survives the restart.
    EXPECT_EQ(opened, (std::vector<std::string> { "b.xaf", "c d.xaf" }));
    EXPECT_FALSE(std::filesystem::exists(handedOverQueueFile(m_dir.path())));
    EXPECT_EQ(m_messages, std::vector<std::string> {});
}

// The first paint comes before the reference lists, the update check, the
// banner and the built-in lists; a file named at start opens right after it,
// and they follow once its import has ended.
TEST_F(MainWindowTest, StartupWorkFollowsTheFirstPaintAndAFileNamedAtStart)
{
    writeWorkingDatabase("SAL");
    tallyrin::testing::writeFile(dataFile("start.xaf"), "<auditfile/>");
    std::vector<std::string> events;
    MainWindowServices s = services();
    s.loadIsoLists = [&] {
        events.push_back("lists");
        return Status::success();
    };
    s.syncSearchTermGroups = [&] {
        events.push_back("search terms");
        return Status::success();
    };
    s.importBuiltInMapping = [&] {
        events.push_back("mapping");
        return Status::success();
    };
    s.openAuditfile = [&](MainWindow& window, const std::filesystem::path& handedOver) {
        events.push_back("import " + handedOver.filename().string());
        // The import runs behind its modal status window.
        QDialog status(&window);
        status.setModal(true);
        // The dialog runs its own event loop for 300 ms, in which timers and queued calls go on.
        // If the start-up did not wait for the import, "lists" would land between "import
        // start.xaf" and "import ended".
        QTimer::singleShot(300, &status, &QDialog::accept);
        status.exec();
        events.push_back("import ended");
    };

    MainWindow window(s);
    // Connected before the window is shown, as the signal would otherwise be missed.
    QObject::connect(&window, &MainWindow::firstPainted, [&] {
        events.push_back("painted");
        // The settings are read and the window is ready for drops.
        EXPECT_TRUE(window.RB1adf()->isChecked());
        EXPECT_TRUE(window.acceptDrops());
        // The salary database is already on disk, yet the banner still shows no file, because it
        // is read after the first paint.
        EXPECT_EQ(text(window.LBcurrentFile()->text()), "geen auditfile geopend");
    });
    window.openFileWhenShown(dataFile("start.xaf"));
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    const std::vector<std::string> expected { "painted", "import start.xaf", "import ended", "lists", "search terms",
        "mapping" };
    // Compares the whole list, so a step that ran twice fails as well as one out of order.
    EXPECT_EQ(events, expected);
    EXPECT_EQ(text(window.LBcurrentFile()->text()), "Ingelezen: Jansen 2022");
    EXPECT_TRUE(window.TimerUpdate()->isActive() || window.updateCheck().finished());
    expectMenusOf(window, "SAL");

    // Without a file, a menu command or button run before the rest of the
    // start-up finds it done.
    events.clear();
    MainWindowServices other = s;
    bool startedWhenRun = false;
    // Records at the moment the command runs whether the start-up was done, since after the
    // trigger it would be too late to tell.
    other.menuCommands["MIadfINFO"] = [&](MainWindow& shown, int) { startedWhenRun = shown.startupFinished(); };
    MainWindow second(other);
    // Does the first part of the start without showing the window, so there is no paint to set off
    // the rest. The trigger below has to finish it before it runs the command.
    second.Open();
    EXPECT_FALSE(second.startupFinished());
    EXPECT_TRUE(events.empty());
    second.menuItem("MIadfINFO")->trigger();
    EXPECT_TRUE(startedWhenRun);
    // "painted" is not expected, as the signal of this second window is not connected.
    EXPECT_EQ(events, (std::vector<std::string> { "lists", "search terms", "mapping" }));
}

TEST_F(MainWindowTest, DroppedAuditfileGoesThroughTheOpenFlow)
{
    writeWorkingDatabase("FIN");
    tallyrin::testing::writeFile(dataFile("first.xaf"), "<auditfile/>");
    tallyrin::testing::writeFile(dataFile("second.xaf"), "<auditfile/>");
    tallyrin::testing::writeFile(dataFile("notes.txt"), "text");

    std::vector<std::filesystem::path> opened;
    MainWindowServices s = services();
    // Stands in for a real import: it records the file and leaves a POS database, so the window
    // must change from the financial to the POS banner and menus.
    s.openAuditfile = [&](MainWindow&, const std::filesystem::path& handedOver) {
        EXPECT_FALSE(handedOver.empty());
        opened.push_back(handedOver);
        writeWorkingDatabase("POS"); // the import replaces the working database
    };
    MainWindow window(s);
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    // The filter is set in the shared state; the click then makes the window show it.
    DeclaratiesADF::setEntityYearFilter({ { "12345" }, {} });
    window.BevelBfilter()->click();
    EXPECT_EQ(text(window.LBfilteractief()->text()), "Filter actief: companyIdent('12345')");

    // Sends the enter and drop events straight to the window and tells whether the enter was
    // accepted. The mime data must live until both have been handled, as the events hold no more
    // than a pointer to it.
    const auto drop = [&](const std::vector<std::string>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& file : files)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        // Sent even when the enter was refused, so the drop handler has to turn down unsuitable
        // files by itself. The events are processed afterwards to give a queued opening the chance
        // to run.
        QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropped);
        QCoreApplication::processEvents();
        return enter.isAccepted();
    };

    EXPECT_FALSE(drop({ dataFile("notes.txt") }));
    // It does not matter whether a missing file is refused on entering or on dropping, as long as
    // nothing is opened.
    EXPECT_FALSE(drop({ dataFile("gone.xaf") }) && !opened.empty());
    EXPECT_TRUE(opened.empty());

    // Two files dropped together: only the first goes through the open flow.
    EXPECT_TRUE(drop({ dataFile("first.xaf"), dataFile("second.xaf") }));
    QTRY_COMPARE(opened.size(), std::size_t(1));
    EXPECT_EQ(opened[0], std::filesystem::path(dataFile("first.xaf")));

    // The banner and the menus show the new working database; the old filter is gone.
    EXPECT_EQ(text(window.LBcurrentSoort()->text()), "Auditfile Afrekensystemen :");
    expectMenusOf(window, "POS");
    // The filter named an entity of the replaced database, so it must leave both the shared state
    // and the label.
    EXPECT_TRUE(DeclaratiesADF::entityYearFilter().empty());
    EXPECT_EQ(text(window.LBfilteractief()->text()), "");
}

TEST_F(MainWindowTest, DeleteDatabaseAsksFirstAndReportsAFailure)
{
    MainWindowServices s = services();
    bool failDeletion = false;
    // The flag is read at each call, so the same window can meet first a failing and then a
    // working deletion.
    s.deleteWorkingDatabase = [&](const std::filesystem::path& file) -> Status {
        if (failDeletion)
            return Error::make(
                ErrorKind::Io, "De database kon niet verwijderd worden. (Permission denied)", file.string());
        std::filesystem::remove(file);
        return Status::success();
    };
    MainWindow window(s);
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));

    // Without a working database nothing is asked.
    window.PBdeleteDB()->click();
    EXPECT_TRUE(m_questions.empty());

    writeWorkingDatabase("POS");
    window.updateFileOpen();
    DeclaratiesADF::setEntityYearFilter({ {}, { "2023" } });
    window.BevelBfilter_Action();

    m_answer = false;
    window.PBdeleteDB()->click();
    // Exactly one question so far: the click without a database asked nothing, and the refused one
    // asked once.
    EXPECT_EQ(m_questions, std::vector<std::string> { "Weet u zeker dat u de database wilt verwijderen ?" });
    EXPECT_TRUE(std::filesystem::exists(dataFile("data.sqlite")));

    m_answer = true;
    failDeletion = true;
    window.PBdeleteDB()->click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "De database kon niet verwijderd worden. (Permission denied)");
    EXPECT_EQ(text(window.LBcurrentFile()->text()), "Ingelezen: Voorbeeld (12345)  2023");
    // After a failed deletion the database is still there, so its banner line and its filter must
    // stay as well.
    EXPECT_FALSE(DeclaratiesADF::entityYearFilter().empty());

    failDeletion = false;
    window.PBdeleteDB()->click();
    EXPECT_FALSE(std::filesystem::exists(dataFile("data.sqlite")));
    EXPECT_EQ(text(window.LBcurrentFile()->text()), "geen auditfile geopend");
    // The banner shows one line; the family stays until another database is
    // read, and the analyses that read the working database are disabled at once.
    EXPECT_EQ(text(window.LBcurrentSoort()->text()), "");
    expectMenusOf(window, "POS", false);
    // This is the POS family's own item. It was enabled while the database existed and goes off
    // with it, although the family is still POS.
    EXPECT_FALSE(window.menuItem("MIxaaKassaBasis")->isEnabled());
    EXPECT_TRUE(DeclaratiesADF::entityYearFilter().empty());
    EXPECT_EQ(text(window.LBfilteractief()->text()), "");
}

TEST_F(MainWindowTest, SwapRecordsTheFamilyOfARestoredCopyOfUnknownKind)
{
    MainWindowServices s = services();
    // Acts as the swap dialog: it puts a salary database in place and returns the code under which
    // that copy was parked.
    s.swapDatabases = [&](MainWindow&) {
        writeWorkingDatabase("SAL");
        return std::string("park1");
    };
    MainWindow window(s);
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    {
        // The rows can be added only after the start, which makes the settings database. The block
        // ends the life of this database object before the click lets the window write to the same
        // file.
        auto db = tallyrin::testing::openSettingsAt(settings());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("INSERT INTO Swap (Code, Soort) VALUES ('park1', 'ONB'), ('park2', 'ONB')").ok());
    }
    window.PBswap()->click();
    EXPECT_EQ(text(window.LBcurrentSoort()->text()), "Salaris auditfile :");
    auto db = tallyrin::testing::openSettingsAt(settings());
    ASSERT_TRUE(db.ok());
    // Joins both columns into one text per row, in a fixed order. park2 must keep "ONB", which
    // shows that the window updates just the code it got back.
    auto kinds = db->prepare("SELECT Code || '=' || Soort FROM Swap ORDER BY Code");
    ASSERT_TRUE(kinds.ok());
    std::vector<std::string> rows;
    while (kinds->step())
        rows.push_back(kinds->text(0));
    EXPECT_EQ(rows, (std::vector<std::string> { "park1=SAL", "park2=ONB" }));
}

TEST_F(MainWindowTest, SpecialCharactersOptionFollowsItsBox)
{
    MainWindow window(services());
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    EXPECT_FALSE(window.RBspecial()->isChecked());
    window.RBspecial()->click();
    EXPECT_TRUE(DeclaratiesADF::bDeleteSpecial);
    // The second click clears the box again, so the flag is checked in both directions.
    window.RBspecial()->click();
    EXPECT_FALSE(DeclaratiesADF::bDeleteSpecial);
}

TEST_F(MainWindowTest, UpdateCheckRunsOnAWorkerAndShowsNewerNotesOnce)
{
    // Answers one path and gives 404 for the others. The body holds the version, a bar and the
    // notes, in which "/n" marks a line break: "Nieuw/nBeter" must arrive as two lines with "\r\n"
    // between them.
    tallyrin::testing::LocalHttpServer server([](const tallyrin::testing::LocalHttpServer::Request& request) {
        tallyrin::testing::LocalHttpServer::Reply reply;
        reply.body = request.path == "/update/tallyrin.txt" ? "2.99|Nieuw/nBeter" : "";
        reply.status = reply.body.empty() ? 404 : 200;
        reply.delay = std::chrono::milliseconds(300); // the window stays responsive meanwhile
        return reply;
    });
    std::vector<std::string> shown;
    MainWindowServices s = services();
    s.makerSite = [&] { return server.url("").substr(0, server.url("").size() - 1); };
    s.showUpdateWindow = [&](MainWindow&, const std::string& notes) { shown.push_back(notes); };

    MainWindow window(s);
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    // The reply is held back, so the check is still running when the start-up ends; a start that
    // waited for it would find the timer already stopped.
    EXPECT_TRUE(window.TimerUpdate()->isActive());
    EXPECT_EQ(window.TimerUpdate()->interval(), 1000);
    EXPECT_TRUE(shown.empty());

    // The timer stops once the result has been handled, so the notes can be checked right after
    // this wait.
    QTRY_VERIFY_WITH_TIMEOUT(!window.TimerUpdate()->isActive(), 15000);
    EXPECT_EQ(shown, std::vector<std::string> { "Nieuw\r\nBeter" });
    // The timer looks for the result of one request and must not send a new one at each tick.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheProgram)
{
    MainWindow window(services());
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    // Qt leaves the event loop when the last visible window closes, so a window left over from
    // another test would keep it running.
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &window && other->isVisible())
            other->close();
    }
    // Closing the last window ends the event loop; the guard ends it with 1 otherwise.
    QTimer::singleShot(0, &window, [&window] { window.menuItem("MIexit")->trigger(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // Bounds the test to five seconds should closing the window not end the loop.
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(MainWindowTest, InformationWindowFromTheMenuTellsAFailedLoad)
{
    MainWindowServices s = services();
    // Takes the program's own command for this item, while the other services stay those of the
    // fixture. A missing entry would throw at once.
    s.menuCommands["MIadfINFO"] = defaultMainWindowServices().menuCommands.at("MIadfINFO");
    MainWindow window(s);
    ASSERT_TRUE(tallyrin::testing::showAndStart(window));
    writeWorkingDatabase("FIN"); // without the table Adressen, which the financial step reads
    window.updateFileOpen();

    std::vector<std::string> told;
    bool opened = false;
    QTimer driver;
    // The trigger below does not return while a modal window is open, so a timer closes the
    // windows from inside their event loop. At each tick it handles the one on top: a message box
    // is recorded and accepted, the information window is rejected.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            told.push_back(text(box->text()));
            box->accept();
        } else if (auto* information = qobject_cast<views::ADFWindowINFO*>(modal)) {
            opened = true;
            information->reject();
        }
    });
    driver.start(10);
    window.menuItem("MIadfINFO")->trigger();
    driver.stop();

    EXPECT_TRUE(opened);
    // The failure must be told once; a repeated message would be recorded again and fail here.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Fout bij het laden van de gegevens: ", 0), 0u) << told[0];
}
