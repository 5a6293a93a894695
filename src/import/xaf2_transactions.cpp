// XAF 2.0: the transactions section with its journals, transactions, lines,
// VAT codes and VAT details.

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "core/text_value.h"
#include "import/xaf2_parser.h"

#include <algorithm>

namespace tallyrin::import {

void XMLxaf2::startTransactionPart(Tok token)
{
    switch (m_phase) {
    case 1: // "transactions"
        m_run.setStatus("TRAN");
        m_run.setCount(0);
        m_phase = 8;
        return;
    case 8:
        if (token == Tok::numberEntries) {
            record(token);
        } else if (token == Tok::journal) {
            m_journal.reset(Table::Dagboek);
            m_phase = 9;
        }
        return;
    case 9:
        if (token == Tok::transaction) {
            m_transaction.reset(Table::Transacties);
            m_transaction.set(Col::jrnID, m_store1);
            // A transaction never inherits the id, period, date or source of the one before.
            m_store2.clear();
            m_store3.clear();
            m_store4.clear();
            m_store5.clear();
            m_phase = 10;
        } else {
            record(token);
        }
        return;
    case 10:
        if (token == Tok::line) {
            m_line.reset(Table::Transactieregels);
            m_line.set(Col::jrnID, m_store1);
            m_line.set(Col::Trnr, m_store2);
            m_line.set(Col::periodNumber, m_store3);
            m_line.set(Col::trDt, m_store4);
            m_line.set(Col::Trdesc, m_store7);
            m_line.set(Col::sourceID, m_store5);
            m_line.set(Col::userID, m_store5);
            m_phase = 11;
        } else {
            record(token);
        }
        return;
    default:
        record(token);
        return;
    }
}

// The VAT code of a line, stored once per import (and administration).
void XMLxaf2::storeVatCode()
{
    const std::string_view vatId = m_line.get(Col::vatID);
    if (!m_run.vatCodes.add(vatId, m_companyId, m_year))
        return;
    m_other.reset(Table::BTWcodes);
    m_other.set(Col::vatID, vatId);
    m_other.set(Col::companyIdent, m_companyId);
    m_other.set(Col::fiscalYear, m_year);
    insert(m_other);
}

// One VAT detail per "vatAmount", on the line's side as it stands.
void XMLxaf2::storeVatDetail()
{
    m_other.reset(Table::BTWdetails);
    m_scratch = text();
    xaf::removeFirstMinus(m_scratch);
    m_other.set(Col::vatAmnt, m_scratch);
    m_other.set(Col::vatID, m_line.get(Col::vatID));
    m_other.set(Col::Trnr, m_line.get(Col::Trnr));
    m_other.set(Col::jrnID, m_line.get(Col::jrnID));
    m_other.set(Col::nr, m_line.get(Col::nr));
    m_other.set(Col::vatAmntTp, m_line.get(Col::amntTp));
    m_other.set(Col::companyIdent, m_companyId);
    m_other.set(Col::fiscalYear, m_year);
    m_line.set(Col::vatAmnt, m_other.get(Col::vatAmnt));
    m_line.set(Col::vatAmntTp, m_other.get(Col::vatAmntTp));
    insert(m_other);
}

void XMLxaf2::endLineField(Tok field)
{
    const std::string_view value = trimmedText();
    switch (field) {
    case Tok::recordID:
        m_line.set(Col::nr, value);
        break;
    case Tok::accountID:
        m_line.set(Col::accID, value);
        break;
    case Tok::custSupID:
        if (!value.empty())
            m_line.set(Col::custSupID, value);
        break;
    case Tok::documentID:
        m_line.set(Col::docRef, value);
        break;
    case Tok::effectiveDate: {
        const auto spaces = std::count(text().begin(), text().end(), ' ');
        m_line.set(Col::effDate, text().size() - static_cast<std::size_t>(spaces) == 10 ? value : std::string_view());
        break;
    }
    case Tok::description:
        m_line.set(Col::desc, value);
        break;
    case Tok::debitAmount:
        m_line.set(Col::amnt, value);
        m_line.set(Col::amntTp, "D");
        m_line.set(Col::amntOriginalSign, "P");
        break;
    case Tok::creditAmount:
        if (core::leadingNumber(m_line.get(Col::amnt)) == 0) {
            m_line.set(Col::amnt, value);
            m_line.set(Col::amntTp, "C");
            m_line.set(Col::amntOriginalSign, "P");
        }
        break;
    case Tok::costDesc:
        m_line.set(Col::costID, value);
        break;
    case Tok::productDesc:
        m_line.set(Col::prodID, value);
        break;
    case Tok::projectDesc:
        m_line.set(Col::projID, value);
        break;
    case Tok::currencyCode:
        m_line.set(Col::curCode, value);
        break;
    case Tok::currencyDebitAmount:
    case Tok::currencyCreditAmount:
        m_line.set(Col::curAmnt, value);
        break;
    case Tok::vatCode:
        m_line.set(Col::vatID, value);
        storeVatCode();
        break;
    case Tok::vatPercentage:
        m_line.set(Col::vatPerc, value);
        break;
    case Tok::vatAmount:
        storeVatDetail();
        break;
    default:
        break;
    }
}

void XMLxaf2::endTransactionPart(Tok token)
{
    switch (m_phase) {
    case 8:
        if (tag() == Tok::numberEntries) {
            clearTag();
            m_run.setTotal(core::leadingWholeNumber(text()));
            m_run.setCount(0);
        }
        if (token == Tok::transactions)
            m_phase = 1;
        return;
    case 9:
        switch (tag()) {
        case Tok::journalID: {
            std::string_view id = trimmedText();
            if (text().empty()) {
                id = xaf::kEmptyJournal;
                m_journal.set(Col::desc, xaf::kMissingJournalName);
            }
            m_store1 = id;
            m_journal.set(Col::jrnID, m_store1);
            break;
        }
        case Tok::description:
            if (m_store1 != xaf::kEmptyJournal)
                m_journal.set(Col::desc, trimmedText());
            if (codes::sDagboektype(text()) == "O") {
                const std::string_view type = m_journal.get(Col::jrnTp);
                if (type.empty() || type == "M")
                    m_journal.set(Col::jrnTp, "O");
            }
            break;
        case Tok::type:
            if (m_journal.get(Col::jrnTp).empty())
                m_journal.set(Col::jrnTp, codes::sDagboektype(trimmedText()));
            break;
        default:
            break;
        }
        clearTag();
        if (token == Tok::journal) {
            if (m_journal.get(Col::jrnTp).empty())
                m_journal.set(Col::jrnTp, codes::sDagboektype(m_journal.get(Col::desc)));
            if (m_run.journals.add(m_journal.get(Col::jrnID), m_companyId, m_year)) {
                m_journal.set(Col::companyIdent, m_companyId);
                m_journal.set(Col::fiscalYear, m_year);
                insert(m_journal);
            }
            m_phase = 8;
        }
        return;
    case 10: {
        // The transaction's values, trimmed, also preset its lines, so a line
        // always matches its transaction.
        const std::string_view value = trimmedText();
        switch (tag()) {
        case Tok::transactionID:
            m_store2 = value;
            m_transaction.set(Col::nr, m_store2);
            break;
        case Tok::description:
            m_store7 = value;
            m_transaction.set(Col::desc, m_store7);
            break;
        case Tok::period:
            m_store3 = m_run.options().periodPrefix ? codes::sPeriode(value) : std::string(value);
            m_transaction.set(Col::periodNumber, m_store3);
            break;
        case Tok::transactionDate:
            m_store4 = value;
            m_transaction.set(Col::trDt, m_store4);
            break;
        case Tok::sourceID:
            m_store5 = value;
            m_transaction.set(Col::sourceID, m_store5);
            break;
        default:
            break;
        }
        clearTag();
        if (token == Tok::transaction) {
            m_transaction.set(Col::companyIdent, m_companyId);
            m_transaction.set(Col::fiscalYear, m_year);
            insert(m_transaction);
            m_store7.clear();
            m_phase = 9;
        }
        return;
    }
    case 11:
        endLineField(tag());
        clearTag();
        if (token == Tok::line) {
            xaf::applySignRule(m_line, false);
            m_line.set(Col::companyIdent, m_companyId);
            m_line.set(Col::fiscalYear, m_year);
            const std::string_view description = m_line.get(Col::desc);
            const bool openingOfLaterPart = m_run.laterPart && m_run.options().openingBalanceOnlyFirst
                && containsNoCase(description, "Opening balance") && description.find('-') != std::string_view::npos;
            if (!openingOfLaterPart)
                insert(m_line);
            m_run.countOne();
            m_phase = 10;
        }
        return;
    default:
        return;
    }
}

} // namespace tallyrin::import
