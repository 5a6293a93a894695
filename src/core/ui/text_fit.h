#pragma once

#include <functional>
#include <vector>

class QCoreApplication;
class QHeaderView;
class QLabel;
class QObject;
class QTableView;
class QTreeView;
class QWidget;

namespace tallyrin {

// The width a control needs to show its text whole in its own font and style:
// labels (unless they wrap), push, check and radio buttons, tool buttons with
// a text and group box titles. 0 for any other widget or an empty text.
int widthForText(const QWidget& control);

// Widens every control of the window that sits at a fixed position and is too
// narrow for its text. Controls to its right on the same line move along,
// panels behind it and the boxes holding it grow, parts drawn over a box's
// whole width (a footer bar) widen with it, and the window grows last.
// Containers with a layout get at least the layout's minimum size. A design's
// size stays the minimum: what an earlier fit widened returns to its design
// first, so a window whose texts became short again is as designed.
// The window never grows past the free width of its screen (unless its design
// is wider): the text controls then grow by the most that keeps it there, and
// a label too narrow for its text shows it shortened in the middle, with the
// whole text as its tip. Header sections of the window's lists become as wide
// as their titles.
void fitControlsToText(QWidget& window);

// Whether a label is too narrow for its text, so that it shows the text
// shortened (plain one-line labels without a frame; they are drawn so while
// fitWindowsToText watches the windows).
bool textShortened(const QLabel& label);

// Each section of a header that the user or the program sizes becomes at
// least as wide as its title; the header of a list whose columns
// fitColumnsToContents sizes is left to that fit.
void fitHeaderSections(QHeaderView& header);

// Widens the given columns of a list to their widest text in rows
// [first, last]; never narrows them. `textLength`, when given, answers the
// length of a cell's display text without making it, so that only the
// longest texts are made.
void fitColumnsToRows(QTableView& view, const std::vector<int>& columns, int first, int last,
    const std::function<qsizetype(int row, int column)>& textLength = {});

// Sizes each column of a list or tree to its widest text, heading included,
// within the list's width: when the columns together are wider, the widest
// give way until they fit, and again whenever the list's width changes. The
// user can still narrow or widen a column.
void fitColumnsToContents(QTreeView& view);

// From now on each window is fitted when it is first shown, and its controls
// again when one of their texts changes while it shows; labels too narrow for
// their texts show them shortened. Message boxes size and wrap themselves and
// are left alone. Deleting the returned watcher (owned by the application)
// stops it.
QObject* fitWindowsToText(QCoreApplication& application);

} // namespace tallyrin
