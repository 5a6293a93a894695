/*
 * Trims the site setting to a base address that a path can follow, and tests by prefix and first
 * host character alone whether text is a web address.
 */
#include "app/web_addresses.h"

#include <cctype>

namespace tallyrin::app {

namespace {

// Only `text` is lowered, so `prefix` must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::string makerSite(std::string_view settingValue)
{
    std::string site(settingValue.empty() ? std::string_view(kDefaultMakerSite) : settingValue);
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site;
}

bool isWebAddress(std::string_view address)
{
    std::size_t hostStart = 0;
    if (startsWithIgnoringCase(address, "https://"))
        hostStart = 8;
    else if (startsWithIgnoringCase(address, "http://"))
        hostStart = 7;
    else
        return false;
    if (hostStart >= address.size())
        return false;
    const unsigned char first = static_cast<unsigned char>(address[hostStart]);
    return std::isalnum(first) || first == '[';
}

} // namespace tallyrin::app
