#pragma once

// The files an export must never write onto: every file of the data folder
// (the working database, the settings database, the parked databases, the
// instance lock, the run folders) and the folder itself, the settings key and
// the running program's own files (the program, "lokatie.ini" beside it and the reference
// data). Every export checks its target against them once it is chosen, before
// anything is written; the answer names the file and what it is.

#include "platform/result.h"

#include <filesystem>

namespace tallyrin {

struct ProtectedFiles {
    std::filesystem::path dataFolder; // holds the databases, the lock and the run folders
    std::filesystem::path workingDatabase; // "data.sqlite"
    std::filesystem::path settingsDatabase; // "main.sqlite"
    std::filesystem::path settingsKey; // the key file, empty when the key is set otherwise
    std::filesystem::path parkedFolder; // holds the parked "<code>.swap" files
    std::filesystem::path program; // the running program itself
    std::filesystem::path programFolder; // holds "lokatie.ini"
    std::filesystem::path resourcesFolder; // the reference data
};

// The files of a run with these databases (the parked ones lie beside the
// settings database) and this data folder, with the settings key and the
// program's own files.
ProtectedFiles protectedFilesFor(const std::filesystem::path& workingDatabase,
    const std::filesystem::path& settingsDatabase, const std::filesystem::path& dataFolder);
// The same from the application globals set at start-up (GUI thread).
ProtectedFiles protectedFiles();

// Refuses a target that is one of `files` (or a journal beside a database),
// whether it exists yet or not, however the path reaches it (relative parts,
// symbolic links, another hard link); an ErrorKind::Invalid error naming the
// target. Success for every other target.
Status checkExportTarget(const std::filesystem::path& target, const ProtectedFiles& files);
Status checkExportTarget(const std::filesystem::path& target);

} // namespace tallyrin
