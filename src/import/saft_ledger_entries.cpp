// SAF-T: the general ledger entries: journals, their transactions, the
// transaction lines and each line's tax information.

#include "core/string_helpers.h"
#include "core/text_value.h"
#include "import/saft_parser.h"

namespace tallyrin::import {

void XMLsaft::startLedgerEntries(Tok token)
{
    switch (m_phase) {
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
            m_transaction.reset(Table::Transacties);
            m_transaction.set(Col::jrnID, m_journalId);
            // A transaction never takes the number, period, date or source of
            // the one before (nor a relation id of the master files).
            m_transactionNr.clear();
            m_period.clear();
            m_transactionDate.clear();
            m_sourceId.clear();
            m_transactionDesc.clear();
            m_phase = 14;
        } else {
            record(token);
        }
        return;
    case 14:
        if (token == Tok::line) {
            m_line.reset(Table::Transactieregels);
            m_line.set(Col::jrnID, m_journalId);
            m_line.set(Col::Trnr, m_transactionNr);
            m_line.set(Col::periodNumber, m_period);
            m_line.set(Col::trDt, m_transactionDate);
            m_line.set(Col::Trdesc, m_transactionDesc);
            m_line.set(Col::sourceID, m_sourceId);
            m_line.set(Col::userID, m_userId);
            m_recordId.clear();
            m_phase = 15;
        } else {
            record(token);
        }
        return;
    case 15:
        switch (token) {
        case Tok::currency:
            m_taxDetailOpen = false;
            m_phase = 16;
            return;
        case Tok::TaxInformation:
            m_vatDetail.reset(Table::BTWdetails);
            m_vatDetail.set(Col::Trnr, m_transaction.get(Col::nr));
            m_vatDetail.set(Col::jrnID, m_journalId);
            m_vatDetail.set(Col::nr, m_recordId);
            m_vatDetail.set(Col::Soort, "T");
            m_taxDetailOpen = true;
            m_phase = 16;
            return;
        case Tok::debitAmount:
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
    default: // phase 16 collects every element
        record(token);
        return;
    }
}

void XMLsaft::endLedgerEntries(Tok field, Tok token)
{
    switch (m_phase) {
    case 12:
        if (field == Tok::NumberOfEntries) {
            m_run.setTotal(core::leadingWholeNumber(text()));
            m_run.setCount(0);
        }
        if (token == Tok::GeneralLedgerEntries)
            m_phase = 1;
        return;
    case 13:
        if (field == Tok::journalID) {
            m_journal.set(Col::jrnID, text());
            m_journalId = text();
        } else if (field == Tok::description) {
            m_journal.set(Col::desc, text());
        } else if (field == Tok::type) {
            m_journal.set(Col::jrnTp, text());
        }
        if (token == Tok::journal) {
            stamp(m_journal);
            insert(m_journal);
            m_phase = 12;
        }
        return;
    case 14:
        switch (field) {
        case Tok::transactionID:
            m_transaction.set(Col::nr, text());
            m_transactionNr = text();
            break;
        case Tok::description:
            m_transaction.set(Col::desc, text());
            m_transactionDesc = text();
            break;
        case Tok::period:
            m_transaction.set(Col::periodNumber, text());
            m_period = text();
            break;
        case Tok::transactionDate:
            m_transaction.set(Col::trDt, text());
            m_transactionDate = text();
            break;
        case Tok::sourceID:
            m_transaction.set(Col::sourceID, text());
            m_sourceId = text();
            break;
        default:
            break;
        }
        if (token == Tok::transaction) {
            m_transactionDesc.clear();
            stamp(m_transaction);
            insert(m_transaction);
            m_phase = 13;
        }
        return;
    case 15:
        endLineField(field);
        if (token == Tok::line) {
            stamp(m_line);
            insert(m_line);
            m_run.countOne();
            m_phase = 14;
        }
        return;
    case 16:
        endTaxField(field);
        if (token == Tok::currency) {
            m_phase = 15;
        } else if (token == Tok::TaxInformation) {
            if (m_taxDetailOpen) {
                stamp(m_vatDetail);
                insert(m_vatDetail);
                m_taxDetailOpen = false;
            }
            m_phase = 15;
        }
        return;
    default:
        return;
    }
}

void XMLsaft::endLineField(Tok field)
{
    switch (field) {
    case Tok::recordID:
        m_line.set(Col::nr, text());
        m_recordId = text();
        return;
    case Tok::accountID:
        m_line.set(Col::accID, text());
        return;
    case Tok::SourceDocumentID:
        m_line.set(Col::docRef, text());
        return;
    case Tok::ValueDate:
        m_line.set(Col::effDate, text());
        return;
    case Tok::description:
        m_line.set(Col::desc, text());
        return;
    case Tok::debitAmount:
        m_line.set(Col::amnt, text());
        m_line.set(Col::amntTp, "D");
        return;
    case Tok::creditAmount:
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
    case Tok::Amount:
        m_line.set(Col::amnt, text());
        return;
    case Tok::ReferenceNumber:
        m_line.set(Col::recRef, text());
        return;
    case Tok::currencyCode:
        m_line.set(Col::curCode, text());
        return;
    case Tok::CurrencyAmount:
        m_line.set(Col::curAmnt, text());
        return;
    case Tok::SupplierID:
    case Tok::CustomerID:
        m_scratch = field == Tok::SupplierID ? "S" : "C";
        m_scratch += trimmedText();
        m_line.set(Col::custSupID, m_scratch);
        return;
    default:
        return;
    }
}

// Inside "TaxInformation" the fields go to the tax detail and the line; inside
// a line's "currency" only to the line.
void XMLsaft::endTaxField(Tok field)
{
    Col column;
    switch (field) {
    case Tok::TaxType:
        if (m_taxDetailOpen)
            m_vatDetail.set(Col::Soort, text());
        return;
    case Tok::TaxCode:
        column = Col::vatID;
        break;
    case Tok::TaxPercentage:
        column = Col::vatPerc;
        break;
    case Tok::Amount:
        column = Col::vatAmnt;
        break;
    default:
        return;
    }
    m_line.set(column, text());
    if (m_taxDetailOpen)
        m_vatDetail.set(column, text());
    if (field == Tok::Amount) {
        m_scratch = m_line.get(Col::amntTp);
        m_line.set(Col::vatAmntTp, m_scratch);
        if (m_taxDetailOpen)
            m_vatDetail.set(Col::vatAmntTp, m_scratch);
    }
}

} // namespace tallyrin::import
