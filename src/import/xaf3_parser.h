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

#include "import/import_rows.h"
#include "import/xml_parser_frame.h"

#include <string>

namespace tallyrin::import {

class XMLxaf3 final : public XmlParserFrame {
public:
    XMLxaf3(ImportRun& run, RowSink& rows);

private:
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    void startMasterData(Tok token, const SaxAttributes& attributes);
    void endMasterData(Tok token);
    void startOpeningBalance();
    void startTransactions();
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

    // companyIdent of the company and, unless `withoutYear`, fiscalYear.
    void stamp(Record& record, bool withoutYear = false);
    void newAddress(Tok token, std::string_view owner);
    void insertOpeningTransaction();

    Record m_header { Table::Algemeen }; // DBrecHeader
    Record m_address { Table::Adressen }; // DBrecAdress
    Record m_relation { Table::Relaties }; // DBrecCS
    Record m_bank { Table::Bankrekeningen }; // DBrecBANKacc
    Record m_change { Table::Logboek }; // DBrecLogboek
    Record m_ledger { Table::Grootboek }; // DBrecLedger
    Record m_other { Table::Basics }; // DBrecOther
    Record m_journal { Table::Dagboek }; // DBrecJRNL
    Record m_transaction { Table::Transacties }; // DBrecTRAN
    Record m_line { Table::Transactieregels }; // DBrecLINE

    std::string m_store1, m_store2, m_store3, m_store4, m_store5, m_store6, m_store7;
    std::string m_hulp; // the root's namespace, later the current account or journal id
    std::string m_companyId; // sCompanyID
    std::string m_year; // sJaar
    std::string m_startDate; // sStartDataADF
    // The opening balance's date, kept apart from the subledger type that
    // the opening balance's subledgers put in m_store1.
    std::string m_openingDate;
    std::string m_scratch;
};

} // namespace tallyrin::import
