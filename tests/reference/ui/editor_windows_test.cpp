/*
 * Drives the account-kind window, the journal window, the unsaved-changes question and the editor
 * menu against an EditorDatabase. Answers replaces the dialogs with scripted replies and records
 * what was asked or told, so no test waits for a user. A test fills the replies, builds a window
 * on the fixture's file, acts through its buttons, choices and handlers, then compares the lists
 * shown with the rows stored. Two tests open real modal dialogs; there a timer set beforehand does
 * the clicking from inside the dialog's own event loop.
 */
#include "reference/ui/account_kind_window.h"
#include "reference/ui/editor_menu.h"
#include "reference/ui/editor_support.h"
#include "reference/ui/journal_window.h"

#include "core/shared_state.h"
#include "core/ui/menu_openers.h"
#include "reference/editor_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace tallyrin;
using namespace tallyrin::reference;
using namespace tallyrin::testing;
using Rows = std::vector<std::string>;

namespace {

// The editors' dialogs answered from lists; what they were asked is kept.
struct Answers {
    QStringList texts; // the input dialog's answers, in turn
    // Used up from the front. Once empty, the question is answered with Cancel, and unsavedAsked
    // still counts it.
    std::vector<UnsavedAnswer> unsaved;
    std::vector<bool> deletions;
    QStringList messages;
    QStringList questions;
    int unsavedAsked = 0;

    // The callbacks hold this object by pointer, so an Answers must outlive the windows built on
    // its services; the tests declare it first for that reason. Replies are looked up at the
    // moment of asking, so a test may refill the lists while a window is open.
    EditorServices services(const std::filesystem::path& database)
    {
        EditorServices s;
        s.database = database;
        s.askUnsaved = [this](QWidget*) {
            ++unsavedAsked;
            return unsaved.empty() ? UnsavedAnswer::Cancel : take(unsaved);
        };
        s.askText = [this](QWidget*, const QString& prompt, const QString& initial) {
            // Prompt and prefilled text are kept as one string, such as "Pas omschrijving
            // aan:=Kas", so a single comparison checks both.
            questions << prompt + "=" + initial;
            return texts.isEmpty() ? QString() : texts.takeFirst();
        };
        s.message = [this](QWidget*, const QString& text) { messages << text; };
        s.confirmDeletion = [this](QWidget*, const QString& text, const QString& explanation) {
            questions << text + "\n" + explanation;
            // With no reply left the deletion is refused. The emptiness test has to come first,
            // because take() may not be called on an empty list.
            return !deletions.empty() && take(deletions);
        };
        return s;
    }

    // Removes and returns the first element; the list must not be empty. The copy is declared as T
    // rather than auto because front() of a vector<bool> gives a proxy into the vector, which
    // would no longer stand for the removed value after the erase.
    template <typename T> static T take(std::vector<T>& list)
    {
        T first = list.front();
        list.erase(list.begin());
        return first;
    }
};

// Texts of one column in the order shown, so comparisons check the row order as well as the
// contents.
QStringList column(const QTreeWidget* list, int c)
{
    QStringList out;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        out << list->topLevelItem(row)->text(c);
    return out;
}

QStringList items(const QComboBox* choice)
{
    QStringList out;
    for (int i = 0; i < choice->count(); ++i)
        out << choice->itemText(i);
    return out;
}

// Replaces the selection rather than adding to it. Rows are positions in the list as it stands
// now, and each must exist, since topLevelItem() gives null beyond the last row.
void selectRows(QTreeWidget* list, std::initializer_list<int> rows)
{
    list->clearSelection();
    for (int row : rows)
        list->topLevelItem(row)->setSelected(true);
}

// Stored kinds as "accID:accTp" in rowid order, independent of how a window sorts or splits them.
// IFNULL keeps a null kind ("9100:<null>") apart from an empty one ("9000:"); without it the whole
// concatenation would become null.
Rows kinds(const EditorDatabase& w, const char* company, const char* year)
{
    return w.q(std::string("SELECT accID || ':' || IFNULL(accTp, '<null>') FROM Grootboek WHERE companyIdent = '")
        + company + "' AND fiscalYear = '" + year + "' ORDER BY rowid");
}

// Clicks each button of the real message box once and checks the answer it gives, along with the
// box's texts, icon and default button.
TEST(UnsavedChangesQuestion, ThreeAnswers)
{
    struct Case {
        const char* button; // caption clicked; "" for the cancel button
        UnsavedAnswer answer;
    };
    const Case cases[] = {
        { "Opslaan", UnsavedAnswer::Save },
        { "Niet opslaan", UnsavedAnswer::DontSave },
        { "", UnsavedAnswer::Cancel },
    };
    for (const auto& c : cases) {
        QString text;
        QString explanation;
        // Must be scheduled before askUnsavedChanges(), which blocks until the box closes. The
        // timer fires in the box's own event loop, while the captured locals are still alive, and
        // its click is what lets the call return.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            explanation = box->informativeText();
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->defaultButton()->text(), "Opslaan");
            // Cancel is found by its standard button instead of a caption. The loop then replaces
            // it only when the case names a caption, so "" leaves it as the target.
            QAbstractButton* target = box->button(QMessageBox::Cancel);
            for (QAbstractButton* button : box->buttons()) {
                if (*c.button && button->text() == c.button)
                    target = button;
            }
            target->click();
        });
        EXPECT_EQ(askUnsavedChanges(nullptr), c.answer) << c.button;
        EXPECT_EQ(text, kUnsavedChangesText);
        EXPECT_EQ(explanation, kUnsavedChangesExplanation);
    }
}

TEST(WindowACCTP, OpensOnTheFirstAdministrationAndMovesAndSavesKinds)
{
    EditorDatabase w;
    Answers a;
    WindowACCTP window(a.services(w.file));
    EXPECT_EQ(window.windowTitle(), "Grootboekrekening soort bewerken");
    EXPECT_EQ(window.size(), QSize(1046, 616));
    EXPECT_EQ(items(window.PMcompanyID()), (QStringList { "A", "B" }));
    EXPECT_EQ(items(window.PMyear()), (QStringList { "2024", "2025" }));
    // Only kinds P and p go to the result list. The balance list takes the rest: B and b, but also
    // empty (9000), null (9100) and M (7000).
    EXPECT_EQ(column(window.LBgrootboekBAL(), 0), (QStringList { "1000", "9000", "9100", "7000", "4000" }));
    EXPECT_EQ(column(window.LBgrootboekRES(), 0), (QStringList { "8000", "O'Brien" }));
    EXPECT_EQ(column(window.LBgrootboekRES(), 2), (QStringList { "P", "p" }));

    window.PBremoveField()->click(); // nothing selected
    EXPECT_FALSE(window.bChanged());
    // Rows 0, 2 and 3 are 1000, 9100 and 7000. They are added below the rows already in the result
    // list, in the order they had here.
    selectRows(window.LBgrootboekBAL(), { 0, 2, 3 });
    window.PBremoveField()->click();
    EXPECT_TRUE(window.bChanged());
    EXPECT_EQ(column(window.LBgrootboekBAL(), 0), (QStringList { "9000", "4000" }));
    EXPECT_EQ(column(window.LBgrootboekRES(), 0), (QStringList { "8000", "O'Brien", "1000", "9100", "7000" }));
    EXPECT_EQ(column(window.LBgrootboekRES(), 2), (QStringList { "P", "p", "B", "", "M" })); // old kinds shown
    // A move exists only in the window until it is saved, so the table still holds the kinds it
    // had on opening.
    EXPECT_EQ(
        kinds(w, "A", "2024"), (Rows { "1000:B", "8000:P", "O'Brien:p", "9000:", "9100:<null>", "7000:M", "4000:b" }));

    window.PBopslaan()->click();
    EXPECT_FALSE(window.bChanged());
    // Saving writes the kind of the list an account stands in, for all listed accounts and not
    // just the moved ones: 9000 goes from empty to B, 4000 from b to B and O'Brien from p to P
    // without having been moved.
    EXPECT_EQ(
        kinds(w, "A", "2024"), (Rows { "1000:P", "8000:P", "O'Brien:P", "9000:B", "9100:P", "7000:P", "4000:B" }));
    EXPECT_FALSE(w.cached());
    EXPECT_TRUE(a.messages.isEmpty());

    // "Zonder Tp P/B" lists only accounts of neither kind: now none.
    window.PMgrbtoonkeuze()->setCurrentIndex(1);
    EXPECT_EQ(window.LBgrootboekBAL()->topLevelItemCount(), 0);
    EXPECT_EQ(window.LBgrootboekRES()->topLevelItemCount(), 0);
}

// Moves account 1000, then chooses company B, once for each answer and once with a save that
// fails. The switch goes through only when the moves were saved or given up; otherwise the choice
// returns to A with the move still pending.
TEST(WindowACCTP, SwitchWithPendingMovesFollowsTheAnswer)
{
    struct Case {
        UnsavedAnswer answer;
        bool failingSave;
        QString companyShown;
        Rows storedA;
        bool changedAfter;
        // Whether a message about the failed save is expected.
        bool told;
    };
    const Rows untouched { "1000:B", "8000:P", "O'Brien:p", "9000:", "9100:<null>", "7000:M", "4000:b" };
    // Only 1000 was moved. 9100 and 7000 become B because they stayed in the balance list when it
    // was saved.
    const Rows saved { "1000:P", "8000:P", "O'Brien:P", "9000:B", "9100:B", "7000:B", "4000:B" };
    const Case cases[] = {
        { UnsavedAnswer::Save, false, "B", saved, false, false },
        { UnsavedAnswer::DontSave, false, "B", untouched, false, false },
        { UnsavedAnswer::Cancel, false, "A", untouched, true, false },
        { UnsavedAnswer::Save, true, "A", untouched, true, true },
    };
    for (const auto& c : cases) {
        EditorDatabase w;
        // One account that cannot be stored must undo the whole save: the case expects all of A's
        // kinds as they were, including that of the moved 1000.
        if (c.failingSave)
            w.failOn("Grootboek", "accID", "4000");
        Answers a;
        a.unsaved = { c.answer };
        WindowACCTP window(a.services(w.file));
        selectRows(window.LBgrootboekBAL(), { 0 });
        window.PBremoveField()->click();
        window.PMcompanyID()->setCurrentIndex(1);
        EXPECT_EQ(a.unsavedAsked, 1);
        EXPECT_EQ(window.PMcompanyID()->currentText(), c.companyShown);
        // The window's own idea of the administration has to agree with the choice shown, also
        // after the choice was set back to A.
        EXPECT_EQ(window.selected().companyIdent, c.companyShown.toStdString());
        EXPECT_EQ(kinds(w, "A", "2024"), c.storedA);
        EXPECT_EQ(window.bChanged(), c.changedAfter);
        // Fatal on a wrong count, because the first message is indexed below.
        ASSERT_EQ(a.messages.size(), c.told ? 1 : 0);
        if (c.told) {
            EXPECT_TRUE(a.messages[0].startsWith(kSaveFailedText)) << a.messages[0].toStdString();
            // The message carries the cause behind its fixed opening text.
            EXPECT_TRUE(a.messages[0].contains("kapot"));
        }
        if (c.companyShown == "A") {
            // Still the pending move, under the administration shown.
            EXPECT_EQ(column(window.LBgrootboekRES(), 0), (QStringList { "8000", "O'Brien", "1000" }));
        } else {
            EXPECT_EQ(column(window.LBgrootboekBAL(), 0), QStringList {}); // B has no 2024 accounts
        }
        // None of the four outcomes may touch the accounts of the other administration.
        EXPECT_TRUE(kinds(w, "B", "2025") == (Rows { "1000:B", "2000:<null>" }));
    }
}

TEST(WindowACCTP, ShowChoiceRefillsAfterTheQuestion)
{
    EditorDatabase w;
    Answers a;
    // Used in this order: the first change of the show choice is cancelled, the second one saves.
    a.unsaved = { UnsavedAnswer::Cancel, UnsavedAnswer::Save };
    WindowACCTP window(a.services(w.file));
    selectRows(window.LBgrootboekBAL(), { 1 }); // 9000, no kind
    window.PBremoveField()->click();
    window.PMgrbtoonkeuze()->setCurrentIndex(1);
    EXPECT_EQ(window.PMgrbtoonkeuze()->currentIndex(), 0); // cancelled: set back, moves kept
    EXPECT_EQ(column(window.LBgrootboekRES(), 0), (QStringList { "8000", "O'Brien", "9000" }));
    // Saved first: every listed account now has a kind, so none is shown.
    window.PMgrbtoonkeuze()->setCurrentIndex(1);
    // One question for each attempt. Putting the choice back after the cancel must not ask again,
    // or it would count a third question and use up the Save meant for the second attempt.
    EXPECT_EQ(a.unsavedAsked, 2);
    EXPECT_FALSE(window.bChanged());
    // The moved 9000 is stored as P, and 9100 and 7000 as B for the list they stayed in. With that
    // no account lacks P or B, which is why both lists come up empty after the refill.
    EXPECT_EQ(
        kinds(w, "A", "2024"), (Rows { "1000:B", "8000:P", "O'Brien:P", "9000:P", "9100:B", "7000:B", "4000:B" }));
    EXPECT_EQ(window.LBgrootboekBAL()->topLevelItemCount(), 0);
    EXPECT_EQ(window.LBgrootboekRES()->topLevelItemCount(), 0);
}

TEST(WindowACCTP, DescriptionsAndIdentifiers)
{
    EditorDatabase w;
    Answers a;
    WindowACCTP window(a.services(w.file));
    QTreeWidget* balance = window.LBgrootboekBAL();

    // The apostrophes must arrive in the database as plain text. The empty second reply counts as
    // a cancelled dialog.
    a.texts = { "Kas 'centraal'", "" };
    window.DoubleClick(balance, 0);
    window.DoubleClick(window.LBgrootboekRES(), 1); // cancelled
    window.DoubleClick(balance, 99); // below the rows: nothing asked
    EXPECT_EQ(a.questions, (QStringList { "Pas omschrijving aan:=Kas", "Pas omschrijving aan:=Quote" }));
    EXPECT_EQ(balance->topLevelItem(0)->text(1), "Kas 'centraal'");
    // The query spans all administrations: three rows have the id 1000, and only the one of the
    // administration shown gets the new description.
    EXPECT_EQ(w.q("SELECT accDesc FROM Grootboek WHERE accID = '1000' ORDER BY rowid"),
        (Rows { "Kas 'centraal'", "Kas", "Kas B" }));

    // An id another account holds is refused; its own id changes nothing and
    // is done; a free one renames through the lines.
    a.texts = { "9000", "1000", "1001" };
    window.LBgrootboekBAL_ContextualMenuAction("Pas AccID aan", 0, 0);
    EXPECT_EQ(balance->topLevelItem(0)->text(0), "1000");
    window.LBgrootboekBAL_ContextualMenuAction("Pas AccID aan", 0, 0);
    EXPECT_EQ(balance->topLevelItem(0)->text(0), "1000");
    window.LBgrootboekBAL_ContextualMenuAction("Pas AccID aan", 0, 0);
    EXPECT_EQ(balance->topLevelItem(0)->text(0), "1001");
    EXPECT_EQ(a.messages, (QStringList { kAccountIdTakenText, kAccountIdDoneText, kAccountIdDoneText }));
    // The transaction lines follow the account to its new id, while the same id elsewhere stays
    // 1000, as the next check shows.
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Transactieregels WHERE accID = '1001'"), Rows { "4" });
    EXPECT_EQ(
        w.q("SELECT accID FROM Grootboek WHERE accDesc LIKE 'Kas%' ORDER BY rowid"), (Rows { "1001", "1000", "1000" }));

    // This cell is the description of account 9000, whose text really is "Leeg"; it is not a sign
    // of an empty cell.
    window.LBgrootboekBAL_ContextualMenuAction("Cel naar klembord", 1, 1);
    EXPECT_EQ(QApplication::clipboard()->text(), "Leeg");
    window.LBgrootboekBAL_ContextualMenuAction("Cel naar klembord", 0, 0);
    EXPECT_EQ(QApplication::clipboard()->text(), "1001");
}

// Long names are shown whole where the list has room: the columns take their
// texts' width within the list.
TEST(EditorWindows, ListColumnsTakeTheirTextsWidthWithinTheList)
{
    EditorDatabase w;
    // Both long texts are stored before the windows are built, since the lists are filled on
    // opening.
    w.exec("UPDATE Grootboek SET accDesc = 'Huur bedrijfsgebouwen en terreinen' WHERE accID = '1000'");
    w.exec("UPDATE Dagboek SET desc = 'Bankrekening zakelijke spaarrekening Rabobank' WHERE jrnID = '20'");
    Answers a;
    WindowACCTP kinds(a.services(w.file));
    WindowJOURNAL journals(a.services(w.file));
    for (QWidget* window : std::initializer_list<QWidget*> { &kinds, &journals }) {
        window->show();
        // show() alone does not finish the layout. The pending events have to run before column
        // and viewport widths mean anything.
        QCoreApplication::processEvents();
    }
    for (QTreeWidget* list : { kinds.LBgrootboekBAL(), journals.LBjournaalBAL() }) {
        SCOPED_TRACE(list->objectName().toStdString());
        // An empty list would pass the width checks below without testing anything.
        ASSERT_GT(list->topLevelItemCount(), 0);
        int total = 0;
        for (int c = 0; c < list->columnCount(); ++c) {
            total += list->columnWidth(c);
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QString text = list->topLevelItem(row)->text(c);
                EXPECT_GE(list->columnWidth(c), list->fontMetrics().horizontalAdvance(text)) << text.toStdString();
            }
        }
        // The viewport leaves out the frame and any vertical scroll bar, so a total within it
        // means the columns fit without sideways scrolling.
        EXPECT_LE(total, list->viewport()->width());
    }
}

TEST(WindowJOURNAL, ListsTooltipsAndDescriptions)
{
    EditorDatabase w;
    Answers a;
    WindowJOURNAL window(a.services(w.file));
    EXPECT_EQ(window.windowTitle(), "Journaalboeken bewerken");
    EXPECT_EQ(window.size(), QSize(646, 616));
    QTreeWidget* list = window.LBjournaalBAL();
    // The last number ends in a blank, and the list keeps it. The description edit below must
    // match that stored number exactly to find its row.
    EXPECT_EQ(column(list, 0), (QStringList { "20", "10", "30", "40 " }));
    EXPECT_EQ(list->topLevelItem(1)->toolTip(2), "Memoriaal");
    EXPECT_EQ(list->topLevelItem(2)->toolTip(2), "");
    EXPECT_EQ(list->topLevelItem(1)->toolTip(0), "");

    a.texts = { "Spatie 'nieuw'" };
    window.LBjournaalBAL_DoubleClick(3);
    EXPECT_EQ(list->topLevelItem(3)->text(1), "Spatie 'nieuw'");
    EXPECT_EQ(w.q("SELECT desc FROM Dagboek WHERE jrnID = '40 '"), Rows { "Spatie 'nieuw'" });

    window.PMcompanyID()->setCurrentIndex(1); // B has no 2024 journals
    EXPECT_EQ(list->topLevelItemCount(), 0);
    window.PMyear()->setCurrentIndex(1);
    EXPECT_EQ(column(list, 1), (QStringList { "Bank B" }));
    EXPECT_EQ(list->topLevelItem(0)->toolTip(2), "Ongedefineerd");
    // Descriptions are written at once, so switching company or year leaves nothing to ask about.
    EXPECT_EQ(a.unsavedAsked, 0);
}

TEST(WindowJOURNAL, DeletionOffersTheSelectedJournalsUntilOneIsDeleted)
{
    EditorDatabase w;
    Answers a;
    WindowJOURNAL window(a.services(w.file));
    QTreeWidget* list = window.LBjournaalBAL();
    // Puts a cache in place, so that the check after the deletion shows it was dropped.
    w.cache();

    // 20 cancelled, then 10 deleted; 30 is not offered after the reload.
    a.deletions = { false, true };
    selectRows(list, { 0, 1, 2 });
    window.LBjournaalBAL_ContextualMenuAction(kDeleteJournalCommand);
    // Three journals are selected but only two questions come: the deletion of 10 reloads the
    // list, and the selection goes with it.
    ASSERT_EQ(a.questions.size(), 2);
    EXPECT_EQ(a.questions[1],
        "Bevestiging verwijderen\nWeet u zeker dat u dit dagboek en de gerelateerde transacties wilt verwijderen?\n\n"
        "jrnID: 10\nfiscalYear: 2024\ncompanyIdent: A\n\nTe verwijderen records:\n- Dagboek: 1\n- Transacties: 1\n"
        "- Transactieregels: 1");
    EXPECT_EQ(a.messages, (QStringList { kJournalDeletedText }));
    EXPECT_EQ(column(list, 0), (QStringList { "20", "30", "40 " }));
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_FALSE(w.cached());
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Transactieregels WHERE jrnID = '10'"), Rows { "0" });

    // The trimmed number of "40 " finds nothing.
    a.messages.clear();
    // With 10 gone, row 2 is now "40 ".
    selectRows(list, { 2 });
    window.LBjournaalBAL_ContextualMenuAction(kDeleteJournalCommand);
    EXPECT_EQ(a.messages, (QStringList { kJournalNothingFoundText }));

    // Lines only: counted and deleted.
    a.deletions = { true };
    // Journal 50 has no Dagboek row and so is not in the list, hence the direct call. Its two
    // transaction lines are enough for the question to be asked and the deletion to succeed.
    EXPECT_TRUE(window.VerwijderDagboekMetTransacties("50", "2024", "A"));
    EXPECT_TRUE(a.questions.last().endsWith("- Dagboek: 0\n- Transacties: 0\n- Transactieregels: 2"));
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Transactieregels WHERE jrnID = '50'"), Rows { "0" });

    // A missing table: told, nothing deleted.
    a.messages.clear();
    // The scripted reply was used up by journal 50, so a question here would be refused. The
    // failure must therefore be reported without any confirmed deletion, and the four lines of
    // journal 20 stay.
    w.exec("DROP TABLE Transacties");
    selectRows(list, { 0 });
    window.LBjournaalBAL_ContextualMenuAction(kDeleteJournalCommand);
    ASSERT_EQ(a.messages.size(), 1);
    EXPECT_TRUE(a.messages[0].startsWith(kJournalDeleteFailedText)) << a.messages[0].toStdString();
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Transactieregels WHERE jrnID = '20'"), Rows { "4" });
}

TEST(EditorMenu, ItemsOpenTheirEditorsOnTheWorkingDatabase)
{
    EditorDatabase w;
    // A setting shared by the whole program. It points at the fixture's directory while the
    // openers run and is put back at the end, so that later tests find it as it was.
    const std::filesystem::path before = DECLenFUNCTIES::fappDATA;
    DECLenFUNCTIES::fappDATA = w.dir.path();
    registerEditorMenuOpeners({});
    const std::pair<const char*, const char*> cases[] = {
        { "MEMUrgsADD", "WindowRGSadd" },
        { "MIGRBsoortEDIT", "WindowACCTP" },
        { "MIJRNomschEDIT", "WindowJOURNAL" },
    };
    for (const auto& [item, window] : cases) {
        QString opened;
        // Stays -1 when the window has none of the three lists, which keeps that apart from a list
        // with 0 rows.
        int rows = -1;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            opened = modal->objectName();
            if (auto* list = modal->findChild<QTreeWidget*>("LBjournaalBAL"))
                rows = list->topLevelItemCount();
            if (auto* list = modal->findChild<QTreeWidget*>("LBgrootboekBAL"))
                rows = list->topLevelItemCount();
            if (auto* list = modal->findChild<QTreeWidget*>("LBgrootboek"))
                rows = list->topLevelItemCount();
            // Closing the dialog ends its event loop; until then open() below does not return.
            qobject_cast<QDialog*>(modal)->reject();
        });
        const MenuOpener open = menuOpener(item);
        ASSERT_TRUE(bool(open)) << item;
        open(nullptr);
        EXPECT_EQ(opened, window) << item;
        // The counts tie each window to the fixture's data: 5 accounts in the balance list, 4
        // journals, and 7 for WindowRGSadd, as many as A has accounts in 2024.
        EXPECT_EQ(rows,
            std::string(item) == "MIGRBsoortEDIT"       ? 5
                : std::string(item) == "MIJRNomschEDIT" ? 4
                                                        : 7)
            << item;
    }
    DECLenFUNCTIES::fappDATA = before;
}

} // namespace
