#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tallyrin::app {

// The menu bar as data: every menu, submenu, command and separator, in the
// order the builders append them. The window builds its QMenuBar from it.
// A Switch is a command that carries a check mark (a setting).
enum class MenuEntryKind { Menu, Submenu, Command, Switch, Separator };

inline constexpr int kNoSetIndex = -1;

struct MenuEntry {
    std::string_view name; // identity: objectName of the action, key of its command
    std::string_view caption; // "-" for a separator; "&" marks the access key
    std::string_view parent; // name of the menu or submenu it is appended to; empty for the bar
    int setIndex; // member number within a numbered set, or kNoSetIndex
    MenuEntryKind kind;
};

// The six builders Untitled0 .. Untitled5, left to right on the bar.
inline constexpr int kMenuBuilderCount = 6;
std::span<const MenuEntry> menuBuilderEntries(int builder);

// The four families of a working database, in the order they are compared.
enum class MenuFamily { FIN, SAL, POS, RIT };
inline constexpr std::array<std::string_view, 4> kFamilyCodes = { "FIN", "SAL", "POS", "RIT" };

// "FIN", "SAL", "POS" or "RIT" in any letter case; nothing for any other code.
std::optional<MenuFamily> menuFamilyFromCode(std::string_view code);

// One row of the enabling table: the state of one item per family.
struct FamilyMenuRow {
    std::string_view name;
    std::array<bool, 4> enabled; // indexed by MenuFamily
    bool enabledFor(MenuFamily family) const { return enabled[static_cast<std::size_t>(family)]; }
};

// The items whose enabled state follows the family, in the order they are set.
// Every other item of the bar is always enabled.
std::span<const FamilyMenuRow> familyMenuTable();

// The items whose commands read the working database (menus and submenus
// whose every item does stand for their items): disabled while there is none,
// whatever the family.
std::span<const std::string_view> itemsNeedingWorkingDatabase();

// The enabled state of an item for a family: the table's value, or true for
// an item the table does not name.
bool menuItemEnabled(std::string_view name, MenuFamily family);

} // namespace tallyrin::app
