#pragma once

// The registration record of one licence plate from the public vehicle
// registration service, as a table of "Element" and "Inhoud". The call
// blocks (up to the time-out): run it off the GUI thread.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace tallyrin {
class Dataset;
}

namespace tallyrin::analysis {

// The setting that holds the service address (scheme and host) and its default.
inline constexpr std::string_view kVehicleServiceSetting = "vehicleService";
inline constexpr std::string_view kVehicleServiceDefault = "https://opendata.rdw.nl";

struct VehicleLookupOptions {
    std::string serviceAddress { kVehicleServiceDefault };
    std::chrono::milliseconds timeout { 10000 };
    std::size_t maxBody = 1024 * 1024;
};

struct VehicleLookup {
    std::shared_ptr<Dataset> table; // never null: the two headings at least
    std::string message; // to show the user; empty when there is none
};

VehicleLookup DSGetKentekenGegevensViaRDW(std::string_view plate, const VehicleLookupOptions& options = {});

// The plate trimmed, upper-cased and percent-encoded as a query value.
std::string encodedPlate(std::string_view plate);

// The address is https, or http to a loopback host.
bool acceptedServiceAddress(std::string_view address);

} // namespace tallyrin::analysis
