// XAS: the file's general data, the employer with its levies, wage components,
// sector fund premiums and code list, and the employees with their identity
// documents, addresses, fixed income relations, cars, sectors, wage periods
// and the records of each period.

#include "import/xas_parser.h"

#include "core/text_value.h"
#include "import/xas_fields.h"

#include <cmath>

namespace tallyrin::import {

// Turns the stream of element starts and ends into table rows, with m_phase saying which record is
// being read. onStart looks up the phase and token in the kinds table and openRecord resets that
// kind's row. onEnd stores the text of a childless element through endField, then closeRecord
// inserts the row and steps back to the enclosing phase. Rows below an employee share m_sofiNr,
// m_persnr, m_prdnr and m_fixedNrText, so these must be reset and filled in document order. Rows
// of nested records are inserted before the row of the record around them.
XMLxas::XMLxas(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows)
    , m_kinds(recordKinds())
{
}

// Each entry gives the phase an element must start in, its token, the phase it opens, the row it
// fills and that row's table. Kinds may share a Record only if they are never open together: Auto,
// Sector and the parts of a wage period can all use m_detail, but Lntdvk needs m_period because
// its parts open while its own row is still being filled.
std::span<const XMLxas::Kind> XMLxas::recordKinds()
{
    using P = XasPhase;
    static constexpr Kind kinds[] = {
        { P::Root, Tok::BrAlg, P::General, &XMLxas::m_header, Table::SalAlgemeen },
        { P::Root, Tok::Inhpl, P::Employer, &XMLxas::m_employer, Table::Inhoudingsplichtige },
        { P::Root, Tok::Wrknmr, P::Employee, &XMLxas::m_employee, Table::werknemer },
        { P::Employer, Tok::Lncmp, P::WageComponent, &XMLxas::m_employerPart, Table::looncomponent },
        { P::Employer, Tok::Wgf, P::SectorFund, &XMLxas::m_employerPart, Table::specPremieSectorfonds },
        { P::Employer, Tok::basic, P::Basic, &XMLxas::m_employerPart, Table::SalBasics },
        { P::Employee, Tok::Legbew, P::IdentityDocument, &XMLxas::m_other, Table::legitimatiebewijs },
        { P::Employee, Tok::StrAdrNl, P::Address, &XMLxas::m_address, Table::SalAdressen },
        { P::Employee, Tok::StrAdrBl, P::Address, &XMLxas::m_address, Table::SalAdressen },
        { P::Employee, Tok::InkVrhVst, P::FixedIncome, &XMLxas::m_other, Table::inkomstenverhoudingVast },
        { P::FixedIncome, Tok::Auto, P::Car, &XMLxas::m_detail, Table::Auto },
        { P::FixedIncome, Tok::Sector, P::Sector, &XMLxas::m_detail, Table::sector },
        { P::FixedIncome, Tok::Lntdvk, P::WagePeriod, &XMLxas::m_period, Table::loontijdvak },
        { P::WagePeriod, Tok::Urnreg, P::Hours, &XMLxas::m_detail, Table::urenregistratie },
        { P::WagePeriod, Tok::LnPrLncmp, P::PeriodWageComponent, &XMLxas::m_detail, Table::wknrLooncomponent },
        { P::WagePeriod, Tok::GrPrln, P::PremiumBase, &XMLxas::m_detail, Table::wknrGrondslagPremieloon },
        // Its elements are rows of their own.
        { P::WagePeriod, Tok::InkVrhVar, P::VariableIncome },
    };
    return kinds;
}

void XMLxas::onStart(Tok token, const SaxAttributes& attributes)
{
    switch (m_phase) {
    case XasPhase::BeforeRoot:
        if (token == Tok::Message || token == Tok::auditfile) {
            m_namespace = attributes.value("xmlns");
            m_endTag = false;
            m_phase = XasPhase::Root;
        }
        return;
    case XasPhase::Root:
        break;
    default:
        // An element of a record: a field, or a record of its own.
        record(token);
        // Stays true only until the next end, so a parent that ends after a child is not taken for
        // a field. Root returns no fields and does not set it, so an empty "Inhpl" adds no levy
        // row.
        m_leaf = true;
        break;
    }
    // An element that is no kind of the current phase leaves the phase alone; childless elements
    // inside it then count as fields of the enclosing record.
    if (const Kind* kind = m_kinds.started(m_phase, token))
        openRecord(*kind, token);
}

void XMLxas::openRecord(const Kind& kind, Tok token)
{
    // The table is passed on each reset because one Record serves several tables. A variable
    // income relation has no row, hence the null test.
    if (kind.record)
        (this->*kind.record).reset(kind.table);
    switch (kind.phase) {
    case XasPhase::General: {
        const std::string_view ns = m_namespace;
        // Keeps the last three characters of the namespace, so one ending in "2.0" gives "2.0"; a
        // namespace of three characters or fewer is stored whole.
        m_header.set(Col::ADFtype, ns.size() > 3 ? ns.substr(ns.size() - 3) : ns);
        m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
        break;
    }
    case XasPhase::Employer:
        m_run.setStatus("TRAN");
        m_run.setCount(0);
        break;
    case XasPhase::Employee:
        // Numbering restarts per employee: the first fixed income relation gets inkVnr 1, the
        // second 2, and the rows below each repeat its number.
        m_fixedNr = 0;
        m_sofiNr.clear();
        m_persnr.clear();
        m_prdnr.clear();
        break;
    case XasPhase::Address:
        // Both address elements open the same phase and table, so the token is the only thing that
        // tells them apart.
        m_address.set(Col::SoortAdres, token == Tok::StrAdrNl ? "NL" : "BL");
        break;
    case XasPhase::FixedIncome:
        ++m_fixedNr;
        m_fixedNrText = std::to_string(m_fixedNr);
        m_other.set(Col::inkVnr, m_fixedNrText);
        break;
    case XasPhase::WagePeriod:
        m_period.set(Col::inkVnr, m_fixedNrText);
        m_prdnr.clear();
        break;
    case XasPhase::Car:
    case XasPhase::Sector:
    case XasPhase::Hours:
    case XasPhase::PeriodWageComponent:
    case XasPhase::PremiumBase:
        m_detail.set(Col::inkVnr, m_fixedNrText);
        break;
    default:
        break;
    }
    m_phase = kind.phase;
}

void XMLxas::onEnd(Tok token)
{
    const bool leaf = m_leaf;
    m_leaf = false;
    switch (m_phase) {
    case XasPhase::BeforeRoot:
        return;
    case XasPhase::Root:
        if (token == Tok::Message || token == Tok::auditfile) {
            m_phase = XasPhase::BeforeRoot;
            m_endTag = true;
        }
        return;
    default:
        break;
    }
    const Tok field = tag();
    clearTag();
    // Must come before closeRecord, which inserts the row and changes the phase that endField
    // chooses its row by.
    endField(field, leaf);
    if (const Kind* kind = m_kinds.ended(m_phase, token))
        closeRecord(*kind);
}

// The keys are taken here and not in openRecord, because Prdnr, for one, is itself a child of the
// wage period and is read after that period has opened. Only the parts of a wage period ask for
// Prdnr; the period's own row gets it in endField.
void XMLxas::closeRecord(const Kind& kind)
{
    switch (kind.phase) {
    case XasPhase::IdentityDocument:
    case XasPhase::FixedIncome:
    case XasPhase::Address:
    case XasPhase::Car:
    case XasPhase::Sector:
    case XasPhase::WagePeriod:
        takeKeys(this->*kind.record, false);
        break;
    case XasPhase::Hours:
    case XasPhase::PeriodWageComponent:
    case XasPhase::PremiumBase:
        takeKeys(this->*kind.record, true);
        break;
    default:
        break;
    }
    if (kind.record)
        insert(this->*kind.record);
    m_phase = kind.list;
}

// Checks the column against the record's current table, so the one shared field list works for
// every kind, and a name known there but absent from this table changes nothing.
bool XMLxas::setSameName(Record& record, Tok field)
{
    const ElementField* row = xas::kSameNameFields.find(field);
    if (!row || columnSlot(record.table(), row->column) < 0)
        return false;
    setField(record, *row);
    return true;
}

void XMLxas::takeKeys(Record& record, bool period)
{
    record.set(Col::SofiNr, m_sofiNr);
    record.set(Col::Persnr, m_persnr);
    if (period)
        record.set(Col::Prdnr, m_prdnr);
}

void XMLxas::endField(Tok field, bool leaf)
{
    if (!leaf)
        return;
    switch (m_phase) {
    case XasPhase::General:
        if (field == Tok::TotLnLbPh) {
            m_header.set(Col::TotLnLbPh, text());
            // The declared total becomes the run's total, against which moveProgress advances the
            // count by wage component amounts.
            m_run.setTotal(core::leadingWholeNumber(text()));
        } else {
            setSameName(m_header, field);
        }
        return;
    case XasPhase::Employer:
        // The order matters: the employer's own field list goes first, then columns of the same
        // name, and only what neither accepts becomes a levy row. A new employer element without a
        // column would therefore appear as a levy.
        if (setField(m_employer, xas::kEmployerFields, field))
            return;
        if (!setSameName(m_employer, field)) {
            // Any other element of the employer is a levy, named as the file writes it.
            m_single.reset(Table::InhoudingsplichtigeHeffing);
            m_single.set(Col::SoortHeffing, endName());
            m_single.set(Col::InhAmt, text());
            insert(m_single);
        }
        return;
    case XasPhase::WageComponent:
    case XasPhase::SectorFund:
    case XasPhase::Basic:
        setSameName(m_employerPart, field);
        return;
    case XasPhase::Employee:
        switch (field) {
        case Tok::SofiNr:
            m_sofiNr = text();
            m_employee.set(Col::SofiNr, m_sofiNr);
            return;
        case Tok::Persnr:
            m_persnr = text();
            m_employee.set(Col::Persnr, m_persnr);
            return;
        case Tok::Gebdat:
            // Eight characters are split as year, month and day: "19800315" becomes "1980-03-15".
            // Only the length is tested, not that they are digits; text of another length is
            // stored as read.
            if (text().size() == 8) {
                const std::string& t = text();
                m_scratch.assign(t, 0, 4);
                m_scratch += '-';
                m_scratch.append(t, 4, 2);
                m_scratch += '-';
                m_scratch.append(t, 6, 2);
                m_employee.set(Col::Gebdat, m_scratch);
            } else {
                m_employee.set(Col::Gebdat, text());
            }
            return;
        default:
            setSameName(m_employee, field);
            return;
        }
    case XasPhase::IdentityDocument:
    case XasPhase::FixedIncome:
        setSameName(m_other, field);
        return;
    case XasPhase::Address:
        setSameName(m_address, field);
        return;
    case XasPhase::WagePeriod:
        if (field == Tok::Prdnr) {
            // Kept besides the column because the hours, wage component, premium base and variable
            // income rows of this period copy it.
            m_prdnr = text();
            m_period.set(Col::Prdnr, m_prdnr);
        } else {
            setSameName(m_period, field);
        }
        return;
    case XasPhase::VariableIncome:
        // Every element without children of a variable income relation is a row.
        m_single.reset(Table::VariabelDetailElement);
        // This phase has no row for closeRecord to complete, so each row gets its keys and is
        // inserted right here.
        takeKeys(m_single, true);
        m_single.set(Col::inkVnr, m_fixedNrText);
        m_single.set(Col::Element, endName());
        m_single.set(Col::Waarde, text());
        insert(m_single);
        return;
    case XasPhase::PeriodWageComponent:
        if (field == Tok::Rknr) {
            m_detail.set(Col::IbanRknr, text());
        } else if (field == Tok::Bdr) {
            m_detail.set(Col::Bdr, text());
            moveProgress(text());
        } else {
            setSameName(m_detail, field);
        }
        return;
    case XasPhase::Car:
    case XasPhase::Sector:
    case XasPhase::Hours:
    case XasPhase::PremiumBase:
        setSameName(m_detail, field);
        return;
    default:
        return;
    }
}

// The position becomes the sum of the position and the amount, truncated
// toward zero.
void XMLxas::moveProgress(std::string_view amount)
{
    // Truncation happens at each step, so fractions do not add up: 100 plus 12.75 gives 112, and a
    // further 0.50 leaves it at 112. A negative amount moves the position back.
    const double sum = std::trunc(static_cast<double>(m_run.job().current.load()) + core::leadingNumber(amount));
    // The first test catches NaN, which is unequal to itself. The bounds lie just inside the
    // 64-bit range, about 9.22e18, beyond which the cast is undefined; in these cases the position
    // stays as it was.
    if (!(sum == sum) || sum >= 9.2e18 || sum <= -9.2e18)
        return;
    m_run.setCount(static_cast<std::int64_t>(sum));
}

} // namespace tallyrin::import
