// XAF 2.0: the root, the header with the company's own address, the ledger
// accounts and the relations with their addresses.

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "import/xaf2_parser.h"

namespace tallyrin::import {

namespace {

bool isRelation(Tok token)
{
    return token == Tok::customerSupplier || token == Tok::CustomersSupplier;
}
bool isAddress(Tok token)
{
    return token == Tok::streetAddress || token == Tok::postalAddress;
}

} // namespace

XMLxaf2::XMLxaf2(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows)
{
}

void XMLxaf2::onStart(Tok token, const SaxAttributes&)
{
    if (m_phase >= 8 || (m_phase == 1 && token == Tok::transactions))
        startTransactionPart(token);
    else
        startMasterData(token);
}

void XMLxaf2::onEnd(Tok token)
{
    if (m_phase >= 8)
        endTransactionPart(token);
    else
        endMasterData(token);
}

bool XMLxaf2::hasAddressValue() const
{
    for (Col column : { Col::streetname, Col::number, Col::numberExtension, Col::property, Col::city, Col::postalCode,
             Col::region, Col::country }) {
        if (!m_address.get(column).empty())
            return true;
    }
    return false;
}

void XMLxaf2::ensureCompanyId()
{
    if (trimmed(m_companyId).empty())
        m_companyId = m_run.fallbackCompanyIdent();
}

void XMLxaf2::startMasterData(Tok token)
{
    switch (m_phase) {
    case 0:
        if (token == Tok::auditfile) {
            m_endTag = false;
            m_phase = 1;
        }
        return;
    case 1:
        switch (token) {
        case Tok::header:
            m_header.reset(Table::Algemeen);
            m_header.set(Col::ADFtype, "2.0");
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            m_address.reset(Table::Adressen);
            m_address.set(Col::custSupID, xaf::kOwnAddress);
            m_address.set(Col::ADRESsoort, "S");
            m_address.set(Col::ADRESstatus, "C");
            m_phase = 2;
            return;
        case Tok::generalLedger:
            startGeneralLedger();
            m_phase = 3;
            return;
        case Tok::customersSuppliers:
            if (startRelations())
                m_phase = 5;
            return;
        default:
            return;
        }
    case 3:
        if (token == Tok::ledgerAccount) {
            m_ledger.reset(Table::Grootboek);
            m_phase = 4;
        }
        return;
    case 5:
        if (isRelation(token)) {
            m_relation.reset(Table::Relaties);
            m_relation.set(Col::CUSTstatus, "C");
            m_phase = 6;
        }
        return;
    case 6:
        if (isAddress(token)) {
            m_address.reset(Table::Adressen);
            m_address.set(Col::custSupID, m_store1);
            m_address.set(Col::ADRESsoort, token == Tok::streetAddress ? "S" : "P");
            m_address.set(Col::ADRESstatus, "C");
            m_phase = 7;
        } else {
            record(token);
        }
        return;
    default: // phases 2, 4 and 7 collect every element
        record(token);
        return;
    }
}

void XMLxaf2::endHeaderField(Tok field)
{
    const std::string_view value = trimmedText();
    switch (field) {
    case Tok::companyID:
        m_companyId = value;
        if (m_run.options().uniqueCompanyIdent)
            m_companyId = m_run.nextUniqueCompanyIdent();
        ensureCompanyId();
        m_header.set(Col::companyIdent, m_companyId);
        m_address.set(Col::companyIdent, m_companyId);
        break;
    case Tok::taxRegistrationNr:
        m_header.set(Col::taxRegIdent, value);
        break;
    case Tok::companyName:
    case Tok::SoftwareCompanyName:
        m_header.set(Col::companyName, value);
        break;
    case Tok::fiscalYear:
        m_year = value;
        m_header.set(Col::fiscalYear, m_year);
        break;
    case Tok::startDate:
        m_header.set(Col::startDate, value);
        break;
    case Tok::endDate:
        m_header.set(Col::endDate, value);
        break;
    case Tok::currencyCode:
        m_header.set(Col::curCode, value);
        break;
    case Tok::dateCreated:
    case Tok::AuditFileDateCreated:
        m_header.set(Col::dateCreated, value);
        break;
    case Tok::productID:
        m_header.set(Col::softwareDesc, value);
        m_run.setSoftware(std::string(value));
        break;
    case Tok::productVersion:
        m_header.set(Col::softwareVersion, value);
        m_run.setSoftware(m_run.software() + " " + std::string(value));
        break;
    case Tok::companyAddress:
        m_address.set(Col::streetname, value);
        break;
    case Tok::companyCity:
        m_address.set(Col::city, value);
        break;
    case Tok::companyPostalCode:
        m_address.set(Col::postalCode, value);
        break;
    default:
        break;
    }
}

void XMLxaf2::endMasterData(Tok token)
{
    switch (m_phase) {
    case 1:
        if (token == Tok::auditfile) {
            m_endTag = true;
            m_phase = 0;
        }
        return;
    case 2:
        endHeaderField(tag());
        clearTag();
        if (token == Tok::header) {
            if (m_first) {
                insert(m_header);
                if (hasAddressValue())
                    insert(m_address);
            }
            m_phase = 1;
        }
        return;
    case 3:
        if (token == Tok::generalLedger)
            m_phase = 1;
        return;
    case 4: {
        const std::string_view value = trimmedText();
        switch (tag()) {
        case Tok::accountID:
            m_ledger.set(Col::accID, value);
            break;
        case Tok::accountDesc:
            m_ledger.set(Col::accDesc, value);
            break;
        case Tok::accountType:
            m_ledger.set(Col::accTp, codes::sGrootboeksoort(value));
            break;
        case Tok::leadCode:
            m_ledger.set(Col::leadCode, value);
            break;
        case Tok::leadDescription:
            m_ledger.set(Col::leadDescription, value);
            break;
        default:
            break;
        }
        clearTag();
        if (token == Tok::ledgerAccount) {
            ensureCompanyId();
            m_ledger.set(Col::companyIdent, m_companyId);
            m_ledger.set(Col::fiscalYear, m_year);
            insert(m_ledger);
            m_run.countOne();
            m_phase = 3;
        }
        return;
    }
    case 5:
        if (token == Tok::customersSuppliers)
            m_phase = 1;
        return;
    case 6: {
        const std::string_view value = trimmedText();
        switch (tag()) {
        case Tok::custSupID:
            m_store1 = value;
            m_relation.set(Col::custSupID, m_store1);
            break;
        case Tok::type:
            m_relation.set(Col::custSupTp, codes::sRelatiesoort(value));
            break;
        case Tok::taxRegistrationNr:
            m_relation.set(Col::taxRegIdent, value);
            break;
        case Tok::companyName:
            m_relation.set(Col::custSupName, value);
            break;
        case Tok::contact:
            m_relation.set(Col::contact, value);
            break;
        case Tok::telephone:
            m_relation.set(Col::telephone, value);
            break;
        case Tok::fax:
            m_relation.set(Col::fax, value);
            break;
        case Tok::eMail:
            m_relation.set(Col::eMail, value);
            break;
        case Tok::website:
            m_relation.set(Col::website, value);
            break;
        default:
            break;
        }
        clearTag();
        if (isRelation(token)) {
            if (m_relation.get(Col::custSupTp).empty())
                m_relation.set(Col::custSupTp, "B");
            m_relation.set(Col::fiscalYear, m_year);
            if (m_run.options().checkRelations)
                ensureCompanyId();
            m_relation.set(Col::companyIdent, m_companyId);
            insert(m_relation);
            m_run.countOne();
            m_phase = 5;
        }
        return;
    }
    case 7: {
        const std::string_view value = trimmedText();
        switch (tag()) {
        case Tok::streetname:
        case Tok::address:
            m_address.set(Col::streetname, value);
            break;
        case Tok::number:
            m_address.set(Col::number, value);
            break;
        case Tok::numberExtension:
            m_address.set(Col::numberExtension, value);
            break;
        case Tok::property:
            m_address.set(Col::property, value);
            break;
        case Tok::city:
            m_address.set(Col::city, value);
            break;
        case Tok::postalCode:
            m_address.set(Col::postalCode, value);
            break;
        case Tok::region:
            m_address.set(Col::region, value);
            break;
        case Tok::country:
            m_address.set(Col::country, codes::sLand(value));
            break;
        default:
            break;
        }
        clearTag();
        if (isAddress(token)) {
            // An address without any value (the one a writer adds because
            // the format asks for it) is not stored.
            if (hasAddressValue()) {
                m_address.set(Col::fiscalYear, m_year);
                m_address.set(Col::companyIdent, m_companyId);
                insert(m_address);
            }
            m_phase = 6;
        }
        return;
    }
    default:
        return;
    }
}

} // namespace tallyrin::import
