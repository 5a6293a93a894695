#pragma once

#include "platform/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tallyrin::core {

// Name of the environment variable that overrides the key file.
inline constexpr const char* kSettingsKeyVariable = "TALLYRIN_SETTINGS_KEY";
// The key file in the user's configuration folder.
inline constexpr const char* kSettingsKeyFileName = "settings.key";

// The settings database's key: the environment value when it is set and not
// empty, else the key file in configFolder, made with a random 256-bit key
// (64 hex digits, mode 0600) when it does not exist. The key is never part of
// an error message.
Result<std::string> resolveSettingsKey(
    const std::optional<std::string>& environmentValue, const std::filesystem::path& configFolder);

// The same with the process environment.
Result<std::string> settingsKey(const std::filesystem::path& configFolder);

// 32 random bytes as 64 lower-case hex digits.
Result<std::string> randomKey();

} // namespace tallyrin::core
