#pragma once

// What the program binds at start-up, before the main window opens: readers
// and writers, the runner's jobs, the result window's targets and the menu
// items whose windows live below the main window.

#include "core/registry_in_use.h"
#include "core/ui/menu_openers.h"
#include "database/conversion_engine.h"
#include "import/ui/manual_import_module.h"
#include "jobs/runner_jobs.h"
#include "views/ui/result_targets.h"

#include <memory>

namespace tallyrin::app {

// Every registry of the program. While the object lives its registries are
// the ones in use; a test makes its own and fills what it needs.
struct Registrations {
    InUse<ROZazude::Registry> readersAndWriters;
    InUse<jobs::JobRegistry> jobs;
    InUse<MenuOpeners> menuOpeners;
    InUse<views::ResultTargets> resultTargets;
    InUse<import::ManualImportJobRunnerSlot> manualImportJobRunner;
};

// The program's registrations with every slot filled. GUI thread, once the
// application object exists; keep the object while windows may use them.
[[nodiscard]] std::unique_ptr<Registrations> registerStartupParts();

} // namespace tallyrin::app
