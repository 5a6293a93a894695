// XAF 3: the opening balance with its subledgers, the journals with their
// transactions, lines and VAT details, and the subledgers.

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "core/text_value.h"
#include "import/xaf3_parser.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

void XMLxaf3::startLedgerPart(Tok token)
{
    switch (m_phase) {
    case XafPhase::OpeningBalance:
        if (token == Tok::obLine) {
            startOpeningLine(m_openingDate);
        } else if (token == Tok::obSubledgers) {
            m_line.reset(Table::Subadmregel);
            m_phase = XafPhase::OpeningSubledgers;
        } else {
            record(token);
        }
        return;
    case XafPhase::Transactions:
        if (token == Tok::journal) {
            m_journal.reset(Table::Dagboek);
            m_phase = XafPhase::Journal;
        } else if (token == Tok::subledgers) {
            m_phase = XafPhase::Journal;
        } else {
            record(token);
        }
        return;
    case XafPhase::Journal:
        if (token == Tok::transaction) {
            startTransaction();
        } else if (token == Tok::subledger) {
            m_transaction.reset(Table::Subadministratie);
            m_transaction.set(Col::sbSoort, "C");
            m_phase = XafPhase::Subledger;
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
    case XafPhase::Subledger:
        if (token == Tok::sbLine) {
            m_line.reset(Table::Subadmregel);
            m_line.set(Col::sbType, m_store1);
            m_phase = XafPhase::SubledgerLine;
        } else {
            record(token);
        }
        return;
    case XafPhase::SubledgerLine:
        if (token != Tok::currency && token != Tok::vat)
            record(token);
        return;
    default: // OpeningLine, LineDetail and OpeningSubledgers collect every element
        record(token);
        return;
    }
}

// Fields of an opening-balance subledger line.
void XMLxaf3::endOpeningSubledgerField(Tok field)
{
    if (field == Tok::jrnID)
        return; // the opening balance's journal is "*BB*"
    if (setField(m_line, xaf3::kOpeningSubledgerLineFields, field)) {
        if (field == Tok::sbType)
            m_store1 = text();
        return;
    }
    setField(m_line, xaf3::kSubledgerLineFields, field);
}

void XMLxaf3::endLedgerPart(Tok token)
{
    const Tok field = tag();
    clearTag();
    switch (m_phase) {
    case XafPhase::OpeningBalance:
        endOpeningBalance(field, token, m_openingDate);
        return;
    case XafPhase::OpeningLine:
        endOpeningLine(field, token);
        return;
    case XafPhase::OpeningSubledgers:
        endOpeningSubledgerField(field);
        if (token == Tok::obSbLine) {
            stamp(m_line);
            m_line.set(Col::jrnID, xaf::kOpeningJournal);
            if (m_line.get(Col::Trnr).empty())
                m_line.set(Col::Trnr, "*");
            insert(m_line);
            m_line.reset(Table::Subadmregel);
            m_line.set(Col::sbType, m_store1);
        } else if (token == Tok::obSubledgers) {
            m_phase = XafPhase::OpeningBalance;
        }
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
            setField(m_journal, xaf3::kJournalFields, field);
        }
        if (token == Tok::journal) {
            if (m_run.journals.add(m_journal.get(Col::jrnID), m_companyId, m_year)) {
                stamp(m_journal);
                insert(m_journal);
            }
            m_phase = XafPhase::Transactions;
        } else if (token == Tok::subledgers) {
            m_phase = XafPhase::Transactions;
        }
        return;
    case XafPhase::Transaction:
        if (field == Tok::periodNumber) {
            m_store2 = m_run.options().periodPrefix ? codes::sPeriode(text()) : text();
            m_transaction.set(Col::periodNumber, m_store2);
        } else if (const ElementField* row = setField(m_transaction, xaf3::kTransactionFields, field)) {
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
        if (setField(m_line, xaf3::kLineFields, field) && field == Tok::nr)
            m_store6 = text();
        if (token == Tok::trLine) {
            xaf::applySignRule(m_line, true);
            stamp(m_line);
            insert(m_line);
            m_run.countOne();
            m_phase = XafPhase::Transaction;
        }
        return;
    case XafPhase::LineDetail:
        endCurrencyOrVat(field, token);
        return;
    case XafPhase::Subledger:
        if (setField(m_transaction, xaf3::kSubledgerFields, field) && field == Tok::sbType)
            m_store1 = text();
        if (token == Tok::subledger) {
            stamp(m_transaction);
            insert(m_transaction);
            m_phase = XafPhase::Journal;
        }
        return;
    case XafPhase::SubledgerLine:
        setField(m_line, xaf3::kSubledgerLineFields, field);
        if (token == Tok::sbLine) {
            stamp(m_line);
            insert(m_line);
            m_run.countOne();
            m_phase = XafPhase::Subledger;
        }
        return;
    default:
        return;
    }
}

} // namespace tallyrin::import
