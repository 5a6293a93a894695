#pragma once

// `XMLxaa`: the parser of the XAA cash-register auditfile (type code "XAA").
// Element names are compared without regard to case; a name with a namespace
// prefix matches nothing.
// The fields of each record are the tables of xaa_fields.h.

#include "import/import_rows.h"
#include "import/record_kinds.h"
#include "import/xml_parser_frame.h"

#include <cstdint>
#include <span>
#include <string>

namespace tallyrin::import {

// Where the XAA parser is in the document.
enum class XaaPhase : std::uint8_t {
    BeforeRoot = 0, // before the root "auditfile" (or after it)
    Root = 1,
    Header = 2,
    Company = 3,
    CompanyAddress = 4,
    List = 5, // a master-data list
    Relation = 6, // "customerSupplier"
    RelationAddress = 7,
    MasterRecord = 8,
    Location = 9,
    CashRegister = 10,
    LocationBasic = 12, // a "basic" of a location's "basics"
    Event = 11,
    Transaction = 14, // "cashtransaction"
    Line = 15, // "ctLine"
    LineDetail = 16, // a line's "vat" or "currency"
};

class XMLxaa final : public XmlParserFrame {
public:
    XMLxaa(ImportRun& run, RowSink& rows);

private:
    XaaPhase m_phase = XaaPhase::BeforeRoot;
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    using Kind = RecordKind<XaaPhase, XMLxaa>;
    // The record kinds: the header, the company and its parts, the master-data
    // lists and their records, the locations and what they hold.
    static std::span<const Kind> recordKinds();
    // Starts the kind's row (and what a kind sets at its start) and its phase.
    void openRecord(const Kind& kind, Tok token);
    // Writes the kind's row, stamped with the entity and year, and returns to
    // its list phase.
    void closeRecord(const Kind& kind);
    // Starts the kind `token` starts in the phase, if any; false when none.
    bool opened(Tok token);
    void endHeaderField(Tok field);
    void endCompanyField(Tok field);
    void endAddressField(Tok field, bool relation);
    void endRelationField(Tok field);
    void endMasterField(Tok field);
    void endLocationField(Tok field);
    void endRegisterField(Tok field);
    void endEventField(Tok field);
    void endTransactionField(Tok field);
    void endLineField(Tok field);
    void endLineDetailField(Tok field);
    // A line's own field set `column`: the next line sets its carried columns again.
    void markIfCarried(Col column);
    // The value of the current transaction that its lines carry in `column`, or null.
    std::string* carriedValue(Col column);
    void stamp(Record& record);
    // The text as a period number, with the user's period rule.
    const std::string& period();

    RecordKinds<XaaPhase, XMLxaa> m_kinds;
    Record m_header { Table::PosAlgemeen }; // DBrecHeader
    Record m_address { Table::PosAdressen }; // DBrecAdress
    Record m_relation { Table::PosRelaties }; // DBrecCS
    Record m_ledger { Table::PosGrootboek }; // DBrecLedger
    Record m_other { Table::PosBasics }; // DBrecOther of a master record
    Record m_location { Table::Locaties }; // DBrecLocation
    Record m_register { Table::Kassaregisters }; // DBrecCashregister
    Record m_event { Table::PosEvents }; // DBrecEvent
    Record m_transaction { Table::Kassatransacties }; // DBrecTRAN
    Record m_line { Table::Kassatransactieregels }; // DBrecLINE
    Record m_vat { Table::PosBTWdetails }; // DBrecOther of a line's VAT
    bool m_inVat = false; // LineDetail is a "vat" block, not a "currency" one

    std::string m_namespace; // sHulp: the root's "xmlns"
    std::string m_companyId; // sCompanyID
    std::string m_year; // sJaar
    std::string m_relationId; // sStore1 of a customer or supplier
    std::string m_locationName; // sLocation
    std::string m_registerId; // sCashRegister
    std::string m_lineNr; // sStore6

    // The values of the current cash transaction that its lines carry.
    struct Carried {
        std::string nr, periodNumber, transDate, empID, transID, transType, transTime, bookDate, bookTime, invoiceID,
            refID, desc, custSupID;
        void clear();
    } m_carried;
    std::string m_scratch;
    // The columns a line takes from its transaction, location, register,
    // company and year hold their current values in m_line unless one of those
    // values changed, or a line's own field set one of the columns, since the
    // last line started.
    bool m_lineStale = true;
    std::uint64_t m_lineCarried = 0; // those columns
};

} // namespace tallyrin::import
