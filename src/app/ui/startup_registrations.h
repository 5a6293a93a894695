#pragma once

// What the program binds at start-up, before the main window opens: readers
// and writers, the runner's jobs, the result window's targets and the menu
// items whose windows live below the main window.

namespace tallyrin::app {

// Fills every registry of the program. GUI thread, once the application
// object exists.
void registerStartupParts();

} // namespace tallyrin::app
