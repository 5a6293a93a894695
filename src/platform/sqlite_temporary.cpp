/*
 * Picks the folder for temp files by trying candidates in order, and tells a full disk from other
 * database errors.
 */
#include "platform/sqlite_temporary.h"

#include <sqlite3.h>

#include <array>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace tallyrin::sqlite {

namespace {

bool usable(const char* folder)
{
    struct stat info { };
    // Making a file in a folder takes both write and search permission.
    return folder && *folder && ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode)
        && ::access(folder, W_OK | X_OK) == 0;
}

} // namespace

std::filesystem::path temporaryFolder()
{
    if (usable(sqlite3_temp_directory))
        return sqlite3_temp_directory;
    const std::array<const char*, 5> folders { std::getenv("SQLITE_TMPDIR"), std::getenv("TMPDIR"), "/var/tmp",
        "/usr/tmp", "/tmp" };
    for (const char* folder : folders)
        if (usable(folder))
            return folder;
    return ".";
}

bool isFullError(const Error& error)
{
    // The low byte is SQLite's primary code, so extended codes of it match too.
    return error.kind == ErrorKind::Database && error.code && (*error.code & 0xFF) == SQLITE_FULL;
}

} // namespace tallyrin::sqlite
