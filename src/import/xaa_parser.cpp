// XAA: the header and company, the company's addresses, customers and
// suppliers, the master-data lists, and the locations with their cash
// registers, events, cash transactions and lines.

#include "import/xaa_parser.h"

#include "core/code_lookups.h"
#include "core/string_helpers.h"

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
    case 0:
        if (token == Tok::auditfile) {
            m_namespace = attributes.value("xmlns");
            m_endTag = false;
            m_phase = 1;
        }
        return;
    case 1:
        if (token == Tok::header) {
            m_header.reset(Table::PosAlgemeen);
            const std::string_view ns = m_namespace;
            m_header.set(Col::ADFtype, ns.size() > 3 ? ns.substr(ns.size() - 3) : ns);
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            m_phase = 2;
        } else if (token == Tok::company) {
            m_phase = 3;
        }
        return;
    case 3:
        startInCompany(token);
        return;
    case 5:
        if (token == Tok::customerSupplier) {
            m_relation.reset(Table::PosRelaties);
            m_relation.set(Col::CUSTstatus, "C");
            m_phase = 6;
        } else {
            startMasterRecord(token);
        }
        return;
    case 6:
        if (token == Tok::streetAddress || token == Tok::postalAddress) {
            m_address.reset(Table::PosAdressen);
            m_address.set(Col::custSupID, m_relationId);
            m_address.set(Col::ADRESsoort, token == Tok::streetAddress ? "S" : "P");
            m_address.set(Col::ADRESstatus, "C");
            m_phase = 7;
        } else {
            record(token);
        }
        return;
    case 8:
        // The elements of a change record are read as the master record's own.
        if (token != Tok::changeInfo)
            record(token);
        return;
    case 9:
        if (token == Tok::cashregister) {
            m_register.reset(Table::Kassaregisters);
            m_register.set(Col::locationName, m_locationName);
            m_phase = 10;
        } else {
            record(token);
        }
        return;
    case 10:
        if (token == Tok::event) {
            m_event.reset(Table::PosEvents);
            m_event.set(Col::locationName, m_locationName);
            m_event.set(Col::registerID, m_registerId);
            m_phase = 11;
        } else if (token == Tok::cashtransaction) {
            startTransaction();
        } else {
            record(token);
        }
        return;
    case 14:
        if (token == Tok::ctLine)
            startLine();
        else
            record(token);
        return;
    case 15:
        if (token == Tok::vat) {
            m_vat.reset(Table::PosBTWdetails);
            m_vat.set(Col::Trnr, m_transaction.get(Col::nr));
            m_vat.set(Col::nr, m_lineNr);
            m_vat.set(Col::Soort, "T");
            m_vat.set(Col::jrnID, m_transaction.get(Col::jrnID));
            m_inVat = true;
            m_phase = 16;
        } else if (token == Tok::currency) {
            m_inVat = false;
            m_phase = 16;
        } else {
            record(token);
        }
        return;
    case 2:
    case 4:
    case 7:
    case 11:
    case 16:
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
        m_phase = 4;
        return;
    case Tok::customersSuppliers:
        if (startRelations())
            m_phase = 5;
        return;
    case Tok::generalLedger:
        startGeneralLedger();
        m_phase = 5;
        return;
    case Tok::basics:
    case Tok::vatCodes:
    case Tok::vatCodeDetails:
    case Tok::periods:
    case Tok::employees:
    case Tok::articles:
        m_phase = 5;
        return;
    case Tok::location:
        m_location.reset(Table::Locaties);
        m_phase = 9;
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
        m_phase = 8;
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
    m_phase = 8;
}

// A transaction carries nothing over from the one before it.
void XMLxaa::startTransaction()
{
    m_transaction.reset(Table::Kassatransacties);
    m_transaction.set(Col::locationName, m_locationName);
    m_transaction.set(Col::registerID, m_registerId);
    m_carried.clear();
    m_phase = 14;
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
    m_phase = 15;
}

void XMLxaa::onEnd(Tok token)
{
    const Tok field = tag();
    switch (m_phase) {
    case 1:
        if (token == Tok::auditfile) {
            m_endTag = true;
            m_phase = 0;
        }
        return;
    case 2:
        clearTag();
        endHeaderField(field);
        if (token == Tok::header)
            m_phase = 1;
        return;
    case 3:
        clearTag();
        endCompanyField(field);
        if (token == Tok::company) {
            insert(m_header);
            m_phase = 1;
        }
        return;
    case 4:
        clearTag();
        endAddressField(field, false);
        if (token == Tok::streetAddress || token == Tok::postalAddress) {
            m_address.set(Col::companyIdent, m_companyId);
            insert(m_address);
            m_phase = 3;
        }
        return;
    case 5:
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
            m_phase = 3;
            return;
        default:
            return;
        }
    case 6:
        clearTag();
        endRelationField(field);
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
        clearTag();
        endAddressField(field, true);
        if (token == Tok::streetAddress || token == Tok::postalAddress) {
            stamp(m_address);
            insert(m_address);
            m_phase = 6;
        }
        return;
    case 8:
        clearTag();
        if (field != Tok::Unknown) {
            // A field's own end: "vatCode" inside a "vatCodeDetail" closes nothing.
            endMasterField(field);
            return;
        }
        endMasterRecord(token);
        return;
    case 9:
        clearTag();
        endLocationField(field);
        if (token == Tok::location) {
            stamp(m_location);
            insert(m_location);
            m_phase = 3;
        }
        return;
    case 10:
        clearTag();
        endRegisterField(field);
        if (token == Tok::cashregister) {
            m_phase = 9;
            stamp(m_register);
            insert(m_register);
        }
        return;
    case 11:
        clearTag();
        endEventField(field);
        if (token == Tok::event) {
            stamp(m_event);
            insert(m_event);
            m_phase = 10;
        }
        return;
    case 14:
        clearTag();
        endTransactionField(field);
        if (token == Tok::cashtransaction) {
            m_carried.transID.clear();
            stamp(m_transaction);
            insert(m_transaction);
            m_phase = 10;
        }
        return;
    case 15:
        clearTag();
        endLineField(field);
        if (token == Tok::ctLine) {
            stamp(m_line);
            insert(m_line);
            m_run.countOne();
            m_phase = 14;
        }
        return;
    case 16:
        clearTag();
        endLineDetailField(field);
        if (token == Tok::currency) {
            m_phase = 15;
        } else if (token == Tok::vat) {
            if (m_inVat) {
                stamp(m_vat);
                insert(m_vat);
            }
            m_phase = 15;
        }
        return;
    default:
        return;
    }
}

void XMLxaa::endHeaderField(Tok field)
{
    switch (field) {
    case Tok::fiscalYear:
        m_year = trimmedText();
        m_header.set(Col::fiscalYear, m_year);
        return;
    case Tok::startDate:
        m_header.set(Col::startDate, text());
        return;
    case Tok::endDate:
        m_header.set(Col::endDate, text());
        return;
    case Tok::curCode:
        m_header.set(Col::curCode, text());
        return;
    case Tok::dateCreated:
        m_header.set(Col::dateCreated, text());
        return;
    case Tok::compID:
        m_header.set(Col::compID, text());
        return;
    case Tok::softwareDesc:
        m_header.set(Col::softwareDesc, text());
        m_run.setSoftware(text());
        return;
    case Tok::softwareVersion:
        m_header.set(Col::softwareVersion, text());
        m_run.setSoftware(m_run.software() + " " + text());
        return;
    default:
        return;
    }
}

void XMLxaa::endCompanyField(Tok field)
{
    switch (field) {
    case Tok::companyIdent:
        m_companyId = m_run.options().uniqueCompanyIdent ? m_run.nextUniqueCompanyIdent() : std::string(trimmedText());
        if (trimmed(m_companyId).empty())
            m_companyId = m_run.fallbackCompanyIdent();
        m_header.set(Col::companyIdent, m_companyId);
        return;
    case Tok::companyName:
        m_header.set(Col::companyName, text());
        return;
    case Tok::taxRegistrationCountry:
        m_header.set(Col::taxRegistrationCountry, text());
        return;
    case Tok::taxRegIdent:
        m_header.set(Col::taxRegIdent, text());
        return;
    default:
        return;
    }
}

void XMLxaa::endAddressField(Tok field, bool relation)
{
    if (const auto column = xaf::plainAddressColumn(field))
        m_address.set(*column, text());
    else if (field == Tok::country)
        m_address.set(Col::country, relation ? codes::sLand(text()) : text());
}

void XMLxaa::endRelationField(Tok field)
{
    Col column;
    switch (field) {
    case Tok::custSupID:
        m_relationId = trimmedText();
        m_relation.set(Col::custSupID, m_relationId);
        return;
    case Tok::custSupName:
        column = Col::custSupName;
        break;
    case Tok::contact:
        column = Col::contact;
        break;
    case Tok::telephone:
        column = Col::telephone;
        break;
    case Tok::fax:
        column = Col::fax;
        break;
    case Tok::eMail:
        column = Col::eMail;
        break;
    case Tok::website:
        column = Col::website;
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
    default:
        // relationshipID, custSupGrpID and the limits: the table has no place for them.
        return;
    }
    m_relation.set(column, text());
}

void XMLxaa::endMasterField(Tok field)
{
    Col column;
    switch (field) {
    case Tok::accID:
        m_ledger.set(Col::accID, trimmedText());
        return;
    case Tok::accDesct:
    case Tok::accDesc:
        m_ledger.set(Col::accDesc, text());
        return;
    case Tok::accTp:
        m_ledger.set(Col::accTp, text());
        return;
    case Tok::taxoRef:
        m_ledger.set(Col::taxoRef, text());
        return;
    case Tok::entryPointRef:
        m_ledger.set(Col::entryPointRef, text());
        return;
    case Tok::conceptRef:
        m_ledger.set(Col::conceptRef, text());
        return;
    case Tok::periodNumber:
        m_other.set(Col::periodNumber, period());
        return;
    case Tok::basicType:
        column = Col::basicType;
        break;
    case Tok::basicID:
        column = Col::basicID;
        break;
    case Tok::basicDesc:
        column = Col::basicDesc;
        break;
    case Tok::predefinedBasicID:
        column = Col::predefinedBasicID;
        break;
    case Tok::vatID:
    case Tok::vatCode:
        column = Col::vatID;
        break;
    case Tok::vatDesc:
        column = Col::vatDesc;
        break;
    case Tok::vatToPayAccID:
        column = Col::vatToPayAccID;
        break;
    case Tok::vatToClaimAccID:
        column = Col::vatToClaimAccID;
        break;
    case Tok::standardVatCode:
        column = Col::standardVatCode;
        break;
    case Tok::periodDesc:
        column = Col::periodDesc;
        break;
    case Tok::startDatePeriod:
        column = Col::startDatePeriod;
        break;
    case Tok::startTimePeriod:
        column = Col::startTimePeriod;
        break;
    case Tok::endDatePeriod:
        column = Col::endDatePeriod;
        break;
    case Tok::endTimePeriod:
        column = Col::endTimePeriod;
        break;
    case Tok::empID:
        column = Col::empID;
        break;
    case Tok::dateOfEntry:
        column = Col::dateOfEntry;
        break;
    case Tok::timeOfEntry:
        column = Col::timeOfEntry;
        break;
    case Tok::FirstName:
        column = Col::firstName;
        break;
    case Tok::surname:
        column = Col::surname;
        break;
    case Tok::roleType:
        column = Col::roleType;
        break;
    case Tok::artID:
        column = Col::artID;
        break;
    case Tok::artGroupID:
        column = Col::artGroupID;
        break;
    case Tok::artDesc:
        column = Col::artDesc;
        break;
    default:
        return;
    }
    m_other.set(column, text());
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
    m_phase = 5;
}

void XMLxaa::endLocationField(Tok field)
{
    if (field == Tok::Name) {
        m_locationName = text();
        m_location.set(Col::name, text());
    } else if (const auto column = xaf::plainAddressColumn(field)) {
        m_location.set(*column, text());
    } else if (field == Tok::country) {
        m_location.set(Col::country, text());
    }
}

void XMLxaa::endRegisterField(Tok field)
{
    switch (field) {
    case Tok::registerID:
        m_registerId = text();
        m_register.set(Col::registerID, text());
        return;
    case Tok::regDesc:
        m_register.set(Col::regDesc, text());
        return;
    case Tok::totTransAmntIn:
        m_register.set(Col::totTransAmntIn, text());
        return;
    case Tok::totTransAmntEx:
        m_register.set(Col::totTransAmntEx, text());
        return;
    default:
        return;
    }
}

void XMLxaa::endEventField(Tok field)
{
    Col column;
    switch (field) {
    case Tok::eventID:
        column = Col::eventID;
        break;
    case Tok::eventType:
        column = Col::eventType;
        break;
    case Tok::transID:
        column = Col::transID;
        break;
    case Tok::empID:
        column = Col::empID;
        break;
    case Tok::eventDate:
        column = Col::eventDate;
        break;
    case Tok::eventTime:
        column = Col::eventTime;
        break;
    case Tok::eventText:
        column = Col::eventText;
        break;
    default:
        return;
    }
    m_event.set(column, text());
}

void XMLxaa::endTransactionField(Tok field)
{
    // Fields the lines started after them carry too.
    std::string* carried = nullptr;
    Col column;
    switch (field) {
    case Tok::nr:
        column = Col::nr;
        carried = &m_carried.nr;
        break;
    case Tok::transID:
        column = Col::transID;
        carried = &m_carried.transID;
        break;
    case Tok::transType:
        column = Col::transType;
        carried = &m_carried.transType;
        break;
    case Tok::desc:
        column = Col::desc;
        carried = &m_carried.desc;
        break;
    case Tok::periodNumber:
        m_carried.periodNumber = period();
        m_transaction.set(Col::periodNumber, m_carried.periodNumber);
        return;
    case Tok::transDate:
        column = Col::transDate;
        carried = &m_carried.transDate;
        break;
    case Tok::transTime:
        column = Col::transTime;
        carried = &m_carried.transTime;
        break;
    case Tok::bookDate:
        column = Col::bookDate;
        carried = &m_carried.bookDate;
        break;
    case Tok::bookTime:
        column = Col::bookTime;
        carried = &m_carried.bookTime;
        break;
    case Tok::invoiceID:
        column = Col::invoiceID;
        carried = &m_carried.invoiceID;
        break;
    case Tok::refID:
        column = Col::refID;
        carried = &m_carried.refID;
        break;
    case Tok::empID:
        column = Col::empID;
        carried = &m_carried.empID;
        break;
    case Tok::custSupID:
        column = Col::custSupID;
        carried = &m_carried.custSupID;
        break;
    case Tok::transAmntIn:
        column = Col::transAmntIn;
        break;
    case Tok::transAmntEx:
        column = Col::transAmntEx;
        break;
    case Tok::totVatAmnt:
        column = Col::totVatAmnt;
        break;
    case Tok::totDscAmnt:
        column = Col::totDscAmnt;
        break;
    case Tok::totRaiseAmnt:
        column = Col::totRaiseAmnt;
        break;
    case Tok::totPaidAmnt:
        column = Col::totPaidAmnt;
        break;
    case Tok::amntTp:
        column = Col::amntTp;
        break;
    case Tok::jrnID:
        column = Col::jrnID;
        break;
    default:
        return;
    }
    m_transaction.set(column, text());
    if (carried)
        carried->assign(text());
}

void XMLxaa::endLineField(Tok field)
{
    Col column;
    switch (field) {
    case Tok::nr:
        m_lineNr = text();
        m_line.set(Col::nr, text());
        return;
    case Tok::lineType:
        column = Col::lineType;
        break;
    case Tok::artGroupID:
        column = Col::artGroupID;
        break;
    case Tok::artID:
        column = Col::artID;
        break;
    case Tok::qnt:
        column = Col::qnt;
        break;
    case Tok::lineAmntIn:
        column = Col::lineAmntIn;
        break;
    case Tok::lineAmntEx:
        column = Col::lineAmntEx;
        break;
    case Tok::amntTp:
        column = Col::amntTp;
        break;
    case Tok::ppu:
        column = Col::ppu;
        break;
    case Tok::costPrice:
        column = Col::costPrice;
        break;
    case Tok::costObjID:
        column = Col::costObjID;
        break;
    case Tok::projID:
        column = Col::projID;
        break;
    case Tok::empID:
        column = Col::empID;
        break;
    case Tok::lineAmntInAccID:
        column = Col::lineAmntInAccID;
        break;
    case Tok::stockAccID:
        column = Col::stockAccID;
        break;
    case Tok::costPriceAccID:
        column = Col::costPriceAccID;
        break;
    case Tok::cashTransLineDescr:
        column = Col::cashTransLineDescr;
        break;
    case Tok::lineDate:
        column = Col::lineDate;
        break;
    case Tok::lineTime:
        column = Col::lineTime;
        break;
    case Tok::jrnID:
        column = Col::jrnID;
        break;
    case Tok::RGSRefExt:
        column = Col::RGSRefExt;
        break;
    default:
        return;
    }
    m_line.set(column, text());
}

// The currency's fields have no place in the line's table; the VAT's go to the
// line and to the VAT detail.
void XMLxaa::endLineDetailField(Tok field)
{
    Col column;
    switch (field) {
    case Tok::vatID:
        column = Col::vatID;
        break;
    case Tok::vatPerc:
        column = Col::vatPerc;
        break;
    case Tok::vatAmnt:
        column = Col::vatAmnt;
        break;
    case Tok::vatAmntTp:
        column = Col::vatAmntTp;
        break;
    default:
        return;
    }
    m_line.set(column, text());
    if (m_inVat)
        m_vat.set(column, text());
}

} // namespace tallyrin::import
