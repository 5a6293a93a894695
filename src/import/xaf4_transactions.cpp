// XAF 4.0: the opening balance, and the journals with their transactions,
// lines and VAT details.

#include "import/xaf4_parser.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

namespace {

constexpr XafLedgerTables kXaf4LedgerTables { xaf4::kJournalFields.table(), xaf4::kTransactionFields.table(),
    xaf4::kLineFields.table(), false };

} // namespace

void XMLxaf4::startLedgerPart(Tok token)
{
    startLedgerStep(token, m_openingDate);
}

void XMLxaf4::endLedgerPart(Tok token)
{
    const Tok field = tag();
    clearTag();
    endLedgerStep(field, token, m_openingDate, kXaf4LedgerTables);
}

} // namespace tallyrin::import
