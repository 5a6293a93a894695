/*
 * Holds the application's name and version as compile-time string constants.
 */
#pragma once

#include <string_view>

namespace tallyrin::app {

inline constexpr std::string_view kAppName = "Tallyrin";
inline constexpr std::string_view kAppVersion = "2.15";

} // namespace tallyrin::app
