/*
 * Reads the two end points of one trip from a SQLite file and turns them into a web address for a
 * route planner. readTripAddresses builds each point through addressText, missingPointMessage
 * tells whether a point lacks an address, and routePlannerAddress puts the encoded points behind
 * the given base. routePlannerAddress does not look for empty points itself, so the message has to
 * be asked for first. Nothing is kept between calls.
 */
#include "views/trip_route.h"

#include "core/string_helpers.h"
#include "platform/sqlite.h"

namespace tallyrin::views {

namespace {

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// "https://" and a host with an optional port: letters, digits, "-", "." and ":".
bool isHttpsOrigin(std::string_view base)
{
    constexpr std::string_view scheme = "https://";
    if (base.size() <= scheme.size() || !equalsNoCase(base.substr(0, scheme.size()), scheme))
        return false;
    const std::string_view host = base.substr(scheme.size());
    if (host.front() == '.' || host.front() == ':' || host.front() == '-')
        return false;
    // A slash, question mark, at sign or blank ends the test, so a base with a path or a user name
    // is refused.
    for (const char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.'
                || c == ':'))
            return false;
    }
    return true;
}

} // namespace

Result<std::optional<TripAddresses>> readTripAddresses(const std::filesystem::path& database, const std::string& tripID)
{
    std::error_code missing;
    if (!std::filesystem::exists(database, missing))
        return Error::make(ErrorKind::Io, "bestand niet gevonden", database.string());
    auto db = sqlite::Database::openReadOnly(database.string());
    if (!db) {
        Error error = db.error();
        error.kind = ErrorKind::Io;
        return error;
    }
    // The column order matters: point takes six columns from its first, so the start fields sit at
    // 0 to 5 and the end fields at 6 to 11, each group with its description last.
    auto statement
        = db->prepare("SELECT startStreetname, startNumber, startNumberExtension, startPostalCode, startCity, "
                      "startLocationDescription, endStreetname, endNumber, endNumberExtension, endPostalCode, endCity, "
                      "endLocationDescription FROM Ritten WHERE tripID = ?");
    if (!statement)
        return statement.error();
    statement->bind(1, tripID);
    // step gives false both for no row and for a failure; ok tells them apart, and no row is a
    // success without a value.
    if (!statement->step()) {
        if (!statement->ok())
            return statement->error();
        return std::optional<TripAddresses>();
    }
    const auto point = [&](int first) {
        const auto part = [&](int column) { return statement->text(first + column); };
        std::string address = addressText(part(0), part(1), part(2), part(3), part(4));
        if (address.empty())
            address = trimmed(part(5));
        return address;
    };
    TripAddresses trip;
    trip.start = point(0);
    trip.end = point(6);
    return std::optional<TripAddresses>(std::move(trip));
}

std::string addressText(std::string_view street, std::string_view number, std::string_view extension,
    std::string_view postalCode, std::string_view city)
{
    std::string road;
    // A missing street and number leave only the blank, which trimming removes, so this half then
    // counts as empty.
    road.append(street).append(" ").append(number).append(extension);
    std::string place;
    place.append(postalCode).append(" ").append(city);
    const std::string_view first = trimmed(road);
    const std::string_view second = trimmed(place);
    std::string text(first);
    if (!first.empty() && !second.empty())
        text += ", ";
    text.append(second);
    return text;
}

std::string missingPointMessage(const std::string& tripID, const TripAddresses& trip)
{
    // An address of blanks only counts as missing.
    const bool start = trimmed(trip.start).empty();
    const bool end = trimmed(trip.end).empty();
    if (!start && !end)
        return {};
    const std::string which = start && end ? "het beginpunt en het eindpunt hebben"
        : start                            ? "het beginpunt heeft"
                                           : "het eindpunt heeft";
    return "Geen route voor rit " + tripID + ": " + which + " geen adres in het bestand.";
}

std::string percentEncoded(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        // Without the cast a byte above 127 could be negative and index outside kHex. A blank,
        // 0x20, becomes %20 and é in UTF-8 becomes %C3%A9.
        const auto u = static_cast<unsigned char>(c);
        if (unreserved(u)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[u >> 4];
            encoded += kHex[u & 0x0F];
        }
    }
    return encoded;
}

std::string routePlannerAddress(std::string_view base, const TripAddresses& trip)
{
    base = trimmed(base);
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    if (!isHttpsOrigin(base))
        return {};
    std::string address(base);
    address += "/maps/dir/?api=1&origin=";
    // Encoding turns an & inside an address into %26, so it cannot start another parameter.
    address += percentEncoded(trip.start);
    address += "&destination=";
    address += percentEncoded(trip.end);
    address += "&travelmode=driving";
    return address;
}

} // namespace tallyrin::views
