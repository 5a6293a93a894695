// XAA: the header and company, the company's addresses, customers and
// suppliers, the master-data lists, and the locations with their cash
// registers, events, cash transactions and lines.

#include "import/xaa_parser.h"

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "import/xaa_fields.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

void XMLxaa::Carried::clear()
{
    for (std::string* s : { &nr, &periodNumber, &transDate, &empID, &transID, &transType, &transTime, &bookDate,
             &bookTime, &invoiceID, &refID, &desc, &custSupID })
        s->clear();
}

XMLxaa::XMLxaa(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows)
{
}

void XMLxaa::stamp(Record& record)
{
    record.set(Col::companyIdent, m_companyId);
    record.set(Col::fiscalYear, m_year);
}

const std::string& XMLxaa::period()
{
    if (m_run.options().periodPrefix)
        m_scratch = codes::sPeriode(text());
    else
        m_scratch = text();
    return m_scratch;
}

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
        if (token == Tok::header) {
            m_header.reset(Table::PosAlgemeen);
            const std::string_view ns = m_namespace;
            m_header.set(Col::ADFtype, ns.size() > 3 ? ns.substr(ns.size() - 3) : ns);
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            m_phase = XaaPhase::Header;
        } else if (token == Tok::company) {
            m_phase = XaaPhase::Company;
        }
        return;
    case XaaPhase::Company:
        startInCompany(token);
        return;
    case XaaPhase::List:
        if (token == Tok::customerSupplier) {
            m_relation.reset(Table::PosRelaties);
            m_relation.set(Col::CUSTstatus, "C");
            m_phase = XaaPhase::Relation;
        } else {
            startMasterRecord(token);
        }
        return;
    case XaaPhase::Relation:
        if (token == Tok::streetAddress || token == Tok::postalAddress) {
            m_address.reset(Table::PosAdressen);
            m_address.set(Col::custSupID, m_relationId);
            m_address.set(Col::ADRESsoort, token == Tok::streetAddress ? "S" : "P");
            m_address.set(Col::ADRESstatus, "C");
            m_phase = XaaPhase::RelationAddress;
        } else {
            record(token);
        }
        return;
    case XaaPhase::MasterRecord:
        // The elements of a change record are read as the master record's own.
        if (token != Tok::changeInfo)
            record(token);
        return;
    case XaaPhase::Location:
        if (token == Tok::cashregister) {
            m_register.reset(Table::Kassaregisters);
            m_register.set(Col::locationName, m_locationName);
            m_phase = XaaPhase::CashRegister;
        } else if (token == Tok::basic) {
            m_other.reset(Table::PosBasics);
            m_phase = XaaPhase::LocationBasic;
        } else {
            record(token);
        }
        return;
    case XaaPhase::CashRegister:
        if (token == Tok::event) {
            m_event.reset(Table::PosEvents);
            m_event.set(Col::locationName, m_locationName);
            m_event.set(Col::registerID, m_registerId);
            m_phase = XaaPhase::Event;
        } else if (token == Tok::cashtransaction) {
            startTransaction();
        } else {
            record(token);
        }
        return;
    case XaaPhase::Transaction:
        // A block of the transaction ("payment", "discount", its "vat", ...)
        // is passed over whole: its fields are not the transaction's own.
        if (token == Tok::ctLine)
            startLine();
        else if (xaa::kTransactionFields.find(token))
            record(token);
        else
            skipElement();
        return;
    case XaaPhase::Line:
        if (token == Tok::vat) {
            m_vat.reset(Table::PosBTWdetails);
            m_vat.set(Col::Trnr, m_transaction.get(Col::nr));
            m_vat.set(Col::nr, m_lineNr);
            m_vat.set(Col::Soort, "T");
            m_vat.set(Col::jrnID, m_transaction.get(Col::jrnID));
            m_inVat = true;
            m_phase = XaaPhase::LineDetail;
        } else if (token == Tok::currency) {
            m_inVat = false;
            m_phase = XaaPhase::LineDetail;
        } else if (xaa::kLineFields.find(token)) {
            record(token);
        } else {
            // "discount", "savings", "raise" and the like: not the line's own fields.
            skipElement();
        }
        return;
    case XaaPhase::Header:
    case XaaPhase::CompanyAddress:
    case XaaPhase::RelationAddress:
    case XaaPhase::LocationBasic:
    case XaaPhase::Event:
    case XaaPhase::LineDetail:
        record(token);
        return;
    default:
        return;
    }
}

void XMLxaa::startInCompany(Tok token)
{
    switch (token) {
    case Tok::streetAddress:
    case Tok::postalAddress:
        m_address.reset(Table::PosAdressen);
        m_address.set(Col::custSupID, xaf::kOwnAddress);
        m_address.set(Col::ADRESsoort, token == Tok::streetAddress ? "S" : "P");
        m_address.set(Col::ADRESstatus, "C");
        m_phase = XaaPhase::CompanyAddress;
        return;
    case Tok::customersSuppliers:
        if (startRelations())
            m_phase = XaaPhase::List;
        return;
    case Tok::generalLedger:
        startGeneralLedger();
        m_phase = XaaPhase::List;
        return;
    case Tok::basics:
    case Tok::vatCodes:
    case Tok::vatCodeDetails:
    case Tok::periods:
    case Tok::employees:
    case Tok::articles:
        m_phase = XaaPhase::List;
        return;
    case Tok::location:
        m_location.reset(Table::Locaties);
        m_phase = XaaPhase::Location;
        return;
    case Tok::openingBalance:
        // The cash-register tables hold no journals and no opening balance.
        m_run.setStatus("OPENB");
        return;
    case Tok::transactions:
        m_run.setStatus("TRAN");
        m_run.setCount(0);
        return;
    default:
        record(token);
        return;
    }
}

void XMLxaa::startMasterRecord(Tok token)
{
    Table table;
    switch (token) {
    case Tok::ledgerAccount:
        m_ledger.reset(Table::PosGrootboek);
        m_phase = XaaPhase::MasterRecord;
        return;
    case Tok::basic:
        table = Table::PosBasics;
        break;
    case Tok::vatCode:
    case Tok::vatCodeDetail:
        table = Table::PosBTWcodes;
        break;
    case Tok::period:
        table = Table::PosPerioden;
        break;
    case Tok::employee:
        table = Table::Medewerkers;
        break;
    case Tok::article:
        table = Table::Artikelen;
        break;
    default:
        return;
    }
    m_other.reset(table);
    m_phase = XaaPhase::MasterRecord;
}

// A transaction carries nothing over from the one before it.
void XMLxaa::startTransaction()
{
    m_transaction.reset(Table::Kassatransacties);
    m_transaction.set(Col::locationName, m_locationName);
    m_transaction.set(Col::registerID, m_registerId);
    m_carried.clear();
    m_phase = XaaPhase::Transaction;
}

void XMLxaa::startLine()
{
    m_line.reset(Table::Kassatransactieregels);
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
    m_phase = XaaPhase::Line;
}

void XMLxaa::onEnd(Tok token)
{
    const Tok field = tag();
    switch (m_phase) {
    case XaaPhase::Root:
        if (token == Tok::auditfile) {
            m_endTag = true;
            m_phase = XaaPhase::BeforeRoot;
        }
        return;
    case XaaPhase::Header:
        clearTag();
        endHeaderField(field);
        if (token == Tok::header)
            m_phase = XaaPhase::Root;
        return;
    case XaaPhase::Company:
        clearTag();
        endCompanyField(field);
        if (token == Tok::company) {
            insert(m_header);
            m_phase = XaaPhase::Root;
        }
        return;
    case XaaPhase::CompanyAddress:
        clearTag();
        endAddressField(field, false);
        if (token == Tok::streetAddress || token == Tok::postalAddress) {
            m_address.set(Col::companyIdent, m_companyId);
            insert(m_address);
            m_phase = XaaPhase::Company;
        }
        return;
    case XaaPhase::List:
        switch (token) {
        case Tok::customersSuppliers:
        case Tok::generalLedger:
        case Tok::basics:
        case Tok::vatCodes:
        case Tok::vatCodeDetails:
        case Tok::periods:
        case Tok::employees:
        case Tok::articles:
        case Tok::location:
            m_phase = XaaPhase::Company;
            return;
        default:
            return;
        }
    case XaaPhase::Relation:
        clearTag();
        endRelationField(field);
        if (token == Tok::customerSupplier) {
            if (m_relation.get(Col::custSupTp).empty())
                m_relation.set(Col::custSupTp, "B");
            stamp(m_relation);
            insert(m_relation);
            m_run.countOne();
            m_phase = XaaPhase::List;
        }
        return;
    case XaaPhase::RelationAddress:
        clearTag();
        endAddressField(field, true);
        if (token == Tok::streetAddress || token == Tok::postalAddress) {
            stamp(m_address);
            insert(m_address);
            m_phase = XaaPhase::Relation;
        }
        return;
    case XaaPhase::MasterRecord:
        clearTag();
        if (field != Tok::Unknown) {
            // A field's own end: "vatCode" inside a "vatCodeDetail" closes nothing.
            endMasterField(field);
            return;
        }
        endMasterRecord(token);
        return;
    case XaaPhase::Location:
        clearTag();
        endLocationField(field);
        if (token == Tok::location) {
            stamp(m_location);
            insert(m_location);
            m_phase = XaaPhase::Company;
        }
        return;
    case XaaPhase::LocationBasic:
        clearTag();
        setField(m_other, xaa::kMasterFields, field);
        if (token == Tok::basic) {
            stamp(m_other);
            insert(m_other);
            m_phase = XaaPhase::Location;
        }
        return;
    case XaaPhase::CashRegister:
        clearTag();
        endRegisterField(field);
        if (token == Tok::cashregister) {
            m_phase = XaaPhase::Location;
            stamp(m_register);
            insert(m_register);
        }
        return;
    case XaaPhase::Event:
        clearTag();
        endEventField(field);
        if (token == Tok::event) {
            stamp(m_event);
            insert(m_event);
            m_phase = XaaPhase::CashRegister;
        }
        return;
    case XaaPhase::Transaction:
        clearTag();
        endTransactionField(field);
        if (token == Tok::cashtransaction) {
            m_carried.transID.clear();
            stamp(m_transaction);
            insert(m_transaction);
            m_phase = XaaPhase::CashRegister;
        }
        return;
    case XaaPhase::Line:
        clearTag();
        endLineField(field);
        if (token == Tok::ctLine) {
            stamp(m_line);
            insertLine(m_line);
            m_run.countOne();
            m_phase = XaaPhase::Transaction;
        }
        return;
    case XaaPhase::LineDetail:
        clearTag();
        endLineDetailField(field);
        if (token == Tok::currency) {
            m_phase = XaaPhase::Line;
        } else if (token == Tok::vat) {
            if (m_inVat) {
                stamp(m_vat);
                holdForLine(m_vat);
            }
            m_phase = XaaPhase::Line;
        }
        return;
    default:
        return;
    }
}

void XMLxaa::endHeaderField(Tok field)
{
    if (!setField(m_header, xaa::kHeaderFields, field))
        return;
    if (field == Tok::fiscalYear)
        m_year = trimmedText();
    else if (field == Tok::softwareDesc)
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
    m_companyId = m_run.options().uniqueCompanyIdent ? m_run.nextUniqueCompanyIdent() : std::string(trimmedText());
    if (trimmed(m_companyId).empty())
        m_companyId = m_run.fallbackCompanyIdent();
    m_header.set(Col::companyIdent, m_companyId);
}

void XMLxaa::endAddressField(Tok field, bool relation)
{
    if (field == Tok::country)
        m_address.set(Col::country, relation ? codes::sLand(text()) : text());
    else
        setField(m_address, xaf::kAddressFields, field);
}

void XMLxaa::endRelationField(Tok field)
{
    if (setField(m_relation, xaa::kRelationFields, field) && field == Tok::custSupID)
        m_relationId = trimmedText();
}

void XMLxaa::endMasterField(Tok field)
{
    if (setField(m_ledger, xaa::kLedgerFields, field))
        return;
    if (field == Tok::periodNumber)
        m_other.set(Col::periodNumber, period());
    else
        setField(m_other, xaa::kMasterFields, field);
}

void XMLxaa::endMasterRecord(Tok token)
{
    Record* record = &m_other;
    switch (token) {
    case Tok::ledgerAccount:
        record = &m_ledger;
        break;
    case Tok::basic:
    case Tok::vatCode:
    case Tok::vatCodeDetail:
    case Tok::period:
    case Tok::employee:
    case Tok::article:
        break;
    default:
        return;
    }
    stamp(*record);
    insert(*record);
    if (token == Tok::ledgerAccount)
        m_run.countOne();
    m_phase = XaaPhase::List;
}

void XMLxaa::endLocationField(Tok field)
{
    if (setField(m_location, xaa::kLocationFields, field) && field == Tok::Name)
        m_locationName = text();
}

void XMLxaa::endRegisterField(Tok field)
{
    if (setField(m_register, xaa::kRegisterFields, field) && field == Tok::registerID)
        m_registerId = text();
}

void XMLxaa::endEventField(Tok field)
{
    setField(m_event, xaa::kEventFields, field);
}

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
        return;
    }
    if (const ElementField* row = setField(m_transaction, xaa::kTransactionFields, field)) {
        // Fields the lines started after them carry too.
        if (std::string* carried = carriedValue(row->column))
            carried->assign(text());
    }
}

void XMLxaa::endLineField(Tok field)
{
    if (setField(m_line, xaa::kLineFields, field) && field == Tok::nr)
        m_lineNr = text();
}

// The VAT's fields go to the line and to the VAT detail.
void XMLxaa::endLineDetailField(Tok field)
{
    const ElementField* row = setField(m_line, xaa::kVatFields, field);
    if (row && m_inVat)
        setField(m_vat, *row);
}

} // namespace tallyrin::import
