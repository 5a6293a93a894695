#pragma once

// `XMLsaft`: the parser of OECD SAF-T auditfiles (type code "saft"). Element
// names lose their first namespace prefix and are compared without regard to
// case. Several fields are read from two or three alternative names; the one
// that ends last wins.
//
// The master data is read in saft_parser.cpp, the phases from LedgerEntries to
// LineDetail in saft_ledger_entries.cpp; the fields of each record are the
// tables of saft_fields.h.

#include "import/announced_totals.h"
#include "import/import_rows.h"
#include "import/xml_parser_frame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tallyrin::import {

// Where the SAF-T parser is in the document.
enum class SaftPhase : std::uint8_t {
    BeforeRoot = 0, // before the root "AuditFile" (or after it)
    Root = 1,
    Header = 2,
    CompanyAddress = 3,
    MasterFiles = 4,
    AccountOrRelation = 5, // a ledger account, customer or supplier
    RelationPart = 6, // a relation's address or bank account
    LedgerEntries = 12, // "GeneralLedgerEntries"
    Journal = 13,
    Transaction = 14,
    Line = 15,
    LineDetail = 16, // a line's "TaxInformation" or "currency"
    TaxCode = 17, // "TaxCodeDetails"
};

class XMLsaft final : public XmlParserFrame {
public:
    XMLsaft(ImportRun& run, RowSink& rows);

private:
    SaftPhase m_phase = SaftPhase::BeforeRoot;
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;
    // The parser's own steps, after the announced totals have seen the element.
    void startInPhase(Tok token, const SaxAttributes& attributes);
    void endInPhase(Tok token);

    void startLedgerEntries(Tok token);
    void endLedgerEntries(Tok field, Tok token);

    // The file is a cash-register SAF-T, recognised by `why`: the parse stops.
    void refuseCashRegister(std::string_view why);
    void endHeader(Tok field, Tok token);
    void endCompanyAddress(Tok field, Tok token);
    void endAccountOrRelation(Tok field, Tok token);
    void endRelationAddressOrBank(Tok field, Tok token);
    void endTaxCode(Tok field, Tok token);
    void endLineField(Tok field);
    // After a transaction field is stored in `column`: the values its lines repeat.
    void keepTransactionValue(Col column);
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
    bool m_taxDetailOpen = false; // LineDetail is a "TaxInformation", not a "currency"
    bool m_sideWasSet = false; // the line had a side when its "CreditAmount" started
    std::string m_sideBefore; // and this was it

    bool m_portuguese = false; // the root's namespace is that of SAF-T PT
    std::string m_companyId; // sCompanyID
    std::string m_year; // sJaar
    // The selection by periods of the header (months, with their years).
    std::string m_periodStart, m_periodStartYear, m_periodEnd, m_periodEndYear;
    std::string m_scratch;
    // NumberOfEntries and the totals of the general ledger entries.
    AnnouncedTotals m_announced { kSaftBlocks };
};

} // namespace tallyrin::import
