#pragma once

// `XMLxar`: the parser of the XAR trip-registration auditfile (type code
// "XAR"). Element names are compared without regard to case.
//
// Phases: 0 before the root "auditfile", 1 in it, 2 general data ("header",
// "ITServiceProvider", "employer"), 3 "drivers", 4 a "driver", 5 "vehicles",
// 6 a "vehicle", 7 "vehicleSystems", 8 a "vehicleSystem", 71 the use periods,
// 81 a use period, 72 "vehicleAndVehicleSystems", 82 one link, 11 "trips",
// 12 a "trip", 16 a detail "point", 17 "pois", 18 a "poi", 19 "events",
// 20 an "event", 21 a "customEventTypeDefinition".
//
// The general data of the file become one row when the root ends, whatever
// their place. A trip's start and end columns are filled only inside its
// "start" or "end" element; its detail points carry its own "tripID", also
// those that come before it.

#include "import/import_rows.h"
#include "import/xml_parser_frame.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tallyrin::import {

class XMLxar final : public XmlParserFrame {
public:
    XMLxar(ImportRun& run, RowSink& rows);

private:
    int m_phase = 0; // the phases above
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    void startInContainer(Tok token);
    void endField(Tok field);
    void endTripField(Tok field);
    void endTrip();
    // The detail point just ended: written once its trip's id is known.
    void endPoint();
    void writePendingPoints();

    // Which block of a trip holds the position elements being read.
    enum class Block : unsigned char { None, Start, End };

    int m_depth = 0; // elements open, the root counted
    int m_generalDepth = 0; // depth of the element that opened phase 2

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
    bool m_tripIdKnown = false;
    std::string m_tripId; // sStore1, reset per trip
    // Points of the current trip read before its "tripID"; records are reused.
    std::vector<Record> m_pending;
    std::size_t m_pendingCount = 0;
};

} // namespace tallyrin::import
