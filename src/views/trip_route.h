#pragma once

// The driving route of one trip: its start and end address read from the
// trip-registration working database, as a route-planner web address.

#include "platform/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::views {

// The route planner's base address is a setting: its tag and the value used
// while it is empty.
inline constexpr const char* kRoutePlannerSetting = "RoutePlannerAddress";
inline constexpr const char* kDefaultRoutePlanner = "https://www.google.com";

struct TripAddresses {
    std::string start; // "Kerkstraat 12a, 1234 AB Utrecht"
    std::string end;
};

// The addresses of the first trip whose tripID is `tripID` (bound); nothing
// when there is none. A point whose street, number, postal code and city are
// all empty has the address text of the file ("addrTxt", kept as its
// location description), as the trip overview shows it; a point with neither
// has an empty address. An error when the database cannot be opened (kind Io)
// or read, e.g. a working database without trips (kind Database).
Result<std::optional<TripAddresses>> readTripAddresses(
    const std::filesystem::path& database, const std::string& tripID);

// Street, blank, number and the extension directly after it, then ", ",
// postal code, blank and city, as the trip overviews show a point: each of
// the two halves trimmed, the ", " only between two halves that are not
// empty ("Utrecht" for a point with a city only).
std::string addressText(std::string_view street, std::string_view number, std::string_view extension,
    std::string_view postalCode, std::string_view city);

// Why no route can be planned for the trip: the message naming the point or
// points without an address; empty when both have one.
std::string missingPointMessage(const std::string& tripID, const TripAddresses& trip);

// Every byte outside the unreserved characters of RFC 3986 (letters, digits,
// "-", ".", "_", "~") as %XX.
std::string percentEncoded(std::string_view text);

// base + "/maps/dir/?api=1&origin=" + start + "&destination=" + end +
// "&travelmode=driving", both addresses percent-encoded; empty when the base
// is no https address with a host and nothing else (a trailing "/" is dropped).
std::string routePlannerAddress(std::string_view base, const TripAddresses& trip);

} // namespace tallyrin::views
