// XAR: general data, drivers, vehicles, vehicle systems, use periods and their
// links, trips with their start, end and detail points, points of interest,
// events and custom event types.

#include "import/xar_parser.h"

#include "core/string_helpers.h"
#include "import/xar_fields.h"

namespace tallyrin::import {

// The record table built here steers the whole parse. onStart looks up the current phase and
// element in it to open a list or record, fields go to the open record as their elements end, and
// onEnd uses the same table to write the row and step back to the enclosing phase.
XMLxar::XMLxar(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows)
    , m_kinds(recordKinds())
{
}

// Each entry gives the phase it applies in, the element, the phase that element opens and, where
// the element is a row of its own, the record member and its table. When the record ends, the
// first phase is the one returned to, so a point leads back to its trip and a trip to the list of
// trips. Both use-period vocabularies share one phase and one record.
std::span<const XMLxar::Kind> XMLxar::recordKinds()
{
    using P = XarPhase;
    // Static, because the returned span points into this array and must outlive the call.
    static constexpr Kind kinds[] = {
        // The general data fill one row, written when the root ends.
        { P::Root, Tok::header, P::General },
        { P::Root, Tok::ITServiceProvider, P::General },
        { P::Root, Tok::employer, P::General },
        { P::Root, Tok::drivers, P::Drivers },
        { P::Root, Tok::vehicles, P::Vehicles },
        { P::Root, Tok::vehicleSystems, P::VehicleSystems },
        { P::Root, Tok::usePeriods, P::UsePeriods },
        { P::Root, Tok::vehicleUses, P::UsePeriods },
        { P::Root, Tok::vehicleAndVehicleSystems, P::Links },
        { P::Root, Tok::trips, P::Trips },
        { P::Root, Tok::pois, P::Pois },
        { P::Root, Tok::events, P::Events },
        { P::Drivers, Tok::driver, P::Driver, &XMLxar::m_driver, Table::Bestuurders },
        { P::Vehicles, Tok::vehicle, P::Vehicle, &XMLxar::m_vehicle, Table::Voertuigen },
        { P::VehicleSystems, Tok::vehicleSystem, P::VehicleSystem, &XMLxar::m_system, Table::Voertuigsystemen },
        { P::UsePeriods, Tok::usePeriod, P::UsePeriod, &XMLxar::m_usePeriod, Table::Gebruiksperioden },
        { P::UsePeriods, Tok::vehicleUse, P::UsePeriod, &XMLxar::m_usePeriod, Table::Gebruiksperioden },
        { P::Links, Tok::vehicleAndVehicleSystem, P::Link, &XMLxar::m_link, Table::VoertuigEnSysteem },
        { P::Trips, Tok::trip, P::Trip, &XMLxar::m_trip, Table::Ritten },
        { P::Trip, Tok::point, P::Point, &XMLxar::m_point, Table::Ritdetailpunten },
        { P::Pois, Tok::poi, P::Poi, &XMLxar::m_poi, Table::Pois },
        { P::Events, Tok::event, P::Event, &XMLxar::m_event, Table::RitEvents },
        { P::Events, Tok::customEventTypeDefinition, P::CustomEventType, &XMLxar::m_eventType,
            Table::CustomEventTypes },
    };
    return kinds;
}

// Counts the depth of each element first, since onEnd tells the root and the general blocks by
// depth. What an element means then depends on the phase: in a list only the elements of the
// record table count, while inside a record an element is noted as a possible field.
void XMLxar::onStart(Tok token, const SaxAttributes&)
{
    ++m_depth;
    switch (m_phase) {
    case XarPhase::BeforeRoot:
        if (token == Tok::auditfile) {
            // Reset here and not per block, because "header", "ITServiceProvider" and "employer"
            // all add to this one row.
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
        if (const Kind* kind = m_kinds.started(m_phase, token))
            openRecord(*kind);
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
            m_addressText.clear();
        } else if (token == Tok::end) {
            m_block = Block::End;
            m_addressText.clear();
        } else if (token == Tok::point) {
            // The trip's own record kind; its other elements are fields.
            openRecord(*m_kinds.started(m_phase, token));
        }
        record(token);
        return;
    default: // the other records collect every element
        record(token);
        return;
    }
}

void XMLxar::openRecord(const Kind& kind)
{
    // Lists and the general blocks have no record member; resetting here clears what the previous
    // row of the same kind left behind.
    if (kind.record)
        (this->*kind.record).reset(kind.table);
    switch (kind.phase) {
    case XarPhase::General:
        // For a "header" directly under the root this is 2; its fields end at depth 3 or more and
        // so leave the phase alone.
        m_generalDepth = m_depth;
        break;
    // Nothing of the previous trip may reach this one: a tripID still marked as known would send
    // early points out under the wrong trip.
    case XarPhase::Trip:
        m_block = Block::None;
        m_tripId.clear();
        m_tripIdKnown = false;
        m_odoMeterCountKnown = false;
        m_pendingCount = 0;
        break;
    case XarPhase::Poi:
        // A point without an address is stored with empty address fields.
        for (Col column : { Col::streetname, Col::postalCode, Col::city, Col::country })
            m_poi.set(column, "");
        break;
    default:
        break;
    }
    m_phase = kind.phase;
}

void XMLxar::onEnd(Tok token)
{
    // The depth of the element that ends, before the count drops: 1 for the root.
    const int depth = m_depth--;
    const Tok field = tag();
    clearTag();
    // The field is stored before any phase or block changes below, while the record it belongs to
    // is still the current one. The tag is cleared first, so the end of the enclosing element is
    // not taken for a field again.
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
    case XarPhase::BeforeRoot:
    case XarPhase::Root:
        return;
    case XarPhase::General:
        // Ends with the element that opened it, whatever it holds.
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
    case XarPhase::Links: {
        // The end of any list ends the list.
        const Kind* list = m_kinds.started(XarPhase::Root, token);
        if (list && list->phase != XarPhase::General)
            m_phase = XarPhase::Root;
        return;
    }
    case XarPhase::Trip:
        if (token == Tok::start || token == Tok::end) {
            m_block = Block::None;
            return;
        }
        break;
    default:
        break;
    }
    // For an ordinary field this finds no entry, and the record stays open.
    if (const Kind* kind = m_kinds.ended(m_phase, token))
        closeRecord(*kind);
}

void XMLxar::closeRecord(const Kind& kind)
{
    switch (kind.phase) {
    case XarPhase::Driver:
        // A country that was filled in is kept; only an empty one becomes "NL".
        if (m_driver.get(Col::country).empty())
            m_driver.set(Col::country, "NL");
        insert(m_driver);
        break;
    case XarPhase::Trip:
        endTrip();
        break;
    case XarPhase::Point:
        endPoint();
        break;
    default:
        insert(this->*kind.record);
        break;
    }
    // Back to the phase that held the record, ready for the next one.
    m_phase = kind.list;
}

// The phase picks both the record and the field table, so "driverID" fills the driver, the link or
// the use period depending on where it stands. Text that ends in a list or directly in the root is
// dropped.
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
        // Has its own table because "vehicleUseID" and its companions fill the usePeriod columns.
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

// The order of the checks matters: position elements such as "city" and "lat" also appear in the
// same-name table, so they must be caught before the general case at the end.
void XMLxar::endTripField(Tok field)
{
    if ((field == Tok::addrTxt || field == Tok::locationDescription) && m_block != Block::None) {
        // A point's address as one text goes where its location description
        // goes; with both, the column holds the two.
        const Col column = m_block == Block::End ? Col::endLocationDescription : Col::startLocationDescription;
        if (field == Tok::addrTxt) {
            m_addressText = text();
            // With "addrTxt" holding "Dam 1" and a later "locationDescription" holding "Depot",
            // the column becomes "Dam 1, Depot". A blank description after it leaves "Dam 1" as it
            // is.
            m_trip.set(column, m_addressText);
        } else if (!trimmed(m_addressText).empty() && !trimmedText().empty()) {
            m_trip.set(column, m_addressText + ", " + text());
        } else if (!trimmedText().empty() || m_addressText.empty()) {
            m_trip.set(column, text());
        }
        return;
    }
    // The start and end tables list the same elements, so looking in one answers for both.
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
        // Points read before the id were parked by endPoint and can be written now; later ones go
        // straight out.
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
        // Held back until the trip ends, when it is known whether a start count was given.
        m_odoMeterCount = text();
        m_odoMeterCountKnown = true;
        return;
    }
    setField(m_trip, xar::kSameNameFields, field);
}

// A point's row needs the tripID, which may come after the points in the document, so until then
// the point is parked.
void XMLxar::endPoint()
{
    if (m_tripIdKnown) {
        m_point.set(Col::tripID, m_tripId);
        insert(m_point);
        return;
    }
    // Slots are reused between trips: after a trip that parked three points, one that parks two
    // fills slots 0 and 1 and adds none. Only the first m_pendingCount entries are live.
    if (m_pendingCount == m_pending.size())
        m_pending.emplace_back(Table::Ritdetailpunten);
    // The swap leaves an old record in m_point, which is harmless because openRecord resets it
    // before the next point.
    std::swap(m_pending[m_pendingCount++], m_point);
}

void XMLxar::writePendingPoints()
{
    for (std::size_t i = 0; i < m_pendingCount; ++i) {
        m_pending[i].set(Col::tripID, m_tripId);
        insert(m_pending[i]);
    }
    // Makes a second call write nothing, as endTrip calls this again even when tripID has already
    // done so.
    m_pendingCount = 0;
}

// A trip without "tripID" still writes its points, with an empty id.
void XMLxar::endTrip()
{
    // Only a fallback: a start count from "vehicleOdoMeterCountStart" or from the start point's
    // "odo" wins.
    if (m_odoMeterCountKnown && !m_trip.isSet(Col::vehicleOdoMeterCountStart))
        m_trip.set(Col::vehicleOdoMeterCountStart, m_odoMeterCount);
    // The trip's points are written before the trip's own row.
    writePendingPoints();
    insert(m_trip);
}

} // namespace tallyrin::import
