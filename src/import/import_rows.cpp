/*
 * Describes, at compile time, the tables the import writes into the financial, cash-register, trip
 * and payroll working databases, and looks them up by enum value. Each column list fixes a table's
 * columns and their order; a column's position in its list is its slot. The table array pairs
 * every list with a table name, and makeSlots turns those lists round into kColumnSlots, so code
 * can go from slot to column or from column to slot. The lookups index straight by the value of
 * Table or Col, so the arrays must stay in the order of those enums. Separate from this,
 * RecordValue::grow enlarges the byte buffer of a single value.
 */
#include "import/import_rows.h"

#include <algorithm>

namespace tallyrin::import {

namespace {

// The macro list is expanded with a macro that turns each name into a string, so the text is
// exactly the spelling in TALLYRIN_IMPORT_COLUMNS, capitals included. columnName indexes this
// array by the value of a Col, so list and enum must run in the same order.
constexpr std::string_view kColumnNames[] = {
#define TALLYRIN_COLUMN_NAME(name) #name,
    TALLYRIN_IMPORT_COLUMNS(TALLYRIN_COLUMN_NAME)
#undef TALLYRIN_COLUMN_NAME
};
// Stops the build when the number of names and kColumnCount differ. It compares counts only and
// would not notice two names in the wrong order.
static_assert(std::size(kColumnNames) == kColumnCount);

using C = Col;

// The columns of the financial working database that the XML parsers write.
constexpr Col kAlgemeen[] = { C::ADFtype, C::sourceFileName, C::fiscalYear, C::startDate, C::endDate, C::curCode,
    C::dateCreated, C::softwareDesc, C::softwareVersion, C::RGSVersion, C::commerceNr, C::companyIdent, C::companyName,
    C::taxRegistrationCountry, C::taxRegIdent };
// Used by two entries of the table array, the financial Adressen and the cash-register Adressen. A
// column added here appears in both tables.
constexpr Col kAdressen[] = { C::custSupID, C::ADRESsoort, C::ADRESstatus, C::streetname, C::number, C::numberExtension,
    C::property, C::city, C::postalCode, C::region, C::country, C::companyIdent, C::fiscalYear };
// Longer than the cash-register list for the same table name: relationshipID, the group, the
// limits and the balance columns occur only here. The slots part ways from slot 11, so custSupTp
// is slot 12 here and slot 11 in kPosRelaties.
constexpr Col kRelaties[] = { C::custSupID, C::CUSTstatus, C::custSupName, C::contact, C::telephone, C::fax, C::eMail,
    C::website, C::commerceNr, C::taxRegistrationCountry, C::taxRegIdent, C::relationshipID, C::custSupTp,
    C::custSupGrpID, C::custCreditLimit, C::supplierLimit, C::opBalDesc, C::opBalTp, C::clBalDesc, C::clBalTp,
    C::companyIdent, C::fiscalYear };
constexpr Col kBankrekeningen[]
    = { C::custSupID, C::BANKstatus, C::bankAccNr, C::bankIdCd, C::companyIdent, C::fiscalYear };
constexpr Col kLogboek[]
    = { C::ID, C::LOGsoort, C::userID, C::changeDateTime, C::changeDescription, C::companyIdent, C::fiscalYear };
constexpr Col kGrootboek[] = { C::accID, C::accDesc, C::accTp, C::leadCode, C::leadDescription, C::leadReference,
    C::leadCrossRef, C::companyIdent, C::fiscalYear };
// The cash-register list puts predefinedBasicID before companyIdent, which moves companyIdent from
// slot 3 to slot 4, and the payroll list stops after basicDesc. A slot found for one Basics table
// must not be used for another.
constexpr Col kBasics[] = { C::basicType, C::basicID, C::basicDesc, C::companyIdent, C::fiscalYear };
constexpr Col kBTWcodes[]
    = { C::vatID, C::vatDesc, C::vatToPayAccID, C::vatToClaimAccID, C::companyIdent, C::fiscalYear };
// Shared by the financial and the cash-register Perioden entries, so a change here alters both.
constexpr Col kPerioden[] = { C::periodNumber, C::periodDesc, C::startDatePeriod, C::startTimePeriod, C::endDatePeriod,
    C::endTimePeriod, C::companyIdent, C::fiscalYear };
constexpr Col kDagboek[]
    = { C::jrnID, C::desc, C::jrnTp, C::offsetAccID, C::bankAccNr, C::companyIdent, C::fiscalYear };
constexpr Col kTransacties[] = { C::nr, C::jrnID, C::desc, C::periodNumber, C::trDt, C::amnt, C::amntTp, C::sourceID,
    C::userID, C::companyIdent, C::fiscalYear };
// Trnr and nr are separate columns here, as are Trdesc (slot 4) and desc (slot 12). Swapping one
// for the other still compiles, because each is a valid Col of this table.
constexpr Col kTransactieregels[] = { C::Trnr, C::jrnID, C::periodNumber, C::trDt, C::Trdesc, C::sourceID, C::userID,
    C::nr, C::accID, C::docRef, C::effDate, C::Settdate, C::desc, C::amnt, C::amntTp, C::amntOriginalSign, C::recRef,
    C::matchKeyID, C::custSupID, C::invRef, C::orderRef, C::receivingDocRef, C::shipDocRef, C::costID, C::prodID,
    C::projID, C::artGrpID, C::workCostArrRef, C::qntityID, C::qntity, C::bankAccNr, C::offsetBankAccNr, C::bankIdCd,
    C::curCode, C::curAmnt, C::vatID, C::vatPerc, C::vatAmnt, C::vatAmntTp, C::companyIdent, C::fiscalYear };
// lineRowID comes after companyIdent and fiscalYear, so those two are not the last columns as they
// are in most financial lists. They sit in slots 8 and 9, with lineRowID in slot 10.
constexpr Col kBTWdetails[] = { C::Trnr, C::jrnID, C::nr, C::Soort, C::vatID, C::vatPerc, C::vatAmnt, C::vatAmntTp,
    C::companyIdent, C::fiscalYear, C::lineRowID };
constexpr Col kSubadministratie[] = { C::sbSoort, C::sbType, C::sbDesc, C::linesCount, C::totalDebit, C::totalCredit,
    C::companyIdent, C::fiscalYear };
// Ends in subledgerRowID, after companyIdent and fiscalYear. Code that fills those two must look
// up their slots and not count back from the end of the row.
constexpr Col kSubadmregel[] = { C::sbType, C::nr, C::jrnID, C::Trnr, C::trLineNr, C::desc, C::amnt, C::amntTp,
    C::docRef, C::recRef, C::matchKeyID, C::custSupID, C::invRef, C::invPurSalTp, C::invTp, C::invDt, C::invDueDt,
    C::mutTp, C::costID, C::prodID, C::projID, C::artGrpID, C::qntityID, C::qntity, C::vatID, C::vatPerc, C::vatAmnt,
    C::vatAmntTp, C::curCode, C::curAmnt, C::companyIdent, C::fiscalYear, C::subledgerRowID };

// The columns of the cash-register working database that the XAA parser writes.
constexpr Col kPosAlgemeen[] = { C::fiscalYear, C::startDate, C::endDate, C::curCode, C::dateCreated, C::softwareDesc,
    C::softwareVersion, C::compID, C::ADFtype, C::companyIdent, C::companyName, C::taxRegistrationCountry,
    C::taxRegIdent, C::sourceFileName };
constexpr Col kPosRelaties[]
    = { C::custSupID, C::CUSTstatus, C::custSupName, C::contact, C::telephone, C::fax, C::eMail, C::website,
          C::commerceNr, C::taxRegistrationCountry, C::taxRegIdent, C::custSupTp, C::companyIdent, C::fiscalYear };
constexpr Col kMedewerkers[] = { C::empID, C::dateOfEntry, C::timeOfEntry, C::firstName, C::surname, C::roleType,
    C::companyIdent, C::fiscalYear };
constexpr Col kArtikelen[] = { C::artID, C::dateOfEntry, C::artGroupID, C::artDesc, C::companyIdent, C::fiscalYear };
// Shares only its first three slots, accID, accDesc and accTp, with the financial Grootboek list.
// The reference columns that follow are different ones, so the lead columns have no slot in this
// table.
constexpr Col kPosGrootboek[]
    = { C::accID, C::accDesc, C::accTp, C::taxoRef, C::entryPointRef, C::conceptRef, C::companyIdent, C::fiscalYear };
constexpr Col kPosBasics[]
    = { C::basicType, C::basicID, C::basicDesc, C::predefinedBasicID, C::companyIdent, C::fiscalYear };
constexpr Col kPosBTWcodes[] = { C::vatID, C::vatDesc, C::vatToPayAccID, C::vatToClaimAccID, C::dateOfEntry,
    C::standardVatCode, C::companyIdent, C::fiscalYear };
constexpr Col kLocaties[] = { C::name, C::streetname, C::number, C::numberExtension, C::property, C::city,
    C::postalCode, C::region, C::country, C::companyIdent, C::fiscalYear };
constexpr Col kKassaregisters[] = { C::registerID, C::regDesc, C::locationName, C::totTransAmntIn, C::totTransAmntEx,
    C::companyIdent, C::fiscalYear };
constexpr Col kPosEvents[] = { C::eventID, C::locationName, C::registerID, C::eventType, C::transID, C::empID,
    C::eventDate, C::eventTime, C::eventText, C::companyIdent, C::fiscalYear };
constexpr Col kKassatransacties[] = { C::nr, C::transID, C::transType, C::transAmntIn, C::transAmntEx, C::totVatAmnt,
    C::totDscAmnt, C::totRaiseAmnt, C::totPaidAmnt, C::amntTp, C::jrnID, C::empID, C::custSupID, C::periodNumber,
    C::transDate, C::transTime, C::bookDate, C::bookTime, C::invoiceID, C::refID, C::desc, C::locationName,
    C::registerID, C::companyIdent, C::fiscalYear };
// Repeats many columns of kKassatransacties, among them transDate, bookDate, custSupID and
// registerID, so a line row has its own place for them. A new column that both tables need must be
// added to both lists.
constexpr Col kKassatransactieregels[]
    = { C::Trnr, C::transID, C::transType, C::nr, C::lineID, C::lineType, C::artGroupID, C::artID, C::qnt,
          C::lineAmntIn, C::lineAmntEx, C::totLineDscAmnt, C::totLineRaiseAmnt, C::amntTp, C::ppu, C::costPrice,
          C::costID, C::costObjID, C::projID, C::empID, C::lineAmntInAccID, C::stockAccID, C::costPriceAccID,
          C::cashTransLineDescr, C::lineDate, C::lineTime, C::jrnID, C::RGSRefExt, C::periodNumber, C::transDate,
          C::transTime, C::bookDate, C::bookTime, C::invoiceID, C::refID, C::desc, C::custSupID, C::vatID, C::vatPerc,
          C::vatAmnt, C::vatAmntTp, C::vatBasAmnt, C::locationName, C::registerID, C::companyIdent, C::fiscalYear };
// vatBasAmnt takes slot 8 here, which pushes companyIdent, fiscalYear and lineRowID to slots 9, 10
// and 11, one further than in kBTWdetails.
constexpr Col kPosBTWdetails[] = { C::Trnr, C::jrnID, C::nr, C::Soort, C::vatID, C::vatPerc, C::vatAmnt, C::vatAmntTp,
    C::vatBasAmnt, C::companyIdent, C::fiscalYear, C::lineRowID };

// The columns of the trip-registration working database that the XAR parser writes.
constexpr Col kRitAlgemeen[] = { C::fileFormat, C::fileFormatVersion, C::dateTimeCreated, C::reportingStartDateTime,
    C::reportingEndDateTime, C::ITServiceProvider_name, C::ITServiceProvider_identificationNr, C::employerName,
    C::registrationNr, C::SofiNr };
// The trip lists, this one included, have no companyIdent or fiscalYear, so those columns get slot
// -1 in every trip table.
constexpr Col kBestuurders[] = { C::driverID, C::fiscalStatusCode, C::bsn, C::initials, C::prefix, C::familyName,
    C::streetname, C::number, C::numberExtension, C::locationDescription, C::postalCode, C::city, C::country };
constexpr Col kVoertuigen[] = { C::vehicleID, C::vehicleRegistrationNr, C::VIN, C::vehicleRegistrationType,
    C::vehicleName, C::vehicleMake, C::vehicleModel, C::country };
constexpr Col kVoertuigsystemen[] = { C::vehicleSystemID, C::distanceDeterminationType, C::locationDeterminationType,
    C::productName, C::hardwareDesc, C::hardwareVersion, C::softwareDesc, C::softwareVersion, C::firmwareVersion,
    C::qualityMark, C::qualityMarkNr, C::qualityMarkCertNr };
constexpr Col kGebruiksperioden[]
    = { C::usePeriodID, C::driverID, C::vehicleID, C::usePeriodStartDateTime, C::usePeriodEndDateTime };
constexpr Col kVoertuigEnSysteem[]
    = { C::vehicleAndVehicleSystemID, C::vehicleID, C::vehicleSystemID, C::startDateTime, C::endDateTime };
// The widest list, with 53 columns in slots 0 to 52, so kMaxTableColumns must be at least 53. Both
// end points of a trip lie in one row, which is why the start and end columns are separate Cols,
// while kRitdetailpunten uses the plain lat, lon and poiID.
constexpr Col kRitten[] = { C::tripID, C::vehicleID, C::driverID, C::tripRegType, C::tripType, C::tripMixedIndicator,
    C::tripCommuteIndicator, C::tripDescription, C::tripDistance, C::tripStartDateTime, C::tripEndDateTime,
    C::startStreetname, C::startNumber, C::startNumberExtension, C::startPostalCode, C::startCity, C::startRegion,
    C::startCountry, C::startLocationDescription, C::endStreetname, C::endNumber, C::endNumberExtension,
    C::endPostalCode, C::endCity, C::endRegion, C::endCountry, C::endLocationDescription, C::vehicleOdoMeterCountStart,
    C::vehicleOdoMeterCountEnd, C::vehicleOdoMeterCountEndDateTime, C::privateDistance, C::businessDistance,
    C::commuteDistance, C::deviantIndicator, C::deviantDistance, C::deviantDescription, C::startPointDateTime,
    C::startLat, C::startLon, C::startSat, C::startFix, C::startDop, C::startPoiID, C::endPointDateTime, C::endLat,
    C::endLon, C::endSat, C::endFix, C::endDop, C::endPoiID, C::changeByUserName, C::changeDateTime,
    C::changeDescription };
constexpr Col kRitdetailpunten[]
    = { C::tripID, C::pointDateTime, C::lat, C::lon, C::sat, C::fix, C::dop, C::poiID, C::odo };
constexpr Col kPois[] = { C::poiID, C::poiName, C::poiType, C::startDateTime, C::endDateTime, C::lat, C::lon,
    C::driverID, C::streetname, C::number, C::locationDescription, C::postalCode, C::city, C::region, C::country };
constexpr Col kRitEvents[]
    = { C::eventID, C::vehicleSystemID, C::dateTime, C::predefinedEventType, C::customEventTypeID };
constexpr Col kCustomEventTypes[] = { C::customEventTypeID, C::customEventType, C::customEventTypeDescription };

// The columns of the payroll working database that the XAS parser writes.
constexpr Col kSalAlgemeen[] = { C::BrCd, C::AandatAud, C::Bljr, C::TotLnLbPh, C::TotAantInkVrhVast, C::AudfileBstmdVCd,
    C::ADFtype, C::sourceFileName };
// Takes its address parts from the general columns postalCode, number and numberExtension, whereas
// kSalAdressen has its own Pc, Huisnr and HuisToev.
constexpr Col kInhoudingsplichtige[] = { C::Nm, C::TwDlNm, C::IndERDWGA, C::IngdatERDWGA, C::EnddatERDWGA, C::IndERDZW,
    C::IngdatERDZW, C::EnddatERDZW, C::postalCode, C::number, C::numberExtension, C::Lhnr, C::KlntnrLsb, C::RelNr,
    C::ValCd, C::NmAppl, C::VerAppl };
constexpr Col kInhoudingsplichtigeHeffing[] = { C::SoortHeffing, C::InhAmt };
constexpr Col kLooncomponent[] = { C::IdLncmp, C::OmsLncmp, C::LncmpCd, C::WzBlCd, C::BrutoNetto, C::LncmpTypeCd };
constexpr Col kSpecPremieSectorfonds[] = { C::Sect, C::RisGrp, C::PrLnWgf, C::PrWgf };
constexpr Col kSalBasics[] = { C::basicType, C::basicID, C::basicDesc };
// The lists from here to the last payroll list all begin with SofiNr and Persnr, so these two are
// slots 0 and 1 in each employee table.
constexpr Col kWerknemer[] = { C::SofiNr, C::Persnr, C::Gebdat, C::SignNm, C::Voorl, C::Voorv, C::Gesl, C::Nat };
constexpr Col kLegitimatiebewijs[]
    = { C::SofiNr, C::Persnr, C::SrtLegbCd, C::NrLegb, C::DatAfg, C::DatGtm, C::PltsAfg };
constexpr Col kSalAdressen[] = { C::SofiNr, C::Persnr, C::SoortAdres, C::Ingdat, C::Enddat, C::Locoms, C::Pc, C::Wnpl,
    C::Straat, C::Huisnr, C::HuisToev, C::RegBtl, C::LandCd, C::Landnm };
constexpr Col kInkomstenverhoudingVast[]
    = { C::SofiNr, C::Persnr, C::inkVnr, C::NumIV, C::Ingdat, C::Enddat, C::RdEndDnstvbndOm, C::CdRdnEindArbov,
          C::RdBeeindCd, C::RdnEindFlx, C::SrtInkCd, C::BrpOms, C::CAOCd, C::CdCaoInl, C::AanslnrUWV, C::JrlnTbBzBel };
constexpr Col kAuto[] = { C::SofiNr, C::Persnr, C::inkVnr, C::Ingdat, C::Enddat, C::Kenteken, C::LandCd, C::GebrAuto,
    C::CdRdnGnBijt, C::CatprijsAuto, C::Bijtelperc, C::WrdPrGebrAut, C::WrknBijdrAut };
constexpr Col kSector[] = { C::SofiNr, C::Persnr, C::inkVnr, C::DatAanvSect, C::DatEindSect, C::Sect };
// From this list on, Prdnr stands before inkVnr, so inkVnr is slot 3. In kInkomstenverhoudingVast,
// kAuto and kSector, which have no Prdnr, it is slot 2.
constexpr Col kLoontijdvak[] = { C::SofiNr, C::Persnr, C::Prdnr, C::inkVnr, C::Ingdat, C::Enddat, C::AantSV };
constexpr Col kUrenregistratie[]
    = { C::SofiNr, C::Persnr, C::Prdnr, C::inkVnr, C::SrtUrnCd, C::AantUrn, C::BdrTar, C::projID };
constexpr Col kVariabelDetailElement[] = { C::SofiNr, C::Persnr, C::Prdnr, C::inkVnr, C::Element, C::Waarde };
constexpr Col kWknrLooncomponent[]
    = { C::SofiNr, C::Persnr, C::Prdnr, C::inkVnr, C::IdLncmp, C::LnOverPrdnr, C::IbanRknr, C::Bdr };
constexpr Col kWknrGrondslagPremieloon[] = { C::SofiNr, C::Persnr, C::Prdnr, C::inkVnr, C::IdGrPrLn, C::Bdr };

// One table of a working database. It only points at its column list and owns nothing; the lists
// are constants with static lifetime, so the pointer stays valid for the whole run.
struct TableDef {
    // Not a unique key: Algemeen occurs four times and Basics three times, once for each kind of
    // database that has such a table. A table is therefore identified by its index and not by its
    // name.
    std::string_view name;
    const Col* columns;
    // Kept beside the pointer because a plain pointer no longer knows the length of its array.
    std::size_t count;
};

// Takes the list by reference to an array, so the compiler deduces N and the stored count cannot
// disagree with the list. For kSalBasics, N is 3.
template <std::size_t N> constexpr TableDef def(std::string_view name, const Col (&columns)[N])
{
    // Checked separately for each list length, so a list that grows beyond kMaxTableColumns stops
    // the build here.
    static_assert(N <= kMaxTableColumns);
    return { name, columns, N };
}

// Indexed by the value of a Table, so the entries must stand in the order of that enum. They are
// grouped as 15 financial, 15 cash-register, 11 trip and 17 payroll tables; index 0 is the
// financial Algemeen and index 15 the cash-register one. A new table needs its entry at the same
// position as its enum value.
constexpr TableDef kTables[] = {
    def("Algemeen", kAlgemeen),
    def("Adressen", kAdressen),
    def("Relaties", kRelaties),
    def("Bankrekeningen", kBankrekeningen),
    def("Logboek", kLogboek),
    def("Grootboek", kGrootboek),
    def("Basics", kBasics),
    def("BTWcodes", kBTWcodes),
    def("Perioden", kPerioden),
    def("Dagboek", kDagboek),
    def("Transacties", kTransacties),
    def("Transactieregels", kTransactieregels),
    def("BTWdetails", kBTWdetails),
    def("Subadministratie", kSubadministratie),
    def("Subadmregel", kSubadmregel),
    def("Algemeen", kPosAlgemeen),
    def("Adressen", kAdressen),
    def("Relaties", kPosRelaties),
    def("Medewerkers", kMedewerkers),
    def("Artikelen", kArtikelen),
    def("Grootboek", kPosGrootboek),
    def("Basics", kPosBasics),
    def("BTWcodes", kPosBTWcodes),
    def("Perioden", kPerioden),
    def("Locaties", kLocaties),
    def("Kassaregisters", kKassaregisters),
    def("Events", kPosEvents),
    def("Kassatransacties", kKassatransacties),
    def("Kassatransactieregels", kKassatransactieregels),
    def("BTWdetails", kPosBTWdetails),
    def("Algemeen", kRitAlgemeen),
    def("Bestuurders", kBestuurders),
    def("Voertuigen", kVoertuigen),
    def("Voertuigsystemen", kVoertuigsystemen),
    def("Gebruiksperioden", kGebruiksperioden),
    def("VoertuigEnSysteem", kVoertuigEnSysteem),
    def("Ritten", kRitten),
    def("Ritdetailpunten", kRitdetailpunten),
    def("Pois", kPois),
    def("Events", kRitEvents),
    def("CustomEventTypes", kCustomEventTypes),
    def("Algemeen", kSalAlgemeen),
    def("Inhoudingsplichtige", kInhoudingsplichtige),
    def("InhoudingsplichtigeHeffing", kInhoudingsplichtigeHeffing),
    def("looncomponent", kLooncomponent),
    def("specPremieSectorfonds", kSpecPremieSectorfonds),
    def("Basics", kSalBasics),
    def("werknemer", kWerknemer),
    def("legitimatiebewijs", kLegitimatiebewijs),
    def("adressen", kSalAdressen),
    def("inkomstenverhoudingVast", kInkomstenverhoudingVast),
    def("auto", kAuto),
    def("sector", kSector),
    def("loontijdvak", kLoontijdvak),
    def("urenregistratie", kUrenregistratie),
    def("VariabelDetailElement", kVariabelDetailElement),
    def("wknrLooncomponent", kWknrLooncomponent),
    def("wknrGrondslagPremieloon", kWknrGrondslagPremieloon),
};
// Catches a table that was added on one side only. Two swapped entries keep the count equal and
// pass, after which names and columns would belong to the wrong Table.
static_assert(std::size(kTables) == kTableCount);

// Builds the reverse of the column lists: a row per table and, within it, an entry per Col holding
// the column's slot or -1. For the financial Basics at index 6, basicType gives 0 and fiscalYear
// gives 4, while amnt gives -1 because that table lacks it.
constexpr ColumnSlots makeSlots()
{
    ColumnSlots slots {};
    for (std::size_t t = 0; t < kTableCount; ++t) {
        // The braces above set every entry to 0, but 0 is a real slot, that of the first column.
        // Each entry must become -1 first, or a missing column would look like the first one.
        for (auto& s : slots[t])
            s = -1;
        // The cast to int8_t is lossless as long as slots stay at or below 127; the highest one
        // now is 52. If a list named a column twice, the later position would overwrite the
        // earlier.
        for (std::size_t i = 0; i < kTables[t].count; ++i)
            slots[t][static_cast<std::size_t>(kTables[t].columns[i])] = static_cast<std::int8_t>(i);
    }
    return slots;
}

} // namespace

// Replaces the buffer by a larger one that holds `value` at its start. The old bytes are not
// carried over, so this serves for setting a value and not for appending to one. Only the buffer
// and its capacity change here; no length is recorded.
void RecordValue::grow(std::string_view value)
{
    // Takes the largest of the needed size, twice the old capacity and 32. From capacity 0 a
    // 5-byte value gets 32; from 32 a 40-byte value gets 64 and a 200-byte value gets 200.
    // Doubling keeps the number of allocations low when values lengthen bit by bit.
    const std::size_t capacity = std::max({ value.size(), 2 * m_capacity, std::size_t { 32 } });
    // The new bytes start uninitialised, and those beyond the copied value stay so. If the
    // allocation throws, no member has changed yet and the old value is still intact.
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(bytes.get(), value.data(), value.size()); // before the old bytes go: `value` may lie in them
    // Frees the old buffer. A `value` that lay in it dangles from here on and must not be read
    // again.
    m_bytes = std::move(bytes);
    m_capacity = capacity;
}

// The view refers to a string literal and stays valid for the whole run. `table` must be a real
// table: the index is not checked, here or in the lookups below.
std::string_view tableName(Table table)
{
    return kTables[static_cast<std::size_t>(table)].name;
}

std::string_view columnName(Col column)
{
    return kColumnNames[static_cast<std::size_t>(column)];
}

// The number of slots in use for the table, so valid slots run from 0 up to, but not including,
// this count.
std::size_t tableColumnCount(Table table)
{
    return kTables[static_cast<std::size_t>(table)].count;
}

// The reverse of a kColumnSlots lookup: the column found at a slot has that same slot in the
// table. `slot` must be below tableColumnCount(table), since a larger one would read past the end
// of the list.
Col tableColumn(Table table, std::size_t slot)
{
    return kTables[static_cast<std::size_t>(table)].columns[slot];
}

// constinit makes the compiler reject this line unless makeSlots can run at compile time. The
// table is therefore complete before any code runs, static initialisers elsewhere included, and
// finding a slot is a plain array read. Callers must test for -1 before using a slot as an index.
constinit const ColumnSlots kColumnSlots = makeSlots();

} // namespace tallyrin::import
