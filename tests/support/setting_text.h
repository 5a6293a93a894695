#pragma once

#include "core/settings_store.h"
#include "core/shared_state.h"
#include "platform/result.h"
#include "support/writable_database.h"

#include <optional>
#include <string>

namespace tallyrin::testing {

// A settings read as one text: the value, "<unset>" when the setting is not
// set, "<error>" when the settings could not be read.
inline std::string settingText(const Result<std::optional<std::string>>& read)
{
    if (!read.ok())
        return "<error>";
    const std::optional<std::string>& value = read.value();
    return value.has_value() ? *value : "<unset>";
}

// The settings database at `location`, opened read-write to set a test up or
// look at what it holds (the program opens only the shared state's).
inline Result<sqlite::Database> openSettingsAt(const core::SettingsLocation& location)
{
    return openWritable(location.file, sqlite::OpenMode::ReadWrite, location.key);
}

// Makes `location` the settings database of the shared state, as the program's
// start does with its own (the per-test reset puts it back).
inline void useSettingsAt(const core::SettingsLocation& location)
{
    DECLenFUNCTIES::DBfolderALG = location.file;
    DECLenFUNCTIES::sALGkey = location.key;
}

} // namespace tallyrin::testing
