#pragma once

// A context menu that does not wait: it shows and the caller returns to the
// event loop at once. Once the menu has closed with an item picked, `chosen`
// gets the item's text from the event loop, on the menu's parent, and not at
// all when the parent has gone. The menu deletes itself.

#include <QString>

#include <functional>

class QMenu;
class QPoint;

namespace tallyrin {

void popUpMenu(QMenu* menu, const QPoint& global, std::function<void(const QString& text)> chosen);

} // namespace tallyrin
