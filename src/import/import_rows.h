#pragma once

// The rows an XML import writes: the financial tables, their columns, and the
// record a parser fills while it reads one item. Column and table names are
// fixed here; nothing read from a file ever becomes a name in SQL.

#include "platform/byte_moves.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tallyrin::import {

// Every column an XML parser sets, across all tables. Names that differ only in
// case share one entry (SQLite compares column names without regard to case).
// clang-format off
#define TALLYRIN_IMPORT_COLUMNS(X) \
    X(ADFtype) X(sourceFileName) X(fiscalYear) X(startDate) X(endDate) X(curCode) X(dateCreated) X(softwareDesc) \
    X(softwareVersion) X(RGSVersion) X(commerceNr) X(companyIdent) X(companyName) X(taxRegistrationCountry) \
    X(taxRegIdent) X(custSupID) X(ADRESsoort) X(ADRESstatus) X(streetname) X(number) X(numberExtension) \
    X(property) X(city) X(postalCode) X(region) X(country) X(CUSTstatus) X(custSupName) X(contact) X(telephone) \
    X(fax) X(eMail) X(website) X(relationshipID) X(custSupTp) X(custSupGrpID) X(custCreditLimit) X(supplierLimit) \
    X(opBalDesc) X(opBalTp) X(clBalDesc) X(clBalTp) X(BANKstatus) X(bankAccNr) X(bankIdCd) X(ID) X(LOGsoort) \
    X(userID) X(changeDateTime) X(changeDescription) X(accID) X(accDesc) X(accTp) X(leadCode) X(leadDescription) \
    X(leadReference) X(leadCrossRef) X(basicType) X(basicID) X(basicDesc) X(vatID) X(vatDesc) X(vatToPayAccID) \
    X(vatToClaimAccID) X(periodNumber) X(periodDesc) X(startDatePeriod) X(startTimePeriod) X(endDatePeriod) \
    X(endTimePeriod) X(jrnID) X(desc) X(jrnTp) X(offsetAccID) X(nr) X(trDt) X(amnt) X(amntTp) X(sourceID) X(Trnr) \
    X(Trdesc) X(docRef) X(effDate) X(Settdate) X(amntOriginalSign) X(recRef) X(matchKeyID) X(invRef) X(orderRef) \
    X(receivingDocRef) X(shipDocRef) X(costID) X(prodID) X(projID) X(artGrpID) X(workCostArrRef) X(qntityID) \
    X(qntity) X(offsetBankAccNr) X(curAmnt) X(vatPerc) X(vatAmnt) X(vatAmntTp) X(Soort) X(sbSoort) X(sbType) \
    X(sbDesc) X(linesCount) X(totalDebit) X(totalCredit) X(trLineNr) X(invPurSalTp) X(invTp) X(invDt) X(invDueDt) \
    X(mutTp) \
    X(compID) X(taxoRef) X(entryPointRef) X(conceptRef) X(predefinedBasicID) X(dateOfEntry) X(standardVatCode) \
    X(empID) X(timeOfEntry) X(firstName) X(surname) X(roleType) X(artID) X(artGroupID) X(artDesc) X(name) \
    X(registerID) X(regDesc) X(locationName) X(totTransAmntIn) X(totTransAmntEx) X(eventID) X(eventType) \
    X(transID) X(eventDate) X(eventTime) X(eventText) X(transType) X(transAmntIn) X(transAmntEx) X(totVatAmnt) \
    X(totDscAmnt) X(totRaiseAmnt) X(totPaidAmnt) X(transDate) X(transTime) X(bookDate) X(bookTime) X(invoiceID) \
    X(refID) X(lineType) X(qnt) X(lineAmntIn) X(lineAmntEx) X(ppu) X(costPrice) X(costObjID) X(lineAmntInAccID) \
    X(stockAccID) X(costPriceAccID) X(cashTransLineDescr) X(lineDate) X(lineTime) X(RGSRefExt) \
    X(lineID) X(totLineDscAmnt) X(totLineRaiseAmnt) X(vatBasAmnt) \
    X(fileFormat) X(fileFormatVersion) X(dateTimeCreated) X(reportingStartDateTime) X(reportingEndDateTime) \
    X(ITServiceProvider_name) X(ITServiceProvider_identificationNr) X(employerName) X(registrationNr) X(SofiNr) \
    X(driverID) X(fiscalStatusCode) X(bsn) X(initials) X(prefix) X(familyName) X(locationDescription) \
    X(vehicleID) X(vehicleRegistrationNr) X(VIN) X(vehicleRegistrationType) X(vehicleName) X(vehicleMake) \
    X(vehicleModel) X(vehicleSystemID) X(distanceDeterminationType) X(locationDeterminationType) X(productName) \
    X(hardwareDesc) X(hardwareVersion) X(firmwareVersion) X(qualityMark) X(qualityMarkNr) X(qualityMarkCertNr) \
    X(usePeriodID) X(usePeriodStartDateTime) X(usePeriodEndDateTime) X(vehicleAndVehicleSystemID) \
    X(startDateTime) X(endDateTime) X(tripID) X(tripRegType) X(tripType) X(tripMixedIndicator) \
    X(tripCommuteIndicator) X(tripDescription) X(tripDistance) X(tripStartDateTime) X(tripEndDateTime) \
    X(startStreetname) X(startNumber) X(startNumberExtension) X(startPostalCode) X(startCity) X(startRegion) \
    X(startCountry) X(startLocationDescription) X(startPointDateTime) X(startLat) X(startLon) X(startSat) \
    X(startFix) X(startDop) X(startPoiID) X(endStreetname) X(endNumber) X(endNumberExtension) X(endPostalCode) \
    X(endCity) X(endRegion) X(endCountry) X(endLocationDescription) X(endPointDateTime) X(endLat) X(endLon) \
    X(endSat) X(endFix) X(endDop) X(endPoiID) X(vehicleOdoMeterCountStart) X(vehicleOdoMeterCountEnd) \
    X(vehicleOdoMeterCountEndDateTime) X(privateDistance) X(businessDistance) X(commuteDistance) \
    X(deviantIndicator) X(deviantDistance) X(deviantDescription) X(changeByUserName) X(pointDateTime) X(lat) \
    X(lon) X(sat) X(fix) X(dop) X(poiID) X(odo) X(poiName) X(poiType) X(dateTime) X(predefinedEventType) \
    X(customEventTypeID) X(customEventType) X(customEventTypeDescription) \
    X(BrCd) X(AandatAud) X(Bljr) X(TotLnLbPh) X(TotAantInkVrhVast) X(AudfileBstmdVCd) X(Nm) X(TwDlNm) \
    X(IndERDWGA) X(IngdatERDWGA) X(EnddatERDWGA) X(IndERDZW) X(IngdatERDZW) X(EnddatERDZW) X(Lhnr) \
    X(KlntnrLsb) X(RelNr) X(ValCd) X(NmAppl) X(VerAppl) X(SoortHeffing) X(InhAmt) X(IdLncmp) X(OmsLncmp) \
    X(LncmpCd) X(WzBlCd) X(BrutoNetto) X(LncmpTypeCd) X(Persnr) X(Gebdat) X(SignNm) X(Voorl) X(Voorv) X(Gesl) \
    X(Nat) X(SrtLegbCd) X(NrLegb) X(DatAfg) X(DatGtm) X(PltsAfg) X(SoortAdres) X(Ingdat) X(Enddat) X(Locoms) \
    X(Pc) X(Wnpl) X(Straat) X(Huisnr) X(HuisToev) X(RegBtl) X(LandCd) X(Landnm) X(inkVnr) X(NumIV) \
    X(RdEndDnstvbndOm) X(CdRdnEindArbov) X(RdBeeindCd) X(RdnEindFlx) X(SrtInkCd) X(BrpOms) X(CAOCd) \
    X(CdCaoInl) X(AanslnrUWV) X(JrlnTbBzBel) X(DatAanvSect) X(DatEindSect) X(Sect) X(Kenteken) X(GebrAuto) \
    X(CdRdnGnBijt) X(CatprijsAuto) X(Bijtelperc) X(WrdPrGebrAut) X(WrknBijdrAut) X(Prdnr) X(AantSV) \
    X(SrtUrnCd) X(AantUrn) X(BdrTar) X(Element) X(Waarde) X(LnOverPrdnr) X(IbanRknr) X(Bdr) X(IdGrPrLn) \
    X(RisGrp) X(PrLnWgf) X(PrWgf) \
    X(lineRowID) X(subledgerRowID)
// clang-format on

enum class Col : std::uint16_t {
#define TALLYRIN_COLUMN_ENUM(name) name,
    TALLYRIN_IMPORT_COLUMNS(TALLYRIN_COLUMN_ENUM)
#undef TALLYRIN_COLUMN_ENUM
        Count
};

enum class Table : std::uint8_t {
    Algemeen,
    Adressen,
    Relaties,
    Bankrekeningen,
    Logboek,
    Grootboek,
    Basics,
    BTWcodes,
    Perioden,
    Dagboek,
    Transacties,
    Transactieregels,
    BTWdetails,
    Subadministratie,
    Subadmregel,
    // The cash-register family: tables of their own, also where a name is that
    // of a financial table.
    PosAlgemeen,
    PosAdressen,
    PosRelaties,
    Medewerkers,
    Artikelen,
    PosGrootboek,
    PosBasics,
    PosBTWcodes,
    PosPerioden,
    Locaties,
    Kassaregisters,
    PosEvents,
    Kassatransacties,
    Kassatransactieregels,
    PosBTWdetails,
    // The trip-registration family.
    RitAlgemeen,
    Bestuurders,
    Voertuigen,
    Voertuigsystemen,
    Gebruiksperioden,
    VoertuigEnSysteem,
    Ritten,
    Ritdetailpunten,
    Pois,
    RitEvents,
    CustomEventTypes,
    // The payroll family.
    SalAlgemeen,
    Inhoudingsplichtige,
    InhoudingsplichtigeHeffing,
    looncomponent,
    specPremieSectorfonds,
    SalBasics,
    werknemer,
    legitimatiebewijs,
    SalAdressen,
    inkomstenverhoudingVast,
    Auto, // "auto"
    sector,
    loontijdvak,
    urenregistratie,
    VariabelDetailElement,
    wknrLooncomponent,
    wknrGrondslagPremieloon,
    Count
};

inline constexpr std::size_t kTableCount = static_cast<std::size_t>(Table::Count);
inline constexpr std::size_t kColumnCount = static_cast<std::size_t>(Col::Count);
// The most columns one table has.
inline constexpr std::size_t kMaxTableColumns = 54;
static_assert(kMaxTableColumns <= 64, "a record's columns are the bits of one mask");

std::string_view tableName(Table table);
std::string_view columnName(Col column);
// The table's columns in their fixed order; a record's values follow this order.
std::size_t tableColumnCount(Table table);
Col tableColumn(Table table, std::size_t slot);
using ColumnSlots = std::array<std::array<std::int8_t, kColumnCount>, kTableCount>;
extern const ColumnSlots kColumnSlots;
// The place of a column in its table, -1 when the table lacks it.
inline int columnSlot(Table table, Col column)
{
    return kColumnSlots[static_cast<std::size_t>(table)][static_cast<std::size_t>(column)];
}

// The text of one column of a record. Its buffer only grows, so setting it
// again copies the bytes and nothing more.
class RecordValue {
public:
    RecordValue() = default;
    RecordValue(const RecordValue& other) { assign(other.view()); }
    RecordValue& operator=(const RecordValue& other)
    {
        assign(other.view());
        return *this;
    }
    RecordValue(RecordValue&&) noexcept = default;
    RecordValue& operator=(RecordValue&&) noexcept = default;

    std::string_view view() const { return { m_bytes.get(), m_size }; }
    bool empty() const { return m_size == 0; }
    // `value` may lie in this value's own bytes.
    void assign(std::string_view value)
    {
        if (value.size() > m_capacity)
            grow(value);
        else
            moveBytes(m_bytes.get(), value.data(), value.size());
        m_size = value.size();
    }
    void eraseFirst()
    {
        if (m_size == 0)
            return;
        std::memmove(m_bytes.get(), m_bytes.get() + 1, m_size - 1);
        --m_size;
    }

private:
    void grow(std::string_view value);

    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The row of one item under construction: the columns set so far. A column
// that was never set reads as empty text and is left out of the insert, so it
// stays NULL. Values keep their capacity across items, so filling a record
// allocates nothing once the import is under way.
class Record {
public:
    explicit Record(Table table = Table::Algemeen)
        : m_table(table)
    {
    }
    // A copy takes the set columns only: the others read as unset whatever
    // their buffers hold.
    Record(const Record& other)
        : m_table(other.m_table)
        , m_mask(other.m_mask)
    {
        copySetColumns(other);
    }
    Record& operator=(const Record& other)
    {
        if (this != &other) {
            m_table = other.m_table;
            m_mask = other.m_mask;
            copySetColumns(other);
        }
        return *this;
    }
    Record(Record&&) noexcept = default;
    Record& operator=(Record&&) noexcept = default;

    // Starts a new item of `table`: no column is set.
    void reset(Table table)
    {
        m_table = table;
        m_mask = 0;
    }
    Table table() const { return m_table; }
    std::uint64_t mask() const { return m_mask; }

    // A column the table does not have is ignored.
    void set(Col column, std::string_view value)
    {
        const int slot = columnSlot(m_table, column);
        if (slot < 0)
            return;
        m_values[static_cast<std::size_t>(slot)].assign(value);
        m_mask |= std::uint64_t { 1 } << slot;
    }
    std::string_view get(Col column) const
    {
        const int slot = columnSlot(m_table, column);
        if (slot < 0 || !(m_mask & (std::uint64_t { 1 } << slot)))
            return {};
        return m_values[static_cast<std::size_t>(slot)].view();
    }
    bool isSet(Col column) const
    {
        const int slot = columnSlot(m_table, column);
        return slot >= 0 && (m_mask & (std::uint64_t { 1 } << slot));
    }
    // Only the columns of `mask` stay set, with the values they hold.
    void keepOnly(std::uint64_t mask) { m_mask &= mask; }
    // The column is no longer set.
    void unset(Col column)
    {
        const int slot = columnSlot(m_table, column);
        if (slot >= 0)
            m_mask &= ~(std::uint64_t { 1 } << slot);
    }
    // Removes the first character of a set column.
    void eraseFirst(Col column)
    {
        const int slot = columnSlot(m_table, column);
        if (slot >= 0 && (m_mask & (std::uint64_t { 1 } << slot)))
            m_values[static_cast<std::size_t>(slot)].eraseFirst();
    }
    // The value of a set slot, in table order.
    std::string_view slotValue(std::size_t slot) const { return m_values[slot].view(); }

private:
    void copySetColumns(const Record& other)
    {
        for (std::uint64_t m = m_mask; m; m &= m - 1) {
            const auto slot = static_cast<std::size_t>(std::countr_zero(m));
            m_values[slot].assign(other.m_values[slot].view());
        }
    }

    Table m_table;
    std::uint64_t m_mask = 0;
    std::array<RecordValue, kMaxTableColumns> m_values;
};

// Where the parsers put finished rows.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void insert(const Record& record) = 0;
};

} // namespace tallyrin::import
