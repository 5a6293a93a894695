/*
 * Turns element names into small integers and back. One macro list yields both the enumerators
 * here and the table of spellings behind tokenName, so a token's value is also the index of its
 * name. elementToken goes from text to token through a hash table; ElementTokenGuesser wraps it
 * and remembers, per token, which names came next, so that a repeated order of elements needs no
 * hashing. It carries state from one call to the next, so it wants the names in the order they
 * occur. Both lookups take a name as it stands: "n1:header" is Unknown unless withoutPrefix has
 * cut it first.
 */
#pragma once

// Element names of the XML auditfiles (XAF, SAF-T, FEC, XAA, XAR, XAS) as tokens. A name is looked up
// once per start tag, without regard to case; the handlers then switch on the
// token and never compare text.

#include "import/word_loads.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace tallyrin::import {

// Names that differ only in case are one token.
// clang-format off
#define TALLYRIN_XML_TOKENS(X) \
    X(auditfile) X(header) X(company) X(streetAddress) X(postalAddress) X(customersSuppliers) X(generalLedger) \
    X(basics) X(vatCodes) X(periods) X(openingBalance) X(transactions) X(customerSupplier) X(CustomersSupplier) \
    X(ledgerAccount) X(basic) X(vatCode) X(period) X(bankAccount) X(changeInfo) X(fiscalYear) X(startDate) \
    X(endDate) X(curCode) X(dateCreated) X(softwareDesc) X(softwareVersion) X(RGSVersion) X(companyIdent) \
    X(companyName) X(taxRegistrationCountry) X(taxRegIdent) X(commerceNr) X(streetname) X(number) \
    X(numberExtension) X(property) X(city) X(postalCode) X(region) X(country) X(custSupID) X(custSupName) \
    X(contact) X(telephone) X(fax) X(eMail) X(website) X(relationshipID) X(custSupTp) X(custSupGrpID) \
    X(custCreditLimit) X(supplierLimit) X(opBalDesc) X(opBalTp) X(clBalDesc) X(clBalTp) X(bankAccNr) X(bankIdCd) \
    X(userID) X(changeDateTime) X(changeDescription) X(accID) X(accDesc) X(accDesct) X(accTp) X(leadCode) \
    X(leadDescription) X(leadReference) X(leadCrossRef) X(RGScode) X(basicType) X(basicID) X(basicDesc) X(vatID) \
    X(vatDesc) X(vatToPayAccID) X(vatToClaimAccID) X(periodNumber) X(periodDesc) X(startDatePeriod) \
    X(startTimePeriod) X(endDatePeriod) X(endTimePeriod) X(obLine) X(obSubledgers) X(obSbLine) X(linesCount) \
    X(opBalDate) X(totalDebit) X(totalCredit) X(nr) X(amnt) X(amntTp) X(sbType) X(sbDesc) X(jrnID) X(trNr) \
    X(trLineNr) X(obLineNr) X(desc) X(docRef) X(recRef) X(matchKeyID) X(invRef) X(invPurSalTp) X(invTp) X(invDt) \
    X(invDueDt) X(mutTp) X(costID) X(prodID) X(projID) X(artGrpID) X(qntityID) X(qntity) X(vatPerc) X(vatAmnt) \
    X(vatAmntTp) X(curAmnt) X(curAmntREAL) X(journal) X(subledgers) X(subledger) X(sbLine) X(transaction) \
    X(trLine) X(currency) X(vat) X(jrnTp) X(offsetAccID) X(trDt) X(sourceID) X(effDate) X(orderRef) \
    X(receivingDocRef) X(shipDocRef) X(workCostArrRef) X(Source) X(User) X(settDate) X(cost) X(product) X(project) \
    X(offsetBankAccNr) X(companyID) X(taxRegistrationNr) X(SoftwareCompanyName) X(currencyCode) \
    X(AuditFileDateCreated) X(productID) X(productVersion) X(companyAddress) X(companyCity) X(companyPostalCode) \
    X(accountID) X(accountDesc) X(accountType) X(type) X(address) X(numberEntries) X(journalID) X(description) \
    X(transactionID) X(transactionDate) X(line) X(recordID) X(documentID) X(effectiveDate) X(debitAmount) \
    X(creditAmount) X(costDesc) X(productDesc) X(projectDesc) X(currencyDebitAmount) X(currencyCreditAmount) \
    X(vatPercentage) X(vatAmount) \
    X(AuditFileVersion) X(AuditFileSender) X(TaxRegistrationNumber) X(Name) X(PeriodStartYear) \
    X(SelectionStartDate) X(SelectionEndDate) X(DefaultCurrencyCode) X(SoftwareID) X(MasterFiles) \
    X(GeneralLedgerEntries) X(AddressDetail) X(AddressType) X(Account) X(AccountDescription) X(Customer) \
    X(Supplier) X(TaxCodeDetails) X(BillingAddress) X(CustomerID) X(SupplierID) X(FirstName) X(LastName) \
    X(RegistrationNumber) X(SupplierTaxID) X(CustomerTaxID) X(IBANNumber) X(BankAccountNumber) X(BIC) X(TaxCode) \
    X(SourceDocumentID) X(ValueDate) X(Amount) X(ReferenceNumber) X(CurrencyAmount) X(NumberOfEntries) \
    X(TaxInformation) X(TaxType) X(TaxPercentage) X(PeriodStart) X(PeriodEnd) X(PeriodEndYear) \
    X(TaxAccountingBasis) X(SourceDocuments) \
    X(comptabilite) X(exercice) X(DateCloture) X(ecriture) X(ligne) X(JournalCode) X(JournalLib) X(EcritureNum) \
    X(EcritureLib) X(EcritureDate) X(PieceRef) X(ValidDate) X(CompteNum) X(CompteLib) X(CompteAuxNum) \
    X(CompteAuxLib) X(Debit) X(Credit) X(CompAuxNum) X(CompAuxLib) X(Montant) X(Sens) X(Montantdevise) X(Idevise) \
    X(compID) X(taxoRef) X(entryPointRef) X(conceptRef) X(predefinedBasicID) X(vatCodeDetails) X(vatCodeDetail) \
    X(standardVatCode) X(employees) X(employee) X(articles) X(article) X(empID) X(dateOfEntry) X(timeOfEntry) \
    X(surname) X(roleType) X(artID) X(artGroupID) X(artDesc) X(location) X(cashregister) X(registerID) \
    X(regDesc) X(totTransAmntIn) X(totTransAmntEx) X(event) X(eventID) X(eventType) X(eventDate) X(eventTime) \
    X(eventText) X(cashtransaction) X(transID) X(transType) X(transAmntIn) X(transAmntEx) X(totVatAmnt) \
    X(totDscAmnt) X(totRaiseAmnt) X(totPaidAmnt) X(transDate) X(transTime) X(bookDate) X(bookTime) X(invoiceID) \
    X(refID) X(ctLine) X(lineType) X(qnt) X(lineAmntIn) X(lineAmntEx) X(ppu) X(costPrice) X(costObjID) \
    X(lineAmntInAccID) X(stockAccID) X(costPriceAccID) X(cashTransLineDescr) X(lineDate) X(lineTime) X(RGSRefExt) \
    X(lineID) X(totLineDscAmnt) X(totLineRaiseAmnt) X(vatBasAmnt) \
    X(ITServiceProvider) X(employer) X(drivers) X(driver) X(vehicles) X(vehicle) X(vehicleSystems) \
    X(vehicleSystem) X(usePeriods) X(vehicleUses) X(usePeriod) X(vehicleUse) X(vehicleAndVehicleSystems) \
    X(vehicleAndVehicleSystem) X(trips) X(trip) X(start) X(end) X(point) X(pois) X(poi) X(events) \
    X(customEventTypeDefinition) X(fileFormat) X(fileFormatVersion) X(dateTimeCreated) X(reportingStartDateTime) \
    X(reportingEndDateTime) X(identificationNr) X(employerName) X(registrationNr) X(SofiNr) X(driverID) \
    X(fiscalStatusCode) X(bsn) X(initials) X(prefix) X(familyName) X(locationDescription) X(vehicleID) \
    X(vehicleRegistrationNr) X(VIN) X(vehicleRegistrationType) X(vehicleName) X(vehicleMake) X(vehicleModel) \
    X(vehicleSystemID) X(distanceDeterminationType) X(locationDeterminationType) X(productName) X(hardwareDesc) \
    X(hardwareVersion) X(firmwareVersion) X(qualityMark) X(qualityMarkNr) X(qualityMarkCertNr) X(usePeriodID) \
    X(vehicleUseID) X(usePeriodStartDateTime) X(vehicleUseStartDateTime) X(usePeriodEndDateTime) \
    X(vehicleUseEndDateTime) X(vehicleAndVehicleSystemID) X(startDateTime) X(endDateTime) X(tripID) \
    X(tripRegType) X(tripType) X(tripMixedIndicator) X(tripCommuteIndicator) X(tripDescription) X(tripDistance) \
    X(tripStartDateTime) X(tripEndDateTime) X(vehicleOdoMeterCountStart) X(vehicleOdoMeterCountEnd) \
    X(vehicleOdoMeterCount) X(tripHistory) \
    X(vehicleOdoMeterCountEndDateTime) X(privateDistance) X(businessDistance) X(commuteDistance) \
    X(deviantIndicator) X(deviantDistance) X(deviantDescription) X(changeByUserName) X(pointDateTime) X(lat) \
    X(lon) X(sat) X(fix) X(dop) X(poiID) X(odo) X(poiName) X(poiType) X(dateTime) X(predefinedEventType) \
    X(customEventTypeID) X(customEventType) X(customEventTypeDescription) X(addrTxt) \
    X(Message) X(BrAlg) X(Inhpl) X(Lncmp) X(Wgf) X(Wrknmr) X(Legbew) X(StrAdrNl) X(StrAdrBl) X(InkVrhVst) \
    X(Auto) X(Lntdvk) X(Sector) X(Urnreg) X(InkVrhVar) X(LnPrLncmp) X(GrPrln) X(BrCd) X(AandatAud) X(Bljr) \
    X(TotLnLbPh) X(TotAantInkVrhVast) X(AudfileBstmdVCd) X(Nm) X(TwDlNm) X(IndERDWGA) X(IngdatERDWGA) \
    X(EnddatERDWGA) X(IndERDZW) X(IngdatERDZW) X(EnddatERDZW) X(pc) X(Huisnr) X(HuisToev) X(Lhnr) X(Lbnr) \
    X(KlntnrLsb) X(RelNr) X(ValCd) X(NmAppl) X(VerAppl) X(IdLncmp) X(OmsLncmp) X(LncmpCd) X(WzBlCd) \
    X(BrutoNetto) X(LncmpTypeCd) X(Sect) X(RisGrp) X(PrLnWgf) X(PrWgf) X(Persnr) X(Gebdat) X(SignNm) X(Voorl) \
    X(Voorv) X(Gesl) X(Nat) X(SrtLegbCd) X(NrLegb) X(DatAfg) X(DatGtm) X(PltsAfg) X(Ingdat) X(Enddat) X(Locoms) \
    X(Wnpl) X(Straat) X(RegBtl) X(LandCd) X(Landnm) X(NumIV) X(RdEndDnstvbndOm) X(CdRdnEindArbov) \
    X(RdBeeindCd) X(RdnEindFlx) X(SrtInkCd) X(BrpOms) X(CAOCd) X(CdCaoInl) X(AanslnrUWV) X(JrlnTbBzBel) \
    X(Kenteken) X(GebrAuto) X(CdRdnGnBijt) X(CatprijsAuto) X(Bijtelperc) X(WrdPrGebrAut) X(WrknBijdrAut) \
    X(Prdnr) X(AantSV) X(DatAanvSect) X(DatEindSect) X(SrtUrnCd) X(AantUrn) X(BdrTar) X(LnOverPrdnr) \
    X(IbanRknr) X(Rknr) X(Bdr) X(IdGrPrLn)
// clang-format on

enum class Tok : std::uint16_t {
    // Has to stay first, with value 0: the table of names starts with an empty string at index 0,
    // and the hash table marks its free slots with this value.
    Unknown,
// The entry itself becomes the enumerator, so it must be a valid C++ identifier and cannot be
// Unknown or Count. Two entries that differ only in case would pass here, but stop the compile
// when the hash table is built.
#define TALLYRIN_TOKEN_ENUM(name) name,
    TALLYRIN_XML_TOKENS(TALLYRIN_TOKEN_ENUM)
#undef TALLYRIN_TOKEN_ENUM
        Count
};

// The token of an element name, compared without regard to case; Unknown for
// a name no parser knows.
Tok elementToken(std::string_view name);

// The name of a token as the standards write it; empty for Unknown.
std::string_view tokenName(Tok token);

// Looks names up as elementToken does, trying first the two tokens that
// followed the same one last: in a file the elements mostly come in one order.
// Measured against elementToken alone: -2.2 % wall, -3.5 % CPU for a whole
// import of 1 M lines of XAF 3.2 on two cores.
class ElementTokenGuesser {
public:
    // Gives the same token as elementToken would; the guesses only save work. If header was
    // followed by company the last time, the next name after header is compared with "company"
    // first and is hashed only if both guesses fail.
    Tok operator()(std::string_view name)
    {
        // The row belongs to the token returned by the previous call, so it must be picked before
        // m_previous is overwritten below.
        Guesses& guesses = m_next[static_cast<std::size_t>(m_previous)];
        if (!guesses.first.fits(name)) {
            if (guesses.second.fits(name)) {
                // The row keeps both names, the latest in front. Where two names take turns after
                // the same token, each call ends here and none is looked up.
                std::swap(guesses.first, guesses.second);
            } else {
                // Must come before first is overwritten. The older guess drops out: a row holding
                // (nr, desc) that meets amnt becomes (amnt, nr).
                guesses.second = guesses.first;
                guesses.first.token = elementToken(name);
                // The spelling comes from the static table, not from the argument, so the view
                // outlives the caller's text. "HEADER" gets the token header but is stored as
                // "header", so it fails the comparison and is looked up each time. An unknown name
                // is stored as an empty one, which no other text fits.
                guesses.first.name = tokenName(guesses.first.token);
            }
        }
        // Whichever branch ran, the answer now stands in first. An unknown name counts as a
        // predecessor too: what follows it is guessed from the row of Unknown.
        m_previous = guesses.first.token;
        return m_previous;
    }

private:
    struct Guess {
        std::string_view name; // the token's own name: only that spelling is taken for it
        Tok token = Tok::Unknown;
        // The lengths are compared first because sameBytes takes one size for both texts and would
        // read past the end of a shorter one.
        bool fits(std::string_view text) const
        {
            return text.size() == name.size() && sameBytes(text.data(), name.data(), text.size());
        }
    };
    struct Guesses {
        Guess first; // the one that followed last
        Guess second;
    };
    // A name of eight bytes or more as words, the last one overlapping the one before.
    static bool sameBytes(const char* a, const char* b, std::size_t size)
    {
        // Too short for the overlapping read below, which would begin before the text.
        if (size < 8)
            return loadUpTo8(a, size) == loadUpTo8(b, size);
        // Stops while 1 to 8 bytes are left, which the last comparison covers. With 8 bytes the
        // loop does not run at all.
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            if (loadWord(a + i) != loadWord(b + i))
                return false;
        }
        // For the 13 bytes of "streetAddress" the loop compares bytes 0 to 7 and this line bytes 5
        // to 12, so nothing outside the text is read.
        return loadWord(a + size - 8) == loadWord(b + size - 8);
    }
    // One row per token, that of Unknown included, so each value elementToken returns is a valid
    // index.
    std::array<Guesses, static_cast<std::size_t>(Tok::Count)> m_next {};
    // Not reset between files: a guesser used again starts from the last token of the previous
    // file, which can cost a lookup but does not change a result.
    Tok m_previous = Tok::Unknown;
};

// The name after its first namespace prefix: everything up to and including the
// first ":" is removed. Only the first prefix goes.
inline std::string_view withoutPrefix(std::string_view name)
{
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return name;
    const std::size_t space = name.find(' ');
    // A colon after a space does not end a prefix: "line a:b" comes back whole, while "a:line b"
    // becomes "line b".
    if (space != std::string_view::npos && space < colon)
        return name;
    // A view into the caller's text, valid as long as that is. "n1:header" gives "header"; "n1:"
    // gives an empty name, which elementToken answers with Unknown.
    return name.substr(colon + 1);
}

} // namespace tallyrin::import
