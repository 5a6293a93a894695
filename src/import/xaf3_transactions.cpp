// XAF 3: the opening balance with its subledgers, the journals with their
// transactions, lines and VAT details, and the subledgers.

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "core/text_value.h"
#include "import/xaf3_parser.h"

namespace tallyrin::import {

namespace {

// Columns of the fields that transaction lines and subledger lines share.
bool sharedLineColumn(Tok field, Col& column)
{
    switch (field) {
    case Tok::desc:
        column = Col::desc;
        return true;
    case Tok::amnt:
        column = Col::amnt;
        return true;
    case Tok::amntTp:
        column = Col::amntTp;
        return true;
    case Tok::docRef:
        column = Col::docRef;
        return true;
    case Tok::recRef:
        column = Col::recRef;
        return true;
    case Tok::matchKeyID:
        column = Col::matchKeyID;
        return true;
    case Tok::invRef:
        column = Col::invRef;
        return true;
    case Tok::costID:
        column = Col::costID;
        return true;
    case Tok::prodID:
        column = Col::prodID;
        return true;
    case Tok::projID:
        column = Col::projID;
        return true;
    case Tok::artGrpID:
        column = Col::artGrpID;
        return true;
    case Tok::qntityID:
        column = Col::qntityID;
        return true;
    case Tok::qntity:
        column = Col::qntity;
        return true;
    default:
        return false;
    }
}

} // namespace

void XMLxaf3::startLedgerPart(Tok token)
{
    switch (m_phase) {
    case 10:
        if (token == Tok::obLine) {
            startOpeningLine(m_openingDate);
        } else if (token == Tok::obSubledgers) {
            m_line.reset(Table::Subadmregel);
            m_phase = 20;
        } else {
            record(token);
        }
        return;
    case 12:
        if (token == Tok::journal) {
            m_journal.reset(Table::Dagboek);
            m_phase = 13;
        } else if (token == Tok::subledgers) {
            m_phase = 13;
        } else {
            record(token);
        }
        return;
    case 13:
        if (token == Tok::transaction) {
            startTransaction();
        } else if (token == Tok::subledger) {
            m_transaction.reset(Table::Subadministratie);
            m_transaction.set(Col::sbSoort, "C");
            m_phase = 17;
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
    case 17:
        if (token == Tok::sbLine) {
            m_line.reset(Table::Subadmregel);
            m_line.set(Col::sbType, m_store1);
            m_phase = 18;
        } else {
            record(token);
        }
        return;
    case 18:
        if (token != Tok::currency && token != Tok::vat)
            record(token);
        return;
    default: // phases 11, 16 and 20 collect every element
        record(token);
        return;
    }
}

// Fields of an opening-balance subledger line (phase 20).
void XMLxaf3::endOpeningSubledgerField(Tok field)
{
    switch (field) {
    case Tok::sbType:
        m_line.set(Col::sbType, text());
        m_store1 = text();
        return;
    case Tok::jrnID:
        return; // the opening balance's journal is "*BB*"
    case Tok::trLineNr:
    case Tok::obLineNr:
        m_line.set(Col::trLineNr, text());
        return;
    default:
        endSubledgerLineField(field);
        return;
    }
}

// Fields of a subledger line, shared by "sbLine" and "obSbLine".
void XMLxaf3::endSubledgerLineField(Tok field)
{
    Col column;
    switch (field) {
    case Tok::nr:
        column = Col::nr;
        break;
    case Tok::jrnID:
        m_line.set(Col::jrnID, trimmedText());
        return;
    case Tok::trNr:
        column = Col::Trnr;
        break;
    case Tok::trLineNr:
        column = Col::trLineNr;
        break;
    case Tok::custSupID:
        if (const std::string_view id = trimmedText(); !id.empty())
            m_line.set(Col::custSupID, id);
        return;
    case Tok::invPurSalTp:
        column = Col::invPurSalTp;
        break;
    case Tok::invTp:
        column = Col::invTp;
        break;
    case Tok::invDt:
        column = Col::invDt;
        break;
    case Tok::invDueDt:
        column = Col::invDueDt;
        break;
    case Tok::mutTp:
        column = Col::mutTp;
        break;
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
    case Tok::curCode:
        column = Col::curCode;
        break;
    case Tok::curAmnt:
        column = Col::curAmnt;
        break;
    default:
        if (!sharedLineColumn(field, column))
            return;
        break;
    }
    m_line.set(column, text());
}

// Fields of a transaction line (phase 15).
void XMLxaf3::endLineField(Tok field)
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
    case Tok::effDate:
        column = Col::effDate;
        break;
    case Tok::orderRef:
        column = Col::orderRef;
        break;
    case Tok::receivingDocRef:
        column = Col::receivingDocRef;
        break;
    case Tok::shipDocRef:
        column = Col::shipDocRef;
        break;
    case Tok::workCostArrRef:
        column = Col::workCostArrRef;
        break;
    case Tok::bankAccNr:
        column = Col::bankAccNr;
        break;
    case Tok::bankIdCd:
        column = Col::bankIdCd;
        break;
    default:
        if (!sharedLineColumn(field, column))
            return;
        break;
    }
    m_line.set(column, text());
}

void XMLxaf3::endLedgerPart(Tok token)
{
    const Tok field = tag();
    clearTag();
    switch (m_phase) {
    case 10:
        endOpeningBalance(field, token, m_openingDate);
        return;
    case 11:
        endOpeningLine(field, token);
        return;
    case 20:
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
            m_phase = 10;
        }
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
        case Tok::bankAccNr:
            m_journal.set(Col::bankAccNr, text());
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
        } else if (token == Tok::subledgers) {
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
        case Tok::amnt:
            m_transaction.set(Col::amnt, text());
            break;
        case Tok::amntTp:
            m_transaction.set(Col::amntTp, text());
            break;
        case Tok::sourceID:
            m_transaction.set(Col::sourceID, text());
            m_store4 = text();
            break;
        case Tok::userID:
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
            xaf::applySignRule(m_line, true);
            stamp(m_line);
            insert(m_line);
            m_run.countOne();
            m_phase = 14;
        }
        return;
    case 16:
        endCurrencyOrVat(field, token);
        return;
    case 17:
        switch (field) {
        case Tok::sbType:
            m_transaction.set(Col::sbType, text());
            m_store1 = text();
            break;
        case Tok::sbDesc:
            m_transaction.set(Col::sbDesc, text());
            break;
        case Tok::linesCount:
            m_transaction.set(Col::linesCount, text());
            break;
        case Tok::totalDebit:
            m_transaction.set(Col::totalDebit, text());
            break;
        case Tok::totalCredit:
            m_transaction.set(Col::totalCredit, text());
            break;
        default:
            break;
        }
        if (token == Tok::subledger) {
            stamp(m_transaction);
            insert(m_transaction);
            m_phase = 13;
        }
        return;
    case 18:
        if (field != Tok::sbType)
            endSubledgerLineField(field);
        if (token == Tok::sbLine) {
            stamp(m_line);
            insert(m_line);
            m_run.countOne();
            m_phase = 17;
        }
        return;
    default:
        return;
    }
}

} // namespace tallyrin::import
