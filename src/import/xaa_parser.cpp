// XAA: the header and company, the company's addresses, customers and
// suppliers, the master-data lists, and the locations with their cash
// registers, events, cash transactions and lines.

#include "import/xaa_parser.h"

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "import/xaa_fields.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

// Empties the values a line takes over from its transaction, so that a field the next transaction
// leaves out is blank on its lines. A value added to them needs its place here, in the line's case
// of openRecord and, unless it is handled apart like the period number, in carriedValue.
void XMLxaa::Carried::clear()
{
    for (std::string* s : { &nr, &periodNumber, &transDate, &empID, &transID, &transType, &transTime, &bookDate,
             &bookTime, &invoiceID, &refID, &desc, &custSupID })
        s->clear();
}

XMLxaa::XMLxaa(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows)
    , m_kinds(recordKinds())
{
}

// Uses the company and year as they stand at the call: a line gets them when it opens, the other
// stamped rows when they close. A change of either must set m_lineStale, because a reused line
// keeps its old stamp.
void XMLxaa::stamp(Record& record)
{
    record.set(Col::companyIdent, m_companyId);
    record.set(Col::fiscalYear, m_year);
}

// The reference is to m_scratch, which the next call overwrites, so a caller that needs the value
// longer copies it.
const std::string& XMLxaa::period()
{
    if (m_run.options().periodPrefix)
        m_scratch = codes::sPeriode(text());
    else
        m_scratch = text();
    return m_scratch;
}

// The nesting of the auditfile as a table: in the first phase the element opens the second, and
// closeRecord returns to the first. m_other can serve several kinds because they are not open
// inside one another. The array is static, so the span stays valid after the return.
std::span<const XMLxaa::Kind> XMLxaa::recordKinds()
{
    using P = XaaPhase;
    static constexpr Kind kinds[] = {
        { P::Root, Tok::header, P::Header, &XMLxaa::m_header, Table::PosAlgemeen },
        // The header's row is written when the company ends.
        { P::Root, Tok::company, P::Company },
        { P::Company, Tok::streetAddress, P::CompanyAddress, &XMLxaa::m_address, Table::PosAdressen },
        { P::Company, Tok::postalAddress, P::CompanyAddress, &XMLxaa::m_address, Table::PosAdressen },
        { P::Company, Tok::customersSuppliers, P::List },
        { P::Company, Tok::generalLedger, P::List },
        { P::Company, Tok::basics, P::List },
        { P::Company, Tok::vatCodes, P::List },
        { P::Company, Tok::vatCodeDetails, P::List },
        { P::Company, Tok::periods, P::List },
        { P::Company, Tok::employees, P::List },
        { P::Company, Tok::articles, P::List },
        { P::Company, Tok::location, P::Location, &XMLxaa::m_location, Table::Locaties },
        { P::List, Tok::customerSupplier, P::Relation, &XMLxaa::m_relation, Table::PosRelaties },
        { P::List, Tok::ledgerAccount, P::MasterRecord, &XMLxaa::m_ledger, Table::PosGrootboek },
        { P::List, Tok::basic, P::MasterRecord, &XMLxaa::m_other, Table::PosBasics },
        { P::List, Tok::vatCode, P::MasterRecord, &XMLxaa::m_other, Table::PosBTWcodes },
        { P::List, Tok::vatCodeDetail, P::MasterRecord, &XMLxaa::m_other, Table::PosBTWcodes },
        { P::List, Tok::period, P::MasterRecord, &XMLxaa::m_other, Table::PosPerioden },
        { P::List, Tok::employee, P::MasterRecord, &XMLxaa::m_other, Table::Medewerkers },
        { P::List, Tok::article, P::MasterRecord, &XMLxaa::m_other, Table::Artikelen },
        { P::Relation, Tok::streetAddress, P::RelationAddress, &XMLxaa::m_address, Table::PosAdressen },
        { P::Relation, Tok::postalAddress, P::RelationAddress, &XMLxaa::m_address, Table::PosAdressen },
        { P::Location, Tok::cashregister, P::CashRegister, &XMLxaa::m_register, Table::Kassaregisters },
        { P::Location, Tok::basic, P::LocationBasic, &XMLxaa::m_other, Table::PosBasics },
        { P::CashRegister, Tok::event, P::Event, &XMLxaa::m_event, Table::PosEvents },
        // A transaction carries nothing over from the one before it.
        { P::CashRegister, Tok::cashtransaction, P::Transaction, &XMLxaa::m_transaction, Table::Kassatransacties },
        { P::Transaction, Tok::ctLine, P::Line, &XMLxaa::m_line, Table::Kassatransactieregels },
        { P::Line, Tok::vat, P::LineDetail, &XMLxaa::m_vat, Table::PosBTWdetails },
        // The line's currency fills no row of its own.
        { P::Line, Tok::currency, P::LineDetail },
    };
    return kinds;
}

// Where a phase holds both records and fields, opened() is tried first, and the element counts as
// a field only when it opens nothing. onEnd later finds that field with tag().
void XMLxaa::onStart(Tok token, const SaxAttributes& attributes)
{
    switch (m_phase) {
    case XaaPhase::BeforeRoot:
        if (token == Tok::auditfile) {
            m_namespace = attributes.value("xmlns");
            m_endTag = false;
            m_phase = XaaPhase::Root;
        }
        return;
    case XaaPhase::Root:
    case XaaPhase::List:
        opened(token);
        return;
    case XaaPhase::Company:
        if (opened(token))
            return;
        if (token == Tok::openingBalance) {
            // The cash-register tables hold no journals and no opening balance.
            m_run.setStatus("OPENB");
        } else if (token == Tok::transactions) {
            m_run.setStatus("TRAN");
            m_run.setCount(0);
        } else {
            record(token);
        }
        return;
    case XaaPhase::Relation:
    case XaaPhase::Location:
    case XaaPhase::CashRegister:
        if (!opened(token))
            record(token);
        return;
    case XaaPhase::MasterRecord:
        // The elements of a change record are read as the master record's own.
        if (token != Tok::changeInfo)
            record(token);
        return;
    case XaaPhase::Transaction:
        // A block of the transaction ("payment", "discount", its "vat", ...)
        // is passed over whole: its fields are not the transaction's own.
        if (opened(token))
            return;
        // endTransactionField uses the same table, so a field added to it is let through here as
        // well.
        if (xaa::kTransactionFields.find(token))
            record(token);
        else
            skipElement();
        return;
    case XaaPhase::Line:
        if (opened(token))
            return;
        // "discount", "savings", "raise" and the like: not the line's own fields.
        if (xaa::kLineFields.find(token))
            record(token);
        else
            skipElement();
        return;
    default: // Header, CompanyAddress, RelationAddress, LocationBasic, Event and LineDetail collect every element
        record(token);
        return;
    }
}

// True means that the token was recognised, also when openRecord left the phase as it was because
// startRelations() declined the list.
bool XMLxaa::opened(Tok token)
{
    const Kind* kind = m_kinds.started(m_phase, token);
    if (kind)
        openRecord(*kind, token);
    return kind;
}

void XMLxaa::openRecord(const Kind& kind, Tok token)
{
    // The line's record is left alone here because its case below may reuse most of it.
    if (kind.record && kind.phase != XaaPhase::Line)
        (this->*kind.record).reset(kind.table);
    switch (kind.phase) {
    case XaaPhase::Header: {
        const std::string_view ns = m_namespace;
        // The last three characters: a namespace ending in "/3.2" gives "3.2", and one of three
        // characters or fewer is taken whole.
        m_header.set(Col::ADFtype, ns.size() > 3 ? ns.substr(ns.size() - 3) : ns);
        m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
        break;
    }
    case XaaPhase::CompanyAddress:
    case XaaPhase::RelationAddress:
        // The relation's number is the one endRelationField kept last, so it has to be read before
        // the address opens.
        m_address.set(Col::custSupID, kind.phase == XaaPhase::CompanyAddress ? xaf::kOwnAddress : m_relationId);
        m_address.set(Col::ADRESsoort, token == Tok::streetAddress ? "S" : "P");
        m_address.set(Col::ADRESstatus, "C");
        break;
    case XaaPhase::List:
        if (token == Tok::customersSuppliers && !startRelations())
            return;
        if (token == Tok::generalLedger)
            startGeneralLedger();
        break;
    case XaaPhase::Relation:
        m_relation.set(Col::CUSTstatus, "C");
        break;
    case XaaPhase::CashRegister:
        m_register.set(Col::locationName, m_locationName);
        break;
    case XaaPhase::Event:
        m_event.set(Col::locationName, m_locationName);
        m_event.set(Col::registerID, m_registerId);
        break;
    case XaaPhase::Transaction:
        m_transaction.set(Col::locationName, m_locationName);
        m_transaction.set(Col::registerID, m_registerId);
        m_carried.clear();
        m_lineStale = true;
        break;
    case XaaPhase::Line:
        // A line starts with the values of its transaction, register, location and company. While
        // none of them has changed, the previous line's record is kept and just its own columns
        // are dropped: of three plain lines in a transaction, the first builds the record and the
        // other two reuse it.
        if (!m_lineStale) {
            m_line.keepOnly(m_lineCarried);
            break;
        }
        m_line.reset(kind.table);
        m_line.set(Col::Trnr, m_carried.nr);
        m_line.set(Col::periodNumber, m_carried.periodNumber);
        m_line.set(Col::transID, m_carried.transID);
        m_line.set(Col::transType, m_carried.transType);
        m_line.set(Col::transDate, m_carried.transDate);
        m_line.set(Col::transTime, m_carried.transTime);
        m_line.set(Col::bookDate, m_carried.bookDate);
        m_line.set(Col::bookTime, m_carried.bookTime);
        m_line.set(Col::invoiceID, m_carried.invoiceID);
        m_line.set(Col::refID, m_carried.refID);
        m_line.set(Col::desc, m_carried.desc);
        m_line.set(Col::custSupID, m_carried.custSupID);
        m_line.set(Col::locationName, m_locationName);
        m_line.set(Col::registerID, m_registerId);
        m_line.set(Col::empID, m_carried.empID);
        stamp(m_line);
        // Taken after the stamp and before the line's own fields, so the mask covers just what is
        // shared. Taken later, it would let one line's amounts through to the next.
        m_lineCarried = m_line.mask();
        m_lineStale = false;
        break;
    case XaaPhase::LineDetail:
        // Both "vat" and "currency" open this phase; the flag keeps a currency from producing a
        // VAT detail.
        m_inVat = token == Tok::vat;
        if (m_inVat) {
            m_vat.set(Col::Trnr, m_transaction.get(Col::nr));
            m_vat.set(Col::nr, m_lineNr);
            m_vat.set(Col::Soort, "T");
            m_vat.set(Col::jrnID, m_transaction.get(Col::jrnID));
        }
        break;
    default:
        break;
    }
    m_phase = kind.phase;
}

void XMLxaa::onEnd(Tok token)
{
    // Read before clearTag() drops it. The field is stored first and the token then tested as the
    // end of the open record, so the last field is in the record before closeRecord writes it.
    const Tok field = tag();
    switch (m_phase) {
    case XaaPhase::BeforeRoot:
        return;
    case XaaPhase::Root:
        if (token == Tok::auditfile) {
            m_endTag = true;
            m_phase = XaaPhase::BeforeRoot;
        }
        return;
    case XaaPhase::List:
        // A list also ends at the end of a location inside it.
        if (token == Tok::location) {
            m_phase = XaaPhase::Company;
            return;
        }
        break;
    case XaaPhase::Header:
        clearTag();
        endHeaderField(field);
        break;
    case XaaPhase::Company:
        clearTag();
        endCompanyField(field);
        break;
    case XaaPhase::CompanyAddress:
        clearTag();
        endAddressField(field, false);
        break;
    case XaaPhase::Relation:
        clearTag();
        endRelationField(field);
        break;
    case XaaPhase::RelationAddress:
        clearTag();
        endAddressField(field, true);
        break;
    case XaaPhase::MasterRecord:
        clearTag();
        if (field != Tok::Unknown) {
            // A field's own end: "vatCode" inside a "vatCodeDetail" closes nothing.
            endMasterField(field);
            return;
        }
        break;
    case XaaPhase::Location:
        clearTag();
        endLocationField(field);
        break;
    case XaaPhase::LocationBasic:
        clearTag();
        setField(m_other, xaa::kMasterFields, field);
        break;
    case XaaPhase::CashRegister:
        clearTag();
        endRegisterField(field);
        break;
    case XaaPhase::Event:
        clearTag();
        endEventField(field);
        break;
    case XaaPhase::Transaction:
        clearTag();
        endTransactionField(field);
        break;
    case XaaPhase::Line:
        clearTag();
        endLineField(field);
        break;
    case XaaPhase::LineDetail:
        clearTag();
        endLineDetailField(field);
        break;
    default:
        return;
    }
    // Phase and token together pick the kind. MasterRecord needs both, as several kinds share that
    // phase and go to different tables.
    if (const Kind* kind = m_kinds.ended(m_phase, token))
        closeRecord(*kind);
}

void XMLxaa::closeRecord(const Kind& kind)
{
    m_phase = kind.list;
    switch (kind.phase) {
    // The header's record is still in use after its own end, because endCompanyField adds the
    // company's fields to it.
    case XaaPhase::Header:
    case XaaPhase::List:
        return;
    case XaaPhase::Company:
        insert(m_header);
        return;
    case XaaPhase::CompanyAddress:
        // Unlike a relation's address, which takes the common path below, this row gets no fiscal
        // year.
        m_address.set(Col::companyIdent, m_companyId);
        insert(m_address);
        return;
    case XaaPhase::Relation:
        if (m_relation.get(Col::custSupTp).empty())
            m_relation.set(Col::custSupTp, "B");
        break;
    case XaaPhase::Transaction:
        m_carried.transID.clear();
        m_lineStale = true;
        break;
    case XaaPhase::Line:
        insertLine(m_line); // stamped at its start
        m_run.countOne();
        return;
    case XaaPhase::LineDetail:
        // A VAT detail ends before its line does, so it goes to holdForLine() and not straight to
        // insert().
        if (kind.record && m_inVat) {
            stamp(m_vat);
            holdForLine(m_vat);
        }
        return;
    default:
        break;
    }
    // Kinds without a record, such as Company, List and a currency, must have returned by now,
    // since a null member pointer cannot be followed. A transaction's row is handed on here at its
    // end, after those of its lines.
    Record& row = this->*kind.record;
    stamp(row);
    insert(row);
    if (kind.phase == XaaPhase::Relation || kind.token == Tok::ledgerAccount)
        m_run.countOne();
}

void XMLxaa::endHeaderField(Tok field)
{
    if (!setField(m_header, xaa::kHeaderFields, field))
        return;
    // The year is trimmed just as the header's column is, so stamped rows agree with the header.
    // The version is appended to the software's name, "Kassa" and "2.1" giving "Kassa 2.1", which
    // relies on the name coming first.
    if (field == Tok::fiscalYear) {
        m_year = trimmedText();
        m_lineStale = true;
    } else if (field == Tok::softwareDesc)
        m_run.setSoftware(text());
    else if (field == Tok::softwareVersion)
        m_run.setSoftware(m_run.software() + " " + text());
}

void XMLxaa::endCompanyField(Tok field)
{
    if (field != Tok::companyIdent) {
        setField(m_header, xaa::kCompanyFields, field);
        return;
    }
    // With uniqueCompanyIdent the number in the file is passed over for one from the run; a blank
    // result of either kind gets the fallback.
    m_companyId = m_run.options().uniqueCompanyIdent ? m_run.nextUniqueCompanyIdent() : std::string(trimmedText());
    if (trimmed(m_companyId).empty())
        m_companyId = m_run.fallbackCompanyIdent();
    m_header.set(Col::companyIdent, m_companyId);
    m_lineStale = true;
}

void XMLxaa::endAddressField(Tok field, bool relation)
{
    if (field == Tok::country)
        m_address.set(Col::country, relation ? codes::sLand(text()) : text());
    else
        setField(m_address, xaf::kAddressFields, field);
}

// The kept number is trimmed like the column itself, so addresses carry the same number as their
// relation.
void XMLxaa::endRelationField(Tok field)
{
    if (setField(m_relation, xaa::kRelationFields, field) && field == Tok::custSupID)
        m_relationId = trimmedText();
}

// The element's name decides which record is filled. Trying the ledger table first takes nothing
// from m_other, because the two tables have no element in common; periodNumber is set apart so
// that it goes through period().
void XMLxaa::endMasterField(Tok field)
{
    if (setField(m_ledger, xaa::kLedgerFields, field))
        return;
    if (field == Tok::periodNumber)
        m_other.set(Col::periodNumber, period());
    else
        setField(m_other, xaa::kMasterFields, field);
}

// Registers, events, transactions and lines copy the name when they open, so it must precede them
// in the file; the flag makes the next line pick up the new one.
void XMLxaa::endLocationField(Tok field)
{
    if (setField(m_location, xaa::kLocationFields, field) && field == Tok::Name) {
        m_locationName = text();
        m_lineStale = true;
    }
}

void XMLxaa::endRegisterField(Tok field)
{
    if (setField(m_register, xaa::kRegisterFields, field) && field == Tok::registerID) {
        m_registerId = text();
        m_lineStale = true;
    }
}

void XMLxaa::endEventField(Tok field)
{
    setField(m_event, xaa::kEventFields, field);
}

// Gives the place in m_carried for a column, or null when lines do not take it over. The period
// number is not among them because endTransactionField stores it itself, after period().
std::string* XMLxaa::carriedValue(Col column)
{
    switch (column) {
    case Col::nr:
        return &m_carried.nr;
    case Col::transID:
        return &m_carried.transID;
    case Col::transType:
        return &m_carried.transType;
    case Col::desc:
        return &m_carried.desc;
    case Col::transDate:
        return &m_carried.transDate;
    case Col::transTime:
        return &m_carried.transTime;
    case Col::bookDate:
        return &m_carried.bookDate;
    case Col::bookTime:
        return &m_carried.bookTime;
    case Col::invoiceID:
        return &m_carried.invoiceID;
    case Col::refID:
        return &m_carried.refID;
    case Col::empID:
        return &m_carried.empID;
    case Col::custSupID:
        return &m_carried.custSupID;
    default:
        return nullptr;
    }
}

void XMLxaa::endTransactionField(Tok field)
{
    if (field == Tok::periodNumber) {
        m_carried.periodNumber = period();
        m_transaction.set(Col::periodNumber, m_carried.periodNumber);
        m_lineStale = true;
        return;
    }
    if (const ElementField* row = setField(m_transaction, xaa::kTransactionFields, field)) {
        // Fields the lines started after them carry too.
        if (std::string* carried = carriedValue(row->column)) {
            carried->assign(text());
            m_lineStale = true;
        }
    }
}

void XMLxaa::endLineField(Tok field)
{
    const ElementField* row = setField(m_line, xaa::kLineFields, field);
    if (!row)
        return;
    if (field == Tok::nr)
        m_lineNr = text();
    markIfCarried(row->column);
}

// A line may overwrite a value it took over. With empID "7" on the transaction and "9" on one
// line, keepOnly() would hand "9" to the next line; marking the record stale rebuilds it with "7".
void XMLxaa::markIfCarried(Col column)
{
    // A negative slot, for a column the table lacks, must be ruled out before the shift, which
    // also needs slots below 64.
    const int slot = columnSlot(m_line.table(), column);
    if (slot >= 0 && (m_lineCarried & (std::uint64_t { 1 } << slot)))
        m_lineStale = true;
}

// The VAT's fields go to the line and to the VAT detail.
void XMLxaa::endLineDetailField(Tok field)
{
    // The VAT's columns are none of those a line carries.
    const ElementField* row = setField(m_line, xaa::kVatFields, field);
    // The entry found for the line is used again, so line and detail get the value by the same
    // rule; inside a "currency" the detail is left alone.
    if (row && m_inVat)
        setField(m_vat, *row);
}

} // namespace tallyrin::import
