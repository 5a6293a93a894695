// XAF 3: the root, header, company, addresses, relations with their bank
// accounts and change entries, ledger accounts, basics, VAT codes and periods.

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "import/xaf3_parser.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

namespace {

// Reads the master data of an XAF 3 file as a phase machine: m_phase says which element is open, a
// start picks the record to fill, and an end stores the collected text or writes the finished row.
// The basics, bank accounts, change entries and the company id rule are handled here, and the
// shared steps of XafParser do the rest with this table set. Rows copy m_companyId, m_relationId
// and m_accountId as they stand, so an id has to be read before the parts that repeat it.
constexpr XafMasterTables kXaf3MasterTables { xaf3::kHeaderFields.table(), xaf::kAddressFields.table(),
    xaf3::kRelationFields.table(), xaf3::kLedgerFields.table(), xaf3::kListItemFields.table(), true, true };

// The version the root's namespace names: its last three characters ("3.1",
// "3.2"); the tax administration's release 3.2.1 is XAF 3.2.
std::string_view versionOfNamespace(std::string_view ns)
{
    // Tested first because the last three characters would mislead here: a name ending in "3.2.1"
    // would give "2.1".
    if (containsNoCase(ns, "XmlAuditfileFinancieel3.2"))
        return "3.2";
    // The size check keeps size() - 3 from wrapping below zero: a two-character namespace is
    // returned whole, where substr would throw std::out_of_range.
    return ns.size() > 3 ? ns.substr(ns.size() - 3) : ns;
}

} // namespace

XMLxaf3::XMLxaf3(ImportRun& run, RowSink& rows)
    : XafParser(run, rows)
{
}

void XMLxaf3::startMasterData(Tok token, const SaxAttributes& attributes)
{
    switch (m_phase) {
    case XafPhase::BeforeRoot:
    case XafPhase::Root:
        startRootStep(token, attributes, versionOfNamespace(m_namespace));
        return;
    case XafPhase::Company:
        startCompanyStep(token, m_openingDate, kXaf3MasterTables);
        return;
    case XafPhase::List:
        // The shared startListItem has no case for a basic, so it is caught before that call.
        if (token == Tok::basic) {
            m_other.reset(Table::Basics);
            m_phase = XafPhase::ListItem;
        } else {
            startListItem(token);
        }
        return;
    case XafPhase::Relation:
        if (startAddress(token, m_relationId, kXaf3MasterTables.postalAddresses)) {
            m_phase = XafPhase::RelationPart;
            return;
        }
        switch (token) {
        case Tok::bankAccount:
            m_bank.reset(Table::Bankrekeningen);
            m_bank.set(Col::custSupID, m_relationId);
            m_bank.set(Col::BANKstatus, "C");
            m_phase = XafPhase::RelationPart;
            return;
        case Tok::changeInfo:
            m_change.reset(Table::Logboek);
            m_change.set(Col::ID, m_relationId);
            m_change.set(Col::LOGsoort, "REL");
            m_phase = XafPhase::RelationPart;
            return;
        default:
            record(token);
            return;
        }
    case XafPhase::ListItem:
        if (token == Tok::changeInfo) {
            m_change.reset(Table::Logboek);
            m_change.set(Col::ID, m_accountId);
            // Relations and ledger accounts log to the same table; LOGsoort tells whether ID is a
            // relation's ("REL") or an account's ("GRB").
            m_change.set(Col::LOGsoort, "GRB");
            m_phase = XafPhase::LedgerChange;
        } else {
            record(token);
        }
        return;
    default: // Header, CompanyAddress, RelationPart and LedgerChange collect every element
        record(token);
        return;
    }
}

void XMLxaf3::endCompanyField(Tok field)
{
    if (field != Tok::companyIdent) {
        setField(m_header, xaf3::kCompanyFields, field);
        return;
    }
    m_companyId = trimmedText();
    if (m_run.options().uniqueCompanyIdent)
        m_companyId = m_run.nextUniqueCompanyIdent();
    // Checked after the option has had its turn, so the fallback covers an empty element as well
    // as a blank generated id.
    if (trimmed(m_companyId).empty())
        m_companyId = m_run.fallbackCompanyIdent();
    m_header.set(Col::companyIdent, m_companyId);
}

void XMLxaf3::endMasterData(Tok token)
{
    switch (m_phase) {
    case XafPhase::RelationPart:
        // The field is offered to all three records, whichever part is open; their element names
        // do not overlap, so at most one takes it.
        endAddressField(tag(), true, xaf::kAddressFields.table());
        if (!setField(m_bank, xaf3::kBankFields, tag()))
            setField(m_change, xaf3::kChangeFields, tag());
        clearTag();
        if (endRelationAddress(token, kXaf3MasterTables.postalAddresses))
            return;
        if (token == Tok::bankAccount) {
            stamp(m_bank);
            insert(m_bank);
            m_phase = XafPhase::Relation;
        } else if (token == Tok::changeInfo) {
            // A change entry carries the company id but no fiscal year, unlike the bank account
            // above.
            stamp(m_change, true);
            insert(m_change);
            m_phase = XafPhase::Relation;
        }
        return;
    case XafPhase::LedgerChange:
        setField(m_change, xaf3::kChangeFields, tag());
        clearTag();
        if (token == Tok::changeInfo) {
            stamp(m_change, true);
            insert(m_change);
            // The ledger account around the entry is still open, so its remaining fields must go
            // on reaching m_ledger.
            m_phase = XafPhase::ListItem;
        }
        return;
    default:
        // The tag is left alone on this path, because endMasterStep reads and clears it itself.
        endMasterStep(token, kXaf3MasterTables);
        return;
    }
}

} // namespace tallyrin::import
