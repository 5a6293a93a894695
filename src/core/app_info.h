#pragma once

#include <string_view>

// The program's name and version, kept low so every area can name the program.

namespace tallyrin::core {

inline constexpr std::string_view kAppName = "Tallyrin";
inline constexpr std::string_view kAppVersion = "2.15";

} // namespace tallyrin::core
