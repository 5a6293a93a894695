#pragma once

// `XMLsaft`: the parser of OECD SAF-T auditfiles (type code "saft"). Element
// names lose their first namespace prefix and are compared without regard to
// case. Several fields are read from two or three alternative names; the one
// that ends last wins.
//
// Phases: 0 before the root "AuditFile" (or after it), 1 in it, 2 "Header",
// 3 the company's address, 4 "MasterFiles", 5 a ledger account, customer or
// supplier, 6 a relation's address or bank account, 17 "TaxCodeDetails"
// (saft_parser.cpp); 12 "GeneralLedgerEntries", 13 "Journal",
// 14 "Transaction", 15 "Line", 16 its "TaxInformation" or "currency"
// (saft_ledger_entries.cpp).

#include "import/import_rows.h"
#include "import/xml_parser_frame.h"

#include <string>
#include <vector>

namespace tallyrin::import {

class XMLsaft final : public XmlParserFrame {
public:
    XMLsaft(ImportRun& run, RowSink& rows);

private:
    int m_phase = 0; // the phases above
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    void startLedgerEntries(Tok token);
    void endLedgerEntries(Tok field, Tok token);

    void endHeader(Tok field, Tok token);
    void endCompanyAddress(Tok field, Tok token);
    void endAccountOrRelation(Tok field, Tok token);
    void endRelationAddressOrBank(Tok field, Tok token);
    void endTaxCode(Tok field, Tok token);
    void endLineField(Tok field);
    void endTaxField(Tok field);

    void stamp(Record& record, bool withoutYear = false);
    // A row that waits for its relation's id: kept in `waiting` (slots reused).
    void wait(std::vector<Record>& waiting, std::size_t& count, const Record& record);

    Record m_header { Table::Algemeen }; // DBrecHeader
    Record m_address { Table::Adressen }; // DBrecAdress
    Record m_ledger { Table::Grootboek }; // DBrecLedger
    Record m_relation { Table::Relaties }; // DBrecCS
    Record m_bank { Table::Bankrekeningen }; // DBrecBANKacc
    Record m_taxCode { Table::BTWcodes }; // DBrecOther of the master files
    Record m_journal { Table::Dagboek }; // DBrecJRNL
    Record m_transaction { Table::Transacties }; // DBrecTRAN
    Record m_line { Table::Transactieregels }; // DBrecLINE
    Record m_vatDetail { Table::BTWdetails }; // DBrecOther of a line

    // The company's addresses, stored at the end of the header with the
    // company ident the header gives.
    std::vector<Record> m_companyAddresses;
    std::size_t m_companyAddressCount = 0;
    bool m_companyIdSeen = false;

    // A relation's addresses and bank accounts that end before its id.
    std::vector<Record> m_waitingAddresses;
    std::size_t m_waitingAddressCount = 0;
    std::vector<Record> m_waitingBanks;
    std::size_t m_waitingBankCount = 0;

    std::string m_relationId; // sStore1 in the master files: kind letter and trimmed id
    std::string m_firstName; // sStore2 in the master files
    std::string m_lastName; // sStore3 in the master files

    std::string m_journalId; // sHulp
    std::string m_transactionNr; // sStore1 in the ledger entries
    std::string m_period; // sStore2 in the ledger entries
    std::string m_transactionDate; // sStore3 in the ledger entries
    std::string m_sourceId; // sStore4
    std::string m_userId; // sStore5: no element fills it
    std::string m_recordId; // sStore6: "RecordID" of the current line
    std::string m_transactionDesc; // sStore7
    bool m_taxDetailOpen = false; // phase 16 is a "TaxInformation", not a "currency"
    bool m_sideWasSet = false; // the line had a side when its "CreditAmount" started
    std::string m_sideBefore; // and this was it

    std::string m_companyId; // sCompanyID
    std::string m_year; // sJaar
    std::string m_scratch;
};

} // namespace tallyrin::import
