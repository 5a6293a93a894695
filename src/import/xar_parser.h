#pragma once

// `XMLxar`: the parser of the XAR trip-registration auditfile (type code
// "XAR"). Element names are compared without regard to case.
//
// The general data of the file become one row when the root ends, whatever
// their place. A trip's start and end columns are filled only inside its
// "start" or "end" element; its detail points carry its own "tripID", also
// those that come before it.

#include "import/import_rows.h"
#include "import/record_kinds.h"
#include "import/xml_parser_frame.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tallyrin::import {

// Where the XAR parser is in the document.
enum class XarPhase : std::uint8_t {
    BeforeRoot = 0, // before the root "auditfile"
    Root = 1,
    General = 2, // "header", "ITServiceProvider" or "employer"
    Drivers = 3,
    Driver = 4,
    Vehicles = 5,
    Vehicle = 6,
    VehicleSystems = 7,
    VehicleSystem = 8,
    Trips = 11,
    Trip = 12,
    Point = 16, // a trip's detail "point"
    Pois = 17,
    Poi = 18,
    Events = 19,
    Event = 20,
    CustomEventType = 21, // "customEventTypeDefinition"
    UsePeriods = 71, // "usePeriods" or "vehicleUses"
    Links = 72, // "vehicleAndVehicleSystems"
    UsePeriod = 81,
    Link = 82, // "vehicleAndVehicleSystem"
};

class XMLxar final : public XmlParserFrame {
public:
    XMLxar(ImportRun& run, RowSink& rows);

private:
    XarPhase m_phase = XarPhase::BeforeRoot;
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    using Kind = RecordKind<XarPhase, XMLxar>;
    // The record kinds: the general data, the lists below the root and their
    // records, and a trip's detail points.
    static std::span<const Kind> recordKinds();
    // Starts the kind's row (and what a kind sets at its start) and its phase.
    void openRecord(const Kind& kind);
    // Writes the kind's row and returns to its list phase.
    void closeRecord(const Kind& kind);
    void endField(Tok field);
    void endTripField(Tok field);
    void endTrip();
    // The detail point just ended: written once its trip's id is known.
    void endPoint();
    void writePendingPoints();

    // Which block of a trip holds the position elements being read.
    enum class Block : unsigned char { None, Start, End };

    int m_depth = 0; // elements open, the root counted
    int m_generalDepth = 0; // depth of the element that opened the general data

    RecordKinds<XarPhase, XMLxar> m_kinds;
    Record m_general { Table::RitAlgemeen }; // DBrecAlgemeen
    Record m_driver { Table::Bestuurders }; // DBrecDriver
    Record m_vehicle { Table::Voertuigen }; // DBrecVehicle
    Record m_system { Table::Voertuigsystemen }; // DBrecVehicleSystem
    Record m_usePeriod { Table::Gebruiksperioden }; // DBrecUsePeriod
    Record m_link { Table::VoertuigEnSysteem }; // DBrecVehicleAndSystem
    Record m_trip { Table::Ritten }; // DBrecTrip
    Record m_point { Table::Ritdetailpunten }; // DBrecTripDetail
    Record m_poi { Table::Pois }; // DBrecPOI
    Record m_event { Table::RitEvents }; // DBrecEvent
    Record m_eventType { Table::CustomEventTypes }; // DBrecCustomEventType

    Block m_block = Block::None; // sStartEnd, reset per trip
    // The address text ("addrTxt") of the current start or end point, which
    // an address's location description after it is joined to.
    std::string m_addressText;
    bool m_tripIdKnown = false;
    std::string m_tripId; // sStore1, reset per trip
    // The trip's own odometer count: the start count when the start point gives none.
    std::string m_odoMeterCount;
    bool m_odoMeterCountKnown = false;
    // Points of the current trip read before its "tripID"; records are reused.
    std::vector<Record> m_pending;
    std::size_t m_pendingCount = 0;
};

} // namespace tallyrin::import
