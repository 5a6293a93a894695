#pragma once

// The manual import windows' jobs, run behind the runner window.

#include "import/ui/manual_import_module.h"
#include "jobs/ui/runner_window.h"

namespace tallyrin::jobs {

import::ManualImportJobOutcome runManualImportJob(
    QWidget* parent, import::ManualImportJob job, const JobWindowOptions& options = {});

// Makes runManualImportJob the runner of the manual import windows.
void registerManualImportRunner();

} // namespace tallyrin::jobs
