#pragma once

// The fields of the SAF-T records: the element (often one of two or three
// alternative names), the column its text fills. Elements with a rule of their
// own (a code turned into another, an id with the relation's kind, the amounts
// and sides) are handled by the parser around these.

#include "import/element_fields.h"

namespace tallyrin::import::saft {

// "Header" (AuditFileVersion and CompanyID have rules of their own; the
// fiscal year is also kept).
inline constexpr ElementFields kHeaderFields { {
    { Tok::TaxRegistrationNumber, Col::taxRegIdent },
    { Tok::companyName, Col::companyName },
    { Tok::Name, Col::companyName },
    { Tok::SoftwareCompanyName, Col::companyName },
    { Tok::fiscalYear, Col::fiscalYear },
    { Tok::PeriodStartYear, Col::fiscalYear },
    { Tok::startDate, Col::startDate },
    { Tok::SelectionStartDate, Col::startDate },
    { Tok::endDate, Col::endDate },
    { Tok::SelectionEndDate, Col::endDate },
    { Tok::currencyCode, Col::curCode },
    { Tok::DefaultCurrencyCode, Col::curCode },
    { Tok::dateCreated, Col::dateCreated },
    { Tok::AuditFileDateCreated, Col::dateCreated },
    { Tok::productID, Col::softwareDesc },
    { Tok::SoftwareID, Col::softwareDesc },
    { Tok::productVersion, Col::softwareVersion },
    { Tok::softwareVersion, Col::softwareVersion },
} };

// The company's "Address".
inline constexpr ElementFields kCompanyAddressFields { {
    { Tok::AddressDetail, Col::streetname },
    { Tok::streetname, Col::streetname },
    { Tok::number, Col::number },
    { Tok::region, Col::region },
    { Tok::city, Col::city },
    { Tok::postalCode, Col::postalCode },
    { Tok::country, Col::country },
} };

// "Account" (AccountType is turned into the account type's code).
inline constexpr ElementFields kLedgerFields { {
    { Tok::accountID, Col::accID },
    { Tok::AccountDescription, Col::accDesc },
    { Tok::leadCode, Col::leadCode },
    { Tok::leadDescription, Col::leadDescription },
} };

// "Customer" and "Supplier" (the id takes the relation's kind; the first and
// last name make the contact when there is none).
inline constexpr ElementFields kRelationFields { {
    { Tok::companyName, Col::custSupName },
    { Tok::Name, Col::custSupName },
    { Tok::contact, Col::contact },
    { Tok::telephone, Col::telephone },
    { Tok::fax, Col::fax },
    { Tok::eMail, Col::eMail },
    { Tok::website, Col::website },
    { Tok::RegistrationNumber, Col::commerceNr },
    { Tok::TaxRegistrationNumber, Col::taxRegIdent },
    { Tok::SupplierTaxID, Col::taxRegIdent },
    { Tok::CustomerTaxID, Col::taxRegIdent },
} };

// A relation's "Address" or "BillingAddress" (AddressType gives its kind).
inline constexpr ElementFields kRelationAddressFields { {
    { Tok::AddressDetail, Col::streetname },
    { Tok::streetname, Col::streetname },
    { Tok::number, Col::number },
    { Tok::numberExtension, Col::numberExtension },
    { Tok::property, Col::property },
    { Tok::city, Col::city },
    { Tok::postalCode, Col::postalCode },
    { Tok::region, Col::region },
    { Tok::country, Col::country },
} };

// A relation's "BankAccount".
inline constexpr ElementFields kBankFields { {
    { Tok::IBANNumber, Col::bankAccNr },
    { Tok::BankAccountNumber, Col::bankAccNr },
    { Tok::BIC, Col::bankIdCd },
} };

// "TaxCodeDetails".
inline constexpr ElementFields kTaxCodeFields { {
    { Tok::TaxCode, Col::vatID },
    { Tok::description, Col::vatDesc },
} };

// "Journal" (the id is also kept for its transactions).
inline constexpr ElementFields kJournalFields { {
    { Tok::journalID, Col::jrnID },
    { Tok::description, Col::desc },
    { Tok::type, Col::jrnTp },
} };

// "Transaction" (the values its lines repeat are also kept).
inline constexpr ElementFields kTransactionFields { {
    { Tok::transactionID, Col::nr },
    { Tok::description, Col::desc },
    { Tok::period, Col::periodNumber },
    { Tok::transactionDate, Col::trDt },
    { Tok::sourceID, Col::sourceID },
} };

// "Line" (the amounts with their side and the relation's id have rules of
// their own; RecordID is also kept for the line's tax information).
inline constexpr ElementFields kLineFields { {
    { Tok::recordID, Col::nr },
    { Tok::accountID, Col::accID },
    { Tok::SourceDocumentID, Col::docRef },
    { Tok::ValueDate, Col::effDate },
    { Tok::description, Col::desc },
    { Tok::Amount, Col::amnt },
    { Tok::ReferenceNumber, Col::recRef },
    { Tok::currencyCode, Col::curCode },
    { Tok::CurrencyAmount, Col::curAmnt },
} };

// A line's "TaxInformation" (to the line and its tax detail) or "currency" (to
// the line only); TaxType goes to the tax detail alone.
inline constexpr ElementFields kTaxFields { {
    { Tok::TaxCode, Col::vatID },
    { Tok::TaxPercentage, Col::vatPerc },
    { Tok::Amount, Col::vatAmnt },
} };

} // namespace tallyrin::import::saft
