#pragma once

// `XMLxaf3`: the parser of XAF 3.1 and 3.2 auditfiles (type code "30").
//
// Phases: 0 before the root, 1 in "auditfile", 2 "header", 3 "company",
// 4 a company address, 5 a list container, 6 "customerSupplier", 7 its address,
// bank account or change entry, 8 a list item, 9 a ledger account's change
// entry (xaf3_master_data.cpp); 10 "openingBalance", 11 "obLine",
// 20 "obSubledgers", 12 "transactions", 13 "journal" or "subledgers",
// 14 "transaction", 15 "trLine", 16 its "currency" or "vat", 17 "subledger",
// 18 "sbLine" (xaf3_transactions.cpp).

#include "import/xaf_parser.h"

#include <string>

namespace tallyrin::import {

class XMLxaf3 final : public XafParser {
public:
    XMLxaf3(ImportRun& run, RowSink& rows);

private:
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    void startMasterData(Tok token, const SaxAttributes& attributes);
    void endMasterData(Tok token);
    void startLedgerPart(Tok token);
    void endLedgerPart(Tok token);

    void endHeaderField(Tok field);
    void endCompanyField(Tok field);
    void endAddressField(Tok field, bool relation);
    void endListItemField(Tok field);
    void endChangeField(Tok field);
    void endOpeningSubledgerField(Tok field);
    void endLineField(Tok field);
    void endSubledgerLineField(Tok field);

    void newAddress(Tok token, std::string_view owner);

    Record m_bank { Table::Bankrekeningen }; // DBrecBANKacc
    Record m_change { Table::Logboek }; // DBrecLogboek

    // The opening balance's date, kept apart from the subledger type that
    // the opening balance's subledgers put in m_store1.
    std::string m_openingDate;
};

} // namespace tallyrin::import
