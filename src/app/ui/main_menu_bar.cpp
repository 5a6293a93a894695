/*
 * Turns the entries of the menu table into Qt menus, separators and actions, and finds them again
 * by name. The constructor sends six sections of the table through build(), which fills the bar
 * and records each item it makes in m_items. The lookups and the enabling pass walk that list, not
 * Qt's own menu tree. build() finds a parent through the same list, so a menu has to be built
 * before the entries beneath it.
 */
#include "app/ui/main_menu_bar.h"

#include <QAction>
#include <QMenu>

namespace tallyrin::app {

MainMenuBar::MainMenuBar(QWidget* parent)
    : QMenuBar(parent)
{
    setObjectName("MainMenuBar");
    // Keeps the bar inside the window on platforms such as macOS, where Qt would otherwise hand it
    // to the system's bar.
    setNativeMenuBar(false);
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
    Untitled5();
}

void MainMenuBar::Untitled0()
{
    build(menuBuilderEntries(0));
}
void MainMenuBar::Untitled1()
{
    build(menuBuilderEntries(1));
}
void MainMenuBar::Untitled2()
{
    build(menuBuilderEntries(2));
}
void MainMenuBar::Untitled3()
{
    build(menuBuilderEntries(3));
}
void MainMenuBar::Untitled4()
{
    build(menuBuilderEntries(4));
}
void MainMenuBar::Untitled5()
{
    build(menuBuilderEntries(5));
}

void MainMenuBar::build(std::span<const MenuEntry> entries)
{
    for (const MenuEntry& entry : entries) {
        // The size is passed along because text held as pointer and length need not end in a null.
        const QString name = QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
        const QString caption = QString::fromUtf8(entry.caption.data(), static_cast<qsizetype>(entry.caption.size()));
        QMenu* parentMenu = entry.parent.empty() ? nullptr : menu(entry.parent);
        if (!entry.parent.empty() && !parentMenu)
            continue; // the table always names its parent before the entries

        QAction* action = nullptr;
        QMenu* ownMenu = nullptr;
        switch (entry.kind) {
        case MenuEntryKind::Menu:
        case MenuEntryKind::Submenu:
            ownMenu = parentMenu ? parentMenu->addMenu(caption) : addMenu(caption);
            ownMenu->setObjectName(name);
            action = ownMenu->menuAction();
            break;
        // Only a menu may leave its parent empty: separators and commands are added through
        // parentMenu.
        case MenuEntryKind::Separator:
            action = parentMenu->addSeparator();
            break;
        case MenuEntryKind::Command:
        case MenuEntryKind::Switch:
            action = parentMenu->addAction(caption);
            action->setCheckable(entry.kind == MenuEntryKind::Switch);
            // Name and index are captured by value, since the loop's locals are gone when an item
            // is chosen.
            connect(action, &QAction::triggered, this, [this, action, name, index = entry.setIndex](bool checked) {
                // Qt flipped a switch's tick before this signal; put it back.
                // Only the switch's command sets the tick, from the setting.
                if (action->isCheckable())
                    action->setChecked(!checked);
                emit commandChosen(name, index);
            });
            break;
        }
        action->setObjectName(name);
        if (entry.setIndex != kNoSetIndex)
            action->setProperty("setIndex", entry.setIndex);
        action->setVisible(true);
        // Qt owns the action and the menu; the list only points at them. ownMenu stays null for
        // separators and commands, which is how menu() passes them over.
        m_items.push_back({ std::string(entry.name), entry.setIndex, action, ownMenu });
    }
}

QAction* MainMenuBar::item(std::string_view name) const
{
    for (const Item& item : m_items) {
        if (item.name == name)
            return item.action;
    }
    return nullptr;
}

QAction* MainMenuBar::item(std::string_view name, std::int64_t setIndex) const
{
    for (const Item& item : m_items) {
        // Asking for kNoSetIndex finds nothing, even when an item outside a set has the name.
        if (item.name == name && item.setIndex != kNoSetIndex && item.setIndex == setIndex)
            return item.action;
    }
    return nullptr;
}

QMenu* MainMenuBar::menu(std::string_view name) const
{
    for (const Item& item : m_items) {
        if (item.menu && item.name == name)
            return item.menu;
    }
    return nullptr;
}

std::vector<QAction*> MainMenuBar::items() const
{
    std::vector<QAction*> actions;
    actions.reserve(m_items.size());
    for (const Item& item : m_items)
        actions.push_back(item.action);
    return actions;
}

void MainMenuBar::enableAllItems()
{
    for (const Item& item : m_items)
        item.action->setEnabled(true);
}

} // namespace tallyrin::app
