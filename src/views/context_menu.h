#pragma once

// The result window's context menu and the pieces of its commands that need
// no window: which items the menu holds, the clipboard texts, the answers of
// the top/bottom and range dialogs, and the table without its ticked rows.

#include "views/choice_answers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

class Dataset;

namespace views {

inline constexpr std::string_view kAddColumnsMenu = "Kolommen toevoegen";

// What the menu depends on.
struct MenuContext {
    std::vector<std::string> headings; // list column headings from column 0
    std::vector<std::int64_t> types; // column type per list column (iHead)
    std::int64_t column = -1; // list column under the pointer, -1 for none
    bool rowTags = false; // the table's rows carry tags
    std::int64_t colClick = 0; // list column of the last cell press
    std::string family; // "FIN", "SAL", "POS" or "RIT"
};

// The items in their order; "-" is a separator. `items` holds
// kAddColumnsMenu where the submenu stands, whose items are `submenu`.
struct ContextMenu {
    std::vector<std::string> items;
    std::vector<std::string> submenu;
};
ContextMenu contextMenu(const MenuContext& context);

// "Regel naar klembord": every cell followed by a tab, no line end; cells with
// bytes above 127 replaced by blanks.
std::string rowCopyText(std::int64_t columns, const std::function<std::string(std::int64_t column)>& cell);
// "Alle regels naar klembord": the headings, then one line per row, cells
// separated by tabs and lines ended by CR LF; cells as in rowCopyText,
// headings unchanged. Empty for no rows.
std::string allRowsCopyText(const std::vector<std::string>& headings, std::int64_t rows,
    const std::function<std::string(std::int64_t row, std::int64_t column)>& cell);

// What "Alle regels naar klembord" tells: "30.000 van 62.121 regels
// gekopieerd", the counts grouped by dots.
std::string copiedRowsText(std::int64_t copied, std::int64_t total);

// The field a column command adds: the item text up to its first blank.
std::string fieldOfItem(std::string_view itemText);
// The view name behind "- op basis (": the title without its first "Details - ".
std::string basisName(std::string_view prefix, std::string_view title);

// The rows of the table whose check box in list column `column` is cleared,
// every row of the table considered, in table order; same headings and
// types, no row tags.
std::shared_ptr<Dataset> withoutTickedRows(const Dataset& table, const std::function<bool(std::int64_t row)>& ticked);

} // namespace views
} // namespace tallyrin
