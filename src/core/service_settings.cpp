#include "core/service_settings.h"

#include "core/settings_store.h"
#include "core/string_helpers.h"

namespace tallyrin::core {

std::string supportMail(std::string_view settingValue)
{
    const std::string_view value = trimmed(settingValue);
    return std::string(value.empty() ? kDefaultSupportMail : value);
}

namespace {

// The stored text of a setting. Settings that cannot be read give the empty
// text, so the built-in address is used, as for a setting never made.
std::string storedOrEmpty(const char* tag)
{
    auto stored = DECLenFUNCTIES::sGetALGEMEEN(tag);
    return stored.ok() && stored->has_value() ? **stored : std::string();
}

} // namespace

std::string currentSupportMail()
{
    return supportMail(storedOrEmpty(kSupportMailSetting));
}

ViesSettings viesSettings(std::string_view settingValue)
{
    ViesSettings settings;
    std::string_view value = trimmed(settingValue);
    while (!value.empty() && value.back() == '/')
        value.remove_suffix(1);
    if (value.empty())
        return settings;
    if (value.find("://") == std::string_view::npos)
        settings.serviceAddress = "https://" + std::string(value);
    else
        settings.serviceAddress = std::string(value);
    return settings;
}

ViesSettings currentViesSettings()
{
    return viesSettings(storedOrEmpty(kViesAddressSetting));
}

} // namespace tallyrin::core
