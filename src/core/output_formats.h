#pragma once

// The one table of output formats: per output code its name, the main window's
// export button, the save dialog's texts, the phases the status window shows,
// the family of working database it needs and whether the job shows "START"
// before the writer runs. The save flow, the status display, the main window and
// the export job read it.

#include <span>
#include <string_view>

namespace tallyrin {

// How the status window shows the counters of a phase.
enum class PhaseCounter {
    Start, // "0 / 0", bar 0
    Counting, // current / total, bar current / total
    CountOnly, // current alone, bar unchanged
    Full, // total / total, bar full
};

// A phase of a job: its status word and the text the status window shows.
struct StatusPhase {
    std::string_view word;
    std::string_view text;
    PhaseCounter counter;
};

// What the save dialog offers for a format.
struct SaveDialogTexts {
    std::string_view fileTypeName; // "auditfiles"
    std::string_view extension; // "xaf"
    std::string_view namePart; // the file is suggested as "output." + namePart
};

struct OutputFormat {
    std::string_view code; // "31"
    std::string_view name; // "XAF 3.1"
    std::string_view button; // the main window's export button; empty when it has none
    SaveDialogTexts dialog; // empty texts for the copy of the working database
    SaveDialogTexts odsDialog; // "95" when OpenDocument is chosen; empty otherwise
    std::span<const StatusPhase> phases; // the export's phases, in order
    std::string_view family; // family of working database it needs; empty: any
    bool startWord = false; // the job sets "START" before its writer runs
    bool runsAsJob = true; // written by a writer of the conversion engine through the status window
};

// Every output format, in the order of the main window's export buttons; the
// formats without a button last.
std::span<const OutputFormat> outputFormats();
// The format of an output code (exact), or nullptr.
const OutputFormat* findOutputFormat(std::string_view code);

} // namespace tallyrin
