#pragma once

#include <QProcessEnvironment>

#include <filesystem>

namespace tallyrin::testing {

// The environment of a start of the program whose data folders lie below
// `dataHome` (XDG_DATA_HOME), on the offscreen platform.
QProcessEnvironment programEnvironment(const std::filesystem::path& dataHome);

// The program's data folder below `dataHome`, made.
std::filesystem::path makeDataFolder(const std::filesystem::path& dataHome);

} // namespace tallyrin::testing
