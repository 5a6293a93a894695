#pragma once

// The journal loop of the XML writers: the journals of the working database in
// `jrnID` order, each with the transaction lines of its own administration
// (matched on `jrnID`, `companyIdent` and `fiscalYear`), ordered by transaction
// number and `nr` (a transaction's lines without `nr` last), grouped into transactions at a change of number (letter
// case ignored). A line without a transaction number gets a generated key
// ("*000001*", counted through the whole file, skipping any a line holds as
// its own) and a transaction of its own.
//
// One ordered pass over the lines, merged with the ordered journals: a
// journal id the lines name without a row in Dagboek is a journal of its id
// alone (its other columns NULL, reported), as are the lines without a
// journal id (a journal whose id is NULL), and a journal id held by two
// administrations gets the lines of each administration once.

#include "export/export_run.h"
#include "export/export_values.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::exports {

// What a writer does at each step of the loop. `journal` and `line` are
// positioned on the current rows; their columns are those the writer named
// (see JournalLoop), after the loop's own key columns.
class JournalVisitor {
public:
    virtual ~JournalVisitor() = default;
    virtual Status journalStart(const sqlite::Statement& journal) = 0;
    // A new transaction begins with `line`; `previousOpen` when one was open in this journal.
    virtual Status transactionStart(const sqlite::Statement& line, std::string_view key, bool previousOpen) = 0;
    // `lineCounter` is 0 at the first line of every transaction; the writer raises it as it numbers lines.
    virtual Status line(const sqlite::Statement& line, std::string_view key, std::int64_t& lineCounter) = 0;
    // After the journal's last line (`hadLines` false when it had none).
    virtual Status journalEnd(const sqlite::Statement& journal, bool hadLines) = 0;
};

class JournalLoop {
public:
    // Columns of Dagboek and of Transactieregels the writer reads (SQL select
    // lists of plain, quoted column names). The loop's own columns come first:
    // journal and line key (jrnID, companyIdent, fiscalYear), the line's Trnr,
    // nr and row id, so a writer's column i is at index kKeyColumns + i.
    // `transactionKey` is the column lines are ordered and grouped by (Trnr, or
    // docRef for the document-reference order); it stands where Trnr stands.
    static constexpr int kJournalKeyColumns = 3;
    static constexpr int kLineNrColumn = 4;
    static constexpr int kLineRowIdColumn = 5;
    static constexpr int kLineKeyColumns = 6;
    JournalLoop(std::string journalColumns, std::string lineColumns, std::string_view transactionKey = "Trnr");

    // The lines written and their debit and credit totals in hundredths (side
    // "D" or "d" debit, any other credit, as the amount rule reads them and the
    // writers write them), counted before the loop so that a header can carry them.
    struct Summary {
        std::int64_t lines = 0;
        std::int64_t debitCents = 0;
        std::int64_t creditCents = 0;
    };
    static Result<Summary> summary(ExportRun& run);

    // Runs the loop; every line is one step of the run's counter.
    Status run(ExportRun& run, JournalVisitor& visitor);

    // The statements the loop steps (for the floors of the benchmarks); the
    // lines as one ordered statement (the loop sorts their keys and reads
    // each line by its row id).
    static std::string summarySql();
    const std::string& journalSql() const { return m_journalSql; }
    const std::string& lineSql() const { return m_lineSql; }

private:
    std::string m_journalSql;
    std::string m_lineSql;
    std::string m_stepSql;
    // The lines by the row ids of a LineOrder.
    std::string m_orderedSql;
    std::string m_transactionKey;
    // The journal statement's column that is 1 for a journal without a Dagboek row.
    int m_madeColumn = kJournalKeyColumns;
    // The stored keys that look like generated ones, which a generated key skips.
    std::string m_storedLikeGeneratedSql;
};

// The date of a transaction: trDt; effDate when trDt is NULL or begins with
// no number but 0; 1900-01-01 when effDate begins with no number but 0 either.
// `shown` is the stored text a report names when the date is unreadable:
// effDate's when trDt is NULL, trDt's otherwise; `missing` when the date is
// 1900-01-01 for want of both.
struct TransactionDate {
    std::optional<CalendarDate> date;
    std::string_view shown;
    bool missing = false;
};
TransactionDate transactionDate(const sqlite::Statement& line, int trDtColumn, int effDateColumn);

// "<name>" + the amount with two decimals + "</name>" at `depth`.
void writeAmount(XmlDocument& doc, int depth, std::string_view name, double value, std::string& scratch);
// The same for the column's stored amount; a text the import found no number
// in is written as stored (the run's report names it), never as the number it
// begins with.
void writeAmountOf(
    XmlDocument& doc, int depth, std::string_view name, const sqlite::Statement& row, int column, std::string& scratch);

// What the vat blocks lacked, counted per VAT code. The schemas ask for a
// block's code, percentage, amount and side: a block without an amount is
// left out, a missing percentage written 0.00 and a side other than D or C
// written C, as the amount rule reads it.
struct VatBlocksLacking {
    std::map<std::string, std::int64_t, std::less<>> amount;
    std::map<std::string, std::int64_t, std::less<>> percentage;
    std::map<std::string, std::int64_t, std::less<>> side;
};

// A vat block at `depth` from the consecutive columns vatID, vatPerc (unused),
// vatAmnt and vatAmntTp of `row`, with the percentage of `percRow`'s
// `percColumn`; what it lacks is counted in `lacking`.
void writeVatBlock(XmlDocument& doc, int depth, const sqlite::Statement& row, int vatID,
    const sqlite::Statement& percRow, int percColumn, VatBlocksLacking& lacking, std::string& scratch);

// A line's vat blocks and currency block (when curCode and curAmnt are both
// not empty) at depth 6, from the six consecutive columns vatID, vatPerc,
// vatAmnt, vatAmntTp, curCode and curAmnt. The vat blocks are those of
// `details` for the line; a line without any has the block of its own
// columns when vatID is not empty, each written by writeVatBlock().
// Two key columns as SQLite orders text: NULL first, then by the bytes.
int compareColumns(const sqlite::Statement& a, int columnA, const sqlite::Statement& b, int columnB);

class LineVatDetails;
Status writeVatAndCurrency(XmlDocument& doc, const sqlite::Statement& line, int vatIDColumn, LineVatDetails& details,
    VatBlocksLacking& lacking, std::string& scratch);

// The rows of BTWdetails, every VAT block of a line, read in the order of the
// journal loop's lines so that one pass serves them all. The rows of a line
// are those the import tied to it (`lineRowID`, the line's row id); a row tied
// to no line is written with none.
class LineVatDetails {
public:
    // `nrColumn`: the line's nr column in the loop's line statement.
    explicit LineVatDetails(int nrColumn = JournalLoop::kLineNrColumn)
        : m_nrColumn(nrColumn)
    {
    }
    // `transactionKey` as the loop's (the rows come in the order of its lines).
    Status open(ExportRun& run, std::string_view transactionKey = "Trnr");
    static std::string sql(std::string_view transactionKey = "Trnr");

    // Moves to the rows of `line`; false when it has none.
    Result<bool> find(const sqlite::Statement& line);
    // After find() gave true: the current row (vatID 0, vatPerc 1, vatAmnt 2,
    // vatAmntTp 3) and the step to the next one of the same line.
    const sqlite::Statement& row() const { return m_rows; }
    Result<bool> next(const sqlite::Statement& line);

private:
    int compare(const sqlite::Statement& line) const;

    int m_nrColumn;
    sqlite::Statement m_rows;
    bool m_have = false;
};

} // namespace tallyrin::exports
