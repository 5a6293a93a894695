#pragma once

// `XMLxaf4`: the parser of XAF 4.0 auditfiles (type code "40"). Element names
// lose their first namespace prefix before anything else.
//
// Phases: 0 before the root, 1 in "auditfile", 2 "header", 3 "company",
// 4 a company street address, 5 a list container, 6 "customerSupplier", 7 its
// street address, 8 a ledger account, VAT code or period (xaf4_master_data.cpp);
// 10 "openingBalance", 11 "obLine", 12 "transactions", 13 "journal",
// 14 "transaction", 15 "trLine", 16 its "currency" or "vat"
// (xaf4_transactions.cpp).

#include "import/xaf_parser.h"

#include <string>

namespace tallyrin::import {

class XMLxaf4 final : public XafParser {
public:
    XMLxaf4(ImportRun& run, RowSink& rows);

private:
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    void startMasterData(Tok token, const SaxAttributes& attributes);
    void endMasterData(Tok token);
    void startLedgerPart(Tok token);
    void endLedgerPart(Tok token);

    void endHeaderField(Tok field);
    void endCompanyField(Tok field);
    void endRelationField(Tok field);
    void endAddressField(Tok field, bool relation);
    void endListItemField(Tok field);
    void endLineField(Tok field);

    void newAddress(std::string_view owner);
};

} // namespace tallyrin::import
