#pragma once

// Meanings of codes from the read-only reference databases in the resources
// folder: ISO countries ("countryiso.db") and currencies ("curiso.db"), payroll
// codes ("XASuitleg.sqlite") and RGS codes ("RGS" + version + ".sqlite").

#include "platform/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::ISOloader {

// Filled once at start-up, before any worker runs; read-only afterwards.
// Element i of a name list is the name of code i.
extern std::vector<std::string> sLANDISOCODE;
extern std::vector<std::string> sLANDISONAME;
extern std::vector<std::string> sCURISOCODE;
extern std::vector<std::string> sCURISONAME;

// Replace the lists with the rows of the reference database, ordered by code.
// A missing or unreadable file leaves the lists empty and gives an error.
Status OpenISOcountryList(const std::filesystem::path& resourcesFolder);
Status OpenISOcurrencyList(const std::filesystem::path& resourcesFolder);

// The name of a code (case ignored, nothing trimmed); empty when unknown.
std::string sISOcountryNAME(std::string_view code);
std::string sISOcurNAME(std::string_view code);

} // namespace tallyrin::ISOloader

namespace tallyrin::codes {

// Label of a payroll wage-component code ("03" "Loon in geld" …); empty when unknown.
std::string sXASlooncomponent(std::string_view code);

// Explanation of a payroll code: kind "nat" a nationality, "CAOCd" a collective
// agreement, any other kind an element name whose answer `value` is explained
// ("**" for the element itself). Empty when unknown or unreadable.
std::string sXASinfo(const std::filesystem::path& resourcesFolder, std::string_view kind, std::string_view value);

} // namespace tallyrin::codes

// The shared state keeps their names.
namespace tallyrin::DeclaratiesADF {
using codes::sXASinfo;
using codes::sXASlooncomponent;
} // namespace tallyrin::DeclaratiesADF
