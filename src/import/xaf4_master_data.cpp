// XAF 4.0: the root, header, company and its street addresses, relations with
// their street addresses, ledger accounts, VAT codes and periods.

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "import/xaf4_parser.h"

namespace tallyrin::import {

XMLxaf4::XMLxaf4(ImportRun& run, RowSink& rows)
    : XafParser(run, rows, true)
{
}

void XMLxaf4::onStart(Tok token, const SaxAttributes& attributes)
{
    if (m_phase >= 10)
        startLedgerPart(token);
    else
        startMasterData(token, attributes);
}

void XMLxaf4::onEnd(Tok token)
{
    if (m_phase >= 10)
        endLedgerPart(token);
    else
        endMasterData(token);
}

void XMLxaf4::newAddress(std::string_view owner)
{
    m_address.reset(Table::Adressen);
    m_address.set(Col::custSupID, owner);
    m_address.set(Col::ADRESsoort, "S");
    m_address.set(Col::ADRESstatus, "C");
}

void XMLxaf4::startMasterData(Tok token, const SaxAttributes& attributes)
{
    switch (m_phase) {
    case 0:
        if (token == Tok::auditfile) {
            m_hulp = attributes.value("xmlns");
            m_endTag = false;
            m_phase = 1;
        }
        return;
    case 1:
        if (token == Tok::header) {
            m_header.reset(Table::Algemeen);
            m_header.set(Col::ADFtype, "40");
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            m_phase = 2;
        } else if (token == Tok::company) {
            m_phase = 3;
        }
        return;
    case 3:
        switch (token) {
        case Tok::streetAddress:
            newAddress(xaf::kOwnAddress);
            m_phase = 4;
            return;
        case Tok::customersSuppliers:
            startRelations(5);
            return;
        case Tok::generalLedger:
            startGeneralLedger(5);
            return;
        case Tok::vatCodes:
        case Tok::periods:
            m_phase = 5;
            return;
        case Tok::openingBalance:
            startOpeningBalance(m_store1);
            return;
        case Tok::transactions:
            startTransactions();
            return;
        default:
            record(token);
            return;
        }
    case 5:
        switch (token) {
        case Tok::customerSupplier:
            m_relation.reset(Table::Relaties);
            m_relation.set(Col::CUSTstatus, "C");
            m_phase = 6;
            return;
        case Tok::ledgerAccount:
            m_ledger.reset(Table::Grootboek);
            m_phase = 8;
            return;
        case Tok::vatCode:
            m_other.reset(Table::BTWcodes);
            m_phase = 8;
            return;
        case Tok::period:
            m_other.reset(Table::Perioden);
            m_phase = 8;
            return;
        default:
            return;
        }
    case 6:
        if (token == Tok::streetAddress) {
            newAddress(m_store1);
            m_phase = 7;
        } else {
            record(token);
        }
        return;
    default: // phases 2, 4, 7 and 8 collect every element
        record(token);
        return;
    }
}

void XMLxaf4::endHeaderField(Tok field)
{
    switch (field) {
    case Tok::fiscalYear:
        m_year = trimmedText();
        m_header.set(Col::fiscalYear, m_year);
        break;
    case Tok::startDate:
        m_header.set(Col::startDate, text());
        m_startDate = text();
        break;
    case Tok::endDate:
        m_header.set(Col::endDate, text());
        break;
    case Tok::curCode:
        m_header.set(Col::curCode, text());
        break;
    case Tok::dateCreated:
        m_header.set(Col::dateCreated, text());
        break;
    case Tok::RGSVersion:
        m_header.set(Col::RGSVersion, text());
        break;
    case Tok::softwareDesc:
        m_header.set(Col::softwareDesc, text());
        m_run.setSoftware(text());
        break;
    case Tok::softwareVersion:
        m_header.set(Col::softwareVersion, text());
        m_run.setSoftware(m_run.software() + " " + text());
        break;
    default:
        break;
    }
}

void XMLxaf4::endCompanyField(Tok field)
{
    switch (field) {
    case Tok::commerceNr:
        m_header.set(Col::commerceNr, text());
        m_companyId = m_run.options().uniqueCompanyIdent ? m_run.nextUniqueCompanyIdent() : std::string(trimmedText());
        m_header.set(Col::companyIdent, m_companyId);
        break;
    case Tok::companyName:
        m_header.set(Col::companyName, text());
        break;
    case Tok::taxRegistrationCountry:
        m_header.set(Col::taxRegistrationCountry, text());
        break;
    case Tok::taxRegIdent:
        m_header.set(Col::taxRegIdent, text());
        break;
    default:
        break;
    }
}

void XMLxaf4::endRelationField(Tok field)
{
    Col column;
    switch (field) {
    case Tok::custSupID:
        m_store1 = trimmedText();
        m_relation.set(Col::custSupID, m_store1);
        return;
    case Tok::custSupName:
        column = Col::custSupName;
        break;
    case Tok::eMail:
        column = Col::eMail;
        break;
    case Tok::commerceNr:
        column = Col::commerceNr;
        break;
    case Tok::taxRegistrationCountry:
        column = Col::taxRegistrationCountry;
        break;
    case Tok::taxRegIdent:
        column = Col::taxRegIdent;
        break;
    case Tok::custSupTp:
        column = Col::custSupTp;
        break;
    case Tok::opBalDesc:
        column = Col::opBalDesc;
        break;
    case Tok::opBalTp:
        column = Col::opBalTp;
        break;
    case Tok::clBalDesc:
        column = Col::clBalDesc;
        break;
    case Tok::clBalTp:
        column = Col::clBalTp;
        break;
    default:
        return;
    }
    m_relation.set(column, text());
}

void XMLxaf4::endAddressField(Tok field, bool relation)
{
    switch (field) {
    case Tok::streetname:
        m_address.set(Col::streetname, text());
        break;
    case Tok::number:
        m_address.set(Col::number, text());
        break;
    case Tok::numberExtension:
        m_address.set(Col::numberExtension, text());
        break;
    case Tok::city:
        m_address.set(Col::city, text());
        break;
    case Tok::postalCode:
        m_address.set(Col::postalCode, text());
        break;
    case Tok::country:
        m_address.set(Col::country, relation ? codes::sLand(text()) : text());
        break;
    default:
        break;
    }
}

void XMLxaf4::endListItemField(Tok field)
{
    switch (field) {
    case Tok::accID:
        m_hulp = trimmedText();
        m_ledger.set(Col::accID, m_hulp);
        break;
    case Tok::accDesc:
    case Tok::accDesct:
        m_ledger.set(Col::accDesc, text());
        break;
    case Tok::accTp:
        m_ledger.set(Col::accTp, text());
        break;
    case Tok::RGScode:
        m_ledger.set(Col::leadReference, text());
        break;
    case Tok::vatID:
        m_other.set(Col::vatID, text());
        break;
    case Tok::vatDesc:
        m_other.set(Col::vatDesc, text());
        break;
    case Tok::vatToPayAccID:
        m_other.set(Col::vatToPayAccID, text());
        break;
    case Tok::vatToClaimAccID:
        m_other.set(Col::vatToClaimAccID, text());
        break;
    case Tok::periodNumber:
        m_other.set(Col::periodNumber, m_run.options().periodPrefix ? codes::sPeriode(text()) : text());
        break;
    case Tok::periodDesc:
        m_other.set(Col::periodDesc, text());
        break;
    case Tok::startDatePeriod:
        m_other.set(Col::startDatePeriod, text());
        break;
    case Tok::endDatePeriod:
        m_other.set(Col::endDatePeriod, text());
        break;
    default:
        break;
    }
}

void XMLxaf4::endMasterData(Tok token)
{
    switch (m_phase) {
    case 1:
        if (token == Tok::auditfile) {
            m_phase = 0;
            m_endTag = true;
        }
        return;
    case 2:
        endHeaderField(tag());
        clearTag();
        if (token == Tok::header)
            m_phase = 1;
        return;
    case 3:
        endCompanyField(tag());
        clearTag();
        if (token == Tok::company) {
            if (m_first)
                insert(m_header);
            m_phase = 1;
        }
        return;
    case 4:
        endAddressField(tag(), false);
        clearTag();
        if (token == Tok::streetAddress) {
            stamp(m_address, true);
            if (m_first)
                insert(m_address);
            m_phase = 3;
        }
        return;
    case 5:
        if (token == Tok::customersSuppliers || token == Tok::generalLedger || token == Tok::vatCodes
            || token == Tok::periods)
            m_phase = 3;
        return;
    case 6:
        endRelationField(tag());
        clearTag();
        if (token == Tok::customerSupplier) {
            if (m_relation.get(Col::custSupTp).empty())
                m_relation.set(Col::custSupTp, "B");
            stamp(m_relation);
            insert(m_relation);
            m_run.countOne();
            m_phase = 5;
        }
        return;
    case 7:
        endAddressField(tag(), true);
        clearTag();
        if (token == Tok::streetAddress) {
            stamp(m_address);
            insert(m_address);
            m_phase = 6;
        }
        return;
    case 8:
        endListItemField(tag());
        clearTag();
        switch (token) {
        case Tok::ledgerAccount:
            stamp(m_ledger);
            insert(m_ledger);
            m_run.countOne();
            m_phase = 5;
            return;
        case Tok::vatCode:
        case Tok::period:
            stamp(m_other);
            if (m_first)
                insert(m_other);
            m_phase = 5;
            return;
        default:
            return;
        }
    default:
        return;
    }
}

} // namespace tallyrin::import
