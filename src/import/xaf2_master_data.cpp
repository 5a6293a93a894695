// XAF 2.0: the root, the header with the company's own address, the ledger
// accounts and the relations with their addresses.

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "import/xaf2_fields.h"
#include "import/xaf2_parser.h"

namespace tallyrin::import {

namespace {

// Routes the element events of an XAF 2.0 document by phase and turns the header, ledger accounts
// and relations into rows; from the transactions element on, events go to the transaction
// handlers. A start event opens a record and its phase, or records an element whose text is
// wanted. The end event stores that text, and the record's own closing element inserts the row and
// steps back a phase. Company ident and year are kept from the header and stamped on later rows,
// so the header has to come first.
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
    m_announced.start(token, m_run.laterPart);
    // The comparison relies on the order of Xaf2Phase: values from Transactions up belong to the
    // transaction handlers. The opening transactions element itself still arrives in Root, hence
    // the second test.
    if (m_phase >= Xaf2Phase::Transactions || (m_phase == Xaf2Phase::Root && token == Tok::transactions))
        startTransactionPart(token);
    else
        startMasterData(token);
    if (m_announced.wantsText(token))
        record(token);
}

void XMLxaf2::onEnd(Tok token)
{
    m_announced.end(token, text());
    // The phase is the one before this element closes, so the closing transactions element still
    // reaches endTransactionPart, which sets the phase back to Root.
    if (m_phase >= Xaf2Phase::Transactions)
        endTransactionPart(token);
    else
        endMasterData(token);
    // Comes after the handlers, so a line that closes with this element has already been added to
    // the totals.
    m_announced.report(m_run);
}

bool XMLxaf2::hasAddressValue() const
{
    // Only the content columns count. The relation id, kind and status are set as soon as an
    // address starts, so testing them too would make every address look filled.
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
    case Xaf2Phase::BeforeRoot:
        if (token == Tok::auditfile) {
            m_endTag = false;
            m_phase = Xaf2Phase::Root;
        }
        return;
    case Xaf2Phase::Root:
        switch (token) {
        case Tok::header:
            m_header.reset(Table::Algemeen);
            m_header.set(Col::ADFtype, "2.0");
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            // The company's own address is filled from header fields, under the fixed relation id
            // kOwnAddress. The same record is reset for each relation address, so it must be
            // inserted before the header phase ends.
            m_address.reset(Table::Adressen);
            m_address.set(Col::custSupID, xaf::kOwnAddress);
            m_address.set(Col::ADRESsoort, "S");
            m_address.set(Col::ADRESstatus, "C");
            m_phase = Xaf2Phase::Header;
            return;
        case Tok::generalLedger:
            startGeneralLedger();
            m_phase = Xaf2Phase::GeneralLedger;
            return;
        case Tok::customersSuppliers:
            // When startRelations returns false the phase stays Root, where the elements of a
            // relation match no case, so the block is skipped.
            if (startRelations())
                m_phase = Xaf2Phase::Relations;
            return;
        default:
            return;
        }
    case Xaf2Phase::GeneralLedger:
        if (token == Tok::ledgerAccount) {
            m_ledger.reset(Table::Grootboek);
            m_phase = Xaf2Phase::LedgerAccount;
        }
        return;
    case Xaf2Phase::Relations:
        if (isRelation(token)) {
            m_relation.reset(Table::Relaties);
            m_relation.set(Col::CUSTstatus, "C");
            m_phase = Xaf2Phase::Relation;
        }
        return;
    case Xaf2Phase::Relation:
        if (isAddress(token)) {
            m_address.reset(Table::Adressen);
            // The id was kept when custSupID ended, so that element has to precede the addresses.
            m_address.set(Col::custSupID, m_relationId);
            m_address.set(Col::ADRESsoort, token == Tok::streetAddress ? "S" : "P");
            m_address.set(Col::ADRESstatus, "C");
            m_phase = Xaf2Phase::RelationAddress;
        } else {
            record(token);
        }
        return;
    default: // Header, LedgerAccount and RelationAddress collect every element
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
        return;
    case Tok::fiscalYear:
        m_year = value;
        break;
    case Tok::productID:
        m_run.setSoftware(std::string(value));
        break;
    case Tok::productVersion:
        // Appends to the name set by productID, which has to come first: "Ledger" and then version
        // "3.1" give "Ledger 3.1".
        m_run.setSoftware(m_run.software() + " " + std::string(value));
        break;
    default:
        break;
    }
    // The two tables share no element, so a field missing from the header table is tried as part
    // of the address; one found in neither is dropped.
    if (!setField(m_header, xaf2::kHeaderFields, field))
        setField(m_address, xaf2::kCompanyAddressFields, field);
}

// Record phases first store the element just recorded, then clear the tag, then test for the
// record's closing element. By the time that one arrives its last child has cleared the tag, so no
// field is stored twice.
void XMLxaf2::endMasterData(Tok token)
{
    switch (m_phase) {
    case Xaf2Phase::Root:
        if (token == Tok::auditfile) {
            m_endTag = true;
            m_phase = Xaf2Phase::BeforeRoot;
        }
        return;
    case Xaf2Phase::Header:
        endHeaderField(tag());
        clearTag();
        if (token == Tok::header) {
            // The fields are read even when m_first is false, because later rows need the ident
            // and year; only the inserts are skipped.
            if (m_first) {
                insert(m_header);
                if (hasAddressValue())
                    insert(m_address);
            }
            m_phase = Xaf2Phase::Root;
        }
        return;
    case Xaf2Phase::GeneralLedger:
        if (token == Tok::generalLedger)
            m_phase = Xaf2Phase::Root;
        return;
    case Xaf2Phase::LedgerAccount:
        if (tag() == Tok::accountType)
            m_ledger.set(Col::accTp, codes::sGrootboeksoort(trimmedText()));
        else
            setField(m_ledger, xaf2::kLedgerFields, tag());
        clearTag();
        if (token == Tok::ledgerAccount) {
            ensureCompanyId();
            m_ledger.set(Col::companyIdent, m_companyId);
            m_ledger.set(Col::fiscalYear, m_year);
            insert(m_ledger);
            m_run.countOne();
            m_phase = Xaf2Phase::GeneralLedger;
        }
        return;
    case Xaf2Phase::Relations:
        if (token == Tok::customersSuppliers)
            m_phase = Xaf2Phase::Root;
        return;
    case Xaf2Phase::Relation:
        if (tag() == Tok::type)
            m_relation.set(Col::custSupTp, codes::sRelatiesoort(trimmedText()));
        else if (setField(m_relation, xaf2::kRelationFields, tag()) && tag() == Tok::custSupID)
            m_relationId = trimmedText();
        clearTag();
        if (isRelation(token)) {
            if (m_relation.get(Col::custSupTp).empty())
                m_relation.set(Col::custSupTp, "B");
            m_relation.set(Col::fiscalYear, m_year);
            // Without this option a blank company ident stays blank on the relation.
            if (m_run.options().checkRelations)
                ensureCompanyId();
            m_relation.set(Col::companyIdent, m_companyId);
            insert(m_relation);
            m_run.countOne();
            m_phase = Xaf2Phase::Relations;
        }
        return;
    case Xaf2Phase::RelationAddress:
        if (tag() == Tok::country)
            m_address.set(Col::country, codes::sLand(trimmedText()));
        else
            setField(m_address, xaf2::kAddressFields, tag());
        clearTag();
        if (isAddress(token)) {
            // An address without any value (the one a writer adds because
            // the format asks for it) is not stored.
            if (hasAddressValue()) {
                m_address.set(Col::fiscalYear, m_year);
                m_address.set(Col::companyIdent, m_companyId);
                insert(m_address);
            }
            // Returns to Relation, not Relations, since one relation can hold several addresses
            // and further fields.
            m_phase = Xaf2Phase::Relation;
        }
        return;
    default:
        return;
    }
}

} // namespace tallyrin::import
