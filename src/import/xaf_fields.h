#pragma once

// The fields of the XAF 3 and XAF 4 records: the element, the column its text
// fills, and how. Elements with a rule of their own (a value kept for later
// rows, a code turned into another) are handled by the parsers around these.

#include "import/element_fields.h"

namespace tallyrin::import {

namespace xaf {

// An address, stored as read (the country has a rule of its own).
inline constexpr ElementFields kAddressFields { {
    { Tok::streetname, Col::streetname },
    { Tok::number, Col::number },
    { Tok::numberExtension, Col::numberExtension },
    { Tok::property, Col::property },
    { Tok::city, Col::city },
    { Tok::postalCode, Col::postalCode },
    { Tok::region, Col::region },
} };

// "obLine".
inline constexpr ElementFields kOpeningLineFields { {
    { Tok::nr, Col::nr },
    { Tok::accID, Col::accID, FieldText::Trimmed },
    { Tok::amnt, Col::amnt },
    { Tok::amntTp, Col::amntTp },
} };

// A line's "currency", to the line.
inline constexpr ElementFields kCurrencyFields { {
    { Tok::curCode, Col::curCode },
    { Tok::curAmnt, Col::curAmnt },
    { Tok::curAmntREAL, Col::curAmnt },
} };

// A line's "vat", to the line and its VAT detail.
inline constexpr ElementFields kVatFields { {
    { Tok::vatID, Col::vatID },
    { Tok::vatPerc, Col::vatPerc },
    { Tok::vatAmnt, Col::vatAmnt },
    { Tok::vatAmntTp, Col::vatAmntTp },
} };

} // namespace xaf

namespace xaf3 {

// "header" (fiscalYear and startDate are also kept; the software's name and
// version also go to the run).
inline constexpr ElementFields kHeaderFields { {
    { Tok::fiscalYear, Col::fiscalYear, FieldText::Trimmed },
    { Tok::startDate, Col::startDate },
    { Tok::endDate, Col::endDate },
    { Tok::curCode, Col::curCode },
    { Tok::dateCreated, Col::dateCreated },
    { Tok::softwareDesc, Col::softwareDesc },
    { Tok::softwareVersion, Col::softwareVersion },
} };

// "company" (companyIdent has a rule of its own).
inline constexpr ElementFields kCompanyFields { {
    { Tok::companyName, Col::companyName },
    { Tok::taxRegistrationCountry, Col::taxRegistrationCountry },
    { Tok::taxRegIdent, Col::taxRegIdent },
} };

// "customerSupplier" (custSupID is also kept for its addresses, bank accounts
// and change entries).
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
    { Tok::relationshipID, Col::relationshipID },
    { Tok::custSupTp, Col::custSupTp },
    { Tok::custSupGrpID, Col::custSupGrpID },
    { Tok::custCreditLimit, Col::custCreditLimit },
    { Tok::supplierLimit, Col::supplierLimit },
} };

// "bankAccount" of a relation.
inline constexpr ElementFields kBankFields { {
    { Tok::bankAccNr, Col::bankAccNr },
    { Tok::bankIdCd, Col::bankIdCd },
} };

// "changeInfo" of a relation or a ledger account.
inline constexpr ElementFields kChangeFields { {
    { Tok::userID, Col::userID },
    { Tok::changeDateTime, Col::changeDateTime },
    { Tok::changeDescription, Col::changeDescription },
} };

// "ledgerAccount" (accID is also kept for its change entries).
inline constexpr ElementFields kLedgerFields { {
    { Tok::accID, Col::accID, FieldText::Trimmed },
    { Tok::accDesc, Col::accDesc },
    { Tok::accDesct, Col::accDesc },
    { Tok::accTp, Col::accTp },
    { Tok::leadCode, Col::leadCode },
    { Tok::leadDescription, Col::leadDescription },
    { Tok::leadReference, Col::leadReference },
    { Tok::leadCrossRef, Col::leadCrossRef },
} };

// "basic", "vatCode" and "period" (periodNumber takes the period prefix when
// the import adds one).
inline constexpr ElementFields kListItemFields { {
    { Tok::basicType, Col::basicType },
    { Tok::basicID, Col::basicID },
    { Tok::basicDesc, Col::basicDesc },
    { Tok::vatID, Col::vatID },
    { Tok::vatDesc, Col::vatDesc },
    { Tok::vatToPayAccID, Col::vatToPayAccID },
    { Tok::vatToClaimAccID, Col::vatToClaimAccID },
    { Tok::periodNumber, Col::periodNumber },
    { Tok::periodDesc, Col::periodDesc },
    { Tok::startDatePeriod, Col::startDatePeriod },
    { Tok::startTimePeriod, Col::startTimePeriod },
    { Tok::endDatePeriod, Col::endDatePeriod },
    { Tok::endTimePeriod, Col::endTimePeriod },
} };

// "journal" (jrnID has a rule of its own; desc is left out for a journal
// without an id).
inline constexpr ElementFields kJournalFields { {
    { Tok::desc, Col::desc },
    { Tok::jrnTp, Col::jrnTp },
    { Tok::offsetAccID, Col::offsetAccID },
    { Tok::bankAccNr, Col::bankAccNr },
} };

// "transaction" (periodNumber takes the period prefix when the import adds
// one; the values the lines repeat are also kept).
inline constexpr ElementFields kTransactionFields { {
    { Tok::nr, Col::nr },
    { Tok::desc, Col::desc },
    { Tok::periodNumber, Col::periodNumber },
    { Tok::trDt, Col::trDt },
    { Tok::amnt, Col::amnt },
    { Tok::amntTp, Col::amntTp },
    { Tok::sourceID, Col::sourceID },
    { Tok::userID, Col::userID },
} };

// "trLine" (nr is also kept for its VAT details).
inline constexpr ElementFields kLineFields { {
    { Tok::nr, Col::nr },
    { Tok::accID, Col::accID, FieldText::Trimmed },
    { Tok::docRef, Col::docRef },
    { Tok::effDate, Col::effDate },
    { Tok::desc, Col::desc },
    { Tok::amnt, Col::amnt },
    { Tok::amntTp, Col::amntTp },
    { Tok::recRef, Col::recRef },
    { Tok::matchKeyID, Col::matchKeyID },
    { Tok::custSupID, Col::custSupID, FieldText::TrimmedIfAny },
    { Tok::invRef, Col::invRef },
    { Tok::orderRef, Col::orderRef },
    { Tok::receivingDocRef, Col::receivingDocRef },
    { Tok::shipDocRef, Col::shipDocRef },
    { Tok::costID, Col::costID },
    { Tok::prodID, Col::prodID },
    { Tok::projID, Col::projID },
    { Tok::artGrpID, Col::artGrpID },
    { Tok::workCostArrRef, Col::workCostArrRef },
    { Tok::qntityID, Col::qntityID },
    { Tok::qntity, Col::qntity },
    { Tok::bankAccNr, Col::bankAccNr },
    { Tok::bankIdCd, Col::bankIdCd },
} };

// "subledger" (sbType is also kept for its lines).
inline constexpr ElementFields kSubledgerFields { {
    { Tok::sbType, Col::sbType },
    { Tok::sbDesc, Col::sbDesc },
    { Tok::linesCount, Col::linesCount },
    { Tok::totalDebit, Col::totalDebit },
    { Tok::totalCredit, Col::totalCredit },
} };

// "sbLine" and "obSbLine".
inline constexpr ElementFields kSubledgerLineFields { {
    { Tok::nr, Col::nr },
    { Tok::jrnID, Col::jrnID, FieldText::Trimmed },
    { Tok::trNr, Col::Trnr },
    { Tok::trLineNr, Col::trLineNr },
    { Tok::desc, Col::desc },
    { Tok::amnt, Col::amnt },
    { Tok::amntTp, Col::amntTp },
    { Tok::docRef, Col::docRef },
    { Tok::recRef, Col::recRef },
    { Tok::matchKeyID, Col::matchKeyID },
    { Tok::custSupID, Col::custSupID, FieldText::TrimmedIfAny },
    { Tok::invRef, Col::invRef },
    { Tok::invPurSalTp, Col::invPurSalTp },
    { Tok::invTp, Col::invTp },
    { Tok::invDt, Col::invDt },
    { Tok::invDueDt, Col::invDueDt },
    { Tok::mutTp, Col::mutTp },
    { Tok::costID, Col::costID },
    { Tok::prodID, Col::prodID },
    { Tok::projID, Col::projID },
    { Tok::artGrpID, Col::artGrpID },
    { Tok::qntityID, Col::qntityID },
    { Tok::qntity, Col::qntity },
    { Tok::vatID, Col::vatID },
    { Tok::vatPerc, Col::vatPerc },
    { Tok::vatAmnt, Col::vatAmnt },
    { Tok::vatAmntTp, Col::vatAmntTp },
    { Tok::curCode, Col::curCode },
    { Tok::curAmnt, Col::curAmnt },
} };

// What "obSbLine" has beyond a subledger line (sbType is also kept for the
// next line; its jrnID is passed over: the opening balance's journal is "*BB*").
inline constexpr ElementFields kOpeningSubledgerLineFields { {
    { Tok::sbType, Col::sbType },
    { Tok::obLineNr, Col::trLineNr },
} };

} // namespace xaf3

namespace xaf4 {

// "header" (as XAF 3, with the RGS version).
inline constexpr ElementFields kHeaderFields { {
    { Tok::fiscalYear, Col::fiscalYear, FieldText::Trimmed },
    { Tok::startDate, Col::startDate },
    { Tok::endDate, Col::endDate },
    { Tok::curCode, Col::curCode },
    { Tok::dateCreated, Col::dateCreated },
    { Tok::RGSVersion, Col::RGSVersion },
    { Tok::softwareDesc, Col::softwareDesc },
    { Tok::softwareVersion, Col::softwareVersion },
} };

// "company" (commerceNr also makes the company's id).
inline constexpr ElementFields kCompanyFields { {
    { Tok::commerceNr, Col::commerceNr },
    { Tok::companyName, Col::companyName },
    { Tok::taxRegistrationCountry, Col::taxRegistrationCountry },
    { Tok::taxRegIdent, Col::taxRegIdent },
} };

// "streetAddress" (the country has a rule of its own).
inline constexpr ElementFields kAddressFields { {
    { Tok::streetname, Col::streetname },
    { Tok::number, Col::number },
    { Tok::numberExtension, Col::numberExtension },
    { Tok::city, Col::city },
    { Tok::postalCode, Col::postalCode },
} };

// "customerSupplier" (custSupID is also kept for its addresses).
inline constexpr ElementFields kRelationFields { {
    { Tok::custSupID, Col::custSupID, FieldText::Trimmed },
    { Tok::custSupName, Col::custSupName },
    { Tok::eMail, Col::eMail },
    { Tok::commerceNr, Col::commerceNr },
    { Tok::taxRegistrationCountry, Col::taxRegistrationCountry },
    { Tok::taxRegIdent, Col::taxRegIdent },
    { Tok::custSupTp, Col::custSupTp },
    { Tok::opBalDesc, Col::opBalDesc },
    { Tok::opBalTp, Col::opBalTp },
    { Tok::clBalDesc, Col::clBalDesc },
    { Tok::clBalTp, Col::clBalTp },
} };

// "ledgerAccount".
inline constexpr ElementFields kLedgerFields { {
    { Tok::accID, Col::accID, FieldText::Trimmed },
    { Tok::accDesc, Col::accDesc },
    { Tok::accDesct, Col::accDesc },
    { Tok::accTp, Col::accTp },
    { Tok::RGScode, Col::leadReference },
} };

// "vatCode" and "period" (periodNumber as XAF 3).
inline constexpr ElementFields kListItemFields { {
    { Tok::vatID, Col::vatID },
    { Tok::vatDesc, Col::vatDesc },
    { Tok::vatToPayAccID, Col::vatToPayAccID },
    { Tok::vatToClaimAccID, Col::vatToClaimAccID },
    { Tok::periodNumber, Col::periodNumber },
    { Tok::periodDesc, Col::periodDesc },
    { Tok::startDatePeriod, Col::startDatePeriod },
    { Tok::endDatePeriod, Col::endDatePeriod },
} };

// "journal" (as XAF 3, without a bank account).
inline constexpr ElementFields kJournalFields { {
    { Tok::desc, Col::desc },
    { Tok::jrnTp, Col::jrnTp },
    { Tok::offsetAccID, Col::offsetAccID },
} };

// "transaction" (as XAF 3, without an amount).
inline constexpr ElementFields kTransactionFields { {
    { Tok::nr, Col::nr },
    { Tok::desc, Col::desc },
    { Tok::periodNumber, Col::periodNumber },
    { Tok::trDt, Col::trDt },
    { Tok::Source, Col::sourceID },
    { Tok::User, Col::userID },
} };

// "trLine" (nr is also kept for its VAT details).
inline constexpr ElementFields kLineFields { {
    { Tok::nr, Col::nr },
    { Tok::accID, Col::accID, FieldText::Trimmed },
    { Tok::docRef, Col::docRef },
    { Tok::effDate, Col::effDate },
    { Tok::settDate, Col::Settdate },
    { Tok::desc, Col::desc },
    { Tok::amnt, Col::amnt },
    { Tok::amntTp, Col::amntTp },
    { Tok::custSupID, Col::custSupID, FieldText::TrimmedIfAny },
    { Tok::invRef, Col::invRef },
    { Tok::receivingDocRef, Col::receivingDocRef },
    { Tok::shipDocRef, Col::shipDocRef },
    { Tok::cost, Col::costID },
    { Tok::product, Col::prodID },
    { Tok::project, Col::projID },
    { Tok::workCostArrRef, Col::workCostArrRef },
    { Tok::bankAccNr, Col::bankAccNr },
    { Tok::offsetBankAccNr, Col::offsetBankAccNr },
} };

} // namespace xaf4

} // namespace tallyrin::import
