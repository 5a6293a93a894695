#pragma once

#include "import/ui/status_window.h"

#include <filesystem>
#include <string>

namespace tallyrin::testing {

// The request of an export of output code `code` from `database` into `target`.
import::StatusJobRequest exportRequest(
    const std::filesystem::path& target, const std::filesystem::path& database, const std::string& code);

// Status window options with a quick tick that count the error reports shown
// in `reportsShown` and pass over messages.
import::StatusWindowOptions quickStatusOptions(int& reportsShown);

struct WatchedStatusRun {
    import::StatusWindowOutcome outcome;
    bool sawDone = false; // some tick of the window showed "Klaar"
};

// runStatusWindow() without a parent, watching what each tick of the modal
// window shows.
WatchedStatusRun runWatchedStatusWindow(
    const import::StatusJobRequest& request, const import::StatusWindowOptions& options);

} // namespace tallyrin::testing
