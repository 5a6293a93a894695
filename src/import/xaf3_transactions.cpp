// XAF 3: the opening balance with its subledgers, the journals with their
// transactions, lines and VAT details, and the subledgers.

#include "core/error_report.h"
#include "core/string_helpers.h"
#include "core/text_value.h"
#include "import/xaf3_parser.h"
#include "import/xaf_fields.h"

namespace tallyrin::import {

namespace {

// Reads the ledger part of an XAF 3 file: subledgers and the opening balance's subledger lines are
// handled here, and ordinary journals, transactions and lines go to the shared ledger steps with
// this table set. Subledgers borrow members of the shared parser: m_transaction holds the
// subledger row and m_line its lines. A subledger row is written when its first line starts, or at
// its end if it has no lines, so fields that arrive later can only be reported.
constexpr XafLedgerTables kXaf3LedgerTables { xaf3::kJournalFields.table(), xaf3::kTransactionFields.table(),
    xaf3::kLineFields.table(), true };

} // namespace

void XMLxaf3::startLedgerPart(Tok token)
{
    // A case that recognises its element returns; one that breaks hands the element to
    // startLedgerStep below, which treats the phase as any XAF version does.
    switch (m_phase) {
    case XafPhase::OpeningBalance:
        if (token == Tok::obSubledgers) {
            m_line.reset(Table::Subadmregel);
            m_phase = XafPhase::OpeningSubledgers;
            return;
        }
        break;
    case XafPhase::Transactions:
        if (token == Tok::subledgers) {
            // The Journal phase doubles as the container of the subledgers; the end of
            // "subledgers" leads back to Transactions.
            m_phase = XafPhase::Journal;
            return;
        }
        break;
    case XafPhase::Journal:
        if (token == Tok::subledger) {
            m_transaction.reset(Table::Subadministratie);
            m_transaction.set(Col::sbSoort, "C");
            // Cleared for each subledger, otherwise storeSubledger would take this one for already
            // written and skip it.
            m_subledgerStored = false;
            m_phase = XafPhase::Subledger;
            return;
        }
        break;
    case XafPhase::Subledger:
        if (token == Tok::sbLine) {
            // The subledger's own elements come before its lines: it is
            // stored first, so that each line names it.
            storeSubledger();
            m_line.reset(Table::Subadmregel);
            m_line.set(Col::sbType, m_subledgerType);
            m_phase = XafPhase::SubledgerLine;
        } else {
            record(token);
        }
        return;
    case XafPhase::SubledgerLine:
        // These two only wrap other elements. The phase stays SubledgerLine, so their children are
        // recorded and fill the line directly through kSubledgerLineFields.
        if (token != Tok::currency && token != Tok::vat)
            record(token);
        return;
    default:
        break;
    }
    startLedgerStep(token, m_openingDate); // OpeningSubledgers collects every element
}

// Called both when a line starts and when the subledger ends; the flag makes the second and later
// calls do nothing, so a subledger with three lines still gives one row.
void XMLxaf3::storeSubledger()
{
    if (m_subledgerStored)
        return;
    stamp(m_transaction);
    insert(m_transaction);
    m_subledgerStored = true;
}

void XMLxaf3::reportLateSubledgerFields()
{
    if (m_lateSubledgerFields.empty())
        return;
    namespace rows = ErrorModule::rows;
    std::vector<std::string> block { std::string(rows::kReadType) + m_run.typeCode(),
        std::string(rows::kSoftware) + m_run.software(), "",
        "Velden van een subadministratie na haar regels (niet opgeslagen):" };
    block.insert(block.end(), m_lateSubledgerFields.begin(), m_lateSubledgerFields.end());
    block.push_back("");
    block.push_back(std::string(rows::kFile) + m_run.currentFile.filename().string());
    block.push_back(std::string(rows::kDashes));
    ErrorModule::appendBlock(m_run.errorRows, block);
    // Emptied so that the next subledger does not report these fields again.
    m_lateSubledgerFields.clear();
}

// Fields of an opening-balance subledger line.
void XMLxaf3::endOpeningSubledgerField(Tok field)
{
    if (field == Tok::jrnID)
        return; // the opening balance's journal is "*BB*"
    // The fields peculiar to opening lines are tried first; what they do not know falls through to
    // the ordinary subledger line fields.
    if (setField(m_line, xaf3::kOpeningSubledgerLineFields, field)) {
        if (field == Tok::sbType)
            m_subledgerType = text();
        return;
    }
    setField(m_line, xaf3::kSubledgerLineFields, field);
}

void XMLxaf3::endLedgerPart(Tok token)
{
    // The tag is taken and cleared up front, so the end of an enclosing element does not store the
    // same field again; text() is still read afterwards.
    const Tok field = tag();
    clearTag();
    switch (m_phase) {
    case XafPhase::OpeningSubledgers:
        endOpeningSubledgerField(field);
        if (token == Tok::obSbLine) {
            stamp(m_line);
            // Set after the fields, so the opening journal's id stands whatever the line held; a
            // line without a transaction number gets "*".
            m_line.set(Col::jrnID, xaf::kOpeningJournal);
            if (m_line.get(Col::Trnr).empty())
                m_line.set(Col::Trnr, "*");
            insert(m_line);
            m_line.reset(Table::Subadmregel);
            // The reset drops the type, so it is put back: when the first line names type "X" and
            // the second names none, both rows carry "X". A type of its own replaces it.
            m_line.set(Col::sbType, m_subledgerType);
        } else if (token == Tok::obSubledgers) {
            m_phase = XafPhase::OpeningBalance;
        }
        return;
    case XafPhase::Journal:
        endLedgerStep(field, token, m_openingDate, kXaf3LedgerTables);
        // endLedgerStep leaves this phase only at the end of a journal, so the end of "subledgers"
        // is handled here.
        if (token == Tok::subledgers)
            m_phase = XafPhase::Transactions;
        return;
    case XafPhase::Subledger:
        if (setField(m_transaction, xaf3::kSubledgerFields, field)) {
            if (field == Tok::sbType)
                m_subledgerType = text();
            // The subledger was stored before its first line: a field after its lines is reported.
            if (m_subledgerStored)
                m_lateSubledgerFields.push_back("  " + std::string(tokenName(field)) + " : " + text());
        }
        if (token == Tok::subledger) {
            // Has an effect only for a subledger without lines; otherwise the row was written at
            // the first of them.
            storeSubledger();
            reportLateSubledgerFields();
            m_phase = XafPhase::Journal;
        }
        return;
    case XafPhase::SubledgerLine:
        setField(m_line, xaf3::kSubledgerLineFields, field);
        if (token == Tok::sbLine) {
            stamp(m_line);
            m_line.set(Col::subledgerRowID, {});
            insert(m_line);
            m_run.countOne();
            m_phase = XafPhase::Subledger;
        }
        return;
    default:
        endLedgerStep(field, token, m_openingDate, kXaf3LedgerTables);
        return;
    }
}

} // namespace tallyrin::import
