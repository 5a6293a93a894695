/*
 * Drives the reading of an auditfile for the XAF 3 and XAF 4 parsers: each start and end event
 * goes to the master data or the ledger part according to m_phase, and the derived classes call
 * back into the shared steps here with their own field tables. A start resets a record or has the
 * element's text collected; an end stores that text, and the end of a whole item stamps the row
 * with company and year and inserts it. Values that later rows repeat are kept in members, so the
 * steps depend on the order of the elements.
 */
#include "import/xaf_parser.h"

#include "core/code_lookups.h"
#include "core/text_value.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

void XafParser::onStart(Tok token, const SaxAttributes& attributes)
{
    m_announced.start(token, m_run.laterPart);
    // This comparison relies on the order of XafPhase: each master data phase has to be declared
    // before OpeningBalance and each ledger phase from it onwards. The same test in onEnd must
    // agree.
    if (m_phase >= XafPhase::OpeningBalance)
        startLedgerPart(token);
    else
        startMasterData(token, attributes);
    // Comes after the phase's own handling, so the text is collected even for an element the phase
    // passes over.
    if (m_announced.wantsText(token))
        record(token);
}

void XafParser::onEnd(Tok token)
{
    // Runs before the phase handlers, while the text of the ending element is still current.
    m_announced.end(token, text());
    if (m_phase >= XafPhase::OpeningBalance)
        endLedgerPart(token);
    else
        endMasterData(token);
    m_announced.report(m_run);
}

// Copies the company id and year known at this moment, so both must have been read before the
// first row is stamped. Some rows, such as the company's own addresses, leave the year out.
void XafParser::stamp(Record& record, bool withoutYear)
{
    record.set(Col::companyIdent, m_companyId);
    if (!withoutYear)
        record.set(Col::fiscalYear, m_year);
}

void XafParser::startOpeningBalance(std::string& openingDate)
{
    m_run.setStatus("OPENB");
    // The opening journal is inserted only when the run's list accepts it for this company and
    // year.
    if (m_run.journals.add(xaf::kOpeningJournal, m_companyId, m_year)) {
        xaf::startOpeningJournal(m_journal);
        stamp(m_journal);
        insert(m_journal);
    }
    if (m_run.laterPart) {
        // In a later part the whole opening balance is passed over: the phase stays Company, so
        // neither its lines nor its transaction are written.
        skipElement();
        return;
    }
    openingDate.clear();
    m_openingDesc.clear();
    m_phase = XafPhase::OpeningBalance;
}

void XafParser::startTransactions()
{
    m_run.setStatus("TRAN");
    // Opening lines were counted too, so the count starts again for the transactions.
    m_run.setCount(0);
    m_phase = XafPhase::Transactions;
}

// Called at the end of the opening balance, so this row follows its lines, and a date or
// description given after those lines still reaches it.
void XafParser::insertOpeningTransaction(const std::string& openingDate)
{
    xaf::startOpeningTransaction(
        m_transaction, m_openingDesc, m_run.options().periodPrefix, openingDate.empty() ? m_startDate : openingDate);
    stamp(m_transaction);
    insert(m_transaction);
}

void XafParser::startOpeningLine(const std::string& openingDate)
{
    // Every line is dated with the opening balance's date, or the start date without one.
    const std::string& date = openingDate.empty() ? m_startDate : openingDate;
    // The description is taken as known when the line starts; lines that come before opBalDesc get
    // the default one.
    const std::string_view description = m_openingDesc.empty() ? xaf::kOpeningDesc : std::string_view(m_openingDesc);
    xaf::startOpeningLine(m_line, date, description);
    m_phase = XafPhase::OpeningLine;
}

void XafParser::startTransaction()
{
    m_transaction.reset(Table::Transacties);
    m_transaction.set(Col::jrnID, m_journalId);
    // A transaction never inherits the number, period, date, source or user of the one before.
    m_transactionNr.clear();
    m_transactionPeriod.clear();
    m_transactionDate.clear();
    m_transactionSource.clear();
    m_transactionUser.clear();
    m_phase = XafPhase::Transaction;
}

// Copies the transaction's values into the line as read so far, so the number, period, date,
// source, user and description have to precede the lines in order to appear on them.
void XafParser::startTransactionLine()
{
    m_line.reset(Table::Transactieregels);
    m_line.set(Col::jrnID, m_journalId);
    m_line.set(Col::Trnr, m_transactionNr);
    m_line.set(Col::periodNumber, m_transactionPeriod);
    m_line.set(Col::trDt, m_transactionDate);
    m_line.set(Col::Trdesc, m_transactionDesc);
    m_line.set(Col::sourceID, m_transactionSource);
    m_line.set(Col::userID, m_transactionUser);
    // Without this, a VAT detail in a line that has no number would carry the number of the line
    // before.
    m_lineNr.clear();
    m_phase = XafPhase::Line;
}

void XafParser::startRootStep(Tok token, const SaxAttributes& attributes, std::string_view version)
{
    // Until the root has been seen, no other element has an effect.
    if (m_phase == XafPhase::BeforeRoot) {
        if (token == Tok::auditfile) {
            m_namespace = attributes.value("xmlns");
            // Stays false until the closing "auditfile" sets it, so it shows whether the root was
            // closed.
            m_endTag = false;
            m_phase = XafPhase::Root;
        }
    } else if (token == Tok::header) {
        m_header.reset(Table::Algemeen);
        m_header.set(Col::ADFtype, version);
        m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
        m_phase = XafPhase::Header;
    } else if (token == Tok::company) {
        m_phase = XafPhase::Company;
    }
}

bool XafParser::startCompanyPart(Tok token, std::string& openingDate)
{
    switch (token) {
    case Tok::customersSuppliers:
        // When startRelations returns false the phase stays Company, yet true is returned, so the
        // element counts as handled and is not recorded as a company field.
        if (startRelations())
            m_phase = XafPhase::List;
        return true;
    case Tok::generalLedger:
        startGeneralLedger();
        m_phase = XafPhase::List;
        return true;
    case Tok::openingBalance:
        startOpeningBalance(openingDate);
        return true;
    case Tok::transactions:
        startTransactions();
        return true;
    default:
        return false;
    }
}

void XafParser::startCompanyStep(Tok token, std::string& openingDate, const XafMasterTables& tables)
{
    // The order runs from containers to fields: an element is recorded as a company field only
    // after the addresses, the lists and the larger parts have all declined it.
    if (startAddress(token, xaf::kOwnAddress, tables.postalAddresses))
        m_phase = XafPhase::CompanyAddress;
    else if (token == Tok::vatCodes || token == Tok::periods || (tables.basics && token == Tok::basics))
        m_phase = XafPhase::List;
    else if (!startCompanyPart(token, openingDate))
        record(token);
}

bool XafParser::startAddress(Tok token, std::string_view owner, bool postalAddresses)
{
    // Refusing before the reset leaves m_address untouched, so callers can try any element here.
    if (token != Tok::streetAddress && !(postalAddresses && token == Tok::postalAddress))
        return false;
    m_address.reset(Table::Adressen);
    m_address.set(Col::custSupID, owner);
    m_address.set(Col::ADRESsoort, token == Tok::streetAddress ? "S" : "P");
    m_address.set(Col::ADRESstatus, "C");
    return true;
}

// Returns false and leaves the phase as it is for an element that is no list item, so that
// element's contents are not taken for fields.
bool XafParser::startListItem(Tok token)
{
    switch (token) {
    case Tok::customerSupplier:
        m_relation.reset(Table::Relaties);
        m_relation.set(Col::CUSTstatus, "C");
        m_phase = XafPhase::Relation;
        return true;
    case Tok::ledgerAccount:
        m_ledger.reset(Table::Grootboek);
        m_phase = XafPhase::ListItem;
        return true;
    case Tok::vatCode:
        m_other.reset(Table::BTWcodes);
        m_phase = XafPhase::ListItem;
        return true;
    case Tok::period:
        m_other.reset(Table::Perioden);
        m_phase = XafPhase::ListItem;
        return true;
    default:
        return false;
    }
}

void XafParser::endMasterStep(Tok token, const XafMasterTables& tables)
{
    const Tok field = tag();
    clearTag();
    switch (m_phase) {
    case XafPhase::Company:
        // The field goes first, because endCompany may write the header row that the field belongs
        // to.
        endCompanyField(field);
        endCompany(token);
        return;
    case XafPhase::Root:
        if (token == Tok::auditfile) {
            m_phase = XafPhase::BeforeRoot;
            m_endTag = true;
        }
        return;
    case XafPhase::Header:
        if (const ElementField* row = tables.header.find(field)) {
            setField(m_header, *row);
            // Only a field the header table knows is also kept for later rows and for the run.
            keepHeaderValue(field);
        }
        if (token == Tok::header)
            m_phase = XafPhase::Root;
        return;
    case XafPhase::CompanyAddress:
        // The company's own country is stored as read; a relation's goes through codes::sLand.
        endAddressField(field, false, tables.address);
        if (token == Tok::streetAddress || (tables.postalAddresses && token == Tok::postalAddress)) {
            stamp(m_address, true);
            // Own addresses are written only while m_first is set, but the phase goes back to
            // Company either way.
            if (m_first)
                insert(m_address);
            m_phase = XafPhase::Company;
        }
        return;
    case XafPhase::List:
        if (token == Tok::customersSuppliers || token == Tok::generalLedger || (tables.basics && token == Tok::basics)
            || token == Tok::vatCodes || token == Tok::periods)
            m_phase = XafPhase::Company;
        return;
    case XafPhase::Relation:
        if (const ElementField* row = tables.relation.find(field)) {
            setField(m_relation, *row);
            if (field == Tok::custSupID)
                m_relationId = trimmedText();
        }
        if (token == Tok::customerSupplier) {
            // A relation that names no type is stored as "B".
            if (m_relation.get(Col::custSupTp).empty())
                m_relation.set(Col::custSupTp, "B");
            stamp(m_relation);
            insert(m_relation);
            m_run.countOne();
            m_phase = XafPhase::List;
        }
        return;
    case XafPhase::ListItem:
        // One phase serves both ledger accounts and the other list items. Their element names do
        // not overlap, so the field alone decides which record is filled.
        if (const ElementField* row = tables.ledger.find(field)) {
            setField(m_ledger, *row);
            if (field == Tok::accID)
                m_accountId = trimmedText();
        } else if (field == Tok::periodNumber && m_run.options().periodPrefix) {
            m_other.set(Col::periodNumber, codes::sPeriode(text()));
        } else if (const ElementField* other = tables.listItem.find(field)) {
            setField(m_other, *other);
        }
        switch (token) {
        case Tok::ledgerAccount:
            stamp(m_ledger);
            insert(m_ledger);
            m_run.countOne();
            m_phase = XafPhase::List;
            return;
        case Tok::basic:
            // Where the tables have no basics, this end is ignored and the phase stays as it is.
            if (!tables.basics)
                return;
            [[fallthrough]];
        case Tok::vatCode:
        case Tok::period:
            stamp(m_other);
            // Unlike ledger accounts, these rows are written only while m_first is set.
            if (m_first)
                insert(m_other);
            m_phase = XafPhase::List;
            return;
        default:
            return;
        }
    default:
        return;
    }
}

void XafParser::endCompany(Tok token)
{
    if (token == Tok::company) {
        // The header row waits until here because the company's elements fill columns of it too.
        if (m_first)
            insert(m_header);
        m_phase = XafPhase::Root;
    }
}

bool XafParser::endRelationAddress(Tok token, bool postalAddresses)
{
    if (token != Tok::streetAddress && !(postalAddresses && token == Tok::postalAddress))
        return false;
    // Stamped with the year, where the company's own addresses go without it.
    stamp(m_address);
    insert(m_address);
    m_phase = XafPhase::Relation;
    return true;
}

void XafParser::endAddressField(Tok field, bool relation, const FieldTable& address)
{
    if (field == Tok::country) {
        m_address.set(Col::country, relation ? codes::sLand(text()) : text());
    } else if (const ElementField* row = address.find(field)) {
        setField(m_address, *row);
    }
}

void XafParser::startLedgerStep(Tok token, const std::string& openingDate)
{
    switch (m_phase) {
    case XafPhase::OpeningBalance:
        if (token == Tok::obLine)
            startOpeningLine(openingDate);
        else
            record(token);
        return;
    case XafPhase::Transactions:
        if (token == Tok::journal) {
            m_journal.reset(Table::Dagboek);
            m_phase = XafPhase::Journal;
        } else {
            record(token);
        }
        return;
    case XafPhase::Journal:
        if (token == Tok::transaction)
            startTransaction();
        else
            record(token);
        return;
    case XafPhase::Transaction:
        if (token == Tok::trLine)
            startTransactionLine();
        else
            record(token);
        return;
    case XafPhase::Line:
        // A currency needs no record of its own, as its fields go to the line. A VAT detail is a
        // separate row, started with the journal id and the line number read so far.
        if (token == Tok::currency) {
            m_phase = XafPhase::LineDetail;
        } else if (token == Tok::vat) {
            xaf::startVatDetail(m_other, m_transaction, m_journalId, m_lineNr);
            m_phase = XafPhase::LineDetail;
        } else {
            record(token);
        }
        return;
    default: // OpeningLine and LineDetail collect every element
        record(token);
        return;
    }
}

void XafParser::endLedgerStep(Tok field, Tok token, std::string& openingDate, const XafLedgerTables& tables)
{
    switch (m_phase) {
    case XafPhase::OpeningBalance:
        endOpeningBalance(field, token, openingDate);
        return;
    case XafPhase::OpeningLine:
        endOpeningLine(field, token);
        return;
    case XafPhase::Transactions:
        endTransactions(field, token);
        return;
    case XafPhase::Journal:
        // find gives null when the element is not in the version's table, or when an enclosing
        // element ends and no field is pending; the end methods test for that.
        endJournal(field, token, tables.journal.find(field));
        return;
    case XafPhase::Transaction:
        endTransaction(field, token, tables.transaction.find(field));
        return;
    case XafPhase::Line:
        endLine(field, token, tables.line.find(field), tables.recordSign);
        return;
    case XafPhase::LineDetail:
        endCurrencyOrVat(field, token);
        return;
    default:
        return;
    }
}

void XafParser::endJournal(Tok field, Tok token, const ElementField* row)
{
    if (field == Tok::jrnID) {
        if (text().empty()) {
            // A journal with an empty id gets a fixed id and name, so its transactions still have
            // a journal to refer to.
            m_journalId = xaf::kEmptyJournal;
            m_journal.set(Col::desc, xaf::kMissingJournalName);
        } else {
            m_journalId = text();
        }
        m_journal.set(Col::jrnID, m_journalId);
    } else if (row && (field != Tok::desc || m_journalId != xaf::kEmptyJournal)) {
        setField(m_journal, *row);
    }
    if (token == Tok::journal) {
        // A journal the list declines is not written again, but its transactions are still read
        // and carry its id.
        if (m_run.journals.add(m_journal.get(Col::jrnID), m_companyId, m_year)) {
            stamp(m_journal);
            insert(m_journal);
        }
        m_phase = XafPhase::Transactions;
    }
}

void XafParser::endTransaction(Tok field, Tok token, const ElementField* row)
{
    // Taken before the table lookup, which would store the period without its prefix. The same
    // value is kept, so that transaction and lines agree.
    if (field == Tok::periodNumber) {
        m_transactionPeriod = m_run.options().periodPrefix ? codes::sPeriode(text()) : text();
        m_transaction.set(Col::periodNumber, m_transactionPeriod);
    } else if (row) {
        setField(m_transaction, *row);
        keepTransactionValue(row->column);
    }
    if (token == Tok::transaction) {
        // The description is cleared here and the other kept values in startTransaction; without
        // it, a transaction lacking a description would pass the previous one on to its lines.
        m_transactionDesc.clear();
        stamp(m_transaction);
        insert(m_transaction);
        m_phase = XafPhase::Journal;
    }
}

void XafParser::endLine(Tok field, Tok token, const ElementField* row, bool recordSign)
{
    if (row) {
        setField(m_line, *row);
        if (field == Tok::nr)
            m_lineNr = text();
    }
    if (token == Tok::trLine) {
        // The sign rule comes before the totals, so that m_announced receives the amount and side
        // that are actually stored.
        xaf::applySignRule(m_line, recordSign);
        stamp(m_line);
        m_announced.line(m_line.get(Col::amnt), m_line.get(Col::amntTp));
        insertLine(m_line);
        m_run.countOne();
        m_phase = XafPhase::Transaction;
    }
}

void XafParser::endOpeningBalance(Tok field, Tok token, std::string& openingDate)
{
    if (field == Tok::linesCount) {
        // The announced number of lines becomes the total to count towards, and the count restarts
        // with it.
        m_run.setTotal(core::leadingWholeNumber(text()));
        m_run.setCount(0);
    } else if (field == Tok::opBalDate) {
        openingDate = text();
    } else if (field == Tok::opBalDesc) {
        m_openingDesc = text();
    }
    if (token == Tok::openingBalance) {
        m_phase = XafPhase::Company;
        // openingDate may still be empty here; insertOpeningTransaction then uses the start date
        // from the header.
        insertOpeningTransaction(openingDate);
    }
}

void XafParser::keepHeaderValue(Tok field)
{
    switch (field) {
    case Tok::fiscalYear:
        m_year = trimmedText();
        return;
    case Tok::startDate:
        m_startDate = text();
        return;
    case Tok::softwareDesc:
        m_run.setSoftware(text());
        return;
    case Tok::softwareVersion:
        // Appends to the name already passed on: "Ledger" followed by version "5" gives "Ledger
        // 5". The name has to come first, because softwareDesc passes on its own text alone.
        m_run.setSoftware(m_run.software() + " " + text());
        return;
    default:
        return;
    }
}

void XafParser::keepTransactionValue(Col column)
{
    // Chosen by column and not by element, because the versions name the elements differently:
    // sourceID in XAF 3 and Source in XAF 4 both fill Col::sourceID.
    switch (column) {
    case Col::nr:
        m_transactionNr = text();
        return;
    case Col::trDt:
        m_transactionDate = text();
        return;
    case Col::sourceID:
        m_transactionSource = text();
        return;
    case Col::userID:
        m_transactionUser = text();
        return;
    case Col::desc:
        m_transactionDesc = text();
        return;
    default:
        return;
    }
}

void XafParser::endOpeningLine(Tok field, Tok token)
{
    setField(m_line, xaf::kOpeningLineFields, field);
    if (token == Tok::obLine) {
        // Completes the line before its amount and side are read for the totals below.
        xaf::completeOpeningLine(m_line, m_startDate, m_scratch);
        stamp(m_line);
        m_announced.line(m_line.get(Col::amnt), m_line.get(Col::amntTp));
        insert(m_line);
        m_run.countOne();
        m_phase = XafPhase::OpeningBalance;
    }
}

void XafParser::endTransactions(Tok field, Tok token)
{
    if (field == Tok::linesCount) {
        m_run.setTotal(core::leadingWholeNumber(text()));
        m_run.setCount(0);
    }
    // Back to Company, since the transactions are one of the company's parts and others may
    // follow.
    if (token == Tok::transactions)
        m_phase = XafPhase::Company;
}

void XafParser::endCurrencyOrVat(Tok field, Tok token)
{
    // Both records are passed because a VAT field belongs to the line as well as to its detail
    // row.
    xaf::setCurrencyOrVatField(m_line, m_other, field, text());
    if (token == Tok::currency) {
        m_phase = XafPhase::Line;
    } else if (token == Tok::vat) {
        stamp(m_other);
        // The line is still open and not yet written at this point, so its detail is held instead
        // of inserted.
        holdForLine(m_other);
        m_phase = XafPhase::Line;
    }
}

} // namespace tallyrin::import
