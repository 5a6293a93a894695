/*
 * Drives WindowSelectgrootboek through its cells, header, buttons and keys on a small SQLite
 * ledger in a temporary folder. The fixture points the shared application folder at that ledger
 * and then opens the window, whose list has an editable filter row at 0 and the accounts below it.
 * Typing in the filter row queries the ledger again. A choice leaves through the answered signal,
 * while chooseLedgerAccount returns it to a waiting caller. A closed window is deleted, so the
 * tests hold it in a QPointer and ask instance for the next one.
 */
#include "app/ui/account_chooser_window.h"
#include "core/shared_state.h"
#include "support/database_file.h"
#include "support/temp_dir.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;
using tallyrin::testing::createDatabaseFile;
using tallyrin::testing::TempDir;

namespace {

class AccountChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the window opens, because the window finds data.sqlite through this shared
        // folder. The ledger has five rows, with account 800 in two fiscal years.
        DECLenFUNCTIES::fappDATA = m_dir.path();
        createDatabaseFile((m_dir.path() / "data.sqlite").string(),
            { "CREATE TABLE Grootboek (accID TEXT, accDesc TEXT, accTp TEXT, companyIdent TEXT, fiscalYear TEXT)",
                "INSERT INTO Grootboek VALUES ('800', 'Omzet', 'P', 'A', '2023'), ('1802', 'Kas', 'B', 'A', '2023'),"
                " ('200', 'Bank''s rekening', 'B', 'A', '2023'), ('1000', '100% debiteuren', 'B', 'A', '2023'),"
                " ('800', 'Omzet', 'P', 'A', '2024')" });
        m_window = WindowSelectgrootboek::instance();
        m_list = m_window->LBselectGrootboek();
    }
    void TearDown() override
    {
        // The QPointer is null once its window is gone, so this also works after a test that
        // closed it. Clearing the shared folder keeps this test's path from reaching the next one.
        delete m_window.data();
        DECLenFUNCTIES::fappDATA.clear();
    }

    std::vector<std::string> column(int c) const
    {
        std::vector<std::string> texts;
        // Starts at 1 because row 0 is the filter row.
        for (int r = 1; r < m_list->rowCount(); ++r)
            texts.push_back(m_list->item(r, c)->text().toStdString());
        return texts;
    }
    // Types into a cell of the filter row and leaves it.
    void type(int c, const QString& text)
    {
        m_list->setCurrentCell(0, c);
        m_list->editItem(m_list->item(0, c));
        // The open cell editor is the QLineEdit found here. Emitting the delegate's signals by
        // hand commits and closes it as leaving the cell would. Its deletion is only queued, so it
        // is carried out at once; otherwise the next call could find the old editor.
        auto* editor = m_list->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        emit m_list->itemDelegate()->commitData(editor);
        emit m_list->itemDelegate()->closeEditor(editor);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TempDir m_dir;
    QPointer<WindowSelectgrootboek> m_window;
    // Belongs to the window, so it must be fetched again after a new window is made.
    QTableWidget* m_list = nullptr;
};

} // namespace

TEST_F(AccountChooserTest, OpensWithThePaintedEditableFilterRowAboveEveryAccount)
{
    EXPECT_EQ(m_window->windowTitle(), "Selecteer Grootboekrekening");
    EXPECT_EQ(m_window->size(), QSize(808, 574));
    EXPECT_EQ(m_list->horizontalHeaderItem(1)->text(), "Grootboeknaam");
    for (int c = 0; c < 3; ++c) {
        QTableWidgetItem* cell = m_list->item(0, c);
        EXPECT_TRUE(cell->flags() & Qt::ItemIsEditable);
        EXPECT_EQ(cell->background().color(), QColor(0xCC, 0xE5, 0xFF));
        EXPECT_EQ(cell->data(Qt::UserRole).toString(), "invul");
    }
    // Every administration's accounts, in stored order.
    EXPECT_EQ(column(0), (std::vector<std::string> { "800", "1802", "200", "1000", "800" }));
    EXPECT_FALSE(m_list->item(1, 0)->flags() & Qt::ItemIsEditable);
}

TEST_F(AccountChooserTest, FilterCellsNarrowTheListWithBoundContainsConditions)
{
    struct Case {
        int column;
        QString text;
        std::vector<std::string> accounts;
    };
    const Case cases[] = {
        { 0, "80", { "800", "1802", "800" } },
        { 2, "p", { "800", "800" } }, // both conditions, any letter case
        { 2, "", { "800", "1802", "800" } },
        { 0, "", { "800", "1802", "200", "1000", "800" } },
        { 1, "Bank's", { "200" } }, // a quote is a plain character
        { 1, "100%", { "1000" } }, // % keeps its LIKE meaning
        { 1, "'; DROP TABLE Grootboek; --", {} },
        { 1, "", { "800", "1802", "200", "1000", "800" } },
    };
    // The cells keep their text between cases, so the order matters: 80 in column 0 also matches
    // 1802, p in column 2 then leaves only the two rows of 800, and clearing it brings 1802 back.
    // The DROP TABLE text matches no name, and the case after it shows that the table is still
    // there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        type(c.column, c.text);
        EXPECT_EQ(column(0), c.accounts);
    }
    // The filter is held with its values apart from the statement.
    type(0, "8");
    EXPECT_EQ(m_window->filter().sql, "accID LIKE ?");
    EXPECT_EQ(m_window->filter().values, std::vector<std::string> { "%8%" });
}

TEST_F(AccountChooserTest, HeadingSortKeepsTheFilterRowOnTop)
{
    type(1, "e");
    // The first click sorts descending and the second ascending, both as text, so 1000 comes
    // before 200. Account 1802 is absent because Kas has no e.
    m_list->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(column(0), (std::vector<std::string> { "800", "800", "200", "1000" }));
    m_list->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(column(0), (std::vector<std::string> { "1000", "200", "800", "800" }));
    EXPECT_EQ(m_list->item(0, 1)->text(), "e");
    EXPECT_EQ(m_list->item(0, 1)->data(Qt::UserRole).toString(), "invul");
    EXPECT_TRUE(m_list->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(m_list->item(0, 0)->background().color(), QColor(0xCC, 0xE5, 0xFF));
    // Another column starts descending; a filter change refills in stored order.
    m_list->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(m_list->item(1, 1)->text(), "Omzet");
    type(1, "");
    EXPECT_EQ(column(0), (std::vector<std::string> { "800", "1802", "200", "1000", "800" }));
}

TEST_F(AccountChooserTest, AnswersOfOkAnnulerenAndTheCloseBox)
{
    struct Case {
        int selectedRow; // -1: none
        QString typed;
        const char* button; // nullptr: the close box
        std::string answer;
    };
    const Case cases[] = {
        { 2, "", "PBok", "1802" },
        { -1, "", "PBok", "" },
        { 0, "80", "PBok", "80" },
        { 1, "", "PBannuleren", "**ANUL**" },
        { 1, "", nullptr, "niets gekozen" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The old window must go first, so that instance makes a new one with an empty filter.
        delete m_window.data();
        // No button gives this value, so it remains when no answer is sent, as with the close box,
        // and differs from the empty answer of OK without a selection. With the filter row
        // selected, OK answers the typed text, 80.
        std::string answer = "niets gekozen";
        m_window = WindowSelectgrootboek::instance();
        QObject::connect(m_window.data(), &WindowSelectgrootboek::answered,
            [&answer](const std::string& account) { answer = account; });
        m_list = m_window->LBselectGrootboek();
        m_window->show();
        if (!c.typed.isEmpty())
            type(0, c.typed);
        if (c.selectedRow >= 0)
            m_list->selectRow(c.selectedRow);
        if (c.button)
            m_window->findChild<QPushButton*>(c.button)->click();
        else
            m_window->close();
        EXPECT_EQ(answer, c.answer);
        // Closing only queues the deletion, so it is carried out here before the pointer is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_window.isNull()); // closing ends the window
        m_window = WindowSelectgrootboek::instance();
        EXPECT_NE(m_window.data(), nullptr);
    }
}

TEST_F(AccountChooserTest, EscapeLeavesTheChooserOpenAndAnswersNothing)
{
    std::string answer = "niets gekozen";
    QObject::connect(
        m_window.data(), &WindowSelectgrootboek::answered, [&answer](const std::string& account) { answer = account; });
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.data()));
    QTest::keyClick(m_window.data(), Qt::Key_Escape);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(answer, "niets gekozen");
}

TEST_F(AccountChooserTest, WithoutAccountsOnlyTheFilterRowShows)
{
    // The list was filled when the window opened, so a new window is needed to show a ledger
    // without its table.
    delete m_window.data();
    createDatabaseFile((m_dir.path() / "data.sqlite").string(), { "DROP TABLE Grootboek" });
    m_window = WindowSelectgrootboek::instance();
    EXPECT_EQ(m_window->LBselectGrootboek()->rowCount(), 1);
}

// A filter whose query fails leaves no rows of the filter before and says why.
TEST_F(AccountChooserTest, AFailedQueryEmptiesTheListAndSaysSo)
{
    ASSERT_EQ(m_list->rowCount(), 6);
    // The file is no longer a SQLite database, so the next query fails. The message box then holds
    // up type until it is closed, which is why the timer starts first; it looks every 10 ms,
    // copies the text and accepts the box.
    tallyrin::testing::writeFile((m_dir.path() / "data.sqlite").string(), std::string(4096, 'x'));
    QString said;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->accept();
        }
    });
    answer.start(10);
    type(0, "80");
    EXPECT_TRUE(said.startsWith("Fout bij het lezen van de grootboekrekeningen. Fout : ")) << said.toStdString();
    EXPECT_EQ(m_list->rowCount(), 1);
    EXPECT_EQ(m_list->item(0, 0)->data(Qt::UserRole).toString(), "invul");
}

TEST_F(AccountChooserTest, ChooseLedgerAccountReturnsTheAnswerOfTheModalChooser)
{
    const struct {
        const char* button; // nullptr: the close box
        std::string answer;
    } cases[] = {
        { "PBok", "1802" },
        { "PBannuleren", "**ANUL**" },
        { nullptr, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Queued before the call, because chooseLedgerAccount does not return until the chooser
        // closes; the lambda runs in the event loop of that wait. Row 2 is account 1802, yet the
        // close box gives an empty string although that row is selected.
        QTimer::singleShot(0, [&c] {
            auto* chooser = qobject_cast<WindowSelectgrootboek*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            chooser->LBselectGrootboek()->selectRow(2);
            if (c.button)
                chooser->findChild<QPushButton*>(c.button)->click();
            else
                chooser->close();
        });
        EXPECT_EQ(chooseLedgerAccount(nullptr), c.answer);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
