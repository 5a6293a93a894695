#pragma once

// The fields of the XAF 2.0 records: the element, the column its trimmed text
// fills. Elements with a rule of their own (a code turned into another, a value
// kept for later rows, the amounts) are handled by the parser around these.

#include "import/element_fields.h"

namespace tallyrin::import::xaf2 {

// "header" (companyID has a rule of its own; fiscalYear is also kept, the
// product's name and version also go to the run).
inline constexpr ElementFields kHeaderFields { {
    { Tok::taxRegistrationNr, Col::taxRegIdent, FieldText::Trimmed },
    { Tok::companyName, Col::companyName, FieldText::Trimmed },
    { Tok::SoftwareCompanyName, Col::companyName, FieldText::Trimmed },
    { Tok::fiscalYear, Col::fiscalYear, FieldText::Trimmed },
    { Tok::startDate, Col::startDate, FieldText::Trimmed },
    { Tok::endDate, Col::endDate, FieldText::Trimmed },
    { Tok::currencyCode, Col::curCode, FieldText::Trimmed },
    { Tok::dateCreated, Col::dateCreated, FieldText::Trimmed },
    { Tok::AuditFileDateCreated, Col::dateCreated, FieldText::Trimmed },
    { Tok::productID, Col::softwareDesc, FieldText::Trimmed },
    { Tok::productVersion, Col::softwareVersion, FieldText::Trimmed },
} };

// The company's own address, read from the header.
inline constexpr ElementFields kCompanyAddressFields { {
    { Tok::companyAddress, Col::streetname, FieldText::Trimmed },
    { Tok::companyCity, Col::city, FieldText::Trimmed },
    { Tok::companyPostalCode, Col::postalCode, FieldText::Trimmed },
} };

// "ledgerAccount" (accountType is turned into the account type's code).
inline constexpr ElementFields kLedgerFields { {
    { Tok::accountID, Col::accID, FieldText::Trimmed },
    { Tok::accountDesc, Col::accDesc, FieldText::Trimmed },
    { Tok::leadCode, Col::leadCode, FieldText::Trimmed },
    { Tok::leadDescription, Col::leadDescription, FieldText::Trimmed },
} };

// "customerSupplier" (custSupID is also kept for its addresses; type is turned
// into the relation type's code).
inline constexpr ElementFields kRelationFields { {
    { Tok::custSupID, Col::custSupID, FieldText::Trimmed },
    { Tok::taxRegistrationNr, Col::taxRegIdent, FieldText::Trimmed },
    { Tok::companyName, Col::custSupName, FieldText::Trimmed },
    { Tok::contact, Col::contact, FieldText::Trimmed },
    { Tok::telephone, Col::telephone, FieldText::Trimmed },
    { Tok::fax, Col::fax, FieldText::Trimmed },
    { Tok::eMail, Col::eMail, FieldText::Trimmed },
    { Tok::website, Col::website, FieldText::Trimmed },
} };

// A relation's "streetAddress" or "postalAddress" (the country is turned into
// its code).
inline constexpr ElementFields kAddressFields { {
    { Tok::streetname, Col::streetname, FieldText::Trimmed },
    { Tok::address, Col::streetname, FieldText::Trimmed },
    { Tok::number, Col::number, FieldText::Trimmed },
    { Tok::numberExtension, Col::numberExtension, FieldText::Trimmed },
    { Tok::property, Col::property, FieldText::Trimmed },
    { Tok::city, Col::city, FieldText::Trimmed },
    { Tok::postalCode, Col::postalCode, FieldText::Trimmed },
    { Tok::region, Col::region, FieldText::Trimmed },
} };

// "transaction" (period takes the period prefix when the import adds one; the
// values the lines repeat are also kept).
inline constexpr ElementFields kTransactionFields { {
    { Tok::transactionID, Col::nr, FieldText::Trimmed },
    { Tok::description, Col::desc, FieldText::Trimmed },
    { Tok::transactionDate, Col::trDt, FieldText::Trimmed },
    { Tok::sourceID, Col::sourceID, FieldText::Trimmed },
} };

// "line" (effectiveDate, the amounts and vatAmount have rules of their own; a
// VAT code is also stored once as a VAT code).
inline constexpr ElementFields kLineFields { {
    { Tok::recordID, Col::nr, FieldText::Trimmed },
    { Tok::accountID, Col::accID, FieldText::Trimmed },
    { Tok::custSupID, Col::custSupID, FieldText::TrimmedIfAny },
    { Tok::documentID, Col::docRef, FieldText::Trimmed },
    { Tok::description, Col::desc, FieldText::Trimmed },
    { Tok::costDesc, Col::costID, FieldText::Trimmed },
    { Tok::productDesc, Col::prodID, FieldText::Trimmed },
    { Tok::projectDesc, Col::projID, FieldText::Trimmed },
    { Tok::currencyCode, Col::curCode, FieldText::Trimmed },
    { Tok::currencyDebitAmount, Col::curAmnt, FieldText::Trimmed },
    { Tok::currencyCreditAmount, Col::curAmnt, FieldText::Trimmed },
    { Tok::vatCode, Col::vatID, FieldText::Trimmed },
    { Tok::vatPercentage, Col::vatPerc, FieldText::Trimmed },
} };

} // namespace tallyrin::import::xaf2
