/*
 * Copies the shared progress of a running job and decides which controls of the window change.
 * snapshotOf is the one place that reads the shared values; jobView works from that copy and the
 * job's definition. The phase picks the route: the wait for a workbook, the counts of a working
 * job, or an empty view for the rest.
 */
#include "jobs/job_display.h"

#include <algorithm>

namespace tallyrin::jobs {

JobSnapshot snapshotOf(const JobProgress& progress)
{
    JobSnapshot s;
    // The values are read one after the other, so while the job runs a snapshot can pair an older
    // current with a newer total.
    s.phase = progress.phase.load();
    s.current = progress.context.current.load();
    s.total = progress.context.total.load();
    s.fileCurrent = progress.context.fileCurrent.load();
    s.fileCount = progress.context.fileCount.load();
    s.status = progress.context.status.get();
    s.text = progress.text.get();
    s.step = progress.step.get();
    return s;
}

JobView jobView(const JobDefinition& definition, const JobSnapshot& snapshot, std::int64_t waitedSeconds)
{
    JobView view;
    if (snapshot.phase == Prepared && definition.waitsForWorkbook) {
        if (snapshot.status == "MUT") {
            view.workbookOpened = true;
            view.description = definition.description;
        } else {
            view.description = "Openen Excel bestand, even geduld....";
            // The wait bar is full after 60 seconds: 15 seconds give 25, and 90 seconds work out
            // at 150 but stay at 100.
            view.barPercent = std::clamp(static_cast<double>(waitedSeconds) / 60.0 * 100.0, 0.0, 100.0);
        }
        return view;
    }
    if (snapshot.phase != Working || definition.display == JobDisplay::DescriptionOnly)
        return view;

    view.counts = std::to_string(snapshot.current) + " / " + std::to_string(snapshot.total);
    // Nothing is divided by a total of 0: the bar stays empty until the job knows it.
    view.barPercent = snapshot.total > 0
        ? std::clamp(static_cast<double>(snapshot.current) / static_cast<double>(snapshot.total) * 100.0, 0.0, 100.0)
        : 0.0;
    switch (definition.display) {
    case JobDisplay::CountsAndFile:
        view.fileLine
            = "Bestand : " + std::to_string(snapshot.fileCurrent) + " / " + std::to_string(snapshot.fileCount);
        break;
    case JobDisplay::CountsAndTerm:
        view.description = "Transacties doorlopen op zoektermen, huidige term : " + snapshot.text;
        break;
    case JobDisplay::CountsAndStep:
        // The two are joined without a separator; relationColumnJob, for one, puts the phase in
        // step and the field name in text.
        view.description = snapshot.step + snapshot.text;
        break;
    case JobDisplay::Counts:
    case JobDisplay::DescriptionOnly:
        break;
    }
    return view;
}

} // namespace tallyrin::jobs
