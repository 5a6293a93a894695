#pragma once

// `XMLxaf2`: the parser of XAF 2.0 auditfiles (type code "20").
//
// The phases up to RelationAddress are read in xaf2_master_data.cpp, the
// transactions in xaf2_transactions.cpp; the fields of each record are the
// tables of xaf2_fields.h.

#include "import/announced_totals.h"
#include "import/import_rows.h"
#include "import/xml_parser_frame.h"

#include <cstdint>
#include <string>

namespace tallyrin::import {

// Where the XAF 2.0 parser is in the document; from Transactions on it reads
// the transactions.
enum class Xaf2Phase : std::uint8_t {
    BeforeRoot = 0, // before the root (or after it)
    Root = 1, // in "auditfile"
    Header = 2,
    GeneralLedger = 3,
    LedgerAccount = 4,
    Relations = 5, // "customersSuppliers"
    Relation = 6, // "customerSupplier"
    RelationAddress = 7,
    Transactions = 8,
    Journal = 9,
    Transaction = 10,
    Line = 11,
};

class XMLxaf2 final : public XmlParserFrame {
public:
    XMLxaf2(ImportRun& run, RowSink& rows);

private:
    Xaf2Phase m_phase = Xaf2Phase::BeforeRoot;
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    void startMasterData(Tok token);
    void endMasterData(Tok token);
    void startTransactionPart(Tok token);
    void endTransactionPart(Tok token);

    void endHeaderField(Tok field);
    void endLineField(Tok field);
    // After a transaction field is stored in `column`: the values its lines repeat.
    void keepTransactionValue(Col column);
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

    std::string m_relationId; // sStore1 of a customer or supplier
    std::string m_journalId; // sStore1 of a journal, for its transactions and lines
    // The values of the current transaction that its lines repeat.
    std::string m_transactionNr; // sStore2
    std::string m_transactionPeriod; // sStore3
    std::string m_transactionDate; // sStore4
    std::string m_transactionSource; // sStore5, also the lines' user
    std::string m_transactionDesc; // sStore7
    std::string m_companyId; // sCompanyID
    std::string m_year; // sJaar
    std::string m_scratch;
    // numberEntries and the totals of the transactions.
    AnnouncedTotals m_announced { kXaf2Blocks };
};

} // namespace tallyrin::import
