#include "import/xaf_parser.h"

#include "core/text_value.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

void XafParser::stamp(Record& record, bool withoutYear)
{
    record.set(Col::companyIdent, m_companyId);
    if (!withoutYear)
        record.set(Col::fiscalYear, m_year);
}

void XafParser::startOpeningBalance(std::string& openingDate)
{
    m_run.setStatus("OPENB");
    if (m_run.journals.add(xaf::kOpeningJournal, m_companyId, m_year)) {
        xaf::startOpeningJournal(m_journal);
        stamp(m_journal);
        insert(m_journal);
    }
    if (m_run.laterPart) {
        skipElement();
        return;
    }
    openingDate.clear();
    m_store2.clear();
    m_phase = XafPhase::OpeningBalance;
}

void XafParser::startTransactions()
{
    m_run.setStatus("TRAN");
    m_run.setCount(0);
    m_phase = XafPhase::Transactions;
}

void XafParser::insertOpeningTransaction(const std::string& openingDate)
{
    xaf::startOpeningTransaction(
        m_transaction, m_store2, m_run.options().periodPrefix, openingDate.empty() ? m_startDate : openingDate);
    stamp(m_transaction);
    insert(m_transaction);
}

void XafParser::startOpeningLine(const std::string& openingDate)
{
    // Every line is dated with the opening balance's date, or the start date without one.
    const std::string& date = openingDate.empty() ? m_startDate : openingDate;
    const std::string_view description = m_store2.empty() ? xaf::kOpeningDesc : std::string_view(m_store2);
    xaf::startOpeningLine(m_line, date, description);
    m_phase = XafPhase::OpeningLine;
}

void XafParser::startTransaction()
{
    m_transaction.reset(Table::Transacties);
    m_transaction.set(Col::jrnID, m_hulp);
    // A transaction never inherits the number, period, date, source or user of the one before.
    m_store1.clear();
    m_store2.clear();
    m_store3.clear();
    m_store4.clear();
    m_store5.clear();
    m_phase = XafPhase::Transaction;
}

void XafParser::startTransactionLine()
{
    m_line.reset(Table::Transactieregels);
    m_line.set(Col::jrnID, m_hulp);
    m_line.set(Col::Trnr, m_store1);
    m_line.set(Col::periodNumber, m_store2);
    m_line.set(Col::trDt, m_store3);
    m_line.set(Col::Trdesc, m_store7);
    m_line.set(Col::sourceID, m_store4);
    m_line.set(Col::userID, m_store5);
    m_store6.clear();
    m_phase = XafPhase::Line;
}

void XafParser::endOpeningBalance(Tok field, Tok token, std::string& openingDate)
{
    if (field == Tok::linesCount) {
        m_run.setTotal(core::leadingWholeNumber(text()));
        m_run.setCount(0);
    } else if (field == Tok::opBalDate) {
        openingDate = text();
    } else if (field == Tok::opBalDesc) {
        m_store2 = text();
    }
    if (token == Tok::openingBalance) {
        m_phase = XafPhase::Company;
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
        m_run.setSoftware(m_run.software() + " " + text());
        return;
    default:
        return;
    }
}

void XafParser::keepTransactionValue(Col column)
{
    switch (column) {
    case Col::nr:
        m_store1 = text();
        return;
    case Col::trDt:
        m_store3 = text();
        return;
    case Col::sourceID:
        m_store4 = text();
        return;
    case Col::userID:
        m_store5 = text();
        return;
    case Col::desc:
        m_store7 = text();
        return;
    default:
        return;
    }
}

void XafParser::endOpeningLine(Tok field, Tok token)
{
    setField(m_line, xaf::kOpeningLineFields, field);
    if (token == Tok::obLine) {
        xaf::completeOpeningLine(m_line, m_startDate, m_scratch);
        stamp(m_line);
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
    if (token == Tok::transactions)
        m_phase = XafPhase::Company;
}

void XafParser::endCurrencyOrVat(Tok field, Tok token)
{
    xaf::setCurrencyOrVatField(m_line, m_other, field, text());
    if (token == Tok::currency) {
        m_phase = XafPhase::Line;
    } else if (token == Tok::vat) {
        stamp(m_other);
        insert(m_other);
        m_phase = XafPhase::Line;
    }
}

} // namespace tallyrin::import
