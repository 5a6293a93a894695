#pragma once

// What the XAF 3 and XAF 4 parsers share: the rows they fill, the values they
// carry between elements, and the steps of the opening balance and the
// transactions that both take alike.

#include "import/announced_totals.h"
#include "import/import_rows.h"
#include "import/xml_parser_frame.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyrin::import {

// Where an XAF 3 or XAF 4 parser is in the document. The phases from
// OpeningBalance on are the ledger part, read by the *_transactions.cpp steps.
enum class XafPhase : std::uint8_t {
    BeforeRoot = 0, // before the root (or after it)
    Root = 1, // in "auditfile"
    Header = 2,
    Company = 3,
    CompanyAddress = 4,
    List = 5, // a list container ("customersSuppliers", "generalLedger", ...)
    Relation = 6, // "customerSupplier"
    RelationPart = 7, // a relation's address, bank account or change entry
    ListItem = 8, // a ledger account, basic, VAT code or period
    LedgerChange = 9, // a ledger account's change entry
    OpeningBalance = 10,
    OpeningLine = 11, // "obLine"
    Transactions = 12,
    Journal = 13, // "journal" or "subledgers"
    Transaction = 14,
    Line = 15, // "trLine"
    LineDetail = 16, // a line's "currency" or "vat"
    Subledger = 17,
    SubledgerLine = 18, // "sbLine"
    OpeningSubledgers = 20, // "obSubledgers"
};

// The tables of a version's master data, and what it has beyond the other.
struct XafMasterTables {
    FieldTable header;
    FieldTable address; // without the country
    FieldTable relation;
    FieldTable ledger;
    FieldTable listItem; // basics, VAT codes and periods
    bool postalAddresses; // "postalAddress" beside "streetAddress"
    bool basics; // the "basics" list
};

// The tables of a version's ledger part.
struct XafLedgerTables {
    FieldTable journal;
    FieldTable transaction;
    FieldTable line;
    bool recordSign; // a line records the sign its amount had
};

class XafParser : public XmlParserFrame {
protected:
    using XmlParserFrame::XmlParserFrame;

    // The version's steps before the ledger part and in it.
    virtual void startMasterData(Tok token, const SaxAttributes& attributes) = 0;
    virtual void endMasterData(Tok token) = 0;
    virtual void startLedgerPart(Tok token) = 0;
    virtual void endLedgerPart(Tok token) = 0;
    // A field of the company itself, at its end.
    virtual void endCompanyField(Tok field) = 0;

    // companyIdent of the company and, unless `withoutYear`, fiscalYear.
    void stamp(Record& record, bool withoutYear = false);
    // In the company, start of "openingBalance"; `openingDate` is where the
    // parser keeps the opening balance's date.
    void startOpeningBalance(std::string& openingDate);
    // In the company, start of "transactions".
    void startTransactions();
    // The opening balance's own transaction, at the end of "openingBalance".
    void insertOpeningTransaction(const std::string& openingDate);

    // Start steps of "obLine", "transaction" and "trLine".
    void startOpeningLine(const std::string& openingDate);
    void startTransaction();
    void startTransactionLine();
    // After a header field is stored: the values kept for later rows.
    void keepHeaderValue(Tok field);
    // After a transaction field is stored in `column`: the values its lines repeat.
    void keepTransactionValue(Col column);
    // The steps both versions take alike. `row` is the field's row in the
    // version's table of the record, null when the table has none.
    // Before the root and in it: the root, the header (of the file's `version`)
    // and the company.
    void startRootStep(Tok token, const SaxAttributes& attributes, std::string_view version);
    // In the company: the relations, the general ledger, the opening balance
    // and the transactions; false for any other element.
    bool startCompanyPart(Tok token, std::string& openingDate);
    // In the company: an address, a list of the version (basics where it has
    // them, VAT codes, periods) or a part both versions have; any other
    // element is recorded.
    void startCompanyStep(Tok token, std::string& openingDate, const XafMasterTables& tables);
    // A new address row of `owner` for "streetAddress" and, where the version
    // has them, "postalAddress"; false for any other element.
    bool startAddress(Tok token, std::string_view owner, bool postalAddresses);
    // In a list: a relation, ledger account, VAT code or period; false for any other.
    bool startListItem(Tok token);
    // The end steps of the master data that both versions have; the company's
    // own fields go to the version's endCompanyField.
    void endMasterStep(Tok token, const XafMasterTables& tables);
    void endCompany(Tok token);
    void endAddressField(Tok field, bool relation, const FieldTable& address);
    // At the end of a relation's address: the address row is written; false
    // for any other element.
    bool endRelationAddress(Tok token, bool postalAddresses);
    // The start and end steps of the ledger part that both versions have.
    void startLedgerStep(Tok token, const std::string& openingDate);
    void endLedgerStep(Tok field, Tok token, std::string& openingDate, const XafLedgerTables& tables);
    // End steps of its phases.
    void endOpeningBalance(Tok field, Tok token, std::string& openingDate);
    void endOpeningLine(Tok field, Tok token);
    void endTransactions(Tok field, Tok token);
    void endJournal(Tok field, Tok token, const ElementField* row);
    void endTransaction(Tok field, Tok token, const ElementField* row);
    void endLine(Tok field, Tok token, const ElementField* row, bool recordSign);
    void endCurrencyOrVat(Tok field, Tok token);

    void onStart(Tok token, const SaxAttributes& attributes) final;
    void onEnd(Tok token) final;

    XafPhase m_phase = XafPhase::BeforeRoot;
    Record m_header { Table::Algemeen }; // DBrecHeader
    Record m_address { Table::Adressen }; // DBrecAdress
    Record m_relation { Table::Relaties }; // DBrecCS
    Record m_ledger { Table::Grootboek }; // DBrecLedger
    Record m_other { Table::Basics }; // DBrecOther
    Record m_journal { Table::Dagboek }; // DBrecJRNL
    Record m_transaction { Table::Transacties }; // DBrecTRAN
    Record m_line { Table::Transactieregels }; // DBrecLINE

    std::string m_namespace; // sHulp: the root's "xmlns"
    std::string m_relationId; // sStore1 of a customer or supplier
    std::string m_accountId; // sHulp of a ledger account, for its change records
    std::string m_journalId; // sHulp of a journal, for its transactions and lines
    std::string m_openingDesc; // sStore2 of the opening balance
    // The values of the current transaction that its lines repeat.
    std::string m_transactionNr; // sStore1
    std::string m_transactionPeriod; // sStore2
    std::string m_transactionDate; // sStore3
    std::string m_transactionSource; // sStore4
    std::string m_transactionUser; // sStore5
    std::string m_transactionDesc; // sStore7
    std::string m_lineNr; // sStore6: the current line's number, for its VAT detail
    std::string m_companyId; // sCompanyID
    std::string m_year; // sJaar
    std::string m_startDate; // sStartDataADF
    std::string m_scratch;
    // linesCount and totals of the opening balance and the transactions.
    AnnouncedTotals m_announced { kXafBlocks };
};

} // namespace tallyrin::import
