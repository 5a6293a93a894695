#pragma once

// The fields of the XAA cash-register records: the element, the column its
// text fills, and how. Elements with a rule of their own (a value kept for
// later rows, a code turned into another, the period number) are handled by
// the parser around these; addresses use the financial auditfile's table.

#include "import/element_fields.h"

namespace tallyrin::import::xaa {

// "header" (fiscalYear is also kept; the software's name and version also go
// to the run).
inline constexpr ElementFields kHeaderFields { {
    { Tok::fiscalYear, Col::fiscalYear, FieldText::Trimmed },
    { Tok::startDate, Col::startDate },
    { Tok::endDate, Col::endDate },
    { Tok::curCode, Col::curCode },
    { Tok::dateCreated, Col::dateCreated },
    { Tok::compID, Col::compID },
    { Tok::softwareDesc, Col::softwareDesc },
    { Tok::softwareVersion, Col::softwareVersion },
} };

// "company" (companyIdent has a rule of its own).
inline constexpr ElementFields kCompanyFields { {
    { Tok::companyName, Col::companyName },
    { Tok::taxRegistrationCountry, Col::taxRegistrationCountry },
    { Tok::taxRegIdent, Col::taxRegIdent },
} };

// "customerSupplier" (custSupID is also kept for its addresses; the table has
// no place for relationshipID, custSupGrpID and the limits).
inline constexpr ElementFields kRelationFields { {
    { Tok::custSupID, Col::custSupID, FieldText::Trimmed },
    { Tok::custSupName, Col::custSupName },
    { Tok::contact, Col::contact },
    { Tok::telephone, Col::telephone },
    { Tok::fax, Col::fax },
    { Tok::eMail, Col::eMail },
    { Tok::website, Col::website },
    { Tok::commerceNr, Col::commerceNr },
    { Tok::taxRegistrationCountry, Col::taxRegistrationCountry },
    { Tok::taxRegIdent, Col::taxRegIdent },
    { Tok::custSupTp, Col::custSupTp },
} };

// "ledgerAccount".
inline constexpr ElementFields kLedgerFields { {
    { Tok::accID, Col::accID, FieldText::Trimmed },
    { Tok::accDesc, Col::accDesc },
    { Tok::accDesct, Col::accDesc },
    { Tok::accTp, Col::accTp },
    { Tok::taxoRef, Col::taxoRef },
    { Tok::entryPointRef, Col::entryPointRef },
    { Tok::conceptRef, Col::conceptRef },
} };

// "basic", "vatCode", "vatCodeDetail", "period", "employee" and "article"
// (periodNumber takes the period prefix when the import adds one).
inline constexpr ElementFields kMasterFields { {
    { Tok::basicType, Col::basicType },
    { Tok::basicID, Col::basicID },
    { Tok::basicDesc, Col::basicDesc },
    { Tok::predefinedBasicID, Col::predefinedBasicID },
    { Tok::vatID, Col::vatID },
    { Tok::vatCode, Col::vatID },
    { Tok::vatDesc, Col::vatDesc },
    { Tok::vatToPayAccID, Col::vatToPayAccID },
    { Tok::vatToClaimAccID, Col::vatToClaimAccID },
    { Tok::standardVatCode, Col::standardVatCode },
    { Tok::periodNumber, Col::periodNumber },
    { Tok::periodDesc, Col::periodDesc },
    { Tok::startDatePeriod, Col::startDatePeriod },
    { Tok::startTimePeriod, Col::startTimePeriod },
    { Tok::endDatePeriod, Col::endDatePeriod },
    { Tok::endTimePeriod, Col::endTimePeriod },
    { Tok::empID, Col::empID },
    { Tok::dateOfEntry, Col::dateOfEntry },
    { Tok::timeOfEntry, Col::timeOfEntry },
    { Tok::FirstName, Col::firstName },
    { Tok::surname, Col::surname },
    { Tok::roleType, Col::roleType },
    { Tok::artID, Col::artID },
    { Tok::artGroupID, Col::artGroupID },
    { Tok::artDesc, Col::artDesc },
} };

// "location" (its name is also kept for its cash registers; the fields of its
// "basics" go to the basics).
inline constexpr ElementFields kLocationFields { {
    { Tok::Name, Col::name },
    { Tok::streetname, Col::streetname },
    { Tok::number, Col::number },
    { Tok::numberExtension, Col::numberExtension },
    { Tok::property, Col::property },
    { Tok::city, Col::city },
    { Tok::postalCode, Col::postalCode },
    { Tok::region, Col::region },
    { Tok::country, Col::country },
} };

// "cashregister" (registerID is also kept for its events and transactions).
inline constexpr ElementFields kRegisterFields { {
    { Tok::registerID, Col::registerID },
    { Tok::regDesc, Col::regDesc },
    { Tok::totTransAmntIn, Col::totTransAmntIn },
    { Tok::totTransAmntEx, Col::totTransAmntEx },
} };

// "event".
inline constexpr ElementFields kEventFields { {
    { Tok::eventID, Col::eventID },
    { Tok::eventType, Col::eventType },
    { Tok::transID, Col::transID },
    { Tok::empID, Col::empID },
    { Tok::eventDate, Col::eventDate },
    { Tok::eventTime, Col::eventTime },
    { Tok::eventText, Col::eventText },
} };

// "cashtransaction" (periodNumber as in the master data; the values its lines
// carry are also kept).
inline constexpr ElementFields kTransactionFields { {
    { Tok::nr, Col::nr },
    { Tok::transID, Col::transID },
    { Tok::transType, Col::transType },
    { Tok::desc, Col::desc },
    { Tok::periodNumber, Col::periodNumber },
    { Tok::transDate, Col::transDate },
    { Tok::transTime, Col::transTime },
    { Tok::bookDate, Col::bookDate },
    { Tok::bookTime, Col::bookTime },
    { Tok::invoiceID, Col::invoiceID },
    { Tok::refID, Col::refID },
    { Tok::empID, Col::empID },
    { Tok::custSupID, Col::custSupID },
    { Tok::transAmntIn, Col::transAmntIn },
    { Tok::transAmntEx, Col::transAmntEx },
    { Tok::totVatAmnt, Col::totVatAmnt },
    { Tok::totDscAmnt, Col::totDscAmnt },
    { Tok::totRaiseAmnt, Col::totRaiseAmnt },
    { Tok::totPaidAmnt, Col::totPaidAmnt },
    { Tok::amntTp, Col::amntTp },
    { Tok::jrnID, Col::jrnID },
} };

// "ctLine" (nr is also kept for its VAT details).
inline constexpr ElementFields kLineFields { {
    { Tok::nr, Col::nr },
    { Tok::lineID, Col::lineID },
    { Tok::lineType, Col::lineType },
    { Tok::artGroupID, Col::artGroupID },
    { Tok::artID, Col::artID },
    { Tok::qnt, Col::qnt },
    { Tok::lineAmntIn, Col::lineAmntIn },
    { Tok::lineAmntEx, Col::lineAmntEx },
    { Tok::totLineDscAmnt, Col::totLineDscAmnt },
    { Tok::totLineRaiseAmnt, Col::totLineRaiseAmnt },
    { Tok::amntTp, Col::amntTp },
    { Tok::ppu, Col::ppu },
    { Tok::costPrice, Col::costPrice },
    { Tok::costID, Col::costID },
    { Tok::costObjID, Col::costObjID },
    { Tok::projID, Col::projID },
    { Tok::empID, Col::empID },
    { Tok::lineAmntInAccID, Col::lineAmntInAccID },
    { Tok::stockAccID, Col::stockAccID },
    { Tok::costPriceAccID, Col::costPriceAccID },
    { Tok::cashTransLineDescr, Col::cashTransLineDescr },
    { Tok::lineDate, Col::lineDate },
    { Tok::lineTime, Col::lineTime },
    { Tok::jrnID, Col::jrnID },
    { Tok::RGSRefExt, Col::RGSRefExt },
} };

// A line's "vat", to the line and its VAT detail (a line's "currency" has no
// place in the line's table).
inline constexpr ElementFields kVatFields { {
    { Tok::vatID, Col::vatID },
    { Tok::vatPerc, Col::vatPerc },
    { Tok::vatAmnt, Col::vatAmnt },
    { Tok::vatAmntTp, Col::vatAmntTp },
    { Tok::vatBasAmnt, Col::vatBasAmnt },
} };

} // namespace tallyrin::import::xaa
