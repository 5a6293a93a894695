// SAF-T: the general ledger entries: journals, their transactions, the
// transaction lines and each line's tax information.

#include "core/string_helpers.h"
#include "core/text_value.h"
#include "import/saft_fields.h"
#include "import/saft_parser.h"

namespace tallyrin::import {

// Turns the general ledger into journal, transaction, line and tax detail rows, one element at a
// time. On a start element m_phase steps down a level and a fresh record is opened; on an end
// element the record is filled from the ended field, and its own end stamps it, hands it over and
// steps back up. A parent's values are copied into a child as the child opens, so they reach the
// lines only when they come before them. Lines are handed over before their transaction, and
// transactions before their journal.
void XMLsaft::startLedgerEntries(Tok token)
{
    switch (m_phase) {
    case SaftPhase::LedgerEntries:
        if (token == Tok::journal) {
            m_journal.reset(Table::Dagboek);
            m_phase = SaftPhase::Journal;
        } else {
            record(token);
        }
        return;
    case SaftPhase::Journal:
        if (token == Tok::transaction) {
            m_transaction.reset(Table::Transacties);
            m_transaction.set(Col::jrnID, m_journalId);
            // A transaction never takes the number, period, date or source of
            // the one before (nor a relation id of the master files).
            m_transactionNr.clear();
            m_period.clear();
            m_transactionDate.clear();
            m_sourceId.clear();
            m_transactionDesc.clear();
            m_phase = SaftPhase::Transaction;
        } else {
            record(token);
        }
        return;
    case SaftPhase::Transaction:
        if (token == Tok::line) {
            m_line.reset(Table::Transactieregels);
            m_line.set(Col::jrnID, m_journalId);
            m_line.set(Col::Trnr, m_transactionNr);
            m_line.set(Col::periodNumber, m_period);
            m_line.set(Col::trDt, m_transactionDate);
            m_line.set(Col::Trdesc, m_transactionDesc);
            m_line.set(Col::sourceID, m_sourceId);
            m_line.set(Col::userID, m_userId);
            // The tax detail takes its nr from this value, so a line without a RecordID must not
            // inherit the one of the line before.
            m_recordId.clear();
            m_phase = SaftPhase::Line;
        } else {
            record(token);
        }
        return;
    case SaftPhase::Line:
        switch (token) {
        case Tok::currency:
            // Both kinds of detail share the LineDetail phase; this flag tells endTaxField whether
            // a tax detail is being filled besides the line.
            m_taxDetailOpen = false;
            m_phase = SaftPhase::LineDetail;
            return;
        case Tok::TaxInformation:
            m_vatDetail.reset(Table::BTWdetails);
            m_vatDetail.set(Col::Trnr, m_transaction.get(Col::nr));
            m_vatDetail.set(Col::jrnID, m_journalId);
            m_vatDetail.set(Col::nr, m_recordId);
            m_vatDetail.set(Col::Soort, "T");
            m_taxDetailOpen = true;
            m_phase = SaftPhase::LineDetail;
            return;
        case Tok::debitAmount:
            // The side is set at the start because an Amount nested in this element ends as the
            // field Amount, which fills the amount column but sets no side.
            m_line.set(Col::amntTp, "D");
            record(token);
            return;
        case Tok::creditAmount:
            // A credit of nothing leaves the line's side as it was.
            m_sideWasSet = m_line.isSet(Col::amntTp);
            m_sideBefore = m_line.get(Col::amntTp);
            m_line.set(Col::amntTp, "C");
            record(token);
            return;
        default:
            record(token);
            return;
        }
    default: // LineDetail collects every element
        record(token);
        return;
    }
}

void XMLsaft::endLedgerEntries(Tok field, Tok token)
{
    switch (m_phase) {
    case SaftPhase::LedgerEntries:
        if (field == Tok::NumberOfEntries) {
            // The count restarts along with the total, as countOne then runs once for each line
            // that ends.
            m_run.setTotal(core::leadingWholeNumber(text()));
            m_run.setCount(0);
        }
        if (token == Tok::GeneralLedgerEntries)
            m_phase = SaftPhase::Root;
        return;
    case SaftPhase::Journal:
        if (setField(m_journal, saft::kJournalFields, field) && field == Tok::journalID)
            m_journalId = text();
        if (token == Tok::journal) {
            stamp(m_journal);
            insert(m_journal);
            m_phase = SaftPhase::LedgerEntries;
        }
        return;
    case SaftPhase::Transaction:
        if (const ElementField* row = setField(m_transaction, saft::kTransactionFields, field))
            keepTransactionValue(row->column);
        if (token == Tok::transaction) {
            m_announced.transaction();
            m_transactionDesc.clear();
            stamp(m_transaction);
            insert(m_transaction);
            m_phase = SaftPhase::Journal;
        }
        return;
    case SaftPhase::Line:
        endLineField(field);
        if (token == Tok::line) {
            // endLineField has run by now, so the amount and side passed on are those left after
            // the rule for credits of nothing.
            m_announced.line(m_line.get(Col::amnt), m_line.get(Col::amntTp));
            stamp(m_line);
            insertLine(m_line);
            m_run.countOne();
            m_phase = SaftPhase::Transaction;
        }
        return;
    case SaftPhase::LineDetail:
        endTaxField(field);
        if (token == Tok::currency) {
            m_phase = SaftPhase::Line;
        } else if (token == Tok::TaxInformation) {
            if (m_taxDetailOpen) {
                stamp(m_vatDetail);
                // The line is still open and goes to insertLine later, so its detail is held
                // rather than inserted.
                holdForLine(m_vatDetail);
                m_taxDetailOpen = false;
            }
            m_phase = SaftPhase::Line;
        }
        return;
    default:
        return;
    }
}

void XMLsaft::keepTransactionValue(Col column)
{
    switch (column) {
    case Col::nr:
        m_transactionNr = text();
        return;
    case Col::desc:
        m_transactionDesc = text();
        return;
    case Col::periodNumber:
        m_period = text();
        return;
    case Col::trDt:
        m_transactionDate = text();
        return;
    case Col::sourceID:
        m_sourceId = text();
        return;
    default:
        return;
    }
}

void XMLsaft::endLineField(Tok field)
{
    switch (field) {
    case Tok::debitAmount:
        m_line.set(Col::amnt, text());
        m_line.set(Col::amntTp, "D");
        return;
    case Tok::creditAmount:
        // With a debit of 100.00 followed by a credit of 0.00, the start of the credit put "C" on
        // the line; this puts "D" back and the amount stays 100.00. The test is on the text, so
        // only an empty text or exactly "0.00" counts as nothing.
        if (text().empty() || text() == "0.00") {
            if (m_sideWasSet)
                m_line.set(Col::amntTp, m_sideBefore);
            else
                m_line.unset(Col::amntTp);
            return;
        }
        m_line.set(Col::amnt, text());
        m_line.set(Col::amntTp, "C");
        return;
    case Tok::SupplierID:
    case Tok::CustomerID:
        // Built like the relation's own id in the master files: supplier 1001 becomes "S1001" and
        // customer 1001 "C1001", so equal numbers of the two kinds stay apart.
        m_scratch = field == Tok::SupplierID ? "S" : "C";
        m_scratch += trimmedText();
        m_line.set(Col::custSupID, m_scratch);
        return;
    default:
        if (setField(m_line, saft::kLineFields, field) && field == Tok::recordID)
            m_recordId = text();
        return;
    }
}

// Inside "TaxInformation" the fields go to the tax detail and the line; inside
// a line's "currency" only to the line.
void XMLsaft::endTaxField(Tok field)
{
    if (field == Tok::TaxType) {
        if (m_taxDetailOpen)
            m_vatDetail.set(Col::Soort, text());
        return;
    }
    const ElementField* row = setField(m_line, saft::kTaxFields, field);
    if (!row)
        return;
    if (m_taxDetailOpen)
        setField(m_vatDetail, *row);
    if (field == Tok::Amount) {
        // This is the side the line has at this moment, so the line's debit or credit has to come
        // before its tax information.
        m_scratch = m_line.get(Col::amntTp);
        m_line.set(Col::vatAmntTp, m_scratch);
        if (m_taxDetailOpen)
            m_vatDetail.set(Col::vatAmntTp, m_scratch);
    }
}

} // namespace tallyrin::import
