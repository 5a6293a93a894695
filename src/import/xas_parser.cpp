// XAS: the file's general data, the employer with its levies, wage components,
// sector fund premiums and code list, and the employees with their identity
// documents, addresses, fixed income relations, cars, sectors, wage periods
// and the records of each period.

#include "import/xas_parser.h"

#include "core/text_value.h"

#include <cmath>
#include <optional>

namespace tallyrin::import {

namespace {

// The column of an element whose column has its name. The numbers of the
// employee and the period are keys and are handled apart.
std::optional<Col> sameNameColumn(Tok field)
{
    switch (field) {
#define TALLYRIN_SAME_NAME(name)                                                                                      \
    case Tok::name:                                                                                                    \
        return Col::name;
        TALLYRIN_SAME_NAME(BrCd)
        TALLYRIN_SAME_NAME(AandatAud)
        TALLYRIN_SAME_NAME(Bljr)
        TALLYRIN_SAME_NAME(TotAantInkVrhVast)
        TALLYRIN_SAME_NAME(AudfileBstmdVCd)
        TALLYRIN_SAME_NAME(Nm)
        TALLYRIN_SAME_NAME(TwDlNm)
        TALLYRIN_SAME_NAME(IndERDWGA)
        TALLYRIN_SAME_NAME(IngdatERDWGA)
        TALLYRIN_SAME_NAME(EnddatERDWGA)
        TALLYRIN_SAME_NAME(IndERDZW)
        TALLYRIN_SAME_NAME(IngdatERDZW)
        TALLYRIN_SAME_NAME(EnddatERDZW)
        TALLYRIN_SAME_NAME(KlntnrLsb)
        TALLYRIN_SAME_NAME(RelNr)
        TALLYRIN_SAME_NAME(ValCd)
        TALLYRIN_SAME_NAME(NmAppl)
        TALLYRIN_SAME_NAME(VerAppl)
        TALLYRIN_SAME_NAME(IdLncmp)
        TALLYRIN_SAME_NAME(OmsLncmp)
        TALLYRIN_SAME_NAME(LncmpCd)
        TALLYRIN_SAME_NAME(WzBlCd)
        TALLYRIN_SAME_NAME(BrutoNetto)
        TALLYRIN_SAME_NAME(LncmpTypeCd)
        TALLYRIN_SAME_NAME(Sect)
        TALLYRIN_SAME_NAME(RisGrp)
        TALLYRIN_SAME_NAME(PrLnWgf)
        TALLYRIN_SAME_NAME(PrWgf)
        TALLYRIN_SAME_NAME(basicType)
        TALLYRIN_SAME_NAME(basicID)
        TALLYRIN_SAME_NAME(basicDesc)
        TALLYRIN_SAME_NAME(SignNm)
        TALLYRIN_SAME_NAME(Voorl)
        TALLYRIN_SAME_NAME(Voorv)
        TALLYRIN_SAME_NAME(Gesl)
        TALLYRIN_SAME_NAME(Nat)
        TALLYRIN_SAME_NAME(SrtLegbCd)
        TALLYRIN_SAME_NAME(NrLegb)
        TALLYRIN_SAME_NAME(DatAfg)
        TALLYRIN_SAME_NAME(DatGtm)
        TALLYRIN_SAME_NAME(PltsAfg)
        TALLYRIN_SAME_NAME(Ingdat)
        TALLYRIN_SAME_NAME(Enddat)
        TALLYRIN_SAME_NAME(Locoms)
        TALLYRIN_SAME_NAME(Wnpl)
        TALLYRIN_SAME_NAME(Straat)
        TALLYRIN_SAME_NAME(Huisnr)
        TALLYRIN_SAME_NAME(HuisToev)
        TALLYRIN_SAME_NAME(RegBtl)
        TALLYRIN_SAME_NAME(LandCd)
        TALLYRIN_SAME_NAME(Landnm)
        TALLYRIN_SAME_NAME(NumIV)
        TALLYRIN_SAME_NAME(RdEndDnstvbndOm)
        TALLYRIN_SAME_NAME(CdRdnEindArbov)
        TALLYRIN_SAME_NAME(RdBeeindCd)
        TALLYRIN_SAME_NAME(RdnEindFlx)
        TALLYRIN_SAME_NAME(SrtInkCd)
        TALLYRIN_SAME_NAME(BrpOms)
        TALLYRIN_SAME_NAME(CAOCd)
        TALLYRIN_SAME_NAME(CdCaoInl)
        TALLYRIN_SAME_NAME(AanslnrUWV)
        TALLYRIN_SAME_NAME(JrlnTbBzBel)
        TALLYRIN_SAME_NAME(Kenteken)
        TALLYRIN_SAME_NAME(GebrAuto)
        TALLYRIN_SAME_NAME(CdRdnGnBijt)
        TALLYRIN_SAME_NAME(CatprijsAuto)
        TALLYRIN_SAME_NAME(Bijtelperc)
        TALLYRIN_SAME_NAME(WrdPrGebrAut)
        TALLYRIN_SAME_NAME(WrknBijdrAut)
        TALLYRIN_SAME_NAME(AantSV)
        TALLYRIN_SAME_NAME(DatAanvSect)
        TALLYRIN_SAME_NAME(DatEindSect)
        TALLYRIN_SAME_NAME(SrtUrnCd)
        TALLYRIN_SAME_NAME(AantUrn)
        TALLYRIN_SAME_NAME(BdrTar)
        TALLYRIN_SAME_NAME(projID)
        TALLYRIN_SAME_NAME(LnOverPrdnr)
        TALLYRIN_SAME_NAME(IbanRknr)
        TALLYRIN_SAME_NAME(Bdr)
        TALLYRIN_SAME_NAME(IdGrPrLn)
#undef TALLYRIN_SAME_NAME
    case Tok::pc:
        return Col::Pc;
    default:
        return std::nullopt;
    }
}

// Sets the column of the same name when the record's table has it; false when
// it has none.
bool setSameName(Record& record, Tok field, std::string_view text)
{
    const auto column = sameNameColumn(field);
    if (!column || columnSlot(record.table(), *column) < 0)
        return false;
    record.set(*column, text);
    return true;
}

} // namespace

XMLxas::XMLxas(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows)
{
}

void XMLxas::onStart(Tok token, const SaxAttributes& attributes)
{
    switch (m_phase) {
    case 0:
        if (token == Tok::Message || token == Tok::auditfile) {
            m_namespace = attributes.value("xmlns");
            m_endTag = false;
            m_phase = 1;
        }
        return;
    case 1:
        if (token == Tok::BrAlg) {
            m_header.reset(Table::SalAlgemeen);
            const std::string_view ns = m_namespace;
            m_header.set(Col::ADFtype, ns.size() > 3 ? ns.substr(ns.size() - 3) : ns);
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            m_phase = 2;
        } else if (token == Tok::Inhpl) {
            m_employer.reset(Table::Inhoudingsplichtige);
            m_run.setStatus("TRAN");
            m_run.setCount(0);
            m_phase = 3;
        } else if (token == Tok::Wrknmr) {
            m_employee.reset(Table::werknemer);
            m_fixedNr = 0;
            m_sofiNr.clear();
            m_persnr.clear();
            m_prdnr.clear();
            m_phase = 4;
        }
        return;
    case 2:
    case 3:
    case 31:
    case 32:
    case 33:
    case 4:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
        record(token);
        m_leaf = true;
        startRecordElement(token);
        return;
    default:
        return;
    }
}

void XMLxas::openDetail(Table table, int phase)
{
    m_detail.reset(table);
    m_detail.set(Col::inkVnr, m_fixedNrText);
    m_phase = phase;
}

void XMLxas::startRecordElement(Tok token)
{
    switch (m_phase) {
    case 3:
        if (token == Tok::Lncmp) {
            m_employerPart.reset(Table::looncomponent);
            m_phase = 31;
        } else if (token == Tok::Wgf) {
            m_employerPart.reset(Table::specPremieSectorfonds);
            m_phase = 32;
        } else if (token == Tok::basic) {
            m_employerPart.reset(Table::SalBasics);
            m_phase = 33;
        }
        return;
    case 4:
        switch (token) {
        case Tok::Legbew:
            m_other.reset(Table::legitimatiebewijs);
            m_phase = 41;
            return;
        case Tok::StrAdrNl:
        case Tok::StrAdrBl:
            m_address.reset(Table::SalAdressen);
            m_address.set(Col::SoortAdres, token == Tok::StrAdrNl ? "NL" : "BL");
            m_phase = 42;
            return;
        case Tok::InkVrhVst:
            ++m_fixedNr;
            m_fixedNrText = std::to_string(m_fixedNr);
            m_other.reset(Table::inkomstenverhoudingVast);
            m_other.set(Col::inkVnr, m_fixedNrText);
            m_phase = 43;
            return;
        default:
            return;
        }
    case 43:
        switch (token) {
        case Tok::Auto:
            openDetail(Table::Auto, 44);
            return;
        case Tok::Sector:
            openDetail(Table::sector, 46);
            return;
        case Tok::Lntdvk:
            m_period.reset(Table::loontijdvak);
            m_period.set(Col::inkVnr, m_fixedNrText);
            m_prdnr.clear();
            m_phase = 45;
            return;
        default:
            return;
        }
    case 45:
        switch (token) {
        case Tok::Urnreg:
            openDetail(Table::urenregistratie, 47);
            return;
        case Tok::LnPrLncmp:
            openDetail(Table::wknrLooncomponent, 49);
            return;
        case Tok::GrPrln:
            openDetail(Table::wknrGrondslagPremieloon, 50);
            return;
        case Tok::InkVrhVar:
            m_phase = 48;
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
    case 0:
        return;
    case 1:
        if (token == Tok::Message || token == Tok::auditfile) {
            m_phase = 0;
            m_endTag = true;
        }
        return;
    case 2:
    case 3:
    case 31:
    case 32:
    case 33:
    case 4:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50: {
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
    case 2:
        if (field == Tok::TotLnLbPh) {
            m_header.set(Col::TotLnLbPh, text());
            m_run.setTotal(core::leadingWholeNumber(text()));
        } else {
            setSameName(m_header, field, text());
        }
        return;
    case 3:
        switch (field) {
        case Tok::pc:
            m_employer.set(Col::postalCode, text());
            return;
        case Tok::Huisnr:
            m_employer.set(Col::number, text());
            return;
        case Tok::HuisToev:
            m_employer.set(Col::numberExtension, text());
            return;
        case Tok::Lhnr:
        case Tok::Lbnr:
            m_employer.set(Col::Lhnr, text());
            return;
        default:
            break;
        }
        if (!setSameName(m_employer, field, text())) {
            // Any other element of the employer is a levy, named as the file writes it.
            m_single.reset(Table::InhoudingsplichtigeHeffing);
            m_single.set(Col::SoortHeffing, endName());
            m_single.set(Col::InhAmt, text());
            insert(m_single);
        }
        return;
    case 31:
    case 32:
    case 33:
        setSameName(m_employerPart, field, text());
        return;
    case 4:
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
            setSameName(m_employee, field, text());
            return;
        }
    case 41:
    case 43:
        setSameName(m_other, field, text());
        return;
    case 42:
        setSameName(m_address, field, text());
        return;
    case 45:
        if (field == Tok::Prdnr) {
            m_prdnr = text();
            m_period.set(Col::Prdnr, m_prdnr);
        } else {
            setSameName(m_period, field, text());
        }
        return;
    case 48:
        // Every element without children of a variable income relation is a row.
        m_single.reset(Table::VariabelDetailElement);
        takeKeys(m_single, true);
        m_single.set(Col::inkVnr, m_fixedNrText);
        m_single.set(Col::Element, endName());
        m_single.set(Col::Waarde, text());
        insert(m_single);
        return;
    case 49:
        if (field == Tok::Rknr) {
            m_detail.set(Col::IbanRknr, text());
        } else if (field == Tok::Bdr) {
            m_detail.set(Col::Bdr, text());
            moveProgress(text());
        } else {
            setSameName(m_detail, field, text());
        }
        return;
    case 44:
    case 46:
    case 47:
    case 50:
        setSameName(m_detail, field, text());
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
    case 2:
        if (token == Tok::BrAlg) {
            insert(m_header);
            m_phase = 1;
        }
        return;
    case 3:
        if (token == Tok::Inhpl) {
            insert(m_employer);
            m_phase = 1;
        }
        return;
    case 31:
    case 32:
    case 33:
        if ((m_phase == 31 && token == Tok::Lncmp) || (m_phase == 32 && token == Tok::Wgf)
            || (m_phase == 33 && token == Tok::basic)) {
            insert(m_employerPart);
            m_phase = 3;
        }
        return;
    case 4:
        if (token == Tok::Wrknmr) {
            insert(m_employee);
            m_phase = 1;
        }
        return;
    case 41:
    case 43:
        if ((m_phase == 41 && token == Tok::Legbew) || (m_phase == 43 && token == Tok::InkVrhVst)) {
            takeKeys(m_other, false);
            insert(m_other);
            m_phase = 4;
        }
        return;
    case 42:
        if (token == Tok::StrAdrNl || token == Tok::StrAdrBl) {
            takeKeys(m_address, false);
            insert(m_address);
            m_phase = 4;
        }
        return;
    case 44:
    case 46:
        if ((m_phase == 44 && token == Tok::Auto) || (m_phase == 46 && token == Tok::Sector)) {
            takeKeys(m_detail, false);
            insert(m_detail);
            m_phase = 43;
        }
        return;
    case 45:
        if (token == Tok::Lntdvk) {
            takeKeys(m_period, false);
            insert(m_period);
            m_phase = 43;
        }
        return;
    case 47:
    case 49:
    case 50:
        if ((m_phase == 47 && token == Tok::Urnreg) || (m_phase == 49 && token == Tok::LnPrLncmp)
            || (m_phase == 50 && token == Tok::GrPrln)) {
            takeKeys(m_detail, true);
            insert(m_detail);
            m_phase = 45;
        }
        return;
    case 48:
        if (token == Tok::InkVrhVar)
            m_phase = 45;
        return;
    default:
        return;
    }
}

} // namespace tallyrin::import
