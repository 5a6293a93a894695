// XAF 4.0: the root, header, company and its street addresses, relations with
// their street addresses, ledger accounts, VAT codes and periods.

#include "core/string_helpers.h"
#include "import/xaf4_parser.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

namespace {

constexpr XafMasterTables kXaf4MasterTables { xaf4::kHeaderFields.table(), xaf4::kAddressFields.table(),
    xaf4::kRelationFields.table(), xaf4::kLedgerFields.table(), xaf4::kListItemFields.table(), false, false };

} // namespace

XMLxaf4::XMLxaf4(ImportRun& run, RowSink& rows)
    : XafParser(run, rows, true)
{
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
    case XafPhase::BeforeRoot:
    case XafPhase::Root:
        startRootStep(token, attributes, "40");
        return;
    case XafPhase::Company:
        switch (token) {
        case Tok::streetAddress:
            newAddress(xaf::kOwnAddress);
            m_phase = XafPhase::CompanyAddress;
            return;
        case Tok::vatCodes:
        case Tok::periods:
            m_phase = XafPhase::List;
            return;
        default:
            if (!startCompanyPart(token, m_openingDate))
                record(token);
            return;
        }
    case XafPhase::List:
        startListItem(token);
        return;
    case XafPhase::Relation:
        if (token == Tok::streetAddress) {
            newAddress(m_relationId);
            m_phase = XafPhase::RelationPart;
        } else {
            record(token);
        }
        return;
    default: // Header, CompanyAddress, RelationPart and ListItem collect every element
        record(token);
        return;
    }
}

void XMLxaf4::endCompanyField(Tok field)
{
    if (setField(m_header, xaf4::kCompanyFields, field) && field == Tok::commerceNr) {
        m_companyId = m_run.options().uniqueCompanyIdent ? m_run.nextUniqueCompanyIdent() : std::string(trimmedText());
        m_header.set(Col::companyIdent, m_companyId);
    }
}

void XMLxaf4::endMasterData(Tok token)
{
    switch (m_phase) {
    case XafPhase::Company:
        endCompanyField(tag());
        clearTag();
        endCompany(token);
        return;
    case XafPhase::RelationPart:
        endAddressField(tag(), true, xaf4::kAddressFields.table());
        clearTag();
        if (token == Tok::streetAddress) {
            stamp(m_address);
            insert(m_address);
            m_phase = XafPhase::Relation;
        }
        return;
    default:
        endMasterStep(token, kXaf4MasterTables);
        return;
    }
}

} // namespace tallyrin::import
