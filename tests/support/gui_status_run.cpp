/*
 * Builds status jobs and window options for tests, and runs the modal status window while watching
 * it. The run blocks until the window ends, so a timer set going beforehand does the watching from
 * inside the window's event loop.
 */
#include "support/gui_status_run.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace tallyrin::testing {

import::StatusJobRequest exportRequest(const std::filesystem::path& target, const std::filesystem::path& database,
    const std::string& code){ import::StatusJobRequest request;
request.direction = "WRITE";
// For a "WRITE" job files holds the target, not a source.
request.files = { target };
request.database = database;
request.outputCode = code;
return request;
} // namespace tallyrin::testing

import::StatusWindowOptions quickStatusOptions(int& reportsShown){ import::StatusWindowOptions options;
options.tickMs = 20;
options.doneWaitMs = 10;
// Captured by reference: the caller's counter must outlive these options and their copies.
options.showErrorReport = [&reportsShown](QWidget*) { ++reportsShown; };
options.showMessage = [](QWidget*, const QString&) {};
return options;
} // namespace tallyrin::testing

WatchedStatusRun runWatchedStatusWindow(
    const import::StatusJobRequest& request, const import::StatusWindowOptions& options)
{
    WatchedStatusRun run;
    // Connected after the window's own tick, so it sees what each tick showed.
    bool attached = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The window is made inside runStatusWindow(), so it can only be found once it is the
        // active modal one.
        auto* window = qobject_cast<import::StatusADF*>(QApplication::activeModalWidget());
        if (!window || attached)
            return;
        attached = true;
        // With window as context the connection ends when the window is destroyed.
        QObject::connect(window->ADFtimer(), &QTimer::timeout, window,
            [&run, window] { run.sawDone = run.sawDone || window->LBstatinfo()->text() == "Klaar"; });
    });
    watcher.start(1);
    run.outcome = import::runStatusWindow(nullptr, request, options);
    watcher.stop();
    return run;
}

} // namespace tallyrin::testing
