#pragma once

// Codes the importers store for free texts: ledger kind, relation kind, journal
// type, country and period. Plain functions of their argument, safe on any
// thread; a text no rule knows comes back unchanged or as the stated fallback.
// The shared-state module names them too, with the company ident of a file
// without one, which reads the GUI thread's pipeline state.

#include <string>
#include <string_view>

namespace tallyrin::codes {

// "B", "P", "M", or the argument unchanged.
std::string sGrootboeksoort(std::string_view kind);
// "C" debtor, "S" creditor, else "B".
std::string sRelatiesoort(std::string_view kind);
// One of "O", "C", "S", "B", "P", "M", "G", "Y", "Z".
std::string sDagboektype(std::string_view type);
// ISO 3166-1 alpha-2 code of a country name, or the argument unchanged.
std::string sLand(std::string_view country);
// Every byte above 127 replaced by a blank; same length.
std::string NonASCIIReplace(std::string_view text);
// Period number without "P", at least two characters.
std::string sPeriode(std::string_view period);
// Lower-case ASCII key of a country name for the country-alias table.
std::string sNormalizeCountryKey(std::string_view country);

} // namespace tallyrin::codes

namespace tallyrin::DeclaratiesADF {

using codes::NonASCIIReplace;
using codes::sDagboektype;
using codes::sGrootboeksoort;
using codes::sLand;
using codes::sNormalizeCountryKey;
using codes::sPeriode;
using codes::sRelatiesoort;

} // namespace tallyrin::DeclaratiesADF
