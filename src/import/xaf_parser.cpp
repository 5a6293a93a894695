#include "import/xaf_parser.h"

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
    m_phase = 10;
}

void XafParser::startTransactions()
{
    m_run.setStatus("TRAN");
    m_run.setCount(0);
    m_phase = 12;
}

void XafParser::insertOpeningTransaction(const std::string& openingDate)
{
    xaf::startOpeningTransaction(
        m_transaction, m_store2, m_run.options().periodPrefix, openingDate.empty() ? m_startDate : openingDate);
    stamp(m_transaction);
    insert(m_transaction);
}

} // namespace tallyrin::import
