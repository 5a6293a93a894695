#pragma once

// Where SQLite's temp files go, and the failure of a full one.

#include "platform/result.h"

#include <filesystem>

namespace tallyrin::sqlite {

// The folder SQLite makes its temp files in: the one of setTemporaryFolder,
// else the first usable of SQLITE_TMPDIR, TMPDIR, /var/tmp, /usr/tmp and /tmp.
std::filesystem::path temporaryFolder();

// Whether a database error is SQLite's "database or disk is full".
bool isFullError(const Error& error);

} // namespace tallyrin::sqlite
