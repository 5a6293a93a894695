#pragma once

// Menu items whose window lives in an area below the main window. Each area
// registers the openers of its items at start-up, in the registry in use
// (core/registry_in_use.h); the main window's dispatch runs the opener of an
// item that has no command of its own.

#include <QWidget>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tallyrin {

using MenuOpener = std::function<void(QWidget* parent)>;

struct MenuOpeners {
    std::mutex mutex;
    std::map<std::string, MenuOpener, std::less<>> openers;
};

// Binds the opener of a menu item by its name ("MIsmartFilter"); a second
// registration of the same item replaces the first. An empty opener removes it.
void registerMenuOpener(std::string item, MenuOpener open);

// The opener registered for the item, or an empty function.
MenuOpener menuOpener(std::string_view item);

} // namespace tallyrin
