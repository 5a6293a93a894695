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

// Rows the XAF 3 and XAF 4 tables share.
namespace xafrows {

// "header" (fiscalYear and startDate are also kept; the software's name and
// version also go to the run).
inline constexpr FieldRows<7> kHeader { {
    { Tok::fiscalYear, Col::fiscalYear, FieldText::Trimmed },
    { Tok::startDate, Col::startDate },
    { Tok::endDate, Col::endDate },
    { Tok::curCode, Col::curCode },
    { Tok::dateCreated, Col::dateCreated },
    { Tok::softwareDesc, Col::softwareDesc },
    { Tok::softwareVersion, Col::softwareVersion },
} };

// "company".
inline constexpr FieldRows<3> kCompany { {
    { Tok::companyName, Col::companyName },
    { Tok::taxRegistrationCountry, Col::taxRegistrationCountry },
    { Tok::taxRegIdent, Col::taxRegIdent },
} };

// "customerSupplier" (custSupID is also kept for what the relation holds).
inline constexpr FieldRows<7> kRelation { {
    { Tok::custSupID, Col::custSupID, FieldText::Trimmed },
    { Tok::custSupName, Col::custSupName },
    { Tok::eMail, Col::eMail },
    { Tok::commerceNr, Col::commerceNr },
    { Tok::taxRegistrationCountry, Col::taxRegistrationCountry },
    { Tok::taxRegIdent, Col::taxRegIdent },
    { Tok::custSupTp, Col::custSupTp },
} };

// "ledgerAccount" (accID is also kept for its change entries).
inline constexpr FieldRows<4> kLedger { {
    { Tok::accID, Col::accID, FieldText::Trimmed },
    { Tok::accDesc, Col::accDesc },
    { Tok::accDesct, Col::accDesc },
    { Tok::accTp, Col::accTp },
} };

// "vatCode" and "period" (periodNumber takes the period prefix when the
// import adds one).
inline constexpr FieldRows<8> kVatCodeAndPeriod { {
    { Tok::vatID, Col::vatID },
    { Tok::vatDesc, Col::vatDesc },
    { Tok::vatToPayAccID, Col::vatToPayAccID },
    { Tok::vatToClaimAccID, Col::vatToClaimAccID },
    { Tok::periodNumber, Col::periodNumber },
    { Tok::periodDesc, Col::periodDesc },
    { Tok::startDatePeriod, Col::startDatePeriod },
    { Tok::endDatePeriod, Col::endDatePeriod },
} };

// "journal" (jrnID has a rule of its own; desc is left out for a journal
// without an id).
inline constexpr FieldRows<3> kJournal { {
    { Tok::desc, Col::desc },
    { Tok::jrnTp, Col::jrnTp },
    { Tok::offsetAccID, Col::offsetAccID },
} };

// "transaction" (periodNumber takes the period prefix when the import adds
// one; the values the lines repeat are also kept).
inline constexpr FieldRows<4> kTransaction { {
    { Tok::nr, Col::nr },
    { Tok::desc, Col::desc },
    { Tok::periodNumber, Col::periodNumber },
    { Tok::trDt, Col::trDt },
} };

// "trLine" (nr is also kept for its VAT details).
inline constexpr FieldRows<13> kLine { {
    { Tok::nr, Col::nr },
    { Tok::accID, Col::accID, FieldText::Trimmed },
    { Tok::docRef, Col::docRef },
    { Tok::effDate, Col::effDate },
    { Tok::desc, Col::desc },
    { Tok::amnt, Col::amnt },
    { Tok::amntTp, Col::amntTp },
    { Tok::custSupID, Col::custSupID, FieldText::TrimmedIfAny },
    { Tok::invRef, Col::invRef },
    { Tok::receivingDocRef, Col::receivingDocRef },
    { Tok::shipDocRef, Col::shipDocRef },
    { Tok::workCostArrRef, Col::workCostArrRef },
    { Tok::bankAccNr, Col::bankAccNr },
} };

// What XAF 3 lines and subledger lines share beyond the rows above.
inline constexpr FieldRows<8> kXaf3LineDetails { {
    { Tok::recRef, Col::recRef },
    { Tok::matchKeyID, Col::matchKeyID },
    { Tok::costID, Col::costID },
    { Tok::prodID, Col::prodID },
    { Tok::projID, Col::projID },
    { Tok::artGrpID, Col::artGrpID },
    { Tok::qntityID, Col::qntityID },
    { Tok::qntity, Col::qntity },
} };

} // namespace xafrows

namespace xaf3 {

inline constexpr ElementFields kHeaderFields { xafrows::kHeader };

// "company" (companyIdent has a rule of its own).
inline constexpr ElementFields kCompanyFields { xafrows::kCompany };

inline constexpr ElementFields kRelationFields { joinRows(xafrows::kRelation,
    FieldRows<8> { {
        { Tok::contact, Col::contact },
        { Tok::telephone, Col::telephone },
        { Tok::fax, Col::fax },
        { Tok::website, Col::website },
        { Tok::relationshipID, Col::relationshipID },
        { Tok::custSupGrpID, Col::custSupGrpID },
        { Tok::custCreditLimit, Col::custCreditLimit },
        { Tok::supplierLimit, Col::supplierLimit },
    } }) };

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

inline constexpr ElementFields kLedgerFields { joinRows(xafrows::kLedger,
    FieldRows<4> { {
        { Tok::leadCode, Col::leadCode },
        { Tok::leadDescription, Col::leadDescription },
        { Tok::leadReference, Col::leadReference },
        { Tok::leadCrossRef, Col::leadCrossRef },
    } }) };

// "basic", "vatCode" and "period".
inline constexpr ElementFields kListItemFields { joinRows(xafrows::kVatCodeAndPeriod,
    FieldRows<5> { {
        { Tok::basicType, Col::basicType },
        { Tok::basicID, Col::basicID },
        { Tok::basicDesc, Col::basicDesc },
        { Tok::startTimePeriod, Col::startTimePeriod },
        { Tok::endTimePeriod, Col::endTimePeriod },
    } }) };

inline constexpr ElementFields kJournalFields { joinRows(
    xafrows::kJournal, FieldRows<1> { { { Tok::bankAccNr, Col::bankAccNr } } }) };

inline constexpr ElementFields kTransactionFields { joinRows(xafrows::kTransaction,
    FieldRows<4> { {
        { Tok::amnt, Col::amnt },
        { Tok::amntTp, Col::amntTp },
        { Tok::sourceID, Col::sourceID },
        { Tok::userID, Col::userID },
    } }) };

inline constexpr ElementFields kLineFields { joinRows(joinRows(xafrows::kLine, xafrows::kXaf3LineDetails),
    FieldRows<2> { {
        { Tok::orderRef, Col::orderRef },
        { Tok::bankIdCd, Col::bankIdCd },
    } }) };

// "subledger" (sbType is also kept for its lines).
inline constexpr ElementFields kSubledgerFields { {
    { Tok::sbType, Col::sbType },
    { Tok::sbDesc, Col::sbDesc },
    { Tok::linesCount, Col::linesCount },
    { Tok::totalDebit, Col::totalDebit },
    { Tok::totalCredit, Col::totalCredit },
} };

// "sbLine" and "obSbLine", with their "vat" and "currency" fields.
inline constexpr ElementFields kSubledgerLineFields { joinRows(xafrows::kXaf3LineDetails,
    FieldRows<21> { {
        { Tok::nr, Col::nr },
        { Tok::jrnID, Col::jrnID, FieldText::Trimmed },
        { Tok::trNr, Col::Trnr },
        { Tok::trLineNr, Col::trLineNr },
        { Tok::desc, Col::desc },
        { Tok::amnt, Col::amnt },
        { Tok::amntTp, Col::amntTp },
        { Tok::docRef, Col::docRef },
        { Tok::custSupID, Col::custSupID, FieldText::TrimmedIfAny },
        { Tok::invRef, Col::invRef },
        { Tok::invPurSalTp, Col::invPurSalTp },
        { Tok::invTp, Col::invTp },
        { Tok::invDt, Col::invDt },
        { Tok::invDueDt, Col::invDueDt },
        { Tok::mutTp, Col::mutTp },
        { Tok::vatID, Col::vatID },
        { Tok::vatPerc, Col::vatPerc },
        { Tok::vatAmnt, Col::vatAmnt },
        { Tok::vatAmntTp, Col::vatAmntTp },
        { Tok::curCode, Col::curCode },
        { Tok::curAmnt, Col::curAmnt },
    } }) };

// What "obSbLine" has beyond a subledger line (sbType is also kept for the
// next line; its jrnID is passed over: the opening balance's journal is "*BB*").
inline constexpr ElementFields kOpeningSubledgerLineFields { {
    { Tok::sbType, Col::sbType },
    { Tok::obLineNr, Col::trLineNr },
} };

} // namespace xaf3

namespace xaf4 {

inline constexpr ElementFields kHeaderFields { joinRows(
    xafrows::kHeader, FieldRows<1> { { { Tok::RGSVersion, Col::RGSVersion } } }) };

// "company" (commerceNr also makes the company's id).
inline constexpr ElementFields kCompanyFields { joinRows(
    FieldRows<1> { { { Tok::commerceNr, Col::commerceNr } } }, xafrows::kCompany) };

// "streetAddress" (the country has a rule of its own).
inline constexpr ElementFields kAddressFields { {
    { Tok::streetname, Col::streetname },
    { Tok::number, Col::number },
    { Tok::numberExtension, Col::numberExtension },
    { Tok::city, Col::city },
    { Tok::postalCode, Col::postalCode },
} };

inline constexpr ElementFields kRelationFields { joinRows(xafrows::kRelation,
    FieldRows<4> { {
        { Tok::opBalDesc, Col::opBalDesc },
        { Tok::opBalTp, Col::opBalTp },
        { Tok::clBalDesc, Col::clBalDesc },
        { Tok::clBalTp, Col::clBalTp },
    } }) };

inline constexpr ElementFields kLedgerFields { joinRows(
    xafrows::kLedger, FieldRows<1> { { { Tok::RGScode, Col::leadReference } } }) };

inline constexpr ElementFields kListItemFields { xafrows::kVatCodeAndPeriod };

inline constexpr ElementFields kJournalFields { xafrows::kJournal };

inline constexpr ElementFields kTransactionFields { joinRows(xafrows::kTransaction,
    FieldRows<2> { {
        { Tok::Source, Col::sourceID },
        { Tok::User, Col::userID },
    } }) };

inline constexpr ElementFields kLineFields { joinRows(xafrows::kLine,
    FieldRows<5> { {
        { Tok::settDate, Col::Settdate },
        { Tok::cost, Col::costID },
        { Tok::product, Col::prodID },
        { Tok::project, Col::projID },
        { Tok::offsetBankAccNr, Col::offsetBankAccNr },
    } }) };

} // namespace xaf4

} // namespace tallyrin::import
