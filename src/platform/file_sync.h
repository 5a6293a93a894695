#pragma once

// Forcing written bytes and folder entries to disk, for files that replace
// others by a rename: sync the new file, rename, then sync the folder.

#include "platform/result.h"

#include <filesystem>

namespace tallyrin::files {

// Forces the bytes of an open file to disk.
Status syncDescriptor(int descriptor, const std::filesystem::path& file);
// Opens a file and forces its bytes to disk.
Status syncFile(const std::filesystem::path& file);
// Forces a folder's entries (a rename, a removed file) to disk. A file system
// that cannot sync a folder counts as done.
Status syncFolder(const std::filesystem::path& folder);

} // namespace tallyrin::files
