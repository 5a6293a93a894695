#pragma once

// The import as the user runs it: the status window's job reads the files into
// a staged database beside `database`, runs the integrity checks, writes the
// summary facts, syncs the file and puts it in place by a rename.

#include <string>
#include <vector>

namespace tallyrin::bench {

// Times of one import: wall-clock and the CPU of all the process's threads.
struct UserImport {
    double seconds = 0;
    double cpuSeconds = 0;
};

// Imports `files` into a new working database at `database` (one there is
// replaced). An import that puts no database in place goes to `fail` with its
// report; `fail` ends the run.
UserImport importAsUser(
    const std::vector<std::string>& files, const std::string& database, void (*fail)(const std::string&));

} // namespace tallyrin::bench
