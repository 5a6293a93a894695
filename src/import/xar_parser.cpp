// XAR: general data, drivers, vehicles, vehicle systems, use periods and their
// links, trips with their start, end and detail points, points of interest,
// events and custom event types.

#include "import/xar_parser.h"

#include <optional>

namespace tallyrin::import {

namespace {

// The columns of a trip's start or end point, by element.
std::optional<Col> positionColumn(Tok field, bool end)
{
    switch (field) {
    case Tok::streetname:
        return end ? Col::endStreetname : Col::startStreetname;
    case Tok::number:
        return end ? Col::endNumber : Col::startNumber;
    case Tok::numberExtension:
        return end ? Col::endNumberExtension : Col::startNumberExtension;
    case Tok::postalCode:
        return end ? Col::endPostalCode : Col::startPostalCode;
    case Tok::city:
        return end ? Col::endCity : Col::startCity;
    case Tok::region:
        return end ? Col::endRegion : Col::startRegion;
    case Tok::country:
        return end ? Col::endCountry : Col::startCountry;
    case Tok::locationDescription:
        return end ? Col::endLocationDescription : Col::startLocationDescription;
    case Tok::pointDateTime:
        return end ? Col::endPointDateTime : Col::startPointDateTime;
    case Tok::lat:
        return end ? Col::endLat : Col::startLat;
    case Tok::lon:
        return end ? Col::endLon : Col::startLon;
    case Tok::sat:
        return end ? Col::endSat : Col::startSat;
    case Tok::fix:
        return end ? Col::endFix : Col::startFix;
    case Tok::dop:
        return end ? Col::endDop : Col::startDop;
    case Tok::poiID:
        return end ? Col::endPoiID : Col::startPoiID;
    default:
        return std::nullopt;
    }
}

// The column of a general-data element.
std::optional<Col> generalColumn(Tok field)
{
    switch (field) {
    case Tok::fileFormat:
        return Col::fileFormat;
    case Tok::fileFormatVersion:
        return Col::fileFormatVersion;
    case Tok::dateTimeCreated:
        return Col::dateTimeCreated;
    case Tok::reportingStartDateTime:
        return Col::reportingStartDateTime;
    case Tok::reportingEndDateTime:
        return Col::reportingEndDateTime;
    case Tok::Name:
        return Col::ITServiceProvider_name;
    case Tok::identificationNr:
        return Col::ITServiceProvider_identificationNr;
    case Tok::employerName:
        return Col::employerName;
    case Tok::registrationNr:
        return Col::registrationNr;
    case Tok::SofiNr:
        return Col::SofiNr;
    default:
        return std::nullopt;
    }
}

// The column of an element of a use period, in either vocabulary.
std::optional<Col> usePeriodColumn(Tok field)
{
    switch (field) {
    case Tok::usePeriodID:
    case Tok::vehicleUseID:
        return Col::usePeriodID;
    case Tok::driverID:
        return Col::driverID;
    case Tok::vehicleID:
        return Col::vehicleID;
    case Tok::usePeriodStartDateTime:
    case Tok::vehicleUseStartDateTime:
        return Col::usePeriodStartDateTime;
    case Tok::usePeriodEndDateTime:
    case Tok::vehicleUseEndDateTime:
        return Col::usePeriodEndDateTime;
    default:
        return std::nullopt;
    }
}

// The column of the same name: the elements and columns share their spelling.
std::optional<Col> sameNameColumn(Tok field)
{
    switch (field) {
#define TALLYRIN_SAME_NAME(name)                                                                                      \
    case Tok::name:                                                                                                    \
        return Col::name;
        TALLYRIN_SAME_NAME(driverID)
        TALLYRIN_SAME_NAME(fiscalStatusCode)
        TALLYRIN_SAME_NAME(bsn)
        TALLYRIN_SAME_NAME(initials)
        TALLYRIN_SAME_NAME(prefix)
        TALLYRIN_SAME_NAME(familyName)
        TALLYRIN_SAME_NAME(streetname)
        TALLYRIN_SAME_NAME(number)
        TALLYRIN_SAME_NAME(numberExtension)
        TALLYRIN_SAME_NAME(locationDescription)
        TALLYRIN_SAME_NAME(postalCode)
        TALLYRIN_SAME_NAME(city)
        TALLYRIN_SAME_NAME(region)
        TALLYRIN_SAME_NAME(country)
        TALLYRIN_SAME_NAME(vehicleID)
        TALLYRIN_SAME_NAME(vehicleRegistrationNr)
        TALLYRIN_SAME_NAME(VIN)
        TALLYRIN_SAME_NAME(vehicleRegistrationType)
        TALLYRIN_SAME_NAME(vehicleName)
        TALLYRIN_SAME_NAME(vehicleMake)
        TALLYRIN_SAME_NAME(vehicleModel)
        TALLYRIN_SAME_NAME(vehicleSystemID)
        TALLYRIN_SAME_NAME(distanceDeterminationType)
        TALLYRIN_SAME_NAME(locationDeterminationType)
        TALLYRIN_SAME_NAME(productName)
        TALLYRIN_SAME_NAME(hardwareDesc)
        TALLYRIN_SAME_NAME(hardwareVersion)
        TALLYRIN_SAME_NAME(softwareDesc)
        TALLYRIN_SAME_NAME(softwareVersion)
        TALLYRIN_SAME_NAME(firmwareVersion)
        TALLYRIN_SAME_NAME(qualityMark)
        TALLYRIN_SAME_NAME(qualityMarkNr)
        TALLYRIN_SAME_NAME(qualityMarkCertNr)
        TALLYRIN_SAME_NAME(vehicleAndVehicleSystemID)
        TALLYRIN_SAME_NAME(startDateTime)
        TALLYRIN_SAME_NAME(endDateTime)
        TALLYRIN_SAME_NAME(tripID)
        TALLYRIN_SAME_NAME(tripRegType)
        TALLYRIN_SAME_NAME(tripType)
        TALLYRIN_SAME_NAME(tripMixedIndicator)
        TALLYRIN_SAME_NAME(tripCommuteIndicator)
        TALLYRIN_SAME_NAME(tripDescription)
        TALLYRIN_SAME_NAME(tripDistance)
        TALLYRIN_SAME_NAME(tripStartDateTime)
        TALLYRIN_SAME_NAME(tripEndDateTime)
        TALLYRIN_SAME_NAME(vehicleOdoMeterCountStart)
        TALLYRIN_SAME_NAME(vehicleOdoMeterCountEnd)
        TALLYRIN_SAME_NAME(vehicleOdoMeterCountEndDateTime)
        TALLYRIN_SAME_NAME(privateDistance)
        TALLYRIN_SAME_NAME(businessDistance)
        TALLYRIN_SAME_NAME(commuteDistance)
        TALLYRIN_SAME_NAME(deviantIndicator)
        TALLYRIN_SAME_NAME(deviantDistance)
        TALLYRIN_SAME_NAME(deviantDescription)
        TALLYRIN_SAME_NAME(changeByUserName)
        TALLYRIN_SAME_NAME(changeDateTime)
        TALLYRIN_SAME_NAME(changeDescription)
        TALLYRIN_SAME_NAME(pointDateTime)
        TALLYRIN_SAME_NAME(lat)
        TALLYRIN_SAME_NAME(lon)
        TALLYRIN_SAME_NAME(sat)
        TALLYRIN_SAME_NAME(fix)
        TALLYRIN_SAME_NAME(dop)
        TALLYRIN_SAME_NAME(poiID)
        TALLYRIN_SAME_NAME(odo)
        TALLYRIN_SAME_NAME(poiName)
        TALLYRIN_SAME_NAME(poiType)
        TALLYRIN_SAME_NAME(eventID)
        TALLYRIN_SAME_NAME(dateTime)
        TALLYRIN_SAME_NAME(predefinedEventType)
        TALLYRIN_SAME_NAME(customEventTypeID)
        TALLYRIN_SAME_NAME(customEventType)
        TALLYRIN_SAME_NAME(customEventTypeDescription)
#undef TALLYRIN_SAME_NAME
    default:
        return std::nullopt;
    }
}

// Sets the column of the same name when the record's table has it (the record
// ignores a column its table lacks).
void setSameName(Record& record, Tok field, std::string_view text)
{
    if (const auto column = sameNameColumn(field))
        record.set(*column, text);
}

} // namespace

XMLxar::XMLxar(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows)
{
}

void XMLxar::onStart(Tok token, const SaxAttributes&)
{
    ++m_depth;
    switch (m_phase) {
    case 0:
        if (token == Tok::auditfile) {
            m_general.reset(Table::RitAlgemeen);
            m_endTag = false;
            m_phase = 1;
        }
        return;
    case 1:
    case 3:
    case 5:
    case 7:
    case 11:
    case 17:
    case 19:
    case 71:
    case 72:
        startInContainer(token);
        return;
    case 12:
        if (token == Tok::start) {
            m_block = Block::Start;
        } else if (token == Tok::end) {
            m_block = Block::End;
        } else if (token == Tok::point) {
            m_point.reset(Table::Ritdetailpunten);
            m_phase = 16;
        }
        record(token);
        return;
    case 2:
    case 4:
    case 6:
    case 8:
    case 16:
    case 18:
    case 20:
    case 21:
    case 81:
    case 82:
        record(token);
        return;
    default:
        return;
    }
}

void XMLxar::startInContainer(Tok token)
{
    switch (m_phase) {
    case 1:
        switch (token) {
        case Tok::header:
        case Tok::ITServiceProvider:
        case Tok::employer:
            m_generalDepth = m_depth;
            m_phase = 2;
            return;
        case Tok::drivers:
            m_phase = 3;
            return;
        case Tok::vehicles:
            m_phase = 5;
            return;
        case Tok::vehicleSystems:
            m_phase = 7;
            return;
        case Tok::usePeriods:
        case Tok::vehicleUses:
            m_phase = 71;
            return;
        case Tok::vehicleAndVehicleSystems:
            m_phase = 72;
            return;
        case Tok::trips:
            m_phase = 11;
            return;
        case Tok::pois:
            m_phase = 17;
            return;
        case Tok::events:
            m_phase = 19;
            return;
        default:
            return;
        }
    case 3:
        if (token == Tok::driver) {
            m_driver.reset(Table::Bestuurders);
            m_phase = 4;
        }
        return;
    case 5:
        if (token == Tok::vehicle) {
            m_vehicle.reset(Table::Voertuigen);
            m_phase = 6;
        }
        return;
    case 7:
        if (token == Tok::vehicleSystem) {
            m_system.reset(Table::Voertuigsystemen);
            m_phase = 8;
        }
        return;
    case 71:
        if (token == Tok::usePeriod || token == Tok::vehicleUse) {
            m_usePeriod.reset(Table::Gebruiksperioden);
            m_phase = 81;
        }
        return;
    case 72:
        if (token == Tok::vehicleAndVehicleSystem) {
            m_link.reset(Table::VoertuigEnSysteem);
            m_phase = 82;
        }
        return;
    case 11:
        if (token == Tok::trip) {
            m_trip.reset(Table::Ritten);
            m_block = Block::None;
            m_tripId.clear();
            m_tripIdKnown = false;
            m_pendingCount = 0;
            m_phase = 12;
        }
        return;
    case 17:
        if (token == Tok::poi) {
            m_poi.reset(Table::Pois);
            m_phase = 18;
        }
        return;
    case 19:
        if (token == Tok::event) {
            m_event.reset(Table::RitEvents);
            m_phase = 20;
        } else if (token == Tok::customEventTypeDefinition) {
            m_eventType.reset(Table::CustomEventTypes);
            m_phase = 21;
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
        if (m_phase != 0) {
            insert(m_general);
            m_endTag = true;
            m_phase = 1;
        }
        return;
    }
    switch (m_phase) {
    case 2:
        if (depth == m_generalDepth)
            m_phase = 1;
        return;
    case 3:
    case 5:
    case 7:
    case 11:
    case 17:
    case 19:
    case 71:
    case 72:
        if (token == Tok::drivers || token == Tok::vehicles || token == Tok::vehicleSystems || token == Tok::trips
            || token == Tok::pois || token == Tok::events || token == Tok::usePeriods || token == Tok::vehicleUses
            || token == Tok::vehicleAndVehicleSystems)
            m_phase = 1;
        return;
    case 4:
        if (token == Tok::driver) {
            if (m_driver.get(Col::country).empty())
                m_driver.set(Col::country, "NL");
            insert(m_driver);
            m_phase = 3;
        }
        return;
    case 6:
        if (token == Tok::vehicle) {
            insert(m_vehicle);
            m_phase = 5;
        }
        return;
    case 8:
        if (token == Tok::vehicleSystem) {
            insert(m_system);
            m_phase = 7;
        }
        return;
    case 81:
        if (token == Tok::usePeriod || token == Tok::vehicleUse) {
            insert(m_usePeriod);
            m_phase = 71;
        }
        return;
    case 82:
        if (token == Tok::vehicleAndVehicleSystem) {
            insert(m_link);
            m_phase = 72;
        }
        return;
    case 12:
        if (token == Tok::trip) {
            endTrip();
            m_phase = 11;
        } else if (token == Tok::start || token == Tok::end) {
            m_block = Block::None;
        }
        return;
    case 16:
        if (token == Tok::point) {
            endPoint();
            m_phase = 12;
        }
        return;
    case 18:
        if (token == Tok::poi) {
            insert(m_poi);
            m_phase = 17;
        }
        return;
    case 20:
        if (token == Tok::event) {
            insert(m_event);
            m_phase = 19;
        }
        return;
    case 21:
        if (token == Tok::customEventTypeDefinition) {
            insert(m_eventType);
            m_phase = 19;
        }
        return;
    default:
        return;
    }
}

void XMLxar::endField(Tok field)
{
    switch (m_phase) {
    case 2:
        if (const auto column = generalColumn(field))
            m_general.set(*column, text());
        return;
    case 4:
        setSameName(m_driver, field, text());
        return;
    case 6:
        setSameName(m_vehicle, field, text());
        return;
    case 8:
        setSameName(m_system, field, text());
        return;
    case 81:
        if (const auto column = usePeriodColumn(field))
            m_usePeriod.set(*column, text());
        return;
    case 82:
        setSameName(m_link, field, text());
        return;
    case 12:
        endTripField(field);
        return;
    case 16:
        setSameName(m_point, field, text());
        return;
    case 18:
        setSameName(m_poi, field, text());
        return;
    case 20:
        setSameName(m_event, field, text());
        return;
    case 21:
        setSameName(m_eventType, field, text());
        return;
    default:
        return;
    }
}

void XMLxar::endTripField(Tok field)
{
    if (const auto position = positionColumn(field, m_block == Block::End)) {
        // Outside "start" and "end" a position element has no column.
        if (m_block != Block::None)
            m_trip.set(*position, text());
        return;
    }
    if (field == Tok::tripID) {
        m_tripId = text();
        m_tripIdKnown = true;
        m_trip.set(Col::tripID, m_tripId);
        writePendingPoints();
        return;
    }
    // "odo" of a start or end point has no column in the trip's table.
    setSameName(m_trip, field, text());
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
    writePendingPoints();
    insert(m_trip);
}

} // namespace tallyrin::import
