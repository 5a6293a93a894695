#pragma once

#include "app/ui/main_window.h"

#include <QTest>

namespace tallyrin::testing {

// Waits until the start-up of a shown main window has run, the part that
// follows the first paint included; false when it did not within 15 s.
inline bool waitForStartup(app::MainWindow& window)
{
    return QTest::qWaitFor([&window] { return window.startupFinished(); }, 15000);
}

// Shows the main window and waits for its start-up.
inline bool showAndStart(app::MainWindow& window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window) && waitForStartup(window);
}

} // namespace tallyrin::testing
