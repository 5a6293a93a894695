#pragma once

class QDialog;
class QWidget;
class QString;

namespace tallyrin {

// A fixed-size modal dialog with a title and a close box, and neither minimise
// nor maximise button.
void setUpFixedDialog(QDialog& dialog, const char* objectName, const QString& title, int width, int height);

// Places the widget in the middle of the primary screen: left and top are half
// the room left over, truncated toward zero.
void centreOnMainScreen(QWidget& widget);

// A control placed at the design's window position (x, y) inside `parent`,
// whose own position within the window is subtracted.
void placeInWindow(QWidget& control, const QWidget& parent, int x, int y, int width, int height);

} // namespace tallyrin
