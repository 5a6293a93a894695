/*
 * Sets up the frame, screen position and control positions of dialogs laid out in fixed window
 * coordinates.
 */
#include "core/ui/dialog_frame.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

namespace tallyrin {

void setUpFixedDialog(QDialog& dialog, const char* objectName, const QString& title, int width, int height)
{
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    // CustomizeWindowHint drops the default title bar buttons, so only the hints named here apply.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setModal(true);
    dialog.setFixedSize(width, height);
}

void centreOnMainScreen(QWidget& widget)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const auto left = static_cast<int>((area.width() - widget.width()) / 2.0);
    const auto top = static_cast<int>((area.height() - widget.height()) / 2.0);
    widget.move(area.x() + left, area.y() + top);
}

void placeInWindow(QWidget& control, const QWidget& parent, int x, int y, int width, int height)
{
    QPoint origin(0, 0);
    // Adds up the parents' offsets and stops at the window, whose own position is on the screen:
    // (21, 47) in a box at (9, 11) gives (12, 36).
    for (const QWidget* w = &parent; w && !w->isWindow(); w = w->parentWidget())
        origin += w->pos();
    control.setGeometry(x - origin.x(), y - origin.y(), width, height);
}

} // namespace tallyrin
