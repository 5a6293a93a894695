#pragma once

// Small helpers the windows share.

#include <QPalette>
#include <QString>

#include <string_view>

namespace tallyrin {

// Text of the engine (UTF-8) as a window shows it.
inline QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// True in the dark appearance: the window's text lighter than its background.
inline bool paletteIsDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

} // namespace tallyrin
