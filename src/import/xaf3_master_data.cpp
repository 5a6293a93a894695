// XAF 3: the root, header, company, addresses, relations with their bank
// accounts and change entries, ledger accounts, basics, VAT codes and periods.

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "import/xaf3_parser.h"

namespace tallyrin::import {

namespace {

// The version the root's namespace names: its last three characters ("3.1",
// "3.2"); the tax administration's release 3.2.1 is XAF 3.2.
std::string_view versionOfNamespace(std::string_view ns)
{
    if (containsNoCase(ns, "XmlAuditfileFinancieel3.2"))
        return "3.2";
    return ns.size() > 3 ? ns.substr(ns.size() - 3) : ns;
}

} // namespace

XMLxaf3::XMLxaf3(ImportRun& run, RowSink& rows)
    : XafParser(run, rows)
{
}

void XMLxaf3::onStart(Tok token, const SaxAttributes& attributes)
{
    if (m_phase >= 10)
        startLedgerPart(token);
    else
        startMasterData(token, attributes);
}

void XMLxaf3::onEnd(Tok token)
{
    if (m_phase >= 10)
        endLedgerPart(token);
    else
        endMasterData(token);
}

void XMLxaf3::newAddress(Tok token, std::string_view owner)
{
    m_address.reset(Table::Adressen);
    m_address.set(Col::custSupID, owner);
    m_address.set(Col::ADRESsoort, token == Tok::streetAddress ? "S" : "P");
    m_address.set(Col::ADRESstatus, "C");
}

void XMLxaf3::startMasterData(Tok token, const SaxAttributes& attributes)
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
            m_header.set(Col::ADFtype, versionOfNamespace(m_hulp));
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            m_phase = 2;
        } else if (token == Tok::company) {
            m_phase = 3;
        }
        return;
    case 3:
        switch (token) {
        case Tok::streetAddress:
        case Tok::postalAddress:
            newAddress(token, xaf::kOwnAddress);
            m_phase = 4;
            return;
        case Tok::customersSuppliers:
            startRelations(5);
            return;
        case Tok::generalLedger:
            startGeneralLedger(5);
            return;
        case Tok::basics:
        case Tok::vatCodes:
        case Tok::periods:
            m_phase = 5;
            return;
        case Tok::openingBalance:
            startOpeningBalance(m_openingDate);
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
        case Tok::basic:
            m_other.reset(Table::Basics);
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
        switch (token) {
        case Tok::streetAddress:
        case Tok::postalAddress:
            newAddress(token, m_store1);
            m_phase = 7;
            return;
        case Tok::bankAccount:
            m_bank.reset(Table::Bankrekeningen);
            m_bank.set(Col::custSupID, m_store1);
            m_bank.set(Col::BANKstatus, "C");
            m_phase = 7;
            return;
        case Tok::changeInfo:
            m_change.reset(Table::Logboek);
            m_change.set(Col::ID, m_store1);
            m_change.set(Col::LOGsoort, "REL");
            m_phase = 7;
            return;
        default:
            record(token);
            return;
        }
    case 8:
        if (token == Tok::changeInfo) {
            m_change.reset(Table::Logboek);
            m_change.set(Col::ID, m_hulp);
            m_change.set(Col::LOGsoort, "GRB");
            m_phase = 9;
        } else {
            record(token);
        }
        return;
    default: // phases 2, 4, 7 and 9 collect every element
        record(token);
        return;
    }
}

void XMLxaf3::endHeaderField(Tok field)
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

void XMLxaf3::endCompanyField(Tok field)
{
    switch (field) {
    case Tok::companyIdent:
        m_companyId = trimmedText();
        if (m_run.options().uniqueCompanyIdent)
            m_companyId = m_run.nextUniqueCompanyIdent();
        if (trimmed(m_companyId).empty())
            m_companyId = m_run.fallbackCompanyIdent();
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

void XMLxaf3::endAddressField(Tok field, bool relation)
{
    if (const auto column = xaf::plainAddressColumn(field))
        m_address.set(*column, text());
    else if (field == Tok::country)
        m_address.set(Col::country, relation ? codes::sLand(text()) : text());
}

void XMLxaf3::endChangeField(Tok field)
{
    switch (field) {
    case Tok::userID:
        m_change.set(Col::userID, text());
        break;
    case Tok::changeDateTime:
        m_change.set(Col::changeDateTime, text());
        break;
    case Tok::changeDescription:
        m_change.set(Col::changeDescription, text());
        break;
    default:
        break;
    }
}

void XMLxaf3::endListItemField(Tok field)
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
    case Tok::leadCode:
        m_ledger.set(Col::leadCode, text());
        break;
    case Tok::leadDescription:
        m_ledger.set(Col::leadDescription, text());
        break;
    case Tok::leadReference:
        m_ledger.set(Col::leadReference, text());
        break;
    case Tok::leadCrossRef:
        m_ledger.set(Col::leadCrossRef, text());
        break;
    case Tok::basicType:
        m_other.set(Col::basicType, text());
        break;
    case Tok::basicID:
        m_other.set(Col::basicID, text());
        break;
    case Tok::basicDesc:
        m_other.set(Col::basicDesc, text());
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
    case Tok::startTimePeriod:
        m_other.set(Col::startTimePeriod, text());
        break;
    case Tok::endDatePeriod:
        m_other.set(Col::endDatePeriod, text());
        break;
    case Tok::endTimePeriod:
        m_other.set(Col::endTimePeriod, text());
        break;
    default:
        break;
    }
}

void XMLxaf3::endMasterData(Tok token)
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
        if (token == Tok::streetAddress || token == Tok::postalAddress) {
            stamp(m_address, true);
            if (m_first)
                insert(m_address);
            m_phase = 3;
        }
        return;
    case 5:
        if (token == Tok::customersSuppliers || token == Tok::generalLedger || token == Tok::basics
            || token == Tok::vatCodes || token == Tok::periods)
            m_phase = 3;
        return;
    case 6:
        switch (tag()) {
        case Tok::custSupID:
            m_store1 = trimmedText();
            m_relation.set(Col::custSupID, m_store1);
            break;
        case Tok::custSupName:
            m_relation.set(Col::custSupName, text());
            break;
        case Tok::contact:
            m_relation.set(Col::contact, text());
            break;
        case Tok::telephone:
            m_relation.set(Col::telephone, text());
            break;
        case Tok::fax:
            m_relation.set(Col::fax, text());
            break;
        case Tok::eMail:
            m_relation.set(Col::eMail, text());
            break;
        case Tok::website:
            m_relation.set(Col::website, text());
            break;
        case Tok::commerceNr:
            m_relation.set(Col::commerceNr, text());
            break;
        case Tok::taxRegistrationCountry:
            m_relation.set(Col::taxRegistrationCountry, text());
            break;
        case Tok::taxRegIdent:
            m_relation.set(Col::taxRegIdent, text());
            break;
        case Tok::relationshipID:
            m_relation.set(Col::relationshipID, text());
            break;
        case Tok::custSupTp:
            m_relation.set(Col::custSupTp, text());
            break;
        case Tok::custSupGrpID:
            m_relation.set(Col::custSupGrpID, text());
            break;
        case Tok::custCreditLimit:
            m_relation.set(Col::custCreditLimit, text());
            break;
        case Tok::supplierLimit:
            m_relation.set(Col::supplierLimit, text());
            break;
        default:
            break;
        }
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
        switch (tag()) {
        case Tok::bankAccNr:
            m_bank.set(Col::bankAccNr, text());
            break;
        case Tok::bankIdCd:
            m_bank.set(Col::bankIdCd, text());
            break;
        default:
            endChangeField(tag());
            break;
        }
        clearTag();
        if (token == Tok::streetAddress || token == Tok::postalAddress) {
            stamp(m_address);
            insert(m_address);
            m_phase = 6;
        } else if (token == Tok::bankAccount) {
            stamp(m_bank);
            insert(m_bank);
            m_phase = 6;
        } else if (token == Tok::changeInfo) {
            stamp(m_change, true);
            insert(m_change);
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
        case Tok::basic:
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
    case 9:
        endChangeField(tag());
        clearTag();
        if (token == Tok::changeInfo) {
            stamp(m_change, true);
            insert(m_change);
            m_phase = 8;
        }
        return;
    default:
        return;
    }
}

} // namespace tallyrin::import
