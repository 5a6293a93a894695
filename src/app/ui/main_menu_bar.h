#pragma once

#include "app/menu_table.h"

#include <QMenuBar>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;

namespace tallyrin::app {

// The program's menu bar, built in code from the menu table. Every item's
// action carries the item's name as objectName and, for a member of a
// numbered set, its set index in the property "setIndex". Choosing a switch
// leaves its tick as it was: its command sets the tick from the setting.
class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    // Builds the six menus with Untitled0 .. Untitled5, left to right.
    explicit MainMenuBar(QWidget* parent = nullptr);

    void Untitled0(); // "&Bestand"
    void Untitled1(); // "Analyse"
    void Untitled2(); // "Automatiseren"
    void Untitled3(); // "Bewerk"
    void Untitled4(); // "&Instellingen"
    void Untitled5(); // "Info"

    // The item with this name at any depth (a menu's or submenu's title is its
    // menuAction()); the first member for a numbered set; null when none.
    QAction* item(std::string_view name) const;
    // The member of a numbered set with this set index; null when none.
    QAction* item(std::string_view name, std::int64_t setIndex) const;
    // The menu or submenu with this name; null when none.
    QMenu* menu(std::string_view name) const;
    // Every item, in the order it was built.
    std::vector<QAction*> items() const;

    // The start of an enabling pass: every item enabled.
    void enableAllItems();

signals:
    // A command item was chosen; setIndex is -1 for an item outside a numbered set.
    void commandChosen(const QString& name, int setIndex);

private:
    struct Item {
        std::string name;
        int setIndex;
        QAction* action;
        QMenu* menu; // for menus and submenus
    };

    void build(std::span<const MenuEntry> entries);
    std::vector<Item> m_items;
};

} // namespace tallyrin::app
