#pragma once

// `XMLxaf3`: the parser of XAF 3.1 and 3.2 auditfiles (type code "30").
//
// The phases (XafPhase) up to LedgerChange are read in xaf3_master_data.cpp,
// the ledger part in xaf3_transactions.cpp; the fields of each record are the
// tables of xaf_fields.h.

#include "import/xaf_parser.h"

#include <string>
#include <vector>

namespace tallyrin::import {

class XMLxaf3 final : public XafParser {
public:
    XMLxaf3(ImportRun& run, RowSink& rows);

private:
    void startMasterData(Tok token, const SaxAttributes& attributes) override;
    void endMasterData(Tok token) override;
    void startLedgerPart(Tok token) override;
    void endLedgerPart(Tok token) override;

    void endCompanyField(Tok field) override;
    void endOpeningSubledgerField(Tok field);
    // Stores the subledger being read, once.
    void storeSubledger();
    // The error report's block of the subledger's fields that came after its lines.
    void reportLateSubledgerFields();

    Record m_bank { Table::Bankrekeningen }; // DBrecBANKacc
    Record m_change { Table::Logboek }; // DBrecLogboek

    std::string m_openingDate; // the opening balance's date
    // sStore1 of a subledger or of the opening balance's subledger lines: the
    // subledger type its lines carry.
    std::string m_subledgerType;
    bool m_subledgerStored = false;
    std::vector<std::string> m_lateSubledgerFields;
};

} // namespace tallyrin::import
