// XAF 4.0: the root, header, company and its street addresses, relations with
// their street addresses, ledger accounts, VAT codes and periods.

#include "core/string_helpers.h"
#include "import/xaf4_parser.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

namespace {

// Reads the master data of an XAF 4.0 file by sending nearly every element to the shared steps of
// XafParser with this table set, whose two false flags switch off postal addresses and basics.
// What remains here is the company id, taken from commerceNr, and the street addresses inside a
// relation. The header row gathers fields from both the header and the company elements.
constexpr XafMasterTables kXaf4MasterTables { xaf4::kHeaderFields.table(), xaf4::kAddressFields.table(),
    xaf4::kRelationFields.table(), xaf4::kLedgerFields.table(), xaf4::kListItemFields.table(), false, false };

} // namespace

XMLxaf4::XMLxaf4(ImportRun& run, RowSink& rows)
    : XafParser(run, rows, true)
{
}

void XMLxaf4::startMasterData(Tok token, const SaxAttributes& attributes)
{
    switch (m_phase) {
    case XafPhase::BeforeRoot:
    case XafPhase::Root:
        // The version is fixed, where the XAF 3 parser derives it from the namespace.
        startRootStep(token, attributes, "40");
        return;
    case XafPhase::Company:
        startCompanyStep(token, m_openingDate, kXaf4MasterTables);
        return;
    case XafPhase::List:
        startListItem(token);
        return;
    case XafPhase::Relation:
        // The address takes the relation id read so far, so custSupID has to come before it.
        // Anything else is an ordinary field of the relation.
        if (startAddress(token, m_relationId, kXaf4MasterTables.postalAddresses))
            m_phase = XafPhase::RelationPart;
        else
            record(token);
        return;
    default: // Header, CompanyAddress, RelationPart and ListItem collect every element
        record(token);
        return;
    }
}

void XMLxaf4::endCompanyField(Tok field)
{
    // setField runs first, so the commerceNr column keeps the number as read even when
    // companyIdent receives a generated id instead.
    if (setField(m_header, xaf4::kCompanyFields, field) && field == Tok::commerceNr) {
        m_companyId = m_run.options().uniqueCompanyIdent ? m_run.nextUniqueCompanyIdent() : std::string(trimmedText());
        m_header.set(Col::companyIdent, m_companyId);
    }
}

void XMLxaf4::endMasterData(Tok token)
{
    switch (m_phase) {
    case XafPhase::RelationPart:
        endAddressField(tag(), true, xaf4::kAddressFields.table());
        clearTag();
        // The result is not needed: a street address is the only part that opens this phase, so no
        // other element's end has to be handled.
        endRelationAddress(token, kXaf4MasterTables.postalAddresses);
        return;
    default:
        endMasterStep(token, kXaf4MasterTables);
        return;
    }
}

} // namespace tallyrin::import
