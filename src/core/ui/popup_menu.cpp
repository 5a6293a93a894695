/*
 * Connects a menu's closing and picking to their handlers, then shows it without blocking.
 */
#include "core/ui/popup_menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace tallyrin {

void popUpMenu(QMenu* menu, const QPoint& global, std::function<void(const QString& text)> chosen)
{
    if (!menu)
        return;
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // Without a parent the owner is null, and a pick is dropped.
    QPointer<QObject> owner = menu->parent() ? menu->parent() : nullptr;
    QObject::connect(menu, &QMenu::triggered, menu, [owner, chosen = std::move(chosen)](QAction* action) {
        if (!owner || !chosen || !action)
            return;
        // The text is taken now, as the menu and its action may be gone when the timer fires.
        QTimer::singleShot(0, owner.data(), [chosen, text = action->text()] { chosen(text); });
    });
    menu->popup(global);
}

} // namespace tallyrin
