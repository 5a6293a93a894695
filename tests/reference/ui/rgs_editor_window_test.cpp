/*
 * Drives the RGS code editor window through its own widgets, against a database and a folder of
 * RGS lists. A harness supplies the callbacks through which the window asks and reports, so a test
 * queues answers beforehand and reads the messages afterwards. Drags are played by sending drag
 * events to the code tree's viewport, with a payload taken from the account list's selection.
 * Results are checked in the visible rows, in the window's dataset and in the stored tables. The
 * harness has to outlive the window, because the callbacks point back into it.
 */
#include "reference/ui/rgs_editor_window.h"

#include "reference/editor_fixture.h"
#include "reference/rgs_fixture.h"
#include "reference/rgs_mask.h"
#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <tuple>

// This file's names, apart from those of the files built with it.
namespace rgs_editor_window_test {

using namespace tallyrin;
using namespace tallyrin::reference;
using namespace tallyrin::testing;
using Rows = std::vector<std::string>;

namespace {

struct Harness {
    EditorDatabase w;
    // Answers to the question about unsaved links, used up from the front; asked counts each
    // question, also one that had no answer waiting.
    std::vector<UnsavedAnswer> unsaved;
    int asked = 0;
    QStringList messages;
    QString maskToOpen;
    QString maskToSave;

    Harness() { makeRgsFolder(w.dir.path() / "res"); }

    // The callbacks capture this, so a Harness must stay where it is while a window built from
    // them lives. The mask paths are read at the moment of the call, which lets a test change them
    // with the window open.
    EditorServices services()
    {
        EditorServices s;
        s.database = w.file;
        s.rgsFolder = w.dir.path() / "res";
        s.askUnsaved = [this](QWidget*) {
            ++asked;
            // An unplanned question is answered with Cancel, so it holds a switch back instead of
            // letting it pass unnoticed.
            if (unsaved.empty())
                return UnsavedAnswer::Cancel;
            const UnsavedAnswer answer = unsaved.front();
            unsaved.erase(unsaved.begin());
            return answer;
        };
        s.message = [this](QWidget*, const QString& text) { messages << text; };
        s.chooseMaskToOpen = [this](QWidget*) { return maskToOpen; };
        s.chooseMaskToSave = [this](QWidget*) { return maskToSave; };
        return s;
    }
};

// Searches level by level among the items that exist at this moment. The tree fills deeper folders
// when they are opened, so a code below a folder not yet opened gives nullptr. The comparison
// minds case, which keeps BLimKas and BLimkas apart.
QTreeWidgetItem* findCode(QTreeWidget* tree, const QString& code)
{
    QList<QTreeWidgetItem*> open;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        open << tree->topLevelItem(i);
    while (!open.isEmpty()) {
        QTreeWidgetItem* item = open.takeFirst();
        if (item->data(0, Qt::UserRole).toString() == code)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            open << item->child(i);
    }
    return nullptr;
}

// Codes of the direct children in tree order. An empty list can also mean a folder that has not
// been filled yet. The item must not be null, so look a code up after its parent was expanded.
QStringList children(QTreeWidgetItem* item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->data(0, Qt::UserRole).toString();
    return out;
}

// Texts of one column from top to bottom, so one comparison checks the order and the number of
// rows as well as their contents.
QStringList column(const QTreeWidget* list, int c)
{
    QStringList out;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        out << list->topLevelItem(row)->text(c);
    return out;
}

// Replaces the selection. Rows count from 0 in the list as it is shown now, so under a filter the
// same number can mean another account.
void selectRows(QTreeWidget* list, std::initializer_list<int> rows)
{
    list->clearSelection();
    for (int row : rows)
        list->topLevelItem(row)->setSelected(true);
}

// The rectangle is in viewport coordinates, which is why the drag events are sent to the viewport
// and not to the tree. It needs a row whose parent folders are open.
QPoint centre(RgsCodeTree* tree, QTreeWidgetItem* item)
{
    return tree->visualItemRect(item).center();
}

// A drag of `data` entering the code tree and moving over `over`, as the
// windowing system delivers it; whether the tree would take a drop there.
bool hover(RgsCodeTree* tree, const QMimeData* data, QTreeWidgetItem* over)
{
    // sendEvent returns after the event was handled, so the accepted flags can be read straight
    // away. The hover counts when both the enter and the move were accepted.
    QDragEnterEvent enter(centre(tree, over), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(centre(tree, over), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    return enter.isAccepted() && move.isAccepted();
}

// The same drag then dropped on `target`; whether the drop was taken.
bool dragAndDrop(RgsCodeTree* tree, const QMimeData* data, QTreeWidgetItem* over, QTreeWidgetItem* target)
{
    // The drop is sent even when the hover was refused, so a refusal by the drop itself is tested
    // too. The target's centre is worked out after the hover, which may have opened a folder and
    // moved the rows.
    hover(tree, data, over);
    QDropEvent drop(centre(tree, target), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    return drop.isAccepted();
}

// Reads the links as stored, not as shown, in rowid order. A NULL link becomes <null> to keep it
// apart from an empty text, and blanks around a code stay visible.
Rows links(const EditorDatabase& w, const char* company, const char* year)
{
    return w.q(
        std::string("SELECT accID || ':' || IFNULL(leadReference, '<null>') FROM Grootboek WHERE companyIdent = '")
        + company + "' AND fiscalYear = '" + year + "' ORDER BY rowid");
}

TEST(WindowRGSadd, OpensOnRgs37WithTheTopOfTheTreeAndDescribedCodes)
{
    Harness h;
    WindowRGSadd window(h.services());
    EXPECT_EQ(window.windowTitle(), "RGScodes bewerken");
    EXPECT_EQ(window.size(), QSize(1088, 616));
    // The stored version of this administration is RGS 3.5, as the tests of version switches show;
    // the window opens on 3.7 all the same.
    EXPECT_EQ(window.PMrgsSoort()->currentText(), "RGS 3.7");
    EXPECT_EQ(window.PMrgsSoort()->count(), 11);
    EXPECT_EQ(window.sRGSversionSelected(), "37");
    EXPECT_EQ(window.selected().companyIdent, "A");
    EXPECT_EQ(window.selected().fiscalYear, "2024");
    EXPECT_EQ(window.LBgrootboek()->headerItem()->text(4), "RGSomschrijving");
    EXPECT_EQ(
        column(window.LBgrootboek(), 0), (QStringList { "1000", "8000", "O'Brien", "9000", "9100", "7000", "4000" }));
    // The third code is stored with blanks around it and is still described. The fourth,
    // BIvaKouVvpXYZ, is unknown as a whole and takes the text of its first ten characters,
    // BIvaKouVvp. An account without a code and one with the unknown ZZZ stay empty.
    EXPECT_EQ(column(window.LBgrootboek(), 4),
        (QStringList { "Kasmiddelen", "", "Netto-omzet opbrengsten", "Verkrijgingsprijs", "", "", "" }));

    // Levels 1 and 2 at once; the rest when a folder opens.
    RgsCodeTree* tree = window.LBrgs();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(children(tree->topLevelItem(0)), (QStringList { "BIva", "BLim" }));
    EXPECT_EQ(children(tree->topLevelItem(1)), (QStringList { "WOmz", "WPer" }));
    QTreeWidgetItem* biva = findCode(tree, "BIva");
    // No children here means not filled yet, not a code without children: the two below it appear
    // on expanding.
    EXPECT_EQ(biva->childCount(), 0);
    tree->expandItem(biva);
    EXPECT_EQ(children(biva), (QStringList { "BIvaKou", "BIvaGoo" }));
    QTreeWidgetItem* kou = findCode(tree, "BIvaKou");
    tree->expandItem(kou);
    EXPECT_EQ(children(kou), (QStringList { "BIvaKouVvp", "BIvaKouAfs" }));
    // A folder that is not filled has no children either, so the indicator policy is what marks a
    // real end of the tree.
    EXPECT_EQ(kou->child(0)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // Opening a folder a second time must not add its children again.
    tree->collapseItem(biva);
    tree->expandItem(biva);
    EXPECT_EQ(children(biva), (QStringList { "BIvaKou", "BIvaGoo" }));
    // Codes that differ in case open their own rows.
    QTreeWidgetItem* blim = findCode(tree, "BLim");
    tree->expandItem(blim);
    EXPECT_EQ(children(blim), (QStringList { "BLimKas", "BLimkas" }));
    tree->expandItem(findCode(tree, "BLimkas"));
    // BIvaKouOud hangs under BLimkas and was absent from the children of BIvaKou above, so a
    // parent cannot be worked out from the letters of a code.
    EXPECT_EQ(children(findCode(tree, "BLimkas")), (QStringList { "BLimkasKle", "BIvaKouOud" }));
}

// The account list's columns are as wide as their texts where the list has
// room, so a name is never cut while room is left beside it.
TEST(WindowRGSadd, AccountColumnsTakeTheirTextsWidthWithinTheList)
{
    Harness h;
    h.w.exec("UPDATE Grootboek SET accDesc = 'Huur bedrijfsgebouwen en terreinen' WHERE accID = '8000'");
    WindowRGSadd window(h.services());
    window.show();
    // The columns are measured after the window was shown and its pending events have run, since
    // the viewport need not have its final width before that.
    QCoreApplication::processEvents();
    QTreeWidget* list = window.LBgrootboek();
    const QFontMetrics metrics = list->fontMetrics();
    const int room = list->viewport()->width();
    int total = 0;
    for (int c = 0; c < list->columnCount(); ++c) {
        total += list->columnWidth(c);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QString text = list->topLevelItem(row)->text(c);
            EXPECT_GE(list->columnWidth(c), metrics.horizontalAdvance(text)) << text.toStdString();
        }
    }
    EXPECT_LE(total, room);
    EXPECT_EQ(list->topLevelItem(1)->toolTip(1), "Huur bedrijfsgebouwen en terreinen");

    // Names too long for the list: a heading wider than its column's texts
    // gives way first, shown shortened with its whole title as its tip.
    h.w.exec("UPDATE Grootboek SET accDesc = '" + std::string(60, 'n') + " " + std::string(40, 'm') + "'");
    WindowRGSadd narrow(h.services());
    narrow.show();
    QCoreApplication::processEvents();
    QTreeWidget* cut = narrow.LBgrootboek();
    const int kindColumn = 2;
    const int letter = metrics.horizontalAdvance(cut->topLevelItem(0)->text(kindColumn));
    // sectionSizeHint is the width the heading itself asks for. The column ends below that but not
    // below the width of its cell text, so the heading is cut and the data is not.
    EXPECT_LT(cut->columnWidth(kindColumn), cut->header()->sectionSizeHint(kindColumn));
    EXPECT_GE(cut->columnWidth(kindColumn), letter);
    EXPECT_EQ(cut->headerItem()->toolTip(kindColumn), "Balans/Resultaat");
    EXPECT_EQ(cut->headerItem()->toolTip(1), QString());

    // The code tree scrolls sideways instead of cutting a long description,
    // and shows it whole as its tip.
    QTreeWidget* tree = window.LBrgs();
    EXPECT_EQ(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(tree->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    ASSERT_GT(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->topLevelItem(0)->toolTip(0), tree->topLevelItem(0)->text(0));

    // The user can still narrow a column.
    list->header()->resizeSection(1, 40);
    EXPECT_EQ(list->columnWidth(1), 40);
}

TEST(WindowRGSadd, DraggedAccountsTakeTheCodeTheyAreDroppedOn)
{
    Harness h;
    WindowRGSadd window(h.services());
    window.show();
    RgsCodeTree* tree = window.LBrgs();
    RgsAccountList* accounts = window.LBgrootboek();

    // Rows 1 and 6 are the accounts 8000 and 4000, neither of which has a link yet.
    selectRows(accounts, { 1, 6 });
    // The caller owns the payload. One payload serves the hover and the drop below, so handling a
    // drag must not use it up.
    std::unique_ptr<QMimeData> payload(accounts->selectionPayload());
    ASSERT_NE(payload, nullptr);
    // Escape does not close the window with its links.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());

    // Hovering over the closed folder opens it; the drop lands on a level-3 code.
    QTreeWidgetItem* biva = findCode(tree, "BIva");
    ASSERT_FALSE(biva->isExpanded());
    EXPECT_TRUE(hover(tree, payload.get(), biva));
    // The folder is open as soon as the move was handled, with no event loop run in between, so
    // this does not hang on a timer.
    EXPECT_TRUE(biva->isExpanded());
    EXPECT_EQ(children(biva), (QStringList { "BIvaKou", "BIvaGoo" }));

    QTreeWidgetItem* goodwill = findCode(tree, "BIvaGoo");
    EXPECT_FALSE(window.bChanged());
    EXPECT_TRUE(dragAndDrop(tree, payload.get(), goodwill, goodwill));
    EXPECT_TRUE(window.bChanged());
    EXPECT_EQ(column(accounts, 3),
        (QStringList { "BLimKas", "BIvaGoo", "  WOmzNop  ", "BIvaKouVvpXYZ", "", "ZZZ", "BIvaGoo" }));
    EXPECT_EQ(accounts->topLevelItem(1)->text(4), "Goodwill");
    // GetCell counts rows and columns from 1: list row 6, column 3 is cell (7, 4) here.
    EXPECT_EQ(window.grbDataset().GetCell(7, 4), "BIvaGoo");
    EXPECT_EQ(window.grbDataset().GetCell(7, 5), "Goodwill");

    // Drops from elsewhere are refused: plain text and another window's rows.
    QMimeData text;
    text.setText("8000|1|");
    Harness other;
    WindowRGSadd otherWindow(other.services());
    selectRows(otherWindow.LBgrootboek(), { 2 });
    std::unique_ptr<QMimeData> foreign(otherWindow.LBgrootboek()->selectionPayload());
    QTreeWidgetItem* bank = findCode(tree, "BLim");
    EXPECT_FALSE(hover(tree, &text, bank));
    EXPECT_FALSE(dragAndDrop(tree, &text, bank, bank));
    // These rows come from the same kind of list in a second window, so it is their origin that
    // gets them refused. Cell (3, 4) below belongs to the row that was dragged there, and it keeps
    // its code.
    EXPECT_FALSE(dragAndDrop(tree, foreign.get(), bank, bank));
    EXPECT_EQ(window.grbDataset().GetCell(3, 4), "  WOmzNop  ");

    // Under "Niet gemapt" the linked rows leave the list; the others keep their order.
    window.PMgrbtoonkeuze()->setCurrentIndex(1);
    // 7000 counts as linked although its code ZZZ has no description; having a code is what
    // matters, not knowing it.
    EXPECT_EQ(column(accounts, 0), (QStringList { "9100" }));
    selectRows(accounts, { 0 });
    std::unique_ptr<QMimeData> last(accounts->selectionPayload());
    EXPECT_TRUE(dragAndDrop(tree, last.get(), bank, bank));
    EXPECT_EQ(accounts->topLevelItemCount(), 0);
    window.PMgrbtoonkeuze()->setCurrentIndex(0);
    EXPECT_EQ(accounts->topLevelItem(4)->text(3), "BLim");

    window.PBopslaan()->click();
    EXPECT_FALSE(window.bChanged());
    // Saving writes the codes as they stand in the window: the blanks around WOmzNop and the
    // unknown ZZZ survive.
    EXPECT_EQ(links(h.w, "A", "2024"),
        (Rows { "1000:BLimKas", "8000:BIvaGoo", "O'Brien:  WOmzNop  ", "9000:BIvaKouVvpXYZ", "9100:BLim", "7000:ZZZ",
            "4000:BIvaGoo" }));
    // Of the three stored versions just the one of the saved administration changes, from RGS 3.5
    // to RGS 3.7.
    EXPECT_EQ(h.w.q("SELECT RGSVersion FROM Algemeen ORDER BY rowid"), (Rows { "RGS 3.7", "RGS 3.5", "RGS 3.6" }));
    EXPECT_FALSE(h.w.cached());
}

TEST(WindowRGSadd, VersionSwitchSavesUnderTheVersionInForce)
{
    // What each answer leaves behind: the version shown in the box, the version and the link
    // stored for account 8000, and whether the link is still pending.
    struct Case {
        UnsavedAnswer answer;
        const char* shown;
        const char* storedVersion;
        const char* storedLink;
        bool changedAfter;
    };
    const Case cases[] = {
        { UnsavedAnswer::Save, "RGS 3.6", "RGS 3.7", "WOmz", false },
        { UnsavedAnswer::DontSave, "RGS 3.6", "RGS 3.5", "<null>", true },
        { UnsavedAnswer::Cancel, "RGS 3.7", "RGS 3.5", "<null>", true },
    };
    for (const auto& c : cases) {
        Harness h;
        h.unsaved = { c.answer };
        WindowRGSadd window(h.services());
        window.show();
        selectRows(window.LBgrootboek(), { 1 });
        std::unique_ptr<QMimeData> payload(window.LBgrootboek()->selectionPayload());
        QTreeWidgetItem* omzet = findCode(window.LBrgs(), "WOmz");
        ASSERT_TRUE(dragAndDrop(window.LBrgs(), payload.get(), omzet, omzet));

        window.PMrgsSoort()->setCurrentIndex(9); // RGS 3.6
        EXPECT_EQ(h.asked, 1);
        EXPECT_EQ(window.PMrgsSoort()->currentText(), c.shown);
        EXPECT_EQ(h.w.q("SELECT RGSVersion FROM Algemeen ORDER BY rowid").front(), c.storedVersion);
        // Element 1 is account 8000, the second in rowid order and the one that was dragged.
        EXPECT_EQ(links(h.w, "A", "2024")[1], std::string("8000:") + c.storedLink);
        EXPECT_EQ(window.bChanged(), c.changedAfter);
        // The links stay in the window; a code the version lacks has no description.
        EXPECT_EQ(window.grbDataset().GetCell(2, 4), "WOmz");
        const bool switched = std::string(c.shown) == "RGS 3.6";
        EXPECT_EQ(window.grbDataset().GetCell(2, 5), switched ? "Netto-omzet 3.6" : "Netto-omzet");
        // BLimKas has no entry in the 3.6 list, so its description empties while the code itself
        // stays.
        EXPECT_EQ(window.grbDataset().GetCell(1, 5), switched ? "" : "Kasmiddelen");
        EXPECT_EQ(window.LBrgs()->topLevelItem(0)->text(0), switched ? "Balans 3.6" : "Balans");
        EXPECT_TRUE(h.messages.isEmpty());
    }
}

TEST(WindowRGSadd, RefusedSwitchesKeepEverything)
{
    Harness h;
    WindowRGSadd window(h.services());
    window.show();
    selectRows(window.LBgrootboek(), { 1 });
    std::unique_ptr<QMimeData> payload(window.LBgrootboek()->selectionPayload());
    QTreeWidgetItem* omzet = findCode(window.LBrgs(), "WOmz");
    ASSERT_TRUE(dragAndDrop(window.LBrgs(), payload.get(), omzet, omzet));

    // A version without its reference file: told, nothing asked, the tree kept.
    window.PMrgsSoort()->setCurrentIndex(8);
    EXPECT_EQ(window.PMrgsSoort()->currentText(), "RGS 3.7");
    // The reference file is tried before the question is put, so the user is not asked about a
    // switch that cannot happen.
    EXPECT_EQ(h.asked, 0);
    ASSERT_EQ(h.messages.size(), 1);
    EXPECT_TRUE(h.messages[0].startsWith(kRgsFileUnreadableText));
    EXPECT_EQ(window.LBrgs()->topLevelItem(0)->text(0), "Balans");

    // "Opslaan" whose save fails: told, the company stays, the links pending.
    h.messages.clear();
    // The write for 4000, the last account, is made to fail. Below, 8000 is still NULL and the
    // version still RGS 3.5, so a failed save leaves nothing half stored.
    h.w.failOn("Grootboek", "accID", "4000");
    h.unsaved = { UnsavedAnswer::Save };
    window.PMcompanyID()->setCurrentIndex(1);
    EXPECT_EQ(h.asked, 1);
    EXPECT_EQ(window.PMcompanyID()->currentText(), "A");
    EXPECT_EQ(window.selected().companyIdent, "A");
    ASSERT_EQ(h.messages.size(), 1);
    EXPECT_TRUE(h.messages[0].startsWith(kSaveFailedText));
    EXPECT_TRUE(window.bChanged());
    EXPECT_EQ(window.grbDataset().GetCell(2, 4), "WOmz");
    EXPECT_EQ(links(h.w, "A", "2024")[1], "8000:<null>");
    EXPECT_EQ(h.w.q("SELECT RGSVersion FROM Algemeen ORDER BY rowid").front(), "RGS 3.5");

    // "Niet opslaan" loads the new administration as stored.
    h.unsaved = { UnsavedAnswer::DontSave };
    window.PMyear()->setCurrentIndex(1);
    EXPECT_EQ(window.selected().fiscalYear, "2025");
    EXPECT_FALSE(window.bChanged());
    // WOmz is the link 2025 has in the database, not the one dragged in 2024; the mask test finds
    // it there without a drag.
    EXPECT_EQ(column(window.LBgrootboek(), 3), (QStringList { "BLimKas", "WOmz" }));
}

TEST(WindowRGSadd, MasksCarryLinksToAnotherAdministration)
{
    Harness h;
    WindowRGSadd window(h.services());
    // The folder does not exist, so the mask cannot be written.
    h.maskToSave = QString::fromStdString((h.w.dir.path() / "absent" / "masker.rgs").string());
    window.PBopslaanMask()->click();
    ASSERT_EQ(h.messages.size(), 1);
    EXPECT_TRUE(h.messages[0].startsWith(kMaskNotSavedText));

    h.messages.clear();
    h.maskToSave = QString::fromStdString((h.w.dir.path() / "masker.rgs").string());
    window.PBopslaanMask()->click();
    EXPECT_EQ(h.messages, QStringList { kMaskSavedText });
    // A mask holds the accounts with a code, four of the seven, in list order with \r\n line ends.
    // Codes are written as they are, blanks and the unknown ZZZ included.
    EXPECT_EQ(readFile(h.maskToSave.toStdString()),
        "1000|BLimKas\r\nO'Brien|  WOmzNop  \r\n9000|BIvaKouVvpXYZ\r\n7000|ZZZ\r\n");

    // Read into 2025: only the accounts that exist there change; nothing pending.
    window.PMyear()->setCurrentIndex(1);
    // The three lines end in \r\n, \n and \r. 2025 has no account 7000, and the last line has an
    // empty code and an extra field; neither may disturb the WOmz link.
    writeFile(h.maskToSave.toStdString(), "1000|BLimkas\r\n7000|ZZZ\n8000||x\r");
    h.maskToOpen = h.maskToSave;
    window.PBopenMask()->click();
    EXPECT_EQ(column(window.LBgrootboek(), 3), (QStringList { "BLimkas", "WOmz" }));
    // BLimkas gets its own text and not that of BLimKas, so the look-up minds case here too.
    EXPECT_EQ(column(window.LBgrootboek(), 4), (QStringList { "Kleine kasmiddelen", "Netto-omzet" }));
    EXPECT_FALSE(window.bChanged());

    h.messages.clear();
    h.maskToOpen = QString::fromStdString((h.w.dir.path() / "weg.rgs").string());
    window.PBopenMask()->click();
    ASSERT_EQ(h.messages.size(), 1);
    EXPECT_TRUE(h.messages[0].startsWith(kMaskUnreadableText));
}

// The list the build ships, on a ledger read from an auditfile with real codes
// of levels 3 to 5.
TEST(WindowRGSadd, WorksOnTheShippedList)
{
    // Declared before the window because the window works on this object's database.
    FinancialImport source;
    const Status read = source.read({ std::string(TALLYRIN_FIXTURES_DIR) + "/analysis/rgs_real_codes.xaf" }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    Harness h;
    // The harness still supplies the answers and collects the messages; the database and the
    // folder of lists are replaced.
    EditorServices services = h.services();
    services.database = source.database();
    services.rgsFolder = std::filesystem::path(TALLYRIN_BINARY_DIR) / "resources";
    WindowRGSadd window(services);
    window.show();
    EXPECT_EQ(window.selected().companyIdent, "87654321");
    EXPECT_EQ(window.selected().fiscalYear, "2024");

    // A code is described by its first ten characters: a level-5 code by its level-4 item.
    RgsAccountList* accounts = window.LBgrootboek();
    ASSERT_EQ(accounts->topLevelItemCount(), 36);
    const std::vector<std::tuple<int, const char*, const char*>> described {
        { 0, "BMvaBegVvpBeg", "Verkrijgings- of vervaardigingsprijs bedrijfsgebouwen" },
        { 2, "BMvaVer", "Verbouwingen" },
        { 11, "BLimKasKas", "Kas kasmiddelen" },
        { 13, "BLimBanRbaBg10", "Rekening-courant bank tegoeden op bankgirorekeningen" },
        { 35, "WOmzNopOlv", "1b. Netto-omzet uit leveringen geproduceerde goederen belast met laag tarief" },
    };
    for (const auto& [row, code, description] : described) {
        EXPECT_EQ(accounts->topLevelItem(row)->text(3), code);
        EXPECT_EQ(accounts->topLevelItem(row)->text(4), QString::fromUtf8(description)) << code;
    }
    EXPECT_EQ(window.grbDataset().rowcount(), 36);

    RgsCodeTree* tree = window.LBrgs();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "BALANS");
    EXPECT_EQ(children(tree->topLevelItem(0)),
        (QStringList { "BIva", "BMva", "BVas", "BFva", "BVrd", "BPro", "BVor", "BEff", "BLim", "BEiv", "BEga", "BVrz",
            "BLas", "BSch" }));
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 28);
    QTreeWidgetItem* liquid = findCode(tree, "BLim");
    // Each level is opened before the next findCode, which would otherwise return nullptr.
    tree->expandItem(liquid);
    EXPECT_EQ(children(liquid), (QStringList { "BLimKas", "BLimBan", "BLimKru" }));
    QTreeWidgetItem* cash = findCode(tree, "BLimKas");
    tree->expandItem(cash);
    EXPECT_EQ(children(cash), (QStringList { "BLimKasKas", "BLimKasKlk" }));
    QTreeWidgetItem* pettyCash = findCode(tree, "BLimKasKlk");
    EXPECT_EQ(pettyCash->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

    // Row 11 is account 1000. It moves from BLimKasKas to BLimKasKlk, while 1110 keeps its full
    // level-5 code although it is described by ten characters.
    selectRows(accounts, { 11 });
    std::unique_ptr<QMimeData> payload(accounts->selectionPayload());
    EXPECT_TRUE(dragAndDrop(tree, payload.get(), pettyCash, pettyCash));
    EXPECT_EQ(accounts->topLevelItem(11)->text(4), "Kleine kas kasmiddelen");
    window.PBopslaan()->click();
    EXPECT_FALSE(window.bChanged());
    EXPECT_EQ(source.rows("SELECT accID, leadReference FROM Grootboek WHERE accID IN ('1000', '1110') ORDER BY accID"),
        (Rows { "1000|BLimKasKlk", "1110|BLimBanRbaBg10" }));
    EXPECT_EQ(source.rows("SELECT RGSVersion FROM Algemeen"), (Rows { "RGS 3.7" }));

    // Only 3.7 is shipped: the older versions are refused with their message.
    window.PMrgsSoort()->setCurrentIndex(9);
    EXPECT_EQ(window.PMrgsSoort()->currentText(), "RGS 3.7");
    ASSERT_EQ(h.messages.size(), 1);
    EXPECT_TRUE(h.messages[0].startsWith(kRgsFileUnreadableText));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "BALANS");
}

} // namespace

} // namespace rgs_editor_window_test
