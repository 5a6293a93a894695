// XAF 4.0: the opening balance, and the journals with their transactions,
// lines and VAT details.

#include "core/code_lookups.h"
#include "core/text_value.h"
#include "import/xaf4_parser.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

void XMLxaf4::startLedgerPart(Tok token)
{
    switch (m_phase) {
    case XafPhase::OpeningBalance:
        if (token == Tok::obLine) {
            startOpeningLine(m_store1);
        } else {
            record(token);
        }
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
        if (token == Tok::transaction) {
            startTransaction();
        } else {
            record(token);
        }
        return;
    case XafPhase::Transaction:
        if (token == Tok::trLine) {
            startTransactionLine();
        } else {
            record(token);
        }
        return;
    case XafPhase::Line:
        if (token == Tok::currency) {
            m_phase = XafPhase::LineDetail;
        } else if (token == Tok::vat) {
            xaf::startVatDetail(m_other, m_transaction, m_hulp, m_store6);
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

void XMLxaf4::endLedgerPart(Tok token)
{
    const Tok field = tag();
    clearTag();
    switch (m_phase) {
    case XafPhase::OpeningBalance:
        endOpeningBalance(field, token, m_store1);
        return;
    case XafPhase::OpeningLine:
        endOpeningLine(field, token);
        return;
    case XafPhase::Transactions:
        endTransactions(field, token);
        return;
    case XafPhase::Journal:
        if (field == Tok::jrnID) {
            if (text().empty()) {
                m_hulp = xaf::kEmptyJournal;
                m_journal.set(Col::desc, xaf::kMissingJournalName);
            } else {
                m_hulp = text();
            }
            m_journal.set(Col::jrnID, m_hulp);
        } else if (field != Tok::desc || m_hulp != xaf::kEmptyJournal) {
            setField(m_journal, xaf4::kJournalFields, field);
        }
        if (token == Tok::journal) {
            if (m_run.journals.add(m_journal.get(Col::jrnID), m_companyId, m_year)) {
                stamp(m_journal);
                insert(m_journal);
            }
            m_phase = XafPhase::Transactions;
        }
        return;
    case XafPhase::Transaction:
        if (field == Tok::periodNumber) {
            m_store2 = m_run.options().periodPrefix ? codes::sPeriode(text()) : text();
            m_transaction.set(Col::periodNumber, m_store2);
        } else if (const ElementField* row = setField(m_transaction, xaf4::kTransactionFields, field)) {
            keepTransactionValue(row->column);
        }
        if (token == Tok::transaction) {
            m_store7.clear();
            stamp(m_transaction);
            insert(m_transaction);
            m_phase = XafPhase::Journal;
        }
        return;
    case XafPhase::Line:
        if (setField(m_line, xaf4::kLineFields, field) && field == Tok::nr)
            m_store6 = text();
        if (token == Tok::trLine) {
            xaf::applySignRule(m_line, false);
            stamp(m_line);
            insert(m_line);
            m_run.countOne();
            m_phase = XafPhase::Transaction;
        }
        return;
    case XafPhase::LineDetail:
        endCurrencyOrVat(field, token);
        return;
    default:
        return;
    }
}

} // namespace tallyrin::import
