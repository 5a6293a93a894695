#pragma once

// `XMLxaf3`: the parser of XAF 3.1 and 3.2 auditfiles (type code "30").
//
// The phases (XafPhase) up to LedgerChange are read in xaf3_master_data.cpp,
// the ledger part in xaf3_transactions.cpp; the fields of each record are the
// tables of xaf_fields.h.

#include "import/xaf_parser.h"

#include <string>

namespace tallyrin::import {

class XMLxaf3 final : public XafParser {
public:
    XMLxaf3(ImportRun& run, RowSink& rows);

private:
    void startMasterData(Tok token, const SaxAttributes& attributes) override;
    void endMasterData(Tok token) override;
    void startLedgerPart(Tok token) override;
    void endLedgerPart(Tok token) override;

    void endCompanyField(Tok field);
    void endOpeningSubledgerField(Tok field);

    void newAddress(Tok token, std::string_view owner);

    Record m_bank { Table::Bankrekeningen }; // DBrecBANKacc
    Record m_change { Table::Logboek }; // DBrecLogboek

    // The opening balance's date, kept apart from the subledger type that
    // the opening balance's subledgers put in m_store1.
    std::string m_openingDate;
};

} // namespace tallyrin::import
