/*
 * Works out the texts and percentages shown during a report run; writerStatusView uses percentOf
 * for the words that come with counters.
 */
#include "jobs/report_progress.h"

#include "core/string_helpers.h"

namespace tallyrin::jobs {

double percentOf(std::int64_t count, std::int64_t total)
{
    if (total == 0)
        return 0;
    // The result is not held to 100: 3 of 8 gives 37.5, and 12 of 10 gives 120.
    return static_cast<double>(count) / static_cast<double>(total) * 100.0;
}

WriterStatusView writerStatusView(std::string_view word, std::int64_t current, std::int64_t total)
{
    WriterStatusView view;
    // Stays for a word without counters and for an unknown one.
    view.counts = "0 / 0";
    if (equalsNoCase(word, "HEAD")) {
        view.info = "Header aanmaken";
    } else if (equalsNoCase(word, "SQL")) {
        view.info = "Gegevens voorbereiden database";
    } else if (equalsNoCase(word, "RELA") || equalsNoCase(word, "TRAN")) {
        view.info = equalsNoCase(word, "RELA") ? "Relatietabel aanmaken" : "Transactieregels wegschrijven";
        view.counts = std::to_string(current) + " / " + std::to_string(total);
        view.percent = percentOf(current, total);
    }
    return view;
}

} // namespace tallyrin::jobs
