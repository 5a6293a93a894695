#pragma once

// The core's connections that may write: the settings database, and the
// working database before the database area installs its opener.

#include "core/working_connection.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <filesystem>

namespace tallyrin::core {

struct SettingsLocation;
struct SettingsPreparation;

class WriteAccessGrant {
private:
    static sqlite::WriteAccess grant() { return {}; }
    friend Result<sqlite::Database> openSettings(const SettingsLocation& location, sqlite::OpenMode mode);
    friend Result<SettingsPreparation> prepareSettingsDatabase(const SettingsLocation& location);
    friend Result<sqlite::Database> openWorking(const std::filesystem::path& file, WorkingAccess access);
};

} // namespace tallyrin::core
