// XAR: general data, drivers, vehicles, vehicle systems, use periods and their
// links, trips with their start, end and detail points, points of interest,
// events and custom event types.

#include "import/xar_parser.h"

#include "import/xar_fields.h"

namespace tallyrin::import {

XMLxar::XMLxar(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows)
{
}

void XMLxar::onStart(Tok token, const SaxAttributes&)
{
    ++m_depth;
    switch (m_phase) {
    case XarPhase::BeforeRoot:
        if (token == Tok::auditfile) {
            m_general.reset(Table::RitAlgemeen);
            m_endTag = false;
            m_phase = XarPhase::Root;
        }
        return;
    case XarPhase::Root:
    case XarPhase::Drivers:
    case XarPhase::Vehicles:
    case XarPhase::VehicleSystems:
    case XarPhase::Trips:
    case XarPhase::Pois:
    case XarPhase::Events:
    case XarPhase::UsePeriods:
    case XarPhase::Links:
        startInContainer(token);
        return;
    case XarPhase::Trip:
        if (token == Tok::tripHistory) {
            // Earlier versions of the trip: their fields are not this trip's.
            --m_depth;
            skipElement();
            return;
        }
        if (token == Tok::start) {
            m_block = Block::Start;
        } else if (token == Tok::end) {
            m_block = Block::End;
        } else if (token == Tok::point) {
            m_point.reset(Table::Ritdetailpunten);
            m_phase = XarPhase::Point;
        }
        record(token);
        return;
    case XarPhase::General:
    case XarPhase::Driver:
    case XarPhase::Vehicle:
    case XarPhase::VehicleSystem:
    case XarPhase::Point:
    case XarPhase::Poi:
    case XarPhase::Event:
    case XarPhase::CustomEventType:
    case XarPhase::UsePeriod:
    case XarPhase::Link:
        record(token);
        return;
    default:
        return;
    }
}

void XMLxar::startInContainer(Tok token)
{
    switch (m_phase) {
    case XarPhase::Root:
        switch (token) {
        case Tok::header:
        case Tok::ITServiceProvider:
        case Tok::employer:
            m_generalDepth = m_depth;
            m_phase = XarPhase::General;
            return;
        case Tok::drivers:
            m_phase = XarPhase::Drivers;
            return;
        case Tok::vehicles:
            m_phase = XarPhase::Vehicles;
            return;
        case Tok::vehicleSystems:
            m_phase = XarPhase::VehicleSystems;
            return;
        case Tok::usePeriods:
        case Tok::vehicleUses:
            m_phase = XarPhase::UsePeriods;
            return;
        case Tok::vehicleAndVehicleSystems:
            m_phase = XarPhase::Links;
            return;
        case Tok::trips:
            m_phase = XarPhase::Trips;
            return;
        case Tok::pois:
            m_phase = XarPhase::Pois;
            return;
        case Tok::events:
            m_phase = XarPhase::Events;
            return;
        default:
            return;
        }
    case XarPhase::Drivers:
        if (token == Tok::driver) {
            m_driver.reset(Table::Bestuurders);
            m_phase = XarPhase::Driver;
        }
        return;
    case XarPhase::Vehicles:
        if (token == Tok::vehicle) {
            m_vehicle.reset(Table::Voertuigen);
            m_phase = XarPhase::Vehicle;
        }
        return;
    case XarPhase::VehicleSystems:
        if (token == Tok::vehicleSystem) {
            m_system.reset(Table::Voertuigsystemen);
            m_phase = XarPhase::VehicleSystem;
        }
        return;
    case XarPhase::UsePeriods:
        if (token == Tok::usePeriod || token == Tok::vehicleUse) {
            m_usePeriod.reset(Table::Gebruiksperioden);
            m_phase = XarPhase::UsePeriod;
        }
        return;
    case XarPhase::Links:
        if (token == Tok::vehicleAndVehicleSystem) {
            m_link.reset(Table::VoertuigEnSysteem);
            m_phase = XarPhase::Link;
        }
        return;
    case XarPhase::Trips:
        if (token == Tok::trip) {
            m_trip.reset(Table::Ritten);
            m_block = Block::None;
            m_tripId.clear();
            m_tripIdKnown = false;
            m_odoMeterCountKnown = false;
            m_pendingCount = 0;
            m_phase = XarPhase::Trip;
        }
        return;
    case XarPhase::Pois:
        if (token == Tok::poi) {
            // A point without an address is stored with empty address fields.
            m_poi.reset(Table::Pois);
            for (Col column : { Col::streetname, Col::postalCode, Col::city, Col::country })
                m_poi.set(column, "");
            m_phase = XarPhase::Poi;
        }
        return;
    case XarPhase::Events:
        if (token == Tok::event) {
            m_event.reset(Table::RitEvents);
            m_phase = XarPhase::Event;
        } else if (token == Tok::customEventTypeDefinition) {
            m_eventType.reset(Table::CustomEventTypes);
            m_phase = XarPhase::CustomEventType;
        }
        return;
    default:
        return;
    }
}

void XMLxar::onEnd(Tok token)
{
    const int depth = m_depth--;
    const Tok field = tag();
    clearTag();
    if (field != Tok::Unknown)
        endField(field);
    if (depth == 1) {
        // The root ends: one row of the general data, wherever they stood.
        if (m_phase != XarPhase::BeforeRoot) {
            insert(m_general);
            m_endTag = true;
            m_phase = XarPhase::Root;
        }
        return;
    }
    switch (m_phase) {
    case XarPhase::General:
        if (depth == m_generalDepth)
            m_phase = XarPhase::Root;
        return;
    case XarPhase::Drivers:
    case XarPhase::Vehicles:
    case XarPhase::VehicleSystems:
    case XarPhase::Trips:
    case XarPhase::Pois:
    case XarPhase::Events:
    case XarPhase::UsePeriods:
    case XarPhase::Links:
        if (token == Tok::drivers || token == Tok::vehicles || token == Tok::vehicleSystems || token == Tok::trips
            || token == Tok::pois || token == Tok::events || token == Tok::usePeriods || token == Tok::vehicleUses
            || token == Tok::vehicleAndVehicleSystems)
            m_phase = XarPhase::Root;
        return;
    case XarPhase::Driver:
        if (token == Tok::driver) {
            if (m_driver.get(Col::country).empty())
                m_driver.set(Col::country, "NL");
            insert(m_driver);
            m_phase = XarPhase::Drivers;
        }
        return;
    case XarPhase::Vehicle:
        if (token == Tok::vehicle) {
            insert(m_vehicle);
            m_phase = XarPhase::Vehicles;
        }
        return;
    case XarPhase::VehicleSystem:
        if (token == Tok::vehicleSystem) {
            insert(m_system);
            m_phase = XarPhase::VehicleSystems;
        }
        return;
    case XarPhase::UsePeriod:
        if (token == Tok::usePeriod || token == Tok::vehicleUse) {
            insert(m_usePeriod);
            m_phase = XarPhase::UsePeriods;
        }
        return;
    case XarPhase::Link:
        if (token == Tok::vehicleAndVehicleSystem) {
            insert(m_link);
            m_phase = XarPhase::Links;
        }
        return;
    case XarPhase::Trip:
        if (token == Tok::trip) {
            endTrip();
            m_phase = XarPhase::Trips;
        } else if (token == Tok::start || token == Tok::end) {
            m_block = Block::None;
        }
        return;
    case XarPhase::Point:
        if (token == Tok::point) {
            endPoint();
            m_phase = XarPhase::Trip;
        }
        return;
    case XarPhase::Poi:
        if (token == Tok::poi) {
            insert(m_poi);
            m_phase = XarPhase::Pois;
        }
        return;
    case XarPhase::Event:
        if (token == Tok::event) {
            insert(m_event);
            m_phase = XarPhase::Events;
        }
        return;
    case XarPhase::CustomEventType:
        if (token == Tok::customEventTypeDefinition) {
            insert(m_eventType);
            m_phase = XarPhase::Events;
        }
        return;
    default:
        return;
    }
}

void XMLxar::endField(Tok field)
{
    switch (m_phase) {
    case XarPhase::General:
        setField(m_general, xar::kGeneralFields, field);
        return;
    case XarPhase::Driver:
        setField(m_driver, xar::kSameNameFields, field);
        return;
    case XarPhase::Vehicle:
        setField(m_vehicle, xar::kSameNameFields, field);
        return;
    case XarPhase::VehicleSystem:
        setField(m_system, xar::kSameNameFields, field);
        return;
    case XarPhase::UsePeriod:
        setField(m_usePeriod, xar::kUsePeriodFields, field);
        return;
    case XarPhase::Link:
        setField(m_link, xar::kSameNameFields, field);
        return;
    case XarPhase::Trip:
        endTripField(field);
        return;
    case XarPhase::Point:
        setField(m_point, xar::kSameNameFields, field);
        return;
    case XarPhase::Poi:
        setField(m_poi, xar::kSameNameFields, field);
        return;
    case XarPhase::Event:
        setField(m_event, xar::kSameNameFields, field);
        return;
    case XarPhase::CustomEventType:
        setField(m_eventType, xar::kSameNameFields, field);
        return;
    default:
        return;
    }
}

void XMLxar::endTripField(Tok field)
{
    if (xar::kStartFields.find(field)) {
        // Outside "start" and "end" a position element has no column.
        if (m_block != Block::None)
            setField(m_trip, m_block == Block::End ? xar::kEndFields : xar::kStartFields, field);
        return;
    }
    if (field == Tok::tripID) {
        m_tripId = text();
        m_tripIdKnown = true;
        m_trip.set(Col::tripID, m_tripId);
        writePendingPoints();
        return;
    }
    if (field == Tok::odo) {
        // The count of the start or end point is the trip's start or end count.
        if (m_block != Block::None)
            m_trip.set(m_block == Block::End ? Col::vehicleOdoMeterCountEnd : Col::vehicleOdoMeterCountStart, text());
        return;
    }
    if (field == Tok::vehicleOdoMeterCount) {
        m_odoMeterCount = text();
        m_odoMeterCountKnown = true;
        return;
    }
    setField(m_trip, xar::kSameNameFields, field);
}

void XMLxar::endPoint()
{
    if (m_tripIdKnown) {
        m_point.set(Col::tripID, m_tripId);
        insert(m_point);
        return;
    }
    if (m_pendingCount == m_pending.size())
        m_pending.emplace_back(Table::Ritdetailpunten);
    std::swap(m_pending[m_pendingCount++], m_point);
}

void XMLxar::writePendingPoints()
{
    for (std::size_t i = 0; i < m_pendingCount; ++i) {
        m_pending[i].set(Col::tripID, m_tripId);
        insert(m_pending[i]);
    }
    m_pendingCount = 0;
}

// A trip without "tripID" still writes its points, with an empty id.
void XMLxar::endTrip()
{
    if (m_odoMeterCountKnown && !m_trip.isSet(Col::vehicleOdoMeterCountStart))
        m_trip.set(Col::vehicleOdoMeterCountStart, m_odoMeterCount);
    writePendingPoints();
    insert(m_trip);
}

} // namespace tallyrin::import
