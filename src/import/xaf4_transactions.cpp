// XAF 4.0: the opening balance, and the journals with their transactions,
// lines and VAT details.

#include "core/code_lookups.h"
#include "core/text_value.h"
#include "import/xaf4_parser.h"

namespace tallyrin::import {

void XMLxaf4::startLedgerPart(Tok token)
{
    switch (m_phase) {
    case 10:
        if (token == Tok::obLine) {
            startOpeningLine(m_store1);
        } else {
            record(token);
        }
        return;
    case 12:
        if (token == Tok::journal) {
            m_journal.reset(Table::Dagboek);
            m_phase = 13;
        } else {
            record(token);
        }
        return;
    case 13:
        if (token == Tok::transaction) {
            startTransaction();
        } else {
            record(token);
        }
        return;
    case 14:
        if (token == Tok::trLine) {
            startTransactionLine();
        } else {
            record(token);
        }
        return;
    case 15:
        if (token == Tok::currency) {
            m_phase = 16;
        } else if (token == Tok::vat) {
            xaf::startVatDetail(m_other, m_transaction, m_hulp, m_store6);
            m_phase = 16;
        } else {
            record(token);
        }
        return;
    default: // phases 11 and 16 collect every element
        record(token);
        return;
    }
}

void XMLxaf4::endLineField(Tok field)
{
    Col column;
    switch (field) {
    case Tok::nr:
        m_line.set(Col::nr, text());
        m_store6 = text();
        return;
    case Tok::accID:
        m_line.set(Col::accID, trimmedText());
        return;
    case Tok::custSupID:
        if (const std::string_view id = trimmedText(); !id.empty())
            m_line.set(Col::custSupID, id);
        return;
    case Tok::docRef:
        column = Col::docRef;
        break;
    case Tok::effDate:
        column = Col::effDate;
        break;
    case Tok::settDate:
        column = Col::Settdate;
        break;
    case Tok::desc:
        column = Col::desc;
        break;
    case Tok::amnt:
        column = Col::amnt;
        break;
    case Tok::amntTp:
        column = Col::amntTp;
        break;
    case Tok::invRef:
        column = Col::invRef;
        break;
    case Tok::receivingDocRef:
        column = Col::receivingDocRef;
        break;
    case Tok::shipDocRef:
        column = Col::shipDocRef;
        break;
    case Tok::cost:
        column = Col::costID;
        break;
    case Tok::product:
        column = Col::prodID;
        break;
    case Tok::project:
        column = Col::projID;
        break;
    case Tok::workCostArrRef:
        column = Col::workCostArrRef;
        break;
    case Tok::bankAccNr:
        column = Col::bankAccNr;
        break;
    case Tok::offsetBankAccNr:
        column = Col::offsetBankAccNr;
        break;
    default:
        return;
    }
    m_line.set(column, text());
}

void XMLxaf4::endLedgerPart(Tok token)
{
    const Tok field = tag();
    clearTag();
    switch (m_phase) {
    case 10:
        endOpeningBalance(field, token, m_store1);
        return;
    case 11:
        endOpeningLine(field, token);
        return;
    case 12:
        endTransactions(field, token);
        return;
    case 13:
        switch (field) {
        case Tok::jrnID:
            if (text().empty()) {
                m_hulp = xaf::kEmptyJournal;
                m_journal.set(Col::desc, xaf::kMissingJournalName);
            } else {
                m_hulp = text();
            }
            m_journal.set(Col::jrnID, m_hulp);
            break;
        case Tok::desc:
            if (m_hulp != xaf::kEmptyJournal)
                m_journal.set(Col::desc, text());
            break;
        case Tok::jrnTp:
            m_journal.set(Col::jrnTp, text());
            break;
        case Tok::offsetAccID:
            m_journal.set(Col::offsetAccID, text());
            break;
        default:
            break;
        }
        if (token == Tok::journal) {
            if (m_run.journals.add(m_journal.get(Col::jrnID), m_companyId, m_year)) {
                stamp(m_journal);
                insert(m_journal);
            }
            m_phase = 12;
        }
        return;
    case 14:
        switch (field) {
        case Tok::nr:
            m_transaction.set(Col::nr, text());
            m_store1 = text();
            break;
        case Tok::desc:
            m_transaction.set(Col::desc, text());
            m_store7 = text();
            break;
        case Tok::periodNumber:
            m_store2 = m_run.options().periodPrefix ? codes::sPeriode(text()) : text();
            m_transaction.set(Col::periodNumber, m_store2);
            break;
        case Tok::trDt:
            m_transaction.set(Col::trDt, text());
            m_store3 = text();
            break;
        case Tok::Source:
            m_transaction.set(Col::sourceID, text());
            m_store4 = text();
            break;
        case Tok::User:
            m_transaction.set(Col::userID, text());
            m_store5 = text();
            break;
        default:
            break;
        }
        if (token == Tok::transaction) {
            m_store7.clear();
            stamp(m_transaction);
            insert(m_transaction);
            m_phase = 13;
        }
        return;
    case 15:
        endLineField(field);
        if (token == Tok::trLine) {
            xaf::applySignRule(m_line, false);
            stamp(m_line);
            insert(m_line);
            m_run.countOne();
            m_phase = 14;
        }
        return;
    case 16:
        endCurrencyOrVat(field, token);
        return;
    default:
        return;
    }
}

} // namespace tallyrin::import
