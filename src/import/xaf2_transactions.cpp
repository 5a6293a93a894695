// XAF 2.0: the transactions section with its journals, transactions, lines,
// VAT codes and VAT details.

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "core/text_value.h"
#include "import/xaf2_fields.h"
#include "import/xaf2_parser.h"

#include <algorithm>

namespace tallyrin::import {

// Turns the journals, transactions and lines of an XAF 2.0 document into rows, with separate rows
// for VAT codes and VAT details. Parent values flow downward through members: the journal id is
// copied into each transaction and line, and the transaction's values are copied into a line when
// it starts. Fields therefore have to end before the first child that needs them. Rows are
// inserted when their element closes, so lines are written before their transaction, and
// transactions before their journal.
void XMLxaf2::keepTransactionValue(Col column)
{
    switch (column) {
    case Col::nr:
        m_transactionNr = trimmedText();
        return;
    case Col::trDt:
        m_transactionDate = trimmedText();
        return;
    case Col::sourceID:
        m_transactionSource = trimmedText();
        return;
    case Col::desc:
        m_transactionDesc = trimmedText();
        return;
    default:
        return;
    }
}

void XMLxaf2::startTransactionPart(Tok token)
{
    switch (m_phase) {
    // Only the transactions element gets here in Root, because onStart tests for it, so the token
    // is not checked again.
    case Xaf2Phase::Root: // "transactions"
        m_run.setStatus("TRAN");
        m_run.setCount(0);
        m_phase = Xaf2Phase::Transactions;
        return;
    case Xaf2Phase::Transactions:
        if (token == Tok::numberEntries) {
            record(token);
        } else if (token == Tok::journal) {
            m_journal.reset(Table::Dagboek);
            m_phase = Xaf2Phase::Journal;
        }
        return;
    case Xaf2Phase::Journal:
        if (token == Tok::transaction) {
            m_transaction.reset(Table::Transacties);
            m_transaction.set(Col::jrnID, m_journalId);
            // A transaction never inherits the id, period, date or source of the one before.
            m_transactionNr.clear();
            m_transactionPeriod.clear();
            m_transactionDate.clear();
            m_transactionSource.clear();
            m_phase = Xaf2Phase::Transaction;
        } else {
            record(token);
        }
        return;
    case Xaf2Phase::Transaction:
        if (token == Tok::line) {
            m_line.reset(Table::Transactieregels);
            // These are copies taken at the start of the line; a transaction field that ends later
            // does not reach it. The source fills both sourceID and userID.
            m_line.set(Col::jrnID, m_journalId);
            m_line.set(Col::Trnr, m_transactionNr);
            m_line.set(Col::periodNumber, m_transactionPeriod);
            m_line.set(Col::trDt, m_transactionDate);
            m_line.set(Col::Trdesc, m_transactionDesc);
            m_line.set(Col::sourceID, m_transactionSource);
            m_line.set(Col::userID, m_transactionSource);
            m_phase = Xaf2Phase::Line;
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
    // vatId is a value of m_line, so resetting m_other leaves it intact.
    m_other.reset(Table::BTWcodes);
    m_other.set(Col::vatID, vatId);
    m_other.set(Col::companyIdent, m_companyId);
    m_other.set(Col::fiscalYear, m_year);
    insert(m_other);
}

// One VAT detail per "vatAmount", unsigned, on the line's side as it stands;
// a negative amount is on the other side. Before any amount of the line the
// side is unknown and the amount keeps its sign.
void XMLxaf2::storeVatDetail()
{
    m_other.reset(Table::BTWdetails);
    m_scratch = text();
    const std::string_view lineSide = m_line.get(Col::amntTp);
    // On a "D" line a vatAmount of -21.00 is stored as 21.00 on side "C", and 21.00 stays on "D".
    // While the line has no side, -21.00 is stored as it is with an empty side.
    const bool otherSide = !lineSide.empty() && core::leadingNumber(trimmedText()) < 0;
    if (otherSide)
        xaf::removeFirstMinus(m_scratch);
    m_other.set(Col::vatAmnt, m_scratch);
    // The code is the one read so far, so vatCode has to precede vatAmount for the detail to carry
    // it.
    m_other.set(Col::vatID, m_line.get(Col::vatID));
    m_other.set(Col::Trnr, m_line.get(Col::Trnr));
    m_other.set(Col::jrnID, m_line.get(Col::jrnID));
    m_other.set(Col::nr, m_line.get(Col::nr));
    m_other.set(Col::vatAmntTp, otherSide ? (lineSide == "D" ? "C" : "D") : lineSide);
    m_other.set(Col::companyIdent, m_companyId);
    m_other.set(Col::fiscalYear, m_year);
    // The line repeats the amount and side of its latest detail; with several vatAmount elements
    // each still gets its own detail.
    m_line.set(Col::vatAmnt, m_other.get(Col::vatAmnt));
    m_line.set(Col::vatAmntTp, m_other.get(Col::vatAmntTp));
    // Not inserted yet: the detail is held until the line closes and it is known whether the line
    // itself is stored.
    holdForLine(m_other);
}

void XMLxaf2::endLineField(Tok field)
{
    const std::string_view value = trimmedText();
    switch (field) {
    case Tok::effectiveDate: {
        const auto spaces = std::count(text().begin(), text().end(), ' ');
        // Exactly ten characters must remain without the spaces: "2023-01-31" is kept, while
        // "2023-1-31" has nine and leaves the date empty.
        m_line.set(Col::effDate, text().size() - static_cast<std::size_t>(spaces) == 10 ? value : std::string_view());
        return;
    }
    case Tok::debitAmount:
        m_line.set(Col::amnt, value);
        m_line.set(Col::amntTp, "D");
        m_line.set(Col::amntOriginalSign, "P");
        return;
    case Tok::creditAmount:
        // A credit counts only while the amount is still zero. Debit 0.00 followed by credit 50.00
        // gives 50.00 on "C"; debit 100.00 followed by credit 0.00 stays 100.00 on "D".
        if (core::leadingNumber(m_line.get(Col::amnt)) == 0) {
            m_line.set(Col::amnt, value);
            m_line.set(Col::amntTp, "C");
            m_line.set(Col::amntOriginalSign, "P");
        }
        return;
    case Tok::vatAmount:
        storeVatDetail();
        return;
    default:
        if (setField(m_line, xaf2::kLineFields, field) && field == Tok::vatCode)
            storeVatCode();
        return;
    }
}

void XMLxaf2::endTransactionPart(Tok token)
{
    switch (m_phase) {
    case Xaf2Phase::Transactions:
        if (tag() == Tok::numberEntries) {
            clearTag();
            // The text is read after clearTag, so clearing the tag must leave the text in place.
            m_run.setTotal(core::leadingWholeNumber(text()));
            m_run.setCount(0);
        }
        if (token == Tok::transactions)
            m_phase = Xaf2Phase::Root;
        return;
    case Xaf2Phase::Journal:
        switch (tag()) {
        case Tok::journalID: {
            std::string_view id = trimmedText();
            // A journal with an empty id gets a fixed id and name, so its transactions and lines
            // still have a journal to refer to. The description below does not replace that name.
            if (text().empty()) {
                id = xaf::kEmptyJournal;
                m_journal.set(Col::desc, xaf::kMissingJournalName);
            }
            m_journalId = id;
            m_journal.set(Col::jrnID, m_journalId);
            break;
        }
        case Tok::description:
            if (m_journalId != xaf::kEmptyJournal)
                m_journal.set(Col::desc, trimmedText());
            // A description that maps to "O" is more specific than no type or "M" and replaces
            // either; another type already set stays.
            if (codes::sDagboektype(text()) == "O") {
                const std::string_view type = m_journal.get(Col::jrnTp);
                if (type.empty() || type == "M")
                    m_journal.set(Col::jrnTp, "O");
            }
            break;
        case Tok::type:
            // Fills only an empty type, so an "O" taken from the description survives a type
            // element that follows it.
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
            // A journal that occurs again for the same company and year adds no second row, though
            // its transactions and lines are still stored under that id.
            if (m_run.journals.add(m_journal.get(Col::jrnID), m_companyId, m_year)) {
                m_journal.set(Col::companyIdent, m_companyId);
                m_journal.set(Col::fiscalYear, m_year);
                insert(m_journal);
            }
            m_phase = Xaf2Phase::Transactions;
        }
        return;
    case Xaf2Phase::Transaction:
        // The transaction's values, trimmed, also preset its lines, so a line
        // always matches its transaction.
        if (tag() == Tok::period) {
            // Converted once and kept, so the transaction and its lines carry the same period,
            // with or without the prefix option.
            m_transactionPeriod
                = m_run.options().periodPrefix ? codes::sPeriode(trimmedText()) : std::string(trimmedText());
            m_transaction.set(Col::periodNumber, m_transactionPeriod);
        } else if (const ElementField* row = setField(m_transaction, xaf2::kTransactionFields, tag())) {
            keepTransactionValue(row->column);
        }
        clearTag();
        if (token == Tok::transaction) {
            m_transaction.set(Col::companyIdent, m_companyId);
            m_transaction.set(Col::fiscalYear, m_year);
            insert(m_transaction);
            // Cleared here rather than at the start with the other kept values, so the next
            // transaction's lines do not inherit this description.
            m_transactionDesc.clear();
            m_phase = Xaf2Phase::Journal;
        }
        return;
    case Xaf2Phase::Line:
        endLineField(tag());
        clearTag();
        if (token == Tok::line) {
            // The sign rule comes first, so the totals are fed the amount and side that the line
            // row gets.
            xaf::applySignRule(m_line, false);
            m_announced.line(m_line.get(Col::amnt), m_line.get(Col::amntTp));
            m_line.set(Col::companyIdent, m_companyId);
            m_line.set(Col::fiscalYear, m_year);
            const std::string_view description = m_line.get(Col::desc);
            // With the option on, a later part's line described as "Opening balance - 2023" is not
            // stored; without a hyphen it would be.
            const bool openingOfLaterPart = m_run.laterPart && m_run.options().openingBalanceOnlyFirst
                && containsNoCase(description, "Opening balance") && description.find('-') != std::string_view::npos;
            if (!openingOfLaterPart)
                insertLine(m_line);
            else
                insertHeldUntied();
            // Lines left out are counted too, so the count covers every line read.
            m_run.countOne();
            m_phase = Xaf2Phase::Transaction;
        }
        return;
    default:
        return;
    }
}

} // namespace tallyrin::import
