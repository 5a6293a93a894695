// SAF-T: the root, the header with the company's addresses, and the master
// files: ledger accounts, customers and suppliers with their addresses and bank
// accounts, and tax codes.

#include "import/saft_parser.h"

#include "core/code_lookups.h"
#include "core/string_helpers.h"

namespace tallyrin::import {

XMLsaft::XMLsaft(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows, /*stripPrefix=*/true, SpecialCharacters::Kept)
{
}

void XMLsaft::stamp(Record& record, bool withoutYear)
{
    record.set(Col::companyIdent, m_companyId);
    if (!withoutYear)
        record.set(Col::fiscalYear, m_year);
}

void XMLsaft::wait(std::vector<Record>& waiting, std::size_t& count, const Record& record)
{
    if (count == waiting.size())
        waiting.push_back(record);
    else
        waiting[count] = record;
    ++count;
}

void XMLsaft::onStart(Tok token, const SaxAttributes&)
{
    switch (m_phase) {
    case 0:
        if (token == Tok::auditfile) {
            m_endTag = false;
            m_phase = 1;
        } else {
            refuse("Het hoofdelement van het bestand is <" + std::string(startName())
                + ">; een SAF-T auditfile heeft als hoofdelement <AuditFile>.");
        }
        return;
    case 1:
        if (token == Tok::header) {
            m_header.reset(Table::Algemeen);
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            m_phase = 2;
        } else if (token == Tok::MasterFiles) {
            m_run.setStatus("REL");
            m_run.setCount(0);
            m_phase = 4;
        } else if (token == Tok::GeneralLedgerEntries) {
            m_run.setStatus("TRAN");
            m_run.setCount(0);
            m_phase = 12;
        }
        return;
    case 2:
        if (token == Tok::address || token == Tok::companyAddress) {
            m_address.reset(Table::Adressen);
            m_address.set(Col::custSupID, xaf::kOwnAddress);
            m_address.set(Col::ADRESsoort, "S");
            m_address.set(Col::ADRESstatus, "C");
            m_phase = 3;
        } else if (token == Tok::AuditFileSender) {
            // The sender's name, tax number and address are not the company's.
            skipElement();
        } else {
            record(token);
        }
        return;
    case 4:
        switch (token) {
        case Tok::Account:
        case Tok::generalLedger:
            m_ledger.reset(Table::Grootboek);
            m_phase = 5;
            return;
        case Tok::Customer:
        case Tok::Supplier:
            m_relation.reset(Table::Relaties);
            m_relation.set(Col::CUSTstatus, "C");
            m_relation.set(Col::custSupTp, token == Tok::Customer ? "C" : "S");
            m_relationId.clear();
            m_firstName.clear();
            m_lastName.clear();
            m_waitingAddressCount = 0;
            m_waitingBankCount = 0;
            m_phase = 5;
            return;
        case Tok::TaxCodeDetails:
            m_taxCode.reset(Table::BTWcodes);
            m_phase = 17;
            return;
        default:
            return;
        }
    case 5:
        if (token == Tok::address || token == Tok::BillingAddress) {
            m_address.reset(Table::Adressen);
            m_address.set(Col::ADRESstatus, "C");
            m_phase = 6;
        } else if (token == Tok::bankAccount) {
            m_bank.reset(Table::Bankrekeningen);
            m_bank.set(Col::custSupID, m_relationId);
            m_bank.set(Col::BANKstatus, "C");
            m_phase = 6;
        } else {
            record(token);
        }
        return;
    case 3:
    case 6:
    case 17:
        record(token);
        return;
    default:
        startLedgerEntries(token);
        return;
    }
}

void XMLsaft::onEnd(Tok token)
{
    const Tok field = tag();
    switch (m_phase) {
    case 0:
        return;
    case 1:
        if (token == Tok::auditfile) {
            m_endTag = true;
            m_phase = 0;
        }
        return;
    case 2:
        clearTag();
        endHeader(field, token);
        return;
    case 3:
        clearTag();
        endCompanyAddress(field, token);
        return;
    case 4:
        if (token == Tok::MasterFiles)
            m_phase = 1;
        return;
    case 5:
        clearTag();
        endAccountOrRelation(field, token);
        return;
    case 6:
        clearTag();
        endRelationAddressOrBank(field, token);
        return;
    case 17:
        clearTag();
        endTaxCode(field, token);
        return;
    default:
        clearTag();
        endLedgerEntries(field, token);
        return;
    }
}

void XMLsaft::endHeader(Tok field, Tok token)
{
    switch (field) {
    case Tok::AuditFileVersion:
        m_scratch = text();
        m_scratch += "SAFT";
        m_header.set(Col::ADFtype, m_scratch);
        break;
    case Tok::companyID:
        m_companyId = text();
        if (m_run.options().uniqueCompanyIdent)
            m_companyId = m_run.nextUniqueCompanyIdent();
        if (trimmed(m_companyId).empty())
            m_companyId = m_run.fallbackCompanyIdent();
        m_header.set(Col::companyIdent, m_companyId);
        m_companyIdSeen = true;
        break;
    case Tok::TaxRegistrationNumber:
        m_header.set(Col::taxRegIdent, text());
        break;
    case Tok::companyName:
    case Tok::Name:
    case Tok::SoftwareCompanyName:
        m_header.set(Col::companyName, text());
        break;
    case Tok::fiscalYear:
    case Tok::PeriodStartYear:
        m_header.set(Col::fiscalYear, text());
        m_year = text();
        break;
    case Tok::startDate:
    case Tok::SelectionStartDate:
        m_header.set(Col::startDate, text());
        break;
    case Tok::endDate:
    case Tok::SelectionEndDate:
        m_header.set(Col::endDate, text());
        break;
    case Tok::currencyCode:
    case Tok::DefaultCurrencyCode:
        m_header.set(Col::curCode, text());
        break;
    case Tok::dateCreated:
    case Tok::AuditFileDateCreated:
        m_header.set(Col::dateCreated, text());
        break;
    case Tok::productID:
    case Tok::SoftwareID:
        m_header.set(Col::softwareDesc, text());
        break;
    case Tok::productVersion:
    case Tok::softwareVersion:
        m_header.set(Col::softwareVersion, text());
        break;
    default:
        break;
    }
    if (token != Tok::header)
        return;
    if (m_header.get(Col::fiscalYear).empty() && !m_header.get(Col::startDate).empty()) {
        m_year = m_header.get(Col::startDate).substr(0, 4);
        m_header.set(Col::fiscalYear, m_year);
    }
    // A file that names no company gets the ident of a file without one, on
    // every row, the company's addresses included.
    if (!m_companyIdSeen) {
        m_companyId = m_run.options().uniqueCompanyIdent ? m_run.nextUniqueCompanyIdent()
                                                         : m_run.fallbackCompanyIdent();
        m_header.set(Col::companyIdent, m_companyId);
        m_companyIdSeen = true;
    }
    insert(m_header);
    for (std::size_t i = 0; i < m_companyAddressCount; ++i) {
        stamp(m_companyAddresses[i], /*withoutYear=*/true);
        insert(m_companyAddresses[i]);
    }
    m_companyAddressCount = 0;
    m_phase = 1;
}

void XMLsaft::endCompanyAddress(Tok field, Tok token)
{
    switch (field) {
    case Tok::AddressDetail:
    case Tok::streetname:
        m_address.set(Col::streetname, text());
        break;
    case Tok::number:
        m_address.set(Col::number, text());
        break;
    case Tok::region:
        m_address.set(Col::region, text());
        break;
    case Tok::city:
        m_address.set(Col::city, text());
        break;
    case Tok::postalCode:
        m_address.set(Col::postalCode, text());
        break;
    case Tok::country:
        m_address.set(Col::country, text());
        break;
    default:
        break;
    }
    if (token == Tok::address || token == Tok::companyAddress) {
        wait(m_companyAddresses, m_companyAddressCount, m_address);
        m_phase = 2;
    }
}

void XMLsaft::endAccountOrRelation(Tok field, Tok token)
{
    // Both sets of rules run; each writes only to its own record.
    switch (field) {
    case Tok::accountID:
        m_ledger.set(Col::accID, text());
        break;
    case Tok::AccountDescription:
        m_ledger.set(Col::accDesc, text());
        break;
    case Tok::accountType:
        m_ledger.set(Col::accTp, codes::sGrootboeksoort(trimmedText()));
        break;
    case Tok::leadCode:
        m_ledger.set(Col::leadCode, text());
        break;
    case Tok::leadDescription:
        m_ledger.set(Col::leadDescription, text());
        break;
    case Tok::CustomerID:
    case Tok::SupplierID:
        m_relationId = m_relation.get(Col::custSupTp);
        m_relationId += trimmedText();
        m_relation.set(Col::custSupID, m_relationId);
        break;
    case Tok::companyName:
    case Tok::Name:
        m_relation.set(Col::custSupName, text());
        break;
    case Tok::contact:
        m_relation.set(Col::contact, text());
        break;
    case Tok::FirstName:
        m_firstName = text();
        break;
    case Tok::LastName:
        m_lastName = text();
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
    case Tok::RegistrationNumber:
        m_relation.set(Col::commerceNr, text());
        break;
    case Tok::TaxRegistrationNumber:
    case Tok::SupplierTaxID:
    case Tok::CustomerTaxID:
        m_relation.set(Col::taxRegIdent, text());
        break;
    default:
        break;
    }
    switch (token) {
    case Tok::Account:
    case Tok::generalLedger:
        stamp(m_ledger);
        insert(m_ledger);
        m_phase = 4;
        return;
    case Tok::Customer:
    case Tok::Supplier:
        if (m_relation.get(Col::contact).empty()) {
            m_scratch = m_firstName;
            m_scratch += ' ';
            m_scratch += m_lastName;
            m_relation.set(Col::contact, trimmed(m_scratch));
        }
        stamp(m_relation);
        insert(m_relation);
        m_run.countOne();
        m_phase = 4;
        // The addresses and bank accounts that came before the id.
        for (std::size_t i = 0; i < m_waitingAddressCount; ++i) {
            m_waitingAddresses[i].set(Col::custSupID, m_relationId);
            insert(m_waitingAddresses[i]);
        }
        for (std::size_t i = 0; i < m_waitingBankCount; ++i) {
            m_waitingBanks[i].set(Col::custSupID, m_relationId);
            insert(m_waitingBanks[i]);
        }
        m_waitingAddressCount = 0;
        m_waitingBankCount = 0;
        return;
    default:
        return;
    }
}

void XMLsaft::endRelationAddressOrBank(Tok field, Tok token)
{
    switch (field) {
    case Tok::AddressDetail:
    case Tok::streetname:
        m_address.set(Col::streetname, text());
        break;
    case Tok::number:
        m_address.set(Col::number, text());
        break;
    case Tok::numberExtension:
        m_address.set(Col::numberExtension, text());
        break;
    case Tok::property:
        m_address.set(Col::property, text());
        break;
    case Tok::city:
        m_address.set(Col::city, text());
        break;
    case Tok::postalCode:
        m_address.set(Col::postalCode, text());
        break;
    case Tok::region:
        m_address.set(Col::region, text());
        break;
    case Tok::country:
        m_address.set(Col::country, text());
        break;
    case Tok::AddressType:
        m_address.set(Col::ADRESsoort, equalsNoCase(text(), "StreetAddress") ? "S" : "P");
        break;
    case Tok::IBANNumber:
    case Tok::BankAccountNumber:
        m_bank.set(Col::bankAccNr, text());
        break;
    case Tok::BIC:
        m_bank.set(Col::bankIdCd, text());
        break;
    default:
        break;
    }
    if (token == Tok::address || token == Tok::BillingAddress) {
        if (m_address.get(Col::ADRESsoort).empty())
            m_address.set(Col::ADRESsoort, "S");
        stamp(m_address);
        if (m_relationId.empty()) {
            wait(m_waitingAddresses, m_waitingAddressCount, m_address);
        } else {
            m_address.set(Col::custSupID, m_relationId);
            insert(m_address);
        }
        m_phase = 5;
    } else if (token == Tok::bankAccount) {
        stamp(m_bank);
        if (m_bank.get(Col::custSupID).empty())
            wait(m_waitingBanks, m_waitingBankCount, m_bank);
        else
            insert(m_bank);
        m_phase = 5;
    }
}

void XMLsaft::endTaxCode(Tok field, Tok token)
{
    if (field == Tok::TaxCode)
        m_taxCode.set(Col::vatID, text());
    else if (field == Tok::description)
        m_taxCode.set(Col::vatDesc, text());
    if (token == Tok::TaxCodeDetails) {
        stamp(m_taxCode);
        insert(m_taxCode);
        m_phase = 4;
    }
}

} // namespace tallyrin::import
