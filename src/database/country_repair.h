#pragma once

// Address countries written as names turned into ISO codes, and the relations'
// tax registration country filled from their addresses.

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tallyrin::database {

inline constexpr std::string_view kCountryAliasFile = "countryalias.sqlite";

// Rewrites every Adressen.country that is not two characters long (trimmed)
// into the ISO code its normalised name has in "countryalias.sqlite" of the
// resources folder; names without an alias stay. One transaction; returns the
// number of addresses changed.
Result<std::int64_t> iUpdateAdressenCountryToISO2(
    const std::filesystem::path& database, const std::filesystem::path& resourcesFolder);

// Copies the trimmed country of each relation's current ("C") address into
// Relaties.taxRegistrationCountry: the street address ("S") first for kind 0,
// the postal address ("P") first for any other kind, the other kind when the
// first has no country. Without overwrite only relations whose value is NULL
// or blank. One transaction; returns the number of relations updated.
Result<std::int64_t> FillTaxRegistrationCountry(const std::filesystem::path& database, int kind, bool overwrite);

// True when no relation has a tax registration country that is non-blank.
Result<bool> IsTaxRegistrationCountryEmpty(const std::filesystem::path& database);

} // namespace tallyrin::database
