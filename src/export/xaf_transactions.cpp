// The XAF transactions section: the journals, their transactions and lines
// as the journal loop brings them, and the statements it steps.

#include "export/xaf_section_writer.h"

#include <algorithm>

namespace tallyrin::exports::xaf {

namespace {

// Journal columns after the loop's key columns.
enum { jJrnID = 0, jDesc = JournalLoop::kJournalKeyColumns, jJrnTp, jOffsetAccID, jBankAccNr };

// The opening balance's journal.
constexpr std::string_view kOpeningJournal = "*BB*";

// The journal types the schemas know.
constexpr std::string_view kJournalTypes = "BCGMOPSTYZ";

// A stored journal type as the schemas know it: its upper-case letter, or
// nothing when it is none of them.
std::string_view journalType(std::string_view stored, char& scratch)
{
    if (stored.size() != 1)
        return {};
    char c = stored[0];
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    if (kJournalTypes.find(c) == std::string_view::npos)
        return {};
    scratch = c;
    return { &scratch, 1 };
}

// The transactions' own amounts, in the order of the journal loop's lines.
constexpr const char* kTransactionAmountsSql
    = "SELECT jrnID, companyIdent, fiscalYear, nr, amnt, amntTp FROM Transacties WHERE coalesce(nr, '') <> '' AND "
      "(coalesce(amnt, '') <> '' OR coalesce(amntTp, '') <> '') ORDER BY jrnID, companyIdent, fiscalYear, nr, rowid";

} // namespace

Status XafSectionWriter::writeTransactions()
{
    auto summary = JournalLoop::summary(m_run);
    if (!summary)
        return summary.error();
    if (pastCountMax(summary->lines))
        warnCount("Transactieregels", std::to_string(summary->lines) + " regels");
    if (summary->lines == 0 && m_layout.transactionsNeedLines) {
        // The schema counts at least one line: no transactions at all.
        m_run.phase("TRAN", 0);
        if (Status s = warnRowsNotWritten("Dagboek", "jrnID", "Dagboeken zonder regels"); !s)
            return s;
        if (m_layout.subledgers)
            return warnRowsNotWritten("Subadmregel", "sbLine", "Subadministraties zonder regels");
        return Status::success();
    }
    m_doc->open(2, "transactions");
    m_scratch.assign(std::to_string(summary->lines));
    m_doc->plainValue(3, "linesCount", m_scratch);
    m_run.phase("TRAN", summary->lines);
    m_doc->centsValue(3, "totalDebit", summary->debitCents);
    m_doc->centsValue(3, "totalCredit", summary->creditCents);

    if (Status s = m_vatDetails.open(m_run); !s)
        return s;
    if (m_layout.transactionAmount) {
        if (Status s = openTransactionAmounts(); !s)
            return s;
    }
    std::string columns = m_layout.lineColumns();
    if (Status s = prepareLinePass(columns); !s)
        return s;
    JournalLoop loop(m_layout.journalColumns(), columns);
    if (Status s = loop.run(m_run, *this); !s)
        return s;
    m_lineNotes.warnTextAmounts(m_run);
    warnLinesMade();
    if (m_layout.subledgers) {
        if (Status s = writeSubledgers(); !s)
            return s;
    }
    m_doc->close(2, "transactions");
    return Status::success();
}

Status XafSectionWriter::journalStart(const sqlite::Statement& journal)
{
    m_doc->open(3, "journal");
    const std::string_view id = journal.textView(jJrnID);
    m_run.checkElement("Dagboek", id, "jrnID", id);
    m_run.checkElement("Dagboek", id, "offsetAccID", journal.textView(jOffsetAccID));
    if (m_layout.journalBankAccount)
        m_run.checkElement("Dagboek", id, "bankAccNr", journal.textView(jBankAccNr));
    m_doc->value(4, "jrnID", id);
    m_doc->value(4, "desc", journal.textView(jDesc));
    const std::string_view stored = journal.textView(jJrnTp);
    char letter = 0;
    std::string_view type = journalType(stored, letter);
    if (type.empty() && !stored.empty()) {
        m_run.warnValue("Dagboek", id, "jrnTp", stored, "geen dagboeksoort van het formaat; als Z geschreven");
        type = "Z";
    }
    m_doc->optionalValue(4, "jrnTp", type);
    m_doc->optionalValue(4, "offsetAccID", journal.textView(jOffsetAccID));
    if (m_layout.journalBankAccount)
        m_doc->optionalValue(4, "bankAccNr", journal.textView(jBankAccNr));
    return Status::success();
}

// The transaction a line's date report names.
std::string_view XafSectionWriter::reportedTransaction(const sqlite::Statement& line, std::string_view key) const
{
    return m_layout.reportStoredNumber ? line.textView(lTrnr) : key;
}

Status XafSectionWriter::transactionStart(const sqlite::Statement& line, std::string_view key, bool)
{
    m_highestNumber = 0;
    if (m_transactionOpen)
        m_doc->close(4, "transaction");
    m_transactionOpen = true;
    m_doc->open(4, "transaction");
    m_run.checkElement("Transactieregels", key, "nr", "Trnr", key);
    m_run.checkElement("Transactieregels", key, m_layout.sourceElement, "sourceID", line.textView(lSourceID));
    m_run.checkElement("Transactieregels", key, m_layout.userElement, "userID", line.textView(lUserID));
    m_doc->value(5, "nr", key);
    m_doc->value(5, "desc", line.textView(lTrdesc));
    writePeriodNumber(line.textView(lPeriodNumber));
    TransactionDate date = transactionDate(line, lTrDt, lEffDate);
    // The opening balance without a date is dated on the first day of the fiscal year.
    if (date.missing && m_startDate && line.textView(lJrnID) == kOpeningJournal) {
        date.date = m_startDate;
        ++m_openingBalancesDated;
    }
    m_transactionDate = date.date;
    if (date.date)
        m_doc->dateValue(5, "trDt", *date.date);
    else
        m_run.reportDate(date.shown, reportedTransaction(line, key), line.textView(lJrnID), "trDt", m_run.position());
    if (m_layout.transactionAmount) {
        if (Status s = writeTransactionAmount(line, key); !s)
            return s;
    }
    m_doc->optionalValue(5, m_layout.sourceElement, line.textView(lSourceID));
    m_doc->optionalValue(5, m_layout.userElement, line.textView(lUserID));
    return Status::success();
}

// The transactions' own amounts (Transacties), in the order of the loop's
// lines (journal, administration, number) so that one pass serves them all.
Status XafSectionWriter::openTransactionAmounts()
{
    auto rows = m_run.prepare(kTransactionAmountsSql);
    if (!rows)
        return rows.error();
    m_amounts = std::move(rows.value());
    m_haveAmount = m_amounts.step();
    return m_amounts.ok() ? Status::success() : Status(m_amounts.error());
}

// The stored amount of the transaction the line begins, with its side,
// when the transaction has a number; of several rows of one number the first.
Status XafSectionWriter::writeTransactionAmount(const sqlite::Statement& line, std::string_view key)
{
    if (line.isEmpty(lTrnr))
        return Status::success();
    int order = -1;
    while (m_haveAmount) {
        order = 0;
        for (int i = 0; i < 4 && order == 0; ++i)
            order = compareColumns(m_amounts, i, line, i == 3 ? static_cast<int>(lTrnr) : i);
        if (order >= 0)
            break;
        m_haveAmount = m_amounts.step();
        if (!m_amounts.ok())
            return m_amounts.error();
    }
    if (!m_haveAmount || order != 0)
        return Status::success();
    if (!m_amounts.isEmpty(4))
        writeAmountOf(*m_doc, 5, "amnt", m_amounts, 4, m_scratch);
    if (!m_amounts.textView(5).empty())
        writeSide(*m_doc, 5, "amntTp", m_amounts.textView(5), "Transacties", key);
    // Another row of the same number, whose lines are written in this transaction, is counted.
    for (;;) {
        m_haveAmount = m_amounts.step();
        if (!m_amounts.ok())
            return m_amounts.error();
        if (!m_haveAmount)
            break;
        order = 0;
        for (int i = 0; i < 4 && order == 0; ++i)
            order = compareColumns(m_amounts, i, line, i == 3 ? static_cast<int>(lTrnr) : i);
        if (order != 0)
            break;
        ++m_amountsLeftOut;
    }
    return Status::success();
}

// effDate or settDate: the date when it reads as one, nothing when empty,
// a report when unreadable. The schemas ask for effDate: a line without a
// readable one gets its own transaction date (trDt), or else the date its
// transaction is written with, counted for the report.
void XafSectionWriter::lineDate(const sqlite::Statement& line, std::string_view key, int column, std::string_view name)
{
    const std::string_view stored = line.textView(column);
    if (!stored.empty()) {
        if (const auto date = readDate(stored)) {
            m_doc->dateValue(6, name, *date);
            return;
        }
        m_run.reportDate(stored, reportedTransaction(line, key), line.textView(lJrnID), name, m_run.position());
    }
    if (name != "effDate")
        return;
    if (const auto own = readDate(line.textView(lTrDt))) {
        m_doc->dateValue(6, name, *own);
        ++m_effDatesOfTransaction;
    } else if (m_transactionDate) {
        m_doc->dateValue(6, name, *m_transactionDate);
        ++m_effDatesOfTransaction;
    } else {
        ++m_effDatesLeftOut;
    }
}

// The columns of the pass over the lines after the layout's, and where the
// amounts whose texts the run names stand.
Status XafSectionWriter::prepareLinePass(std::string& columns)
{
    columns += extraLineColumns(m_layout, [this](std::string_view column) { return m_run.linesHaveColumn(column); });
    // After the layout's columns, which end with vatID and the five after it.
    int extra = m_lVatID + 6;
    LinePassNotes::Columns at;
    at.amounts[0] = m_lDesc + 1;
    at.amounts[1] = m_lVatID + 5;
    at.amounts[2] = m_lVatID + 2;
    at.amounts[3] = m_lVatID + 1;
    const auto quantity = std::find(m_layout.referenceColumns.begin(), m_layout.referenceColumns.end(), "qntity");
    at.amounts[4] = quantity != m_layout.referenceColumns.end()
        ? m_lFirstReference + static_cast<int>(quantity - m_layout.referenceColumns.begin())
        : extra++;
    at.jrnID = lJrnID;
    at.trnr = lTrnr;
    at.nr = lNr;
    at.rowId = JournalLoop::kLineRowIdColumn;
    at.firstNotCarried = extra;
    m_lineNotes.start(at, m_layout.notCarried);
    return Status::success();
}

Status XafSectionWriter::line(const sqlite::Statement& line, std::string_view key, std::int64_t& lineCounter)
{
    m_lineNotes.note(m_run, line);
    XmlDocument& doc = *m_doc;
    doc.open(5, "trLine");
    const std::string_view nr = line.textView(lNr);
    if (nr.empty()) {
        // The loop brings a transaction's numbered lines first: a line
        // without a number gets one above the highest used in it.
        m_scratch.assign(std::to_string(m_highestNumber + ++lineCounter));
        doc.plainValue(6, "nr", m_scratch);
        // Warnings about the line name it by that number.
        m_run.setWarningLine(m_scratch);
        ++m_linesNumbered;
    } else {
        m_run.checkElement("Transactieregels", key, "nr", nr);
        doc.value(6, "nr", nr);
        noteNumber(nr);
    }
    // Each column is read once, here and for the references below: the
    // XAF 4.0 writer's instructions 2.7 % fewer (14.01 to 13.63 G for four
    // runs of 100,000 lines).
    const std::string_view accID = line.textView(lAccID);
    const std::string_view docRef = line.textView(lDocRef);
    m_run.checkElement("Transactieregels", key, "accID", accID);
    m_run.checkElement("Transactieregels", key, "docRef", docRef);
    doc.valueOrSelfClosing(6, "accID", accID);
    doc.valueOrSelfClosing(6, "docRef", docRef);
    lineDate(line, key, lEffDate, "effDate");
    if (m_layout.settlementDate)
        lineDate(line, key, lEffDate + 1, "settDate");
    doc.optionalValue(6, "desc", line.textView(m_lDesc));
    // The schemas ask for an amount and a side: a line without an amount
    // is written 0.00, as the totals count it, and without a side as well
    // on side C.
    if (!line.isEmpty(m_lDesc + 1)) {
        writeAmountOf(doc, 6, "amnt", line, m_lDesc + 1, m_scratch);
    } else {
        doc.plainValue(6, "amnt", "0.00");
        ++m_amountsMade;
    }
    if (!line.isEmpty(m_lDesc + 1) || !line.textView(m_lDesc + 2).empty())
        writeSide(doc, 6, "amntTp", line.textView(m_lDesc + 2), "Transactieregels", key);
    else
        doc.plainValue(6, "amntTp", "C");
    for (std::size_t at = 0; at < m_layout.referenceColumns.size(); ++at) {
        const int column = m_lFirstReference + static_cast<int>(at);
        if (static_cast<int>(at) == m_quantityAt) {
            writeQuantity(doc, line, column, "Transactieregels", key);
            continue;
        }
        const std::string_view value = line.textView(column);
        m_run.checkElement(
            "Transactieregels", key, m_layout.referenceElements[at], m_layout.referenceColumns[at], value);
        doc.optionalValue(6, m_layout.referenceElements[at], value);
    }
    if (Status s = writeVatAndCurrency(doc, line, m_lVatID, m_vatDetails, m_lineVatLacking, m_scratch); !s)
        return s;
    doc.close(5, "trLine");
    return Status::success();
}

Status XafSectionWriter::journalEnd(const sqlite::Statement&, bool)
{
    if (m_transactionOpen)
        m_doc->close(m_layout.lastTransactionDepth, "transaction");
    m_transactionOpen = false;
    m_doc->close(3, "journal");
    return Status::success();
}

// A transaction's period as the schema's whole number; an empty or other
// one as 0, the period of no period, reported once per stored value.
void XafSectionWriter::writePeriodNumber(std::string_view stored)
{
    std::int64_t value = 0;
    bool whole = !stored.empty() && stored.size() <= 6;
    for (const char c : stored) {
        if (c < '0' || c > '9')
            whole = false;
        else
            value = value * 10 + (c - '0');
    }
    if (whole && value <= m_layout.periodMax) {
        m_doc->plainValue(5, "periodNumber", stored);
        return;
    }
    m_doc->plainValue(5, "periodNumber", "0");
    ++m_periodsAsZero[std::string(stored)];
}

// A stored line number of digits alone raises the transaction's highest number.
void XafSectionWriter::noteNumber(std::string_view nr)
{
    if (nr.size() > 15)
        return;
    std::int64_t value = 0;
    for (const char c : nr) {
        if (c < '0' || c > '9')
            return;
        value = value * 10 + (c - '0');
    }
    m_highestNumber = std::max(m_highestNumber, value);
}

// What the lines were written with that they did not hold: one warning each.
void XafSectionWriter::warnLinesMade()
{
    if (m_amountsLeftOut > 0)
        m_run.warnValue("Transacties", std::to_string(m_amountsLeftOut) + " transacties", "amnt", "",
            "nummer meer dan eens in zijn dagboek; de regels in een transactie en alleen het eerste bedrag "
            "geschreven");
    if (m_openingBalancesDated > 0)
        m_run.warnValue("Transactieregels", std::to_string(m_openingBalancesDated) + " transacties", "trDt", "",
            "beginbalans (dagboek " + std::string(kOpeningJournal)
                + ") zonder datum; geschreven met de eerste dag van het boekjaar (startDate " + dateText(*m_startDate)
                + ")");
    for (const auto& [stored, transactions] : m_periodsAsZero)
        m_run.warnValue("Transactieregels", std::to_string(transactions) + " transacties", "periodNumber", stored,
            "geen periodenummer van 0 tot " + std::to_string(m_layout.periodMax) + "; als 0 geschreven");
    if (m_linesNumbered > 0)
        m_run.warnValue("Transactieregels", std::to_string(m_linesNumbered) + " regels", "nr", "",
            "leeg; genummerd boven het hoogste nummer van hun transactie");
    if (m_effDatesOfTransaction > 0)
        m_run.warnValue("Transactieregels", std::to_string(m_effDatesOfTransaction) + " regels", "effDate", "",
            "leeg of geen datum; de datum van de transactie geschreven");
    if (m_effDatesLeftOut > 0)
        m_run.warnValue("Transactieregels", std::to_string(m_effDatesLeftOut) + " regels", "effDate", "",
            "leeg of geen datum, en de transactie heeft geen datum; niet geschreven");
}

} // namespace tallyrin::exports::xaf

namespace tallyrin::exports {

std::string XafLayout::journalColumns() const
{
    return journalBankAccount ? "\"desc\", jrnTp, offsetAccID, bankAccNr" : "\"desc\", jrnTp, offsetAccID";
}

std::string XafLayout::lineColumns() const
{
    std::string columns = "periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, docRef, effDate, ";
    if (settlementDate)
        columns += "Settdate, ";
    columns += "\"desc\", amnt, amntTp, " + xaf::joined(referenceColumns)
        + ", vatID, vatPerc, vatAmnt, vatAmntTp, curCode, curAmnt";
    return columns;
}

namespace xaf {

std::string extraLineColumns(const XafLayout& layout, const std::function<bool(std::string_view)>& present)
{
    const bool quantity = std::find(layout.referenceColumns.begin(), layout.referenceColumns.end(), "qntity")
        != layout.referenceColumns.end();
    static constexpr std::string_view kQuantity[] = { "qntity" };
    return LinePassNotes::extraColumns(
        quantity ? std::span<const std::string_view>() : std::span(kQuantity), layout.notCarried, present);
}

} // namespace xaf

std::vector<std::string> xafLineStatements(const XafLayout& layout)
{
    const JournalLoop loop(layout.journalColumns(),
        layout.lineColumns() + xaf::extraLineColumns(layout, [](std::string_view) { return true; }));
    std::vector<std::string> statements { JournalLoop::summarySql(), loop.journalSql(), loop.lineSql(),
        LineVatDetails::sql() };
    if (layout.transactionAmount)
        statements.emplace_back(xaf::kTransactionAmountsSql);
    return statements;
}

} // namespace tallyrin::exports
