/*
 * Tests the window that parks the working database under a code and brings a parked one back. A
 * fixture lays out a temporary folder with a settings database, a working file and one parked
 * copy, and hands the window its services with the real copy functions of the application. The
 * tests then click through parking, filtering, restoring and deleting, and compare the list in the
 * window with the files on disk. They also check how a long name and the column widths are laid
 * out.
 */
#include "database/ui/swap_window.h"

#include "app/working_database_file.h"
#include "core/shared_state.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyrin::database {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The folder behind each test, plus the texts the window wanted to show. Windows get a callback
// that points back to this object, so it has to outlive them.
struct SwapFolder {
    TempDir dir;
    QStringList shown;

    SwapFolder()
    {
        auto settings = tallyrin::testing::openWritable(dir.file("main.sqlite"));
        EXPECT_TRUE(settings
                        ->exec("CREATE TABLE Swap (Code TEXT, Naam TEXT, Jaar TEXT, Datum TEXT, Soort TEXT);"
                               "INSERT INTO Swap VALUES ('OUDE01', 'Oude zaak', '2020', '2021-03-01', 'ONB')")
                        .ok());
        // The order gives the two files different contents: the file made for Jansen is copied to
        // OUDE01.swap and then replaced by one for Huidig. A restore can therefore be seen as the
        // company changing from Huidig to Jansen.
        working("Jansen");
        writeFile(dir.file("OUDE01.swap"), readFile(dir.file("data.sqlite")));
        working("Huidig");
    }

    // Builds the working file again from nothing. The name is pasted into the SQL text, so it must
    // not contain a single quote.
    void working(const std::string& name)
    {
        // The old file has to go first, or creating the tables would fail because they already
        // exist. On the first call there is nothing to remove, which is not an error.
        fs::remove(dir.path() / "data.sqlite");
        auto db = tallyrin::testing::openWritable(dir.file("data.sqlite"));
        ASSERT_TRUE(db->exec("CREATE TABLE Generiek (a); CREATE TABLE Algemeen (fiscalYear, companyIdent, companyName);"
                             "INSERT INTO Algemeen VALUES ('2025', 'A1', '"
                          + name + "')")
                        .ok());
    }

    // Reads the company from the file on disk and not from the window. A failed query or a missing
    // value gives an empty string, which differs from both names used in the tests.
    std::string company()
    {
        auto db = tallyrin::testing::openWritable(dir.file("data.sqlite"));
        auto v = db->scalar("SELECT companyName FROM Algemeen");
        return v.ok() && v->has_value() ? std::get<std::string>(**v) : std::string();
    }

    SwapWindowServices services()
    {
        SwapWindowServices s;
        const std::string settings = dir.file("main.sqlite");
        // The path is captured by value, so this function does not depend on the local variable.
        // Each call opens a connection of its own.
        s.openSettings = [settings] { return tallyrin::testing::openWritable(settings, sqlite::OpenMode::ReadWrite); };
        s.files.workingDatabase = dir.path() / "data.sqlite";
        s.files.swapFolder = dir.path();
        s.files.copyOut = app::exportWorkingDatabase;
        s.files.copyIn = app::importWorkingDatabase;
        s.family = "FIN";
        // The place of the main window, from which the window takes its own: the first test
        // expects (145, 59), which is 45 to the right of this corner and 41 above it.
        s.mainWindow = QRect(100, 100, 740, 460);
        s.message = [this](QWidget*, const QString& text) { shown << text; };
        return s;
    }
};

// Starts at row 1 because row 0 holds the filter fields and is not a parked database.
QStringList column0(QTableWidget* list)
{
    QStringList codes;
    for (int row = 1; row < list->rowCount(); ++row)
        codes << list->item(row, 0)->text();
    return codes;
}

TEST(SWAPwindow, OpensWithProposalAndParksUnderNewCodes)
{
    SwapFolder setup;
    SWAPwindow window(setup.services());
    window.show();
    EXPECT_EQ(window.windowTitle(), "SWAP database");
    EXPECT_EQ(window.pos(), QPoint(145, 59));
    // The proposal joins the company name and its ident from the working file, here Huidig and A1.
    EXPECT_EQ(window.TFnaam()->text(), "Huidig (A1)");
    EXPECT_EQ(window.TFjaar()->text(), "2025");
    EXPECT_EQ(window.TFsoort()->text(), "FIN");
    EXPECT_FALSE(window.TFjaar()->isEnabled());
    auto* list = window.LBswapFiles();
    EXPECT_EQ(list->objectName(), "LBswapFiles");
    EXPECT_EQ(list->horizontalHeaderItem(3)->text(), "Toev. datum");
    EXPECT_EQ(column0(list), QStringList { "OUDE01" });
    EXPECT_EQ(list->item(0, 0)->background().color(), QColor(204, 229, 255));

    // Two clicks with the same name must not overwrite each other. The first four letters give
    // HUID, and the number moves from 01 to 02.
    QTest::mouseClick(window.PBaddSWAP(), Qt::LeftButton);
    QTest::mouseClick(window.PBaddSWAP(), Qt::LeftButton);
    EXPECT_EQ(column0(list), (QStringList { "OUDE01", "HUID01", "HUID02" }));
    // Row 2 is HUID01: row 0 is the filter and row 1 is OUDE01.
    EXPECT_EQ(list->item(2, 3)->text().toStdString(), todaySqlDate());
    EXPECT_EQ(readFile(setup.dir.file("HUID01.swap")), readFile(setup.dir.file("data.sqlite")));

    // The filter row narrows the list by bound texts and keeps its own.
    list->item(0, 1)->setText("oud");
    EXPECT_EQ(column0(list), QStringList { "OUDE01" });
    // A quote would break the query if the text were pasted into it. Here it is just a text that
    // no name contains.
    list->item(0, 1)->setText("'");
    EXPECT_TRUE(column0(list).isEmpty());
    EXPECT_EQ(list->item(0, 1)->text(), "'");
    list->item(0, 1)->setText("");
    EXPECT_EQ(column0(list).size(), 3);
    EXPECT_TRUE(setup.shown.isEmpty());
}

TEST(SWAPwindow, ALongCurrentNameShowsItsBeginningAndIsWholeInItsTip)
{
    SwapFolder setup;
    const std::string name
        = "Coöperatieve Vereniging van Bakkerijen, Banketbakkers en Chocolatiers in Noord-Holland U.A.";
    // Done before the window is made, because the window shows the name found in the file when it
    // opens.
    setup.working(name);
    SWAPwindow window(setup.services());
    window.show();
    QLineEdit* field = window.TFnaam();
    const QString whole = QString::fromStdString(name + " (A1)");
    ASSERT_EQ(field->text(), whole);
    // The checks after this mean something only if the name does not fit. In a wider field they
    // would pass without proving anything.
    ASSERT_GT(field->fontMetrics().horizontalAdvance(whole), field->width()); // longer than its field
    EXPECT_EQ(field->cursorPosition(), 0); // the field shows the name from its start
    EXPECT_EQ(field->toolTip(), whole);
    // The first letters are drawn: the field's text starts at its left edge.
    EXPECT_LT(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), field->width() / 4);
}

TEST(SWAPwindow, ColumnsShareTheListWidthWhenShownAndAfterEveryResize)
{
    SwapFolder setup;
    SWAPwindow window(setup.services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* list = window.LBswapFiles();
    // Measures against the viewport, which leaves out the frame and any scroll bar. The shares add
    // up to 100, but each column is rounded down: a width of 333 gives 49, 133, 49, 66 and 33,
    // together 330.
    const auto expectShares = [list](const char* when) {
        const int width = list->viewport()->width();
        // Guards against a list that was never laid out. A failed assertion leaves only this
        // lambda, not the whole test.
        ASSERT_GT(width, 300) << when;
        const int shares[] = { 15, 40, 15, 20, 10 };
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(list->columnWidth(column), width * shares[column] / 100) << when << " column " << column;
    };
    expectShares("shown");
    window.resize(900, 600);
    // Lets the waiting layout and resize events run, so that the widths measured next belong to
    // the new size.
    QCoreApplication::processEvents();
    expectShares("wider");
    window.resize(500, 400);
    QCoreApplication::processEvents();
    expectShares("narrower");
}

TEST(SWAPwindow, RestoreHandsBackOnbCodesAndReportsFailures)
{
    SwapFolder setup;
    // Declared outside the block because the answer is still needed after the window is destroyed.
    std::string answer;
    {
        SWAPwindow window(setup.services());
        window.show();
        auto* list = window.LBswapFiles();
        // The filter row is never the selection of restore or delete.
        list->item(0, 0)->setText("OUDE01");
        // The filter now reads like the code of a real parked file, so a window that looked only
        // at the text would restore or delete OUDE01.
        list->setCurrentCell(0, 0);
        QTest::mouseClick(window.PBchooseSWAP(), Qt::LeftButton);
        QTest::mouseClick(window.PBdeleteSWAP(), Qt::LeftButton);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(fs::exists(setup.dir.path() / "OUDE01.swap"));
        EXPECT_EQ(setup.company(), "Huidig");
        list->item(0, 0)->setText("");

        // A damaged parked file: the error is shown, both files stay.
        const std::string good = readFile(setup.dir.file("OUDE01.swap"));
        // Text instead of a database, so the copy back has to be refused and must leave the
        // working file as it was.
        writeFile(setup.dir.file("OUDE01.swap"), "kapot");
        list->setCurrentCell(1, 0);
        QTest::mouseClick(window.PBchooseSWAP(), Qt::LeftButton);
        EXPECT_EQ(setup.shown.size(), 1);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(setup.company(), "Huidig");
        writeFile(setup.dir.file("OUDE01.swap"), good);

        // No row is chosen again: the failed attempt has to leave the selection where it was, and
        // with the good bytes back the same click succeeds.
        QTest::mouseClick(window.PBchooseSWAP(), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Accepted);
        answer = window.answer();
    }
    EXPECT_EQ(setup.company(), "Jansen");
    // The parked row has ONB as its Soort, and the window hands back the code of that row.
    EXPECT_EQ(answer, "OUDE01");

    // A copy removed by hand: the message, the row gone, the window open.
    fs::remove(setup.dir.path() / "OUDE01.swap");
    SWAPwindow window(setup.services());
    window.show();
    window.LBswapFiles()->setCurrentCell(1, 0);
    QTest::mouseClick(window.PBchooseSWAP(), Qt::LeftButton);
    EXPECT_EQ(setup.shown.back(), kParkedFileMissingText);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(column0(window.LBswapFiles()).isEmpty());
    // Nothing was restored this time, so no code is handed back.
    EXPECT_EQ(window.answer(), "");
}

TEST(SWAPwindow, DeleteRemovesFileAndRowAndClearsTheSelection)
{
    SwapFolder setup;
    SWAPwindow window(setup.services());
    window.show();
    window.LBswapFiles()->setCurrentCell(1, 0);
    QTest::mouseClick(window.PBdeleteSWAP(), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(setup.dir.path() / "OUDE01.swap"));
    EXPECT_TRUE(column0(window.LBswapFiles()).isEmpty());
    // In Qt, -1 means no current row. A second click on delete then has no row to act on.
    EXPECT_EQ(window.LBswapFiles()->currentRow(), -1);
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(window.PBannuleren(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace tallyrin::database
