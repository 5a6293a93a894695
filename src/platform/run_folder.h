#pragma once

// The temporary files of a running program (a content document, table files,
// an archive or workbook being written, a database copy) live in one folder
// of the process inside the data folder: "tmp-<process id>-<random>". The
// folder holds a lock file that the process keeps locked until it ends, so a
// later process tells a folder whose owner died, however it died, and removes
// it whole. A finished file leaves the folder for its target through
// placeFile().

#include "platform/result.h"

#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace tallyrin::files {

// The name of a run folder starts with this.
inline constexpr const char* kRunFolderPrefix = "tmp-";

// The process id that follows `prefix` in a file name of the form
// "<prefix><process id>-...", 0 when the name has no such form.
pid_t processIdAfter(std::string_view name, std::string_view prefix);

// The folder to name when a write of `file` found no room: the folder that
// holds the run folder the file lies in, else the file's own folder.
std::filesystem::path folderToName(const std::filesystem::path& file);

// This process's run folder in `parent`, made (0700) on the first call for
// that parent, which also removes the run folders of processes that ended.
// A run folder of this process given as `parent` is returned as it is.
Result<std::filesystem::path> runFolder(const std::filesystem::path& parent);

// Removes the run folders in `parent` whose process has ended; returns how
// many went.
int removeDeadRunFolders(const std::filesystem::path& parent);

// Moves the finished file `from` onto `target`: its bytes are synced, then it
// is renamed onto the target. When the target lies on another file system, it
// is copied into a hidden file beside the target (locked while written) that
// is renamed onto it; such a file whose writer died is removed by the next
// placement of that target. On failure an existing target stays as it was;
// `from` is left to its owner.
Status placeFile(const std::filesystem::path& from, const std::filesystem::path& target);

} // namespace tallyrin::files
