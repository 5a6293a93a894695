#pragma once

#include "platform/result.h"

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

} // namespace tallyrin::testing
