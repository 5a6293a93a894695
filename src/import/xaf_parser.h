#pragma once

// What the XAF 3 and XAF 4 parsers share: the rows they fill, the values they
// carry between elements, and the steps of the opening balance and the
// transactions that both take alike.

#include "import/import_rows.h"
#include "import/xml_parser_frame.h"

#include <string>
#include <string_view>

namespace tallyrin::import {

class XafParser : public XmlParserFrame {
protected:
    using XmlParserFrame::XmlParserFrame;

    // companyIdent of the company and, unless `withoutYear`, fiscalYear.
    void stamp(Record& record, bool withoutYear = false);
    // Phase 3, start of "openingBalance"; `openingDate` is where the parser
    // keeps the opening balance's date.
    void startOpeningBalance(std::string& openingDate);
    // Phase 3, start of "transactions".
    void startTransactions();
    // The opening balance's own transaction, at the end of "openingBalance".
    void insertOpeningTransaction(const std::string& openingDate);

    // Start steps: "obLine" (phase 10), "transaction" (13), "trLine" (14).
    void startOpeningLine(const std::string& openingDate);
    void startTransaction();
    void startTransactionLine();
    // End steps of phases 10 ("openingBalance"), 11 ("obLine"), 12
    // ("transactions") and 16 (a line's "currency" or "vat").
    void endOpeningBalance(Tok field, Tok token, std::string& openingDate);
    void endOpeningLine(Tok field, Tok token);
    void endTransactions(Tok field, Tok token);
    void endCurrencyOrVat(Tok field, Tok token);

    Record m_header { Table::Algemeen }; // DBrecHeader
    Record m_address { Table::Adressen }; // DBrecAdress
    Record m_relation { Table::Relaties }; // DBrecCS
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
    std::string m_scratch;
};

} // namespace tallyrin::import
