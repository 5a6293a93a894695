/*
 * Tests the window that edits search terms and their groups, on a small database file written
 * afresh for each harness. The window opens a connection through a callback and asks, confirms and
 * reports through others, so a test can script a whole dialogue. Commands are given by calling the
 * window's action methods with the Dutch menu texts, after choosing a group and a term in the
 * lists. Checks compare the lists as shown, the last message and the number of times the result
 * cache was dropped.
 */
#include "app/ui/main_window.h"
#include "reference/ui/search_terms_window.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

// This file's names, apart from those of the files built with it.
namespace search_terms_window_test {

using namespace tallyrin;
using namespace tallyrin::reference;
using tallyrin::testing::TempDir;

namespace {

// The callbacks capture this, so a Harness must outlive its windows and must not move. Questions
// and messages share one list, which is why the tests take the last entry after each step.
struct Harness {
    TempDir dir;
    QStringList answers; // the text dialog's answers, in turn
    bool confirmAnswer = true;
    QStringList messages;
    int cacheDrops = 0;
    bool dropFails = false; // the result cache cannot be dropped
    bool reachable = true;

    // Gives a built-in group that is on, eigen that is off and ander that is on. The term kas
    // exists in StandaardNL alone, so adding it to eigen is no duplicate. The connection closes at
    // the end of the constructor, before a window opens its own.
    Harness()
    {
        auto db = tallyrin::testing::openWritable(dir.file("main.sqlite"));
        EXPECT_TRUE(db.ok());
        for (const char* sql : { "CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT)",
                 "CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT)",
                 "INSERT INTO Zoekgroep VALUES ('StandaardNL', 'aan', '1'), ('eigen', 'uit', '1'), ('ander', 'aan', "
                 "'1')",
                 "INSERT INTO Zoektermen VALUES ('kas', 'StandaardNL'), ('bank', 'eigen'), ('Zee', 'eigen')" })
            EXPECT_TRUE(db->exec(sql).ok()) << sql;
    }

    SearchTermsWindowServices services()
    {
        SearchTermsWindowServices s;
        // Opens a new connection at each call, so reachable can be switched while a window is
        // open.
        s.connect = [this]() -> Result<sqlite::Database> {
            if (!reachable)
                return Error::make(ErrorKind::Io, "weg");
            return tallyrin::testing::openWritable(dir.file("main.sqlite"), sqlite::OpenMode::ReadWrite);
        };
        s.dropResultCache = [this]() -> Result<bool> {
            // Counted before the failure is decided, so a failed attempt counts as a drop too.
            ++cacheDrops;
            if (dropFails)
                return Error::make(ErrorKind::Database, "database is locked");
            return true;
        };
        s.askText = [this](QWidget*, const QString&, const QString&) {
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        s.confirm = [this](QWidget*, const QString& question) {
            // The question is kept even when the answer is no, so a test can check its wording.
            messages << question;
            return confirmAnswer;
        };
        s.showMessage = [this](QWidget*, const QString& text) { messages << text; };
        return s;
    }
};

// One text per group, + for a ticked box and - for an empty one, in the order shown. The box sits
// in column 0 and the name in column 1.
QStringList groupTexts(const WindowZoektermen& window)
{
    QStringList out;
    for (int i = 0; i < window.LBgroup()->topLevelItemCount(); ++i) {
        auto* item = window.LBgroup()->topLevelItem(i);
        out << (item->checkState(0) == Qt::Checked ? "+" : "-") + item->text(1);
    }
    return out;
}

QStringList termTexts(const WindowZoektermen& window)
{
    QStringList out;
    for (int i = 0; i < window.LBzoekterm()->count(); ++i)
        out << window.LBzoekterm()->item(i)->text();
    return out;
}

// Rows are positions in the list as sorted now. Renaming or deleting a group shifts them, so the
// same number can pick another group later on.
void select(WindowZoektermen& window, int row)
{
    window.LBgroup()->setCurrentItem(window.LBgroup()->topLevelItem(row));
}

} // namespace

TEST(WindowZoektermen, GroupsTermsAndRefusals)
{
    Harness h;
    WindowZoektermen window(h.services());
    EXPECT_EQ(window.windowTitle(), "Zoektermen bewerken");
    EXPECT_EQ(window.size(), QSize(690, 550));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The window is centred on the primary screen, offset included, with whole-number halves.
    EXPECT_EQ(window.pos(), QPoint(screen.x() + (screen.width() - 690) / 2, screen.y() + (screen.height() - 550) / 2));
    // Capitals sort before small letters, so StandaardNL precedes ander, and whether a group is on
    // plays no part. Terms follow the same order: Zee before bank.
    EXPECT_EQ(groupTexts(window), (QStringList { "+StandaardNL", "+ander", "-eigen" }));
    EXPECT_TRUE(window.LBgroup()->selectedItems().isEmpty());

    select(window, 2);
    EXPECT_EQ(termTexts(window), (QStringList { "Zee", "bank" }));

    // Add, duplicate and change of a term; each write drops the cache.
    h.answers = { "  kas  ", "bank" };
    window.LBzoekterm_ContextualMenuAction("Zoekterm toevoegen");
    window.LBzoekterm_ContextualMenuAction("Zoekterm toevoegen");
    EXPECT_EQ(termTexts(window), (QStringList { "Zee", "bank", "kas" }));
    EXPECT_EQ(h.messages.takeLast(), "Deze zoekterm bestaat al in de groep.");
    EXPECT_EQ(h.cacheDrops, 1);
    window.LBzoekterm()->setCurrentRow(1);
    h.answers = { "giro" };
    window.LBzoekterm_DoubleClick();
    EXPECT_EQ(termTexts(window), (QStringList { "Zee", "giro", "kas" }));
    window.LBzoekterm()->setCurrentRow(0);
    h.confirmAnswer = false;
    window.LBzoekterm_ContextualMenuAction("Zoekterm verwijderen");
    EXPECT_EQ(h.messages.takeLast(), "Weet je zeker dat je deze zoekterm wilt verwijderen: Zee");
    EXPECT_EQ(termTexts(window).size(), 3);
    // Two drops so far, for the added and the changed term; the duplicate and the deletion
    // answered with no did not write.
    EXPECT_EQ(h.cacheDrops, 2);

    // A rename onto a name in use is refused; a real one moves the terms.
    h.answers = { "ander" };
    window.LBgroup_DoubleClick();
    EXPECT_EQ(h.messages.takeLast(), "Deze groep bestaat al.");
    select(window, 2);
    // The quote in the name has to reach the database intact, both in the group and in its terms.
    // The new capital also moves the group to the top.
    h.answers = { "Eigen's" };
    window.LBgroup_DoubleClick();
    EXPECT_EQ(groupTexts(window), (QStringList { "-Eigen's", "+StandaardNL", "+ander" }));
    // After the rename no group's terms are shown. Choosing row 0 brings them back under the new
    // name.
    EXPECT_TRUE(termTexts(window).isEmpty());
    select(window, 0);
    EXPECT_EQ(termTexts(window), (QStringList { "Zee", "giro", "kas" }));

    // Built-in groups keep their name and terms.
    select(window, 1);
    window.LBgroup_DoubleClick();
    EXPECT_EQ(h.messages.takeLast(), "Standaardgroepen mogen niet worden aangepast.");
    window.LBgroup_ContextualMenuAction("Groep verwijderen");
    EXPECT_EQ(h.messages.takeLast(), "Deze groep mag niet worden verwijderd.");
    window.LBzoekterm_ContextualMenuAction("Zoekterm toevoegen");
    EXPECT_EQ(h.messages.takeLast(), "Standaardgroepen kunnen niet worden aangepast.");

    // Adding, then deleting after "Ja".
    h.answers = { "nieuw" };
    window.LBgroup_ContextualMenuAction("Nieuwe groep toevoegen");
    // A new group starts switched on and is sorted in among the others.
    EXPECT_EQ(groupTexts(window), (QStringList { "-Eigen's", "+StandaardNL", "+ander", "+nieuw" }));
    select(window, 0);
    h.confirmAnswer = true;
    window.LBgroup_ContextualMenuAction("Groep verwijderen");
    EXPECT_EQ(h.messages.takeLast(), "Weet je zeker dat je de groep 'Eigen's' wilt verwijderen?");
    EXPECT_EQ(groupTexts(window), (QStringList { "+StandaardNL", "+ander", "+nieuw" }));
    EXPECT_TRUE(termTexts(window).isEmpty());
}

// A change whose result cache cannot be dropped is kept, and the failure told.
TEST(WindowZoektermen, AFailedCacheDropIsTold)
{
    Harness h;
    h.dropFails = true;
    WindowZoektermen window(h.services());
    select(window, 2);
    h.answers = { "giro" };
    window.LBzoekterm_ContextualMenuAction("Zoekterm toevoegen");
    // The term stays although the cache drop failed, so the write is not undone; the attempt still
    // counts once.
    EXPECT_EQ(termTexts(window), (QStringList { "Zee", "bank", "giro" }));
    EXPECT_EQ(h.cacheDrops, 1);
    // takeLast needs a list that is not empty, hence the fatal check first.
    ASSERT_FALSE(h.messages.isEmpty());
    EXPECT_EQ(h.messages.takeLast(), "Fout bij verwijderen cache: database is locked");
}

TEST(WindowZoektermen, FailedSwitchPutsTheBoxBack)
{
    Harness h;
    WindowZoektermen window(h.services());
    auto* eigen = window.LBgroup()->topLevelItem(2);
    // Setting the box from code is handled by the window as a switch of the group, as the cache
    // drop shows. The item pointer is used again further on, so the switch must not rebuild the
    // list.
    eigen->setCheckState(0, Qt::Checked);
    EXPECT_EQ(h.cacheDrops, 1);
    EXPECT_EQ(groupTexts(window).last(), "+eigen");

    h.reachable = false;
    eigen->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(h.messages.takeLast(), "Kan geen verbinding maken met de database.");
    // The box has to go back by itself, since the database still says the group is on. A second
    // window, reading afresh, confirms that.
    EXPECT_EQ(eigen->checkState(0), Qt::Checked);
    h.reachable = true;
    WindowZoektermen reopened(h.services());
    EXPECT_EQ(groupTexts(reopened).last(), "+eigen");
}

// Checks that the command is registered under this name; it does not run it.
TEST(WindowZoektermen, MenuCommandIsBound)
{
    EXPECT_TRUE(tallyrin::app::defaultMainWindowServices().menuCommands.contains("MIzoektermenSetup"));
}

} // namespace search_terms_window_test
