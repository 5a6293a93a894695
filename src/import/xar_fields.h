#pragma once

// The fields of the XAR trip-registration records: the element, the column its
// text fills. Most elements fill the column of their own name in whichever
// record is being read; a record ignores a column its table lacks.

#include "import/element_fields.h"

namespace tallyrin::import::xar {

// The general data ("header", "ITServiceProvider", "employer").
inline constexpr ElementFields kGeneralFields { {
    { Tok::fileFormat, Col::fileFormat },
    { Tok::fileFormatVersion, Col::fileFormatVersion },
    { Tok::dateTimeCreated, Col::dateTimeCreated },
    { Tok::reportingStartDateTime, Col::reportingStartDateTime },
    { Tok::reportingEndDateTime, Col::reportingEndDateTime },
    { Tok::Name, Col::ITServiceProvider_name },
    { Tok::identificationNr, Col::ITServiceProvider_identificationNr },
    { Tok::employerName, Col::employerName },
    { Tok::registrationNr, Col::registrationNr },
    { Tok::SofiNr, Col::SofiNr },
} };

// A use period, in either vocabulary.
inline constexpr ElementFields kUsePeriodFields { {
    { Tok::usePeriodID, Col::usePeriodID },
    { Tok::vehicleUseID, Col::usePeriodID },
    { Tok::driverID, Col::driverID },
    { Tok::vehicleID, Col::vehicleID },
    { Tok::usePeriodStartDateTime, Col::usePeriodStartDateTime },
    { Tok::vehicleUseStartDateTime, Col::usePeriodStartDateTime },
    { Tok::usePeriodEndDateTime, Col::usePeriodEndDateTime },
    { Tok::vehicleUseEndDateTime, Col::usePeriodEndDateTime },
} };

// A trip's "start" point.
inline constexpr ElementFields kStartFields { {
    { Tok::streetname, Col::startStreetname },
    { Tok::number, Col::startNumber },
    { Tok::numberExtension, Col::startNumberExtension },
    { Tok::postalCode, Col::startPostalCode },
    { Tok::city, Col::startCity },
    { Tok::region, Col::startRegion },
    { Tok::country, Col::startCountry },
    { Tok::locationDescription, Col::startLocationDescription },
    { Tok::pointDateTime, Col::startPointDateTime },
    { Tok::lat, Col::startLat },
    { Tok::lon, Col::startLon },
    { Tok::sat, Col::startSat },
    { Tok::fix, Col::startFix },
    { Tok::dop, Col::startDop },
    { Tok::poiID, Col::startPoiID },
} };

// A trip's "end" point.
inline constexpr ElementFields kEndFields { {
    { Tok::streetname, Col::endStreetname },
    { Tok::number, Col::endNumber },
    { Tok::numberExtension, Col::endNumberExtension },
    { Tok::postalCode, Col::endPostalCode },
    { Tok::city, Col::endCity },
    { Tok::region, Col::endRegion },
    { Tok::country, Col::endCountry },
    { Tok::locationDescription, Col::endLocationDescription },
    { Tok::pointDateTime, Col::endPointDateTime },
    { Tok::lat, Col::endLat },
    { Tok::lon, Col::endLon },
    { Tok::sat, Col::endSat },
    { Tok::fix, Col::endFix },
    { Tok::dop, Col::endDop },
    { Tok::poiID, Col::endPoiID },
} };

// The elements that fill the column of their own name.
inline constexpr ElementFields kSameNameFields { {
    { Tok::driverID, Col::driverID },
    { Tok::fiscalStatusCode, Col::fiscalStatusCode },
    { Tok::bsn, Col::bsn },
    { Tok::initials, Col::initials },
    { Tok::prefix, Col::prefix },
    { Tok::familyName, Col::familyName },
    { Tok::streetname, Col::streetname },
    { Tok::number, Col::number },
    { Tok::numberExtension, Col::numberExtension },
    { Tok::locationDescription, Col::locationDescription },
    { Tok::postalCode, Col::postalCode },
    { Tok::city, Col::city },
    { Tok::region, Col::region },
    { Tok::country, Col::country },
    { Tok::vehicleID, Col::vehicleID },
    { Tok::vehicleRegistrationNr, Col::vehicleRegistrationNr },
    { Tok::VIN, Col::VIN },
    { Tok::vehicleRegistrationType, Col::vehicleRegistrationType },
    { Tok::vehicleName, Col::vehicleName },
    { Tok::vehicleMake, Col::vehicleMake },
    { Tok::vehicleModel, Col::vehicleModel },
    { Tok::vehicleSystemID, Col::vehicleSystemID },
    { Tok::distanceDeterminationType, Col::distanceDeterminationType },
    { Tok::locationDeterminationType, Col::locationDeterminationType },
    { Tok::productName, Col::productName },
    { Tok::hardwareDesc, Col::hardwareDesc },
    { Tok::hardwareVersion, Col::hardwareVersion },
    { Tok::softwareDesc, Col::softwareDesc },
    { Tok::softwareVersion, Col::softwareVersion },
    { Tok::firmwareVersion, Col::firmwareVersion },
    { Tok::qualityMark, Col::qualityMark },
    { Tok::qualityMarkNr, Col::qualityMarkNr },
    { Tok::qualityMarkCertNr, Col::qualityMarkCertNr },
    { Tok::vehicleAndVehicleSystemID, Col::vehicleAndVehicleSystemID },
    { Tok::startDateTime, Col::startDateTime },
    { Tok::endDateTime, Col::endDateTime },
    { Tok::tripID, Col::tripID },
    { Tok::tripRegType, Col::tripRegType },
    { Tok::tripType, Col::tripType },
    { Tok::tripMixedIndicator, Col::tripMixedIndicator },
    { Tok::tripCommuteIndicator, Col::tripCommuteIndicator },
    { Tok::tripDescription, Col::tripDescription },
    { Tok::tripDistance, Col::tripDistance },
    { Tok::tripStartDateTime, Col::tripStartDateTime },
    { Tok::tripEndDateTime, Col::tripEndDateTime },
    { Tok::vehicleOdoMeterCountStart, Col::vehicleOdoMeterCountStart },
    { Tok::vehicleOdoMeterCountEnd, Col::vehicleOdoMeterCountEnd },
    { Tok::vehicleOdoMeterCountEndDateTime, Col::vehicleOdoMeterCountEndDateTime },
    { Tok::privateDistance, Col::privateDistance },
    { Tok::businessDistance, Col::businessDistance },
    { Tok::commuteDistance, Col::commuteDistance },
    { Tok::deviantIndicator, Col::deviantIndicator },
    { Tok::deviantDistance, Col::deviantDistance },
    { Tok::deviantDescription, Col::deviantDescription },
    { Tok::changeByUserName, Col::changeByUserName },
    { Tok::changeDateTime, Col::changeDateTime },
    { Tok::changeDescription, Col::changeDescription },
    { Tok::pointDateTime, Col::pointDateTime },
    { Tok::lat, Col::lat },
    { Tok::lon, Col::lon },
    { Tok::sat, Col::sat },
    { Tok::fix, Col::fix },
    { Tok::dop, Col::dop },
    { Tok::poiID, Col::poiID },
    { Tok::odo, Col::odo },
    { Tok::poiName, Col::poiName },
    { Tok::poiType, Col::poiType },
    { Tok::eventID, Col::eventID },
    { Tok::dateTime, Col::dateTime },
    { Tok::predefinedEventType, Col::predefinedEventType },
    { Tok::customEventTypeID, Col::customEventTypeID },
    { Tok::customEventType, Col::customEventType },
    { Tok::customEventTypeDescription, Col::customEventTypeDescription },
} };

} // namespace tallyrin::import::xar
