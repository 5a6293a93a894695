#pragma once

// `XMLfecXML`: the parser of the French FEC file in its XML form (type code
// "fecxml"). Element names are compared without regard to case; a name with a
// namespace prefix matches nothing.

#include "import/import_rows.h"
#include "import/xml_parser_frame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::import {

// Where the FEC parser is in the document.
enum class FecPhase : std::uint8_t {
    BeforeRoot = 0, // before the root "comptabilite"
    Root = 1,
    FiscalYear = 2, // "exercice"
    Journal = 3,
    Entry = 4, // "ecriture"
    Line = 5, // "ligne"
};

class XMLfecXML final : public XmlParserFrame {
public:
    XMLfecXML(ImportRun& run, RowSink& rows);

private:
    FecPhase m_phase = FecPhase::BeforeRoot;
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    void endEntryField(Tok field);
    // `token`: the element that ends.
    void endLineField(Tok field, Tok token);
    void stamp(Record& record);
    // "Debit" and "Credit" of a line; `checked`: the text read as a number, when
    // the frame read it so.
    void setAmount(std::string_view side, const std::optional<DecimalNumber>* checked);
    // "Montant" and "Sens" of a line, once it has both.
    void setAmountWithSide();
    // The end of a line whose "Montant" or "Sens" lacks the other refuses the file.
    bool amountComplete();
    // The text of an amount field that is no number refuses the file.
    void refuseAmount();
    // A date, or the date of a date with a time of day.
    std::string_view dateOfText();

    Record m_header { Table::Algemeen }; // DBrecHeader
    Record m_journal { Table::Dagboek }; // DBrecJRNL
    Record m_entry { Table::Transacties }; // DBrecTRAN
    Record m_line { Table::Transactieregels }; // DBrecLINE
    Record m_ledger { Table::Grootboek }; // DBrecLedger
    Record m_relation { Table::Relaties }; // DBrecCS
    bool m_ledgerMade = false;
    bool m_relationMade = false;
    // Accounts and auxiliary accounts offered once: the table's uniqueness
    // rule would refuse every later offer of the same key anyway.
    IdentifierSet m_ledgersOffered;
    IdentifierSet m_relationsOffered;

    std::string m_hulp; // the root's namespace, then the current journal's code
    std::string m_entryNr; // sStore1: "EcritureNum" of the entry
    std::string m_pieceRef; // sStore4: "PieceRef" of the entry
    std::string m_validDate; // sStore5: "ValidDate" of the entry
    std::string m_period; // the month of m_validDate, as its lines take it
    std::string m_entryDesc; // sStore7: "EcritureLib" of the entry
    std::string m_companyId; // sCompanyID
    std::string m_year; // sJaar
    std::string m_scratch;
    // "Montant" (as a number with a point) and "Sens" ("D" or "C") of the line
    // being read, once read.
    std::optional<std::string> m_montant;
    std::optional<std::string_view> m_sens;
    // The columns a line takes from its entry, journal, company and year hold
    // their current values in m_line (the line's own fields set none of them)
    // unless one of those values changed since the last line started.
    bool m_lineStale = true;
    std::uint64_t m_lineCarried = 0; // those columns
    // Likewise the company and year of m_ledger.
    bool m_ledgerStale = true;
    std::uint64_t m_ledgerStamped = 0;
};

namespace fec {

// An amount written as a plain decimal number, with a point or a comma before
// its decimals (blanks around it and a sign allowed): the number with a point.
// False, and `out` untouched, for any other text.
bool decimalAmount(std::string_view text, std::string& out);

// The side of a "Sens": "D" for "D", "d" and "+1", "C" for "C", "c" and "-1"
// (blanks around it allowed); empty for any other text.
std::string_view sideOfSens(std::string_view sens);

// The date of a text "yyyy-mm-ddThh:mm:ss" (decimals and a time zone allowed);
// any other text as it stands.
std::string_view dateOfDateTime(std::string_view text);

// The month of a date written "yyyy-mm-dd" or "yyyymmdd" (a time may follow):
// two digits with `periodPrefix` ("03"), else without a leading zero ("3").
// Empty when the text holds no such date.
std::string periodOfDate(std::string_view date, bool periodPrefix);

} // namespace fec

} // namespace tallyrin::import
