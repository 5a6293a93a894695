/*
 * Checks that popUpMenu returns at once and later calls its callback with the text of the picked
 * item. The tests hide or trigger the menu themselves and then wait, since both the hand-over and
 * the menu's deletion come after the signal has ended.
 */
#include "core/ui/popup_menu.h"

#include "support/gui_wait.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tallyrin {
namespace {

TEST(PopUpMenu, ShowsWithoutWaitingAndHandsThePickedTextOverAfterItClosed)
{
    QWidget parent;
    parent.show();
    auto* menu = new QMenu(&parent);
    menu->addAction(QStringLiteral("Regel verwijderen"));
    QAction* add = menu->addAction(QStringLiteral("Regel toevoegen"));
    QString chosen;
    bool menuOpenWhenChosen = true;
    // Becomes null when the menu is deleted, so it can be tested without touching a dead object.
    QPointer<QMenu> watched = menu;
    popUpMenu(menu, parent.mapToGlobal(QPoint(5, 5)), [&](const QString& text) {
        chosen = text;
        menuOpenWhenChosen = watched && watched->isVisible();
    });
    // Back here at once, with the menu open.
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(chosen.isEmpty());
    menu->hide();
    add->trigger();
    EXPECT_TRUE(chosen.isEmpty()); // not from inside the menu's signal
    EXPECT_TRUE(testing::waitFor([&] { return !chosen.isEmpty() && !watched; }, 2000));
    EXPECT_EQ(chosen, QStringLiteral("Regel toevoegen"));
    EXPECT_FALSE(menuOpenWhenChosen);
}

TEST(PopUpMenu, AClosedMenuOrAGoneParentChoosesNothing)
{
    int calls = 0;
    {
        QWidget parent;
        auto* menu = new QMenu(&parent);
        menu->addAction(QStringLiteral("Groep verwijderen"));
        QPointer<QMenu> watched = menu;
        popUpMenu(menu, QPoint(5, 5), [&calls](const QString&) { ++calls; });
        menu->hide();
        EXPECT_TRUE(testing::waitFor([&] { return !watched; }, 2000));
    }
    auto parent = std::make_unique<QWidget>();
    auto* menu = new QMenu(parent.get());
    QAction* item = menu->addAction(QStringLiteral("Mapping toevoegen"));
    popUpMenu(menu, QPoint(5, 5), [&calls](const QString&) { ++calls; });
    item->trigger();
    // Destroyed between the pick and its hand-over, so the pending callback must be dropped.
    parent.reset();
    (void)testing::waitFor([] { return false; }, 50);
    // Counts both halves: the menu closed without a pick and the parent that went away.
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace tallyrin
