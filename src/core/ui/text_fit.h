#pragma once

#include <vector>

class QCoreApplication;
class QHeaderView;
class QObject;
class QTableView;
class QWidget;

namespace tallyrin {

// The width a control needs to show its text whole in its own font and style:
// labels (unless they wrap), push, check and radio buttons, tool buttons with
// a text and group box titles. 0 for any other widget or an empty text.
int widthForText(const QWidget& control);

// Widens every control of the window that sits at a fixed position and is too
// narrow for its text. Controls to its right on the same line move along,
// panels behind it and the boxes holding it grow, and the window grows last,
// up to the screen's width. Containers with a layout get at least the
// layout's minimum size. Sizes only grow: a design's size stays the minimum.
// Header sections of the window's lists become as wide as their titles.
void fitControlsToText(QWidget& window);

// Each section of a header that the user or the program sizes becomes at
// least as wide as its title.
void fitHeaderSections(QHeaderView& header);

// Widens the given columns of a list to their widest text in rows
// [first, last]; never narrows them.
void fitColumnsToRows(QTableView& view, const std::vector<int>& columns, int first, int last);

// From now on each window is fitted when it is first shown, and its controls
// again when one of their texts changes while it shows. Deleting the returned
// watcher (owned by the application) stops it.
QObject* fitWindowsToText(QCoreApplication& application);

} // namespace tallyrin
