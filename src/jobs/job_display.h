#pragma once

// What the runner window shows at a tick of its timer, worked out from a copy of
// the job's progress: a pure function, so the window only copies texts.

#include "jobs/runner_jobs.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tallyrin::jobs {

struct JobSnapshot {
    int phase = NotPrepared;
    std::int64_t current = 0;
    std::int64_t total = 0;
    std::int64_t fileCurrent = 0;
    std::int64_t fileCount = 0;
    std::string status; // status word; "MUT" once a workbook is open
    std::string text;
    std::string step;
};

JobSnapshot snapshotOf(const JobProgress& progress);

// Controls to change; an empty field leaves its control as it is.
struct JobView {
    std::optional<std::string> description; // LBtaskDESC
    std::optional<std::string> counts; // LBstatus
    std::optional<double> barPercent; // 0 to 100
    std::optional<std::string> fileLine; // LBfiles
    bool workbookOpened = false; // the waiting job moves on to phase 2
};

// The view in phases 1 and 2; `waitedSeconds` is the whole seconds since the
// window opened. Phase 3 is the window's own business (it closes after the join).
JobView jobView(const JobDefinition& definition, const JobSnapshot& snapshot, std::int64_t waitedSeconds);

} // namespace tallyrin::jobs
