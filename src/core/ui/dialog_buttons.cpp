/*
 * Keeps Return and Escape from ending a dialog: the first by changing its push buttons, the second
 * through an event filter on the dialog.
 */
#include "core/ui/dialog_buttons.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace tallyrin {

namespace {

// Swallows Escape when it reaches the dialog, before QDialog rejects on it.
class EscapeKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void withoutDefaultOrCancelButton(QDialog& dialog)
{
    // The search is recursive, so buttons inside group boxes are covered too.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The dialog owns the filter and deletes it.
    dialog.installEventFilter(new EscapeKeeper(&dialog));
}

} // namespace tallyrin
