#pragma once

// The core's connections that may write: the settings database.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <filesystem>

namespace tallyrin::core {

struct SettingsLocation;
struct SettingsPreparation;

class WriteAccessGrant {
private:
    static sqlite::WriteAccess grant() { return {}; }
    friend class SettingsConnection;
    friend Result<SettingsPreparation> prepareSettingsDatabase(const SettingsLocation& location);
};

} // namespace tallyrin::core
