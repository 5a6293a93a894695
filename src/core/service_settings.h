#pragma once

#include "core/vies_vat_check.h"

#include <string>
#include <string_view>

namespace tallyrin::core {

// The support mailbox that the error report is mailed to: the setting
// "SupportMail", or the built-in address while it is empty.
inline constexpr const char* kSupportMailSetting = "SupportMail";
inline constexpr std::string_view kDefaultSupportMail = "support@velmora.nl";

std::string supportMail(std::string_view settingValue);
std::string currentSupportMail(); // from the settings database

// The VIES checkVat service: the setting "VIESAddress" (kViesAddressSetting),
// or the built-in address while it is empty. A bare host is asked over HTTPS;
// trailing slashes are dropped, the service path is fixed.
ViesSettings viesSettings(std::string_view settingValue);
ViesSettings currentViesSettings(); // from the settings database

} // namespace tallyrin::core
