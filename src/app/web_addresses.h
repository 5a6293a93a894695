#pragma once

#include <string>
#include <string_view>

namespace tallyrin::app {

// The maker's web site is a setting: its tag and the value used while it is empty.
inline constexpr const char* kMakerSiteSetting = "MakerSite";
inline constexpr const char* kDefaultMakerSite = "https://www.velmora.nl";

inline constexpr std::string_view kUpdateFilePath = "/update/tallyrin.txt";
inline constexpr std::string_view kProductPagePath = "/software/tallyrin";

// The setting's value, or the default when it is empty; without a trailing "/".
std::string makerSite(std::string_view settingValue);

// True for an address that starts with "http://" or "https://" (any case) and has a host.
bool isWebAddress(std::string_view address);

} // namespace tallyrin::app
