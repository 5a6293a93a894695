/*
 * Fetches the record of one licence plate over HTTP and turns the first object of the JSON reply
 * into two-column rows. The service address is checked before a request is made, then the reply is
 * parsed and its shape tested. Each failure returns early with a message and a table that has
 * headings but no rows. No state is kept between calls.
 */
#include "analysis/vehicle_lookup.h"

#include "core/dataset.h"
#include "platform/http_client.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace tallyrin::analysis {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

std::string valueText(const nlohmann::ordered_json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    // Numbers, booleans and nested values stay JSON text. The replace handler substitutes invalid
    // UTF-8 instead of throwing, as the caller converts outside its try block.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

std::string encodedPlate(std::string_view plate)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : trimmed(plate)) {
        const auto u = static_cast<unsigned char>(c);
        const char upper = (u >= 'a' && u <= 'z') ? static_cast<char>(u - 'a' + 'A') : c;
        const auto v = static_cast<unsigned char>(upper);
        // These characters may stand unencoded in a URL; other bytes become % and two hex digits.
        // " ab-1 x" gives "AB-1%20X".
        if ((v >= 'A' && v <= 'Z') || (v >= '0' && v <= '9') || v == '-' || v == '.' || v == '_' || v == '~') {
            out += upper;
        } else {
            out += '%';
            out += hex[v >> 4];
            out += hex[v & 15];
        }
    }
    return out;
}

bool acceptedServiceAddress(std::string_view address)
{
    if (startsWithNoCase(address, "https://"))
        return address.size() > 8;
    if (!startsWithNoCase(address, "http://"))
        return false;
    std::string_view host = address.substr(7);
    host = host.substr(0, host.find_first_of("/?#"));
    // Text before an @ is user information and the real host follows it, so "localhost@other" must
    // not pass as localhost.
    if (host.find('@') != std::string_view::npos)
        return false;
    if (host.starts_with("[::1]"))
        return host.size() == 5 || host[5] == ':';
    host = host.substr(0, host.find(':'));
    if (host == "localhost")
        return true;
    // 127.0.0.0/8, written out as four numbers.
    if (!host.starts_with("127."))
        return false;
    int parts = 2; // "127" and the part after its dot
    for (char c : host.substr(4)) {
        if (c == '.')
            ++parts;
        else if (c < '0' || c > '9')
            return false;
    }
    return parts == 4 && !host.ends_with('.') && host.find("..") == std::string_view::npos;
}

VehicleLookup DSGetKentekenGegevensViaRDW(std::string_view plate, const VehicleLookupOptions& options)
{
    VehicleLookup out;
    out.table = std::make_shared<Dataset>();
    Dataset& table = *out.table;
    table.AddHead("Element", Dataset::Text);
    table.AddHead("Inhoud", Dataset::Text);
    if (trimmed(plate).empty())
        return out;

    const std::string failed = "Fout bij ophalen kentekengegevens: ";
    std::string address = options.serviceAddress;
    // Keeps the URL from getting a double slash before "resource".
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    if (!acceptedServiceAddress(address)) {
        out.message = failed + "het adres van de dienst moet met https:// beginnen (" + address + ")";
        return out;
    }
    http::Request request;
    request.url = address + "/resource/m9d7-ebf2.json?kenteken=" + encodedPlate(plate);
    request.timeout = options.timeout;
    request.maxBody = options.maxBody;
    // A redirect could lead to an address that acceptedServiceAddress() has not checked.
    request.followRedirects = false;
    auto reply = http::send(request);
    if (!reply) {
        out.message = failed + reply.error().message;
        return out;
    }

    nlohmann::ordered_json value;
    try {
        value = nlohmann::ordered_json::parse(reply.value().body);
    } catch (const nlohmann::json::exception& e) {
        out.message = std::string("JSON-fout: ") + e.what();
        return out;
    }
    // The empty test comes first because front() must not be called on an empty array.
    if (!value.is_array() || (!value.empty() && !value.front().is_object())) {
        out.message = "De server gaf geen geldige lijst terug.";
        return out;
    }
    if (value.empty()) {
        table.appendRow({ "MELDING", "Geen gegevens gevonden voor kenteken" });
        return out;
    }
    // Further array elements are ignored. ordered_json keeps the rows in the order of the reply.
    for (const auto& member : value.front().items())
        table.appendRow({ member.key(), valueText(member.value()) });
    return out;
}

} // namespace tallyrin::analysis
