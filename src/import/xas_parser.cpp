// XAS: the file's general data, the employer with its levies, wage components,
// sector fund premiums and code list, and the employees with their identity
// documents, addresses, fixed income relations, cars, sectors, wage periods
// and the records of each period.

#include "import/xas_parser.h"

#include "core/text_value.h"
#include "import/xas_fields.h"

#include <cmath>

namespace tallyrin::import {

XMLxas::XMLxas(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows)
{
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
        if (token == Tok::BrAlg) {
            m_header.reset(Table::SalAlgemeen);
            const std::string_view ns = m_namespace;
            m_header.set(Col::ADFtype, ns.size() > 3 ? ns.substr(ns.size() - 3) : ns);
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            m_phase = XasPhase::General;
        } else if (token == Tok::Inhpl) {
            m_employer.reset(Table::Inhoudingsplichtige);
            m_run.setStatus("TRAN");
            m_run.setCount(0);
            m_phase = XasPhase::Employer;
        } else if (token == Tok::Wrknmr) {
            m_employee.reset(Table::werknemer);
            m_fixedNr = 0;
            m_sofiNr.clear();
            m_persnr.clear();
            m_prdnr.clear();
            m_phase = XasPhase::Employee;
        }
        return;
    case XasPhase::General:
    case XasPhase::Employer:
    case XasPhase::WageComponent:
    case XasPhase::SectorFund:
    case XasPhase::Basic:
    case XasPhase::Employee:
    case XasPhase::IdentityDocument:
    case XasPhase::Address:
    case XasPhase::FixedIncome:
    case XasPhase::Car:
    case XasPhase::WagePeriod:
    case XasPhase::Sector:
    case XasPhase::Hours:
    case XasPhase::VariableIncome:
    case XasPhase::PeriodWageComponent:
    case XasPhase::PremiumBase:
        record(token);
        m_leaf = true;
        startRecordElement(token);
        return;
    default:
        return;
    }
}

void XMLxas::openDetail(Table table, XasPhase phase)
{
    m_detail.reset(table);
    m_detail.set(Col::inkVnr, m_fixedNrText);
    m_phase = phase;
}

void XMLxas::startRecordElement(Tok token)
{
    switch (m_phase) {
    case XasPhase::Employer:
        if (token == Tok::Lncmp) {
            m_employerPart.reset(Table::looncomponent);
            m_phase = XasPhase::WageComponent;
        } else if (token == Tok::Wgf) {
            m_employerPart.reset(Table::specPremieSectorfonds);
            m_phase = XasPhase::SectorFund;
        } else if (token == Tok::basic) {
            m_employerPart.reset(Table::SalBasics);
            m_phase = XasPhase::Basic;
        }
        return;
    case XasPhase::Employee:
        switch (token) {
        case Tok::Legbew:
            m_other.reset(Table::legitimatiebewijs);
            m_phase = XasPhase::IdentityDocument;
            return;
        case Tok::StrAdrNl:
        case Tok::StrAdrBl:
            m_address.reset(Table::SalAdressen);
            m_address.set(Col::SoortAdres, token == Tok::StrAdrNl ? "NL" : "BL");
            m_phase = XasPhase::Address;
            return;
        case Tok::InkVrhVst:
            ++m_fixedNr;
            m_fixedNrText = std::to_string(m_fixedNr);
            m_other.reset(Table::inkomstenverhoudingVast);
            m_other.set(Col::inkVnr, m_fixedNrText);
            m_phase = XasPhase::FixedIncome;
            return;
        default:
            return;
        }
    case XasPhase::FixedIncome:
        switch (token) {
        case Tok::Auto:
            openDetail(Table::Auto, XasPhase::Car);
            return;
        case Tok::Sector:
            openDetail(Table::sector, XasPhase::Sector);
            return;
        case Tok::Lntdvk:
            m_period.reset(Table::loontijdvak);
            m_period.set(Col::inkVnr, m_fixedNrText);
            m_prdnr.clear();
            m_phase = XasPhase::WagePeriod;
            return;
        default:
            return;
        }
    case XasPhase::WagePeriod:
        switch (token) {
        case Tok::Urnreg:
            openDetail(Table::urenregistratie, XasPhase::Hours);
            return;
        case Tok::LnPrLncmp:
            openDetail(Table::wknrLooncomponent, XasPhase::PeriodWageComponent);
            return;
        case Tok::GrPrln:
            openDetail(Table::wknrGrondslagPremieloon, XasPhase::PremiumBase);
            return;
        case Tok::InkVrhVar:
            m_phase = XasPhase::VariableIncome;
            return;
        default:
            return;
        }
    default:
        return;
    }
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
    case XasPhase::General:
    case XasPhase::Employer:
    case XasPhase::WageComponent:
    case XasPhase::SectorFund:
    case XasPhase::Basic:
    case XasPhase::Employee:
    case XasPhase::IdentityDocument:
    case XasPhase::Address:
    case XasPhase::FixedIncome:
    case XasPhase::Car:
    case XasPhase::WagePeriod:
    case XasPhase::Sector:
    case XasPhase::Hours:
    case XasPhase::VariableIncome:
    case XasPhase::PeriodWageComponent:
    case XasPhase::PremiumBase: {
        const Tok field = tag();
        clearTag();
        endField(field, leaf);
        endRecord(token);
        return;
    }
    default:
        return;
    }
}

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
            m_run.setTotal(core::leadingWholeNumber(text()));
        } else {
            setSameName(m_header, field);
        }
        return;
    case XasPhase::Employer:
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
            m_prdnr = text();
            m_period.set(Col::Prdnr, m_prdnr);
        } else {
            setSameName(m_period, field);
        }
        return;
    case XasPhase::VariableIncome:
        // Every element without children of a variable income relation is a row.
        m_single.reset(Table::VariabelDetailElement);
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
    const double sum = std::trunc(static_cast<double>(m_run.job().current.load()) + core::leadingNumber(amount));
    if (!(sum == sum) || sum >= 9.2e18 || sum <= -9.2e18)
        return;
    m_run.setCount(static_cast<std::int64_t>(sum));
}

void XMLxas::endRecord(Tok token)
{
    switch (m_phase) {
    case XasPhase::General:
        if (token == Tok::BrAlg) {
            insert(m_header);
            m_phase = XasPhase::Root;
        }
        return;
    case XasPhase::Employer:
        if (token == Tok::Inhpl) {
            insert(m_employer);
            m_phase = XasPhase::Root;
        }
        return;
    case XasPhase::WageComponent:
    case XasPhase::SectorFund:
    case XasPhase::Basic:
        if ((m_phase == XasPhase::WageComponent && token == Tok::Lncmp)
            || (m_phase == XasPhase::SectorFund && token == Tok::Wgf)
            || (m_phase == XasPhase::Basic && token == Tok::basic)) {
            insert(m_employerPart);
            m_phase = XasPhase::Employer;
        }
        return;
    case XasPhase::Employee:
        if (token == Tok::Wrknmr) {
            insert(m_employee);
            m_phase = XasPhase::Root;
        }
        return;
    case XasPhase::IdentityDocument:
    case XasPhase::FixedIncome:
        if ((m_phase == XasPhase::IdentityDocument && token == Tok::Legbew)
            || (m_phase == XasPhase::FixedIncome && token == Tok::InkVrhVst)) {
            takeKeys(m_other, false);
            insert(m_other);
            m_phase = XasPhase::Employee;
        }
        return;
    case XasPhase::Address:
        if (token == Tok::StrAdrNl || token == Tok::StrAdrBl) {
            takeKeys(m_address, false);
            insert(m_address);
            m_phase = XasPhase::Employee;
        }
        return;
    case XasPhase::Car:
    case XasPhase::Sector:
        if ((m_phase == XasPhase::Car && token == Tok::Auto) || (m_phase == XasPhase::Sector && token == Tok::Sector)) {
            takeKeys(m_detail, false);
            insert(m_detail);
            m_phase = XasPhase::FixedIncome;
        }
        return;
    case XasPhase::WagePeriod:
        if (token == Tok::Lntdvk) {
            takeKeys(m_period, false);
            insert(m_period);
            m_phase = XasPhase::FixedIncome;
        }
        return;
    case XasPhase::Hours:
    case XasPhase::PeriodWageComponent:
    case XasPhase::PremiumBase:
        if ((m_phase == XasPhase::Hours && token == Tok::Urnreg)
            || (m_phase == XasPhase::PeriodWageComponent && token == Tok::LnPrLncmp)
            || (m_phase == XasPhase::PremiumBase && token == Tok::GrPrln)) {
            takeKeys(m_detail, true);
            insert(m_detail);
            m_phase = XasPhase::WagePeriod;
        }
        return;
    case XasPhase::VariableIncome:
        if (token == Tok::InkVrhVar)
            m_phase = XasPhase::WagePeriod;
        return;
    default:
        return;
    }
}

} // namespace tallyrin::import
