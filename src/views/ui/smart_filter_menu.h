#pragma once

namespace tallyrin::views {

// At start-up: the menu item "Smart Filter" opens the Smart Filter window and
// shows its result in a result window.
void registerSmartFilterMenuOpeners();

} // namespace tallyrin::views
