#pragma once

// `XMLxas`: the parser of the XAS payroll auditfile (type code "XAS"). Element
// names are compared without regard to case.
//
// The employee's SofiNr and Persnr and the period's Prdnr are emptied when an
// employee or wage period starts, and a row below them takes them when it
// ends: no row carries the numbers of another employee or period.

#include "import/import_rows.h"
#include "import/record_kinds.h"
#include "import/xml_parser_frame.h"

#include <cstdint>
#include <span>
#include <string>

namespace tallyrin::import {

// Where the XAS parser is in the document; the parts of a record keep its
// number as their first digits.
enum class XasPhase : std::uint8_t {
    BeforeRoot = 0, // before the root "Message" or "auditfile"
    Root = 1,
    General = 2, // "BrAlg"
    Employer = 3, // "Inhpl"
    WageComponent = 31, // "Lncmp"
    SectorFund = 32, // "Wgf"
    Basic = 33, // "basic"
    Employee = 4, // "Wrknmr"
    IdentityDocument = 41, // "Legbew"
    Address = 42, // "StrAdrNl" or "StrAdrBl"
    FixedIncome = 43, // "InkVrhVst"
    Car = 44, // "Auto"
    WagePeriod = 45, // "Lntdvk"
    Sector = 46,
    Hours = 47, // "Urnreg"
    VariableIncome = 48, // "InkVrhVar"
    PeriodWageComponent = 49, // "LnPrLncmp"
    PremiumBase = 50, // "GrPrln"
};

class XMLxas final : public XmlParserFrame {
public:
    XMLxas(ImportRun& run, RowSink& rows);

private:
    XasPhase m_phase = XasPhase::BeforeRoot;
    void onStart(Tok token, const SaxAttributes& attributes) override;
    void onEnd(Tok token) override;

    using Kind = RecordKind<XasPhase, XMLxas>;
    // The record kinds: the employer's parts, the employee's parts, the parts
    // of a fixed income relation and those of a wage period.
    static std::span<const Kind> recordKinds();
    // Starts the kind's row (and what a kind sets at its start) and its phase.
    void openRecord(const Kind& kind, Tok token);
    // Writes the kind's row with the numbers of its employee (and period) and
    // returns to its list phase.
    void closeRecord(const Kind& kind);
    // Stores the element's text in the phase's row; `leaf`: no element started
    // inside it.
    void endField(Tok field, bool leaf);
    // Sets the column of the element's name when the record's table has one;
    // false when it has none.
    bool setSameName(Record& record, Tok field);
    // The employee's numbers (and the period's, with `period`) on a row below them.
    void takeKeys(Record& record, bool period);
    void moveProgress(std::string_view amount);

    RecordKinds<XasPhase, XMLxas> m_kinds;
    Record m_header { Table::SalAlgemeen }; // DBrecHeader
    Record m_employer { Table::Inhoudingsplichtige }; // DBrecINHPL
    Record m_employerPart { Table::looncomponent }; // DBrecLncmp
    Record m_employee { Table::werknemer }; // DBrecWRKNR
    Record m_other { Table::legitimatiebewijs }; // DBrecOther
    Record m_address { Table::SalAdressen }; // DBrecAdress
    Record m_period { Table::loontijdvak }; // DBrecTijdvak
    Record m_detail { Table::Auto }; // DBrecDETAIL
    Record m_single { Table::InhoudingsplichtigeHeffing }; // a levy or variable element row

    bool m_leaf = false; // sXMLtag is set: an element of a record phase started and has not ended
    std::string m_namespace; // sHulp
    std::string m_sofiNr; // sStore1
    std::string m_persnr; // sStore2
    std::string m_prdnr; // sStore3
    std::int64_t m_fixedNr = 0; // iVastnr
    std::string m_fixedNrText;
    std::string m_scratch;
};

} // namespace tallyrin::import
