#pragma once

// `XMLxaf2`: the parser of XAF 2.0 auditfiles (type code "20").
//
// Phases: 0 before the root, 1 in "auditfile", 2 "header", 3 "generalLedger",
// 4 "ledgerAccount", 5 "customersSuppliers", 6 "customerSupplier", 7 its
// address (xaf2_master_data.cpp); 8 "transactions", 9 "journal",
// 10 "transaction", 11 "line" (xaf2_transactions.cpp).

#include "import/import_rows.h"
#include "import/xml_parser_frame.h"

#include <string>

namespace tallyrin::import {

class XMLxaf2 final : public XmlParserFrame {
public:
    XMLxaf2(ImportRun& run, RowSink& rows);

private:
    int m_phase = 0; // the phases above
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    void startMasterData(Tok token);
    void endMasterData(Tok token);
    void startTransactionPart(Tok token);
    void endTransactionPart(Tok token);

    void endHeaderField(Tok field);
    void endLineField(Tok field);
    void storeVatCode();
    void storeVatDetail();
    // The company ident, or the fallback ident when it is blank.
    void ensureCompanyId();
    // Whether the address being read holds any value.
    bool hasAddressValue() const;

    Record m_header { Table::Algemeen }; // DBrecHeader
    Record m_address { Table::Adressen }; // DBrecAdress
    Record m_ledger { Table::Grootboek }; // DBrecLedger
    Record m_relation { Table::Relaties }; // DBrecCS
    Record m_other { Table::BTWcodes }; // DBrecOther
    Record m_journal { Table::Dagboek }; // DBrecJRNL
    Record m_transaction { Table::Transacties }; // DBrecTRAN
    Record m_line { Table::Transactieregels }; // DBrecLINE

    std::string m_store1; // relation id, later the journal id
    std::string m_store2, m_store3, m_store4, m_store5, m_store7; // the transaction's values
    std::string m_companyId; // sCompanyID
    std::string m_year; // sJaar
    std::string m_scratch;
};

} // namespace tallyrin::import
