#pragma once

#include "platform/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::folders {

// The file beside the program that names the data folder.
inline constexpr const char* kLocationFileName = "lokatie.ini";
// The data folder's name inside the user's application-data folder.
inline constexpr const char* kDataFolderName = "Tallyrin";
// The configuration folder's name inside the user's configuration folder.
inline constexpr const char* kConfigFolderName = "tallyrin";

// Looks up an environment variable: nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment; HOME falls back to the password database.
Environment processEnvironment();

// The folder of the running program (/proc/self/exe); empty when unknown.
std::filesystem::path programFolder();

// The data folder: the folder named by the first line of "lokatie.ini" in
// programFolder (line end trimmed; relative to programFolder when relative),
// else $XDG_DATA_HOME/Tallyrin or ~/.local/share/Tallyrin. Created (0700) when
// missing; an existing one that others may read is limited to 0700, with a
// note on standard error.
Result<std::filesystem::path> dataFolderFor(const std::filesystem::path& programFolder, const Environment& environment);
Result<std::filesystem::path> dataFolder();

// The user's documents folder: $XDG_DOCUMENTS_DIR (from the environment or
// user-dirs.dirs), else ~/Documents, each only when it exists; else home.
std::filesystem::path documentsFolderFor(const Environment& environment);
std::filesystem::path documentsFolder();

// The folder with the reference data: the build tree's resources folder when
// the program runs from the build tree, else the installed share folder.
std::filesystem::path resourcesFolderFor(const std::filesystem::path& programFolder,
    const std::filesystem::path& installedFolder, const std::filesystem::path& buildFolder);
std::filesystem::path resourcesFolder();

// $XDG_CONFIG_HOME/tallyrin or ~/.config/tallyrin (not created here).
Result<std::filesystem::path> configFolderFor(const Environment& environment);
Result<std::filesystem::path> configFolder();

// A file name made from data or typed text: separators and control
// characters become "_", and a name of dots only or an empty one becomes "_".
std::string safeFileName(std::string_view text);

// Whether path lies below folder once "..", "." and symbolic links of the
// existing parts are resolved. The folder itself is not below itself.
bool isInside(const std::filesystem::path& folder, const std::filesystem::path& path);

// folder / safeFileName(name), refused when it would still lead outside the
// folder (a symbolic link of that name pointing elsewhere).
Result<std::filesystem::path> fileInFolder(const std::filesystem::path& folder, std::string_view name);

} // namespace tallyrin::folders
