#pragma once

#include <QPixmap>

#include <string_view>

namespace tallyrin::pictures {

// The pictures of the program's resources, each loaded the first time it is
// asked for and kept for the rest of the run; a null pixmap when it cannot be
// loaded (asked again next time). GUI thread only.
QPixmap iconfinder_filter_1608702();
QPixmap Velmora_jpg();
QPixmap Tallyrin();
QPixmap delete64();
QPixmap down64();
QPixmap up64();
QPixmap arrowrightcirclefill();
QPixmap arrowleftcirclefill();

// A picture by its resource name ("up64", "Velmora.jpg").
QPixmap byName(std::string_view name);
// How many times a picture was read from disk, for tests.
int loadCount();

} // namespace tallyrin::pictures
