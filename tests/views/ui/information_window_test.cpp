/*
 * Tests the window that lists the administrations in a working database as a tree, with one group
 * per entity and year and a closing general group. The facts under a group are read from a table
 * the window keeps and exist as tree items while the group is open. Double-clicks edit a fact or
 * rename an entity in the database, and the tree and the kept table must then agree with it. The
 * fixture supplies the database path and records prompts, messages and clipboard text, so no
 * dialog opens.
 */
#include "views/ui/information_window.h"

#include "core/dataset.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tallyrin::views {
namespace {

// Everything the window asks, tells or copies ends up here. The answer field works the other way:
// it is what the next prompt returns, and empty means cancelled.
struct Log {
    std::vector<std::string> prompts;
    std::string answer;
    std::vector<std::string> messages;
    QString clipboard;
};

class InformationWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(file, database::financialTables()).ok());
        // The three administrations differ on purpose. A has two years, so an edit of one year can
        // be told from a rename of both; its 2024 record has codes the name lookups do not know; B
        // has NULL in its optional fields.
        exec(R"(INSERT INTO Algemeen (companyIdent, fiscalYear, companyName, Commercenr, curCode,
                    taxRegistrationCountry, taxRegIdent) VALUES
                  ('A', '2023', 'Café Alpha', '123', 'EUR', 'NL', 'NL001'),
                  ('A', '2024', 'Café Alpha', '123', 'XXX', 'ZZ', 'NL001'),
                  ('B', '2024', 'Beta', NULL, NULL, NULL, NULL);
                INSERT INTO Transactieregels (accID, amnt, amntTp, companyIdent, fiscalYear) VALUES
                  ('1000', 1, 'D', 'A', '2023'), ('1000', 1, 'D', 'B', '2024');
                INSERT INTO Generiek (veld, info) VALUES ('filecount', '1'), ('sourcefile01', 'a.xaf');)");
    }

    void exec(const std::string& sql)
    {
        // Each call opens its own connection and closes it on return, so no handle stays open
        // beside the window's own use of the file.
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec(sql).ok());
    }

    std::string scalar(const std::string& sql)
    {
        auto db = tallyrin::testing::openWritable(file.string());
        auto value = db->scalar(sql);
        if (!value.ok() || !value->has_value())
            return "<none>";
        if (const auto* s = std::get_if<std::string>(&**value))
            return *s;
        if (const auto* i = std::get_if<std::int64_t>(&**value))
            return std::to_string(*i);
        return "<null>";
    }

    InformationWindowServices services(std::string family = "FIN")
    {
        InformationWindowServices s;
        // The path is read when the window asks for it, so a test can point file at another
        // database before it builds the window.
        s.workingDatabase = [this] { return file; };
        s.family = [family] { return family; };
        s.askText = [this](QWidget*, const std::string& prompt, const std::string& initial) {
            log->prompts.push_back(prompt + "[" + initial + "]");
            return log->answer;
        };
        s.showMessage = [this](QWidget*, const QString& m) { log->messages.push_back(m.toStdString()); };
        s.setClipboard = [this](const QString& t) { log->clipboard = t; };
        // One known code each; others give an empty name, so the tests do not depend on the real
        // country and currency lists.
        s.countryName = [](std::string_view code) { return code == "NL" ? std::string("Nederland") : std::string(); };
        s.currencyName = [](std::string_view code) { return code == "EUR" ? std::string("Euro") : std::string(); };
        return s;
    }

    static std::vector<std::string> texts(const QTreeWidgetItem* item)
    {
        std::vector<std::string> cells;
        for (int c = 0; c < 4; ++c)
            cells.push_back(item->text(c).toStdString());
        return cells;
    }

    // Finds a fact by the label in column 2 and gives null when it is absent. The group must be
    // expanded first, because a closed group has no children to search.
    static QTreeWidgetItem* childLabelled(QTreeWidgetItem* group, const char* label)
    {
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->text(2) == QLatin1String(label))
                return group->child(i);
        return nullptr;
    }

    testing::TempDir dir;
    std::filesystem::path file;
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

TEST_F(InformationWindow, GroupsOpenIntoTheirFactsOnlyWhenExpanded)
{
    ADFWindowINFO window(services());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Details"));
    EXPECT_EQ(window.size(), QSize(762, 545));
    QTreeWidget* list = window.LBdetails();
    EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("Omschrijving"));
    // Three administrations plus the general group, which comes last.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(texts(list->topLevelItem(0)), (std::vector<std::string> { "A", "2023", "companyName", "Café Alpha" }));
    EXPECT_EQ(texts(list->topLevelItem(3)), (std::vector<std::string> { "****", "****", "GENERIEK", "-----------" }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->topLevelItem(i)->childCount(), 0);

    QTreeWidgetItem* a2023 = list->topLevelItem(0);
    a2023->setExpanded(true);
    ASSERT_EQ(a2023->childCount(), 4); // Commercenr, curCode, taxRegistrationCountry, taxRegIdent
    EXPECT_EQ(texts(a2023->child(0)), (std::vector<std::string> { "", "", "Commercenr", "123" }));
    EXPECT_EQ(childLabelled(a2023, "curCode")->toolTip(3), QStringLiteral("Euro"));
    EXPECT_EQ(childLabelled(a2023, "taxRegistrationCountry")->toolTip(3), QStringLiteral("Nederland"));
    a2023->setExpanded(false);
    // Collapsing removes the child items, so a pointer to one must not be kept across it. The
    // group is expanded again below and its children are looked up anew.
    EXPECT_EQ(a2023->childCount(), 0);

    // Marks: the entity key of an administration and the five shaded values;
    // the value of Commercenr is emphasised only.
    a2023->setExpanded(true);
    EXPECT_TRUE(window.isShaded(a2023, 0));
    EXPECT_TRUE(window.isShaded(a2023, 3));
    EXPECT_FALSE(window.isShaded(a2023, 1));
    EXPECT_FALSE(window.isShaded(list->topLevelItem(3), 0));
    EXPECT_FALSE(window.isShaded(childLabelled(a2023, "Commercenr"), 3));
    EXPECT_TRUE(window.isEmphasised(childLabelled(a2023, "Commercenr"), 3));
    EXPECT_TRUE(window.isShaded(childLabelled(a2023, "taxRegIdent"), 3));
    EXPECT_FALSE(window.isShaded(childLabelled(a2023, "curCode"), 3));
}

// A payroll file read through its reader: the employer number is shown whole
// and the number of employees as a whole number.
TEST_F(InformationWindow, PayrollFileShowsItsEmployerNumberWholeAndItsCountWhole)
{
    testing::FinancialImport import("SAL");
    std::string text = testing::fixtureText("xas/xas_sample.xas");
    const std::string number = "<Lbnr>L001</Lbnr>";
    // The number in the sample is replaced before the file is read. The fixture must contain the
    // exact tag text, otherwise replace throws on the position that find returns.
    text.replace(text.find(number), number.size(), "<Lbnr>123456789L01</Lbnr>");
    ASSERT_TRUE(import.read({ import.writeInput("loon.xas", text) }, "XAS").ok());
    // Redirects the services to the imported database; the empty one made by SetUp is not used
    // here.
    file = import.database();

    ADFWindowINFO window(services("SAL"));
    window.show();
    QTreeWidget* list = window.LBdetails();
    ASSERT_GE(list->topLevelItemCount(), 1);
    QTreeWidgetItem* group = list->topLevelItem(0);
    EXPECT_EQ(group->text(0), QStringLiteral("123456789L01"));
    // The column is as wide as its branch mark and its widest text need.
    const QAbstractItemView* view = list;
    // Called through the base class, because QTreeView makes sizeHintForColumn protected.
    EXPECT_GE(list->columnWidth(0), view->sizeHintForColumn(0));
    // The hint must be more than the bare text width, since the branch mark takes room in the same
    // column. Sizing to the text alone would cut off the number.
    EXPECT_GT(view->sizeHintForColumn(0), list->fontMetrics().horizontalAdvance(group->text(0)));
    group->setExpanded(true);
    QTreeWidgetItem* count = childLabelled(group, "Aantal werknemers");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(3), QStringLiteral("3"));
}

TEST_F(InformationWindow, CopiesAllRowsARowOrACell)
{
    ADFWindowINFO window(services());
    QTreeWidget* list = window.LBdetails();
    const std::unique_ptr<QMenu> menu = window.LBdetails_ConstructContextualMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Regel naar klembord"));

    // Before any press the first row and column count.
    window.LBdetails_ContextualMenuItemSelected(QStringLiteral("Cel naar klembord"));
    EXPECT_EQ(log->clipboard, QStringLiteral("A"));

    QTreeWidgetItem* b = list->topLevelItem(2);
    b->setExpanded(true);
    // The NULL fields are not treated alike: Commercenr and taxRegIdent appear with a blank value,
    // while curCode and taxRegistrationCountry are left out.
    ASSERT_EQ(b->childCount(), 2);
    window.LBdetails_ContextualMenuItemSelected(QStringLiteral("Alle regels naar klembord"));
    // The copy follows what is open in the tree: the facts of B are in it, those of the closed
    // groups are not. The heading comes first and each row ends in a carriage return and line
    // feed.
    EXPECT_EQ(log->clipboard.toStdString(),
        "companyID\tyear\tVeld\tOmschrijving\r\n"
        "A\t2023\tcompanyName\tCafé Alpha\r\n"
        "A\t2024\tcompanyName\tCafé Alpha\r\n"
        "B\t2024\tcompanyName\tBeta\r\n"
        "\t\tCommercenr\t\r\n"
        "\t\ttaxRegIdent\t\r\n"
        "****\t****\tGENERIEK\t-----------\r\n");

    window.LBdetails_CellPressed(list->topLevelItem(0), 3);
    window.LBdetails_ContextualMenuItemSelected(QStringLiteral("Regel naar klembord"));
    // A single row ends in a tab and has no line break, unlike the rows of the full copy.
    EXPECT_EQ(log->clipboard.toStdString(), "A\t2023\tcompanyName\tCafé Alpha\t");
    window.LBdetails_ContextualMenuItemSelected(QStringLiteral("Cel naar klembord"));
    EXPECT_EQ(log->clipboard, QStringLiteral("Café Alpha"));
    // Column 4 lies past the last column, so the copied cell is empty and replaces the earlier
    // clipboard text.
    window.LBdetails_CellPressed(list->topLevelItem(0), 4);
    window.LBdetails_ContextualMenuItemSelected(QStringLiteral("Cel naar klembord"));
    EXPECT_EQ(log->clipboard, QString());
}

TEST_F(InformationWindow, DoubleClickEditsAValueOfOneAdministration)
{
    ADFWindowINFO window(services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* list = window.LBdetails();
    QTreeWidgetItem* a2024 = list->topLevelItem(1);
    a2024->setExpanded(true);
    // Expanding has just added rows. The layout is forced now so that visualItemRect below gives
    // the real position of the new item.
    list->doItemsLayout();
    QTreeWidgetItem* tax = childLabelled(a2024, "taxRegIdent");
    ASSERT_NE(tax, nullptr);

    // The quote in the value would break an SQL text built by plain joining; it has to arrive in
    // the database unchanged.
    log->answer = "NL'002";
    const QRect cell = list->visualItemRect(tax);
    // A few pixels inside the fourth column, so that the click hits the value and not the label.
    const int x = list->header()->sectionPosition(3) + 5;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, cell.center().y()));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, cell.center().y()));
    ASSERT_EQ(log->prompts.size(), 1u);
    EXPECT_EQ(log->prompts[0], "Geef waarde voor taxRegIdent veld :[NL001]");
    EXPECT_EQ(tax->text(3), QStringLiteral("NL'002"));
    EXPECT_EQ(scalar("SELECT taxRegIdent FROM Algemeen WHERE fiscalYear = '2024' AND companyIdent = 'A'"), "NL'002");
    // The same entity in the other year keeps its value, so the update is limited by year as well
    // as by entity.
    EXPECT_EQ(scalar("SELECT taxRegIdent FROM Algemeen WHERE fiscalYear = '2023'"), "NL001");
    // The item carries the row number of its fact in the kept table. The new value must be there
    // too, or reopening the group would bring back the old one.
    EXPECT_EQ(window.DSdetails()->GetCell(tax->data(0, Qt::UserRole + 1).toLongLong(), 4), "NL'002");

    // Not editable labels and other columns ask nothing; a cancelled dialog changes nothing.
    window.LBdetails_DoublePressed(childLabelled(a2024, "curCode"), 3);
    window.LBdetails_DoublePressed(tax, 1);
    window.LBdetails_DoublePressed(list->topLevelItem(3), 0);
    EXPECT_EQ(log->prompts.size(), 1u);
    log->answer.clear();
    window.LBdetails_DoublePressed(tax, 3);
    EXPECT_EQ(tax->text(3), QStringLiteral("NL'002"));

    // An update that finds no record is told, and the cell keeps its value.
    exec("DELETE FROM Algemeen WHERE fiscalYear = '2024' AND companyIdent = 'A'");
    log->answer = "NL003";
    window.LBdetails_DoublePressed(tax, 3);
    ASSERT_EQ(log->messages.size(), 1u);
    // A fact row shows no entity or year of its own, so the key in this message has to come from
    // the group above it.
    EXPECT_EQ(log->messages[0], "Aanpassen mislukt: Geen administratie gevonden met companyIdent A en jaar 2024");
    EXPECT_EQ(tax->text(3), QStringLiteral("NL'002"));
}

TEST_F(InformationWindow, RenameReloadsOrTellsWhyNot)
{
    ADFWindowINFO window(services());
    QTreeWidget* list = window.LBdetails();
    list->topLevelItem(0)->setExpanded(true);

    log->answer = "B"; // in use
    window.LBdetails_DoublePressed(list->topLevelItem(0), 0);
    EXPECT_EQ(log->prompts.back(), "Geef waarde voor companyIdent veld :[A]");
    ASSERT_EQ(log->messages.size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the message is left free.
    EXPECT_EQ(log->messages[0].rfind("Hernoemen mislukt: ", 0), 0u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Algemeen WHERE companyIdent = 'A'"), "2");

    log->answer = "C";
    window.LBdetails_DoublePressed(list->topLevelItem(0), 0);
    // The old identifier stays available after the rename has succeeded.
    EXPECT_EQ(window.sOld(), "A");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Algemeen WHERE companyIdent = 'C'"), "2");
    ASSERT_EQ(list->topLevelItemCount(), 4);
    // The tree was rebuilt, so the items are fetched again and no pointer from before the rename
    // is used. Both years carry the new name, and the group that was open is closed.
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("C"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("C"));
    EXPECT_EQ(list->topLevelItem(0)->childCount(), 0);
}

TEST_F(InformationWindow, PayrollOffersNoEdits)
{
    const auto payroll = dir.path() / "payroll.sqlite";
    ASSERT_TRUE(database::createWorkingDatabase(payroll, database::payrollTables()).ok());
    {
        auto db = tallyrin::testing::openWritable(payroll.string());
        ASSERT_TRUE(db->exec("INSERT INTO Inhoudingsplichtige (Nm, Lhnr) VALUES ('Werkgever', 'L1'); "
                             "INSERT INTO Algemeen (Bljr) VALUES ('2024');")
                        .ok());
    }
    file = payroll;
    ADFWindowINFO window(services("SAL"));
    QTreeWidget* list = window.LBdetails();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    QTreeWidgetItem* group = list->topLevelItem(0);
    // The group is put together from two tables: number and name from Inhoudingsplichtige, the
    // year from Algemeen.
    EXPECT_EQ(texts(group), (std::vector<std::string> { "L1", "2024", "companyName", "Werkgever" }));
    EXPECT_FALSE(window.isShaded(group, 0));
    EXPECT_FALSE(window.isShaded(group, 3));
    // An answer is ready, so an edit that did slip through would show up as a recorded prompt and
    // a changed name.
    log->answer = "Nieuw";
    window.LBdetails_DoublePressed(group, 3);
    window.LBdetails_DoublePressed(group, 0);
    EXPECT_TRUE(log->prompts.empty());
    EXPECT_EQ(group->text(3), QStringLiteral("Werkgever"));
}

} // namespace
} // namespace tallyrin::views
