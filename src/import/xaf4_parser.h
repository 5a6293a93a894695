#pragma once

// `XMLxaf4`: the parser of XAF 4.0 auditfiles (type code "40"). Element names
// lose their first namespace prefix before anything else.
//
// The phases (XafPhase) up to ListItem are read in xaf4_master_data.cpp, the
// ledger part in xaf4_transactions.cpp; the fields of each record are the
// tables of xaf_fields.h.

#include "import/xaf_parser.h"

#include <string>

namespace tallyrin::import {

class XMLxaf4 final : public XafParser {
public:
    XMLxaf4(ImportRun& run, RowSink& rows);

private:
    void startMasterData(Tok token, const SaxAttributes& attributes) override;
    void endMasterData(Tok token) override;
    void startLedgerPart(Tok token) override;
    void endLedgerPart(Tok token) override;

    void endCompanyField(Tok field) override;

    std::string m_openingDate; // sStore1 of the opening balance: its date
};

} // namespace tallyrin::import
