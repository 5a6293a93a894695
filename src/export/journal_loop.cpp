#include "export/journal_loop.h"

#include "core/amount_rule.h"
#include "core/string_helpers.h"
#include "export/export_values.h"
#include "export/line_order.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace tallyrin::exports {

int compareColumns(const sqlite::Statement& a, int columnA, const sqlite::Statement& b, int columnB)
{
    const bool nullA = a.isNull(columnA);
    const bool nullB = b.isNull(columnB);
    if (nullA || nullB)
        return nullA == nullB ? 0 : (nullA ? -1 : 1);
    const std::string_view x = a.textView(columnA);
    const std::string_view y = b.textView(columnB);
    const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
    if (c != 0)
        return c;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

namespace {

// A key column as SQLite orders it: NULL first, then text by its bytes.
struct KeyPart {
    bool null = true;
    std::string text;

    void assign(const sqlite::Statement& row, int column)
    {
        null = row.isNull(column);
        if (null)
            text.clear();
        else
            text.assign(row.textView(column));
    }
};

int comparePart(const sqlite::Statement& row, int column, const KeyPart& key)
{
    const bool null = row.isNull(column);
    if (null || key.null)
        return null == key.null ? 0 : (null ? -1 : 1);
    const std::string_view a = row.textView(column);
    const std::string_view& b = key.text;
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The line's key compared to the journal's: jrnID, companyIdent, fiscalYear.
int compareKey(const sqlite::Statement& line, const KeyPart (&journal)[3])
{
    for (int i = 0; i < 3; ++i) {
        if (const int c = comparePart(line, i, journal[i]); c != 0)
            return c;
    }
    return 0;
}

bool isAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Transaction numbers compared without regard to letter case.
bool sameTransaction(std::string_view a, std::string_view b)
{
    if (a.size() != b.size() && isAscii(a) && isAscii(b))
        return false;
    return equalsNoCase(a, b);
}

// In a transaction the lines without a number come after those with one.
constexpr const char* kNumberlessLast = "coalesce(nr, '') = ''";

constexpr const char* kHasJournal = "EXISTS (SELECT 1 FROM Dagboek AS d WHERE d.jrnID IS t.jrnID AND "
                                    "d.companyIdent IS t.companyIdent AND d.fiscalYear IS t.fiscalYear)";

} // namespace

JournalLoop::JournalLoop(std::string journalColumns, std::string lineColumns, std::string_view transactionKey)
{
    // The journals of Dagboek, and one of every journal id the lines name
    // that has no row there, with its id alone (and NULL for every column).
    std::string nulls;
    if (!journalColumns.empty()) {
        nulls = ", NULL";
        ++m_madeColumn;
        for (const char c : journalColumns) {
            if (c == ',') {
                nulls += ", NULL";
                ++m_madeColumn;
            }
        }
    }
    m_journalSql = "SELECT * FROM (SELECT jrnID, companyIdent, fiscalYear";
    if (!journalColumns.empty())
        m_journalSql += ", " + journalColumns;
    m_journalSql += ", 0 AS made, rowid AS position FROM Dagboek UNION ALL SELECT DISTINCT jrnID, companyIdent, "
                    "fiscalYear";
    m_journalSql += nulls;
    m_journalSql += ", 1, 0 FROM Transactieregels AS t WHERE NOT ";
    m_journalSql += kHasJournal;
    m_journalSql += ") ORDER BY jrnID, companyIdent, fiscalYear, made, position";
    std::string order = "jrnID, companyIdent, fiscalYear, ";
    order += transactionKey;
    order += ", ";
    order += kNumberlessLast;
    order += ", nr, rowid";
    std::string select = "SELECT t.jrnID, t.companyIdent, t.fiscalYear, t.";
    select += transactionKey;
    select += ", t.nr, t.rowid";
    if (!lineColumns.empty())
        select += ", " + lineColumns;
    m_lineSql = select + " FROM Transactieregels AS t ORDER BY " + order;
    // Where a key holds a number, SQLite sorts the row ids by the order's
    // keys alone and reads each line by its row id after the sort, instead
    // of sorting the whole lines (LIMIT keeps the subquery's order): the XAF
    // 4.0 writer at 1,000,000 lines 9.8 to 7.7 s on two cores (CPU 9.5 to
    // 7.3 s, medians of seven pairs), XAF 3.2 10.8 to 8.3 s, their peak
    // memory 56 to 34 MB; XAF 4.0's instructions 4.33 to 3.96 G for 100,000
    // lines.
    m_stepSql = select + " FROM (SELECT rowid AS lineRowID FROM Transactieregels ORDER BY " + order
        + " LIMIT -1) AS k CROSS JOIN Transactieregels AS t ON t.rowid = k.lineRowID";
    // The row ids in the order of LineOrder's keys, a block at a time, rather
    // than SQLite's sort into a tree (LIMIT makes it one): the XAF 4.0
    // writer at 2,000,000 lines CPU 12.1 to 10.0 s on two cores (medians of
    // three pairs), its instructions 7.46 to 6.00 G for 200,000 lines.
    m_orderedSql = select + " FROM carray(?1) AS k CROSS JOIN Transactieregels AS t ON t.rowid = k.value";
    m_transactionKey = transactionKey;
    const std::string key(transactionKey);
    m_storedLikeGeneratedSql = "SELECT DISTINCT " + key + " FROM Transactieregels WHERE " + key + " GLOB '[*]*[*]'";
}

std::string JournalLoop::summarySql()
{
    return "SELECT amnt, amntTp FROM Transactieregels AS t";
}

Result<JournalLoop::Summary> JournalLoop::summary(ExportRun& run)
{
    auto lines = run.prepare(summarySql());
    if (!lines)
        return lines.error();
    Summary summary;
    while (lines->step()) {
        ++summary.lines;
        // A text the import found no number in is no amount to count.
        if (lines->isNull(0) || isStoredText(*lines, 0))
            continue;
        // Every line on the debit or the credit side by the amount rule, so
        // that the totals' difference is the lines' signed total.
        const bool debit = core::isDebitSide(lines->textView(1));
        const auto cents = amountCents(lines->real(0));
        std::int64_t& total = debit ? summary.debitCents : summary.creditCents;
        if (!cents || __builtin_add_overflow(total, *cents, &total))
            return Error::make(ErrorKind::Format,
                "Het totaal van de bedragen is te groot voor het bestand (bedrag " + amountText(lines->real(0)) + ").");
        if ((summary.lines & 0x3FFF) == 0) {
            if (Status s = run.stopped(); !s)
                return s.error();
        }
    }
    if (!lines->ok())
        return lines->error();
    return summary;
}

Status JournalLoop::run(ExportRun& run, JournalVisitor& visitor)
{
    auto journals = run.prepare(m_journalSql);
    if (!journals)
        return journals.error();
    // The keys sorted here (SQLite's sort when a key holds a number).
    auto order = LineOrder::sort(run, m_transactionKey);
    if (!order)
        return order.error();
    auto lines = run.prepare(*order ? m_orderedSql : m_stepSql);
    if (!lines)
        return lines.error();
    std::optional<OrderedLines> ordered;
    if (*order)
        ordered.emplace(std::move(**order), std::move(lines.value()));
    const sqlite::Statement& line = ordered ? ordered->row() : lines.value();
    bool haveLine = false;
    const auto nextLine = [&]() -> Status {
        if (ordered) {
            haveLine = ordered->step();
            return ordered->ok() ? Status::success() : Status(ordered->error());
        }
        haveLine = lines->step();
        return lines->ok() ? Status::success() : Status(lines->error());
    };
    if (Status s = nextLine(); !s)
        return s;
    KeyPart journalKey[3];
    std::int64_t generated = 0;
    std::string currentKey;
    std::string key;
    std::optional<std::set<std::string, std::less<>>> storedLikeGenerated;
    while (journals->step()) {
        for (int i = 0; i < 3; ++i)
            journalKey[i].assign(*journals, i);
        if (Status s = visitor.journalStart(*journals); !s)
            return s;
        // Lines of no journal sort before this one.
        while (haveLine && compareKey(line, journalKey) < 0) {
            if (Status s = nextLine(); !s)
                return s;
        }
        bool hadLines = false;
        std::int64_t journalLines = 0;
        currentKey.clear();
        std::int64_t lineCounter = 0;
        std::int64_t lineInTransaction = 0;
        while (haveLine && compareKey(line, journalKey) == 0) {
            const std::string_view number = line.textView(3);
            key.clear();
            if (number.empty()) {
                // Looked up at the first line without a number: mostly none.
                if (!storedLikeGenerated) {
                    auto stored = run.prepare(m_storedLikeGeneratedSql);
                    if (!stored)
                        return stored.error();
                    storedLikeGenerated.emplace();
                    while (stored->step())
                        storedLikeGenerated->emplace(stored->textView(0));
                    if (!stored->ok())
                        return stored->error();
                }
                do {
                    key.clear();
                    appendGeneratedKey(key, ++generated);
                } while (storedLikeGenerated->count(key) != 0);
            } else {
                key.assign(number);
            }
            if (!hadLines || !sameTransaction(key, currentKey)) {
                if (Status s = visitor.transactionStart(line, key, hadLines); !s)
                    return s;
                currentKey = key;
                lineCounter = 0;
                lineInTransaction = 0;
            }
            hadLines = true;
            // Warnings about the line name it: its number, or its place in the transaction.
            ++lineInTransaction;
            if (line.isEmpty(kLineNrColumn))
                run.setWarningLine(std::to_string(lineInTransaction));
            else
                run.setWarningLine(line.textView(kLineNrColumn));
            ++journalLines;
            Status written = visitor.line(line, currentKey, lineCounter);
            run.clearWarningLine();
            if (!written)
                return written;
            run.advance();
            if (Status s = run.stopped(); !s)
                return s;
            if (Status s = nextLine(); !s)
                return s;
        }
        if (Status s = visitor.journalEnd(*journals, hadLines); !s)
            return s;
        if (journals->int64(m_madeColumn) != 0) {
            std::string key(journalKey[0].text);
            if (!journalKey[1].null || !journalKey[2].null)
                key += " (" + journalKey[1].text + " " + journalKey[2].text + ")";
            if (journalKey[0].null)
                run.warnValue("Dagboek", key, "jrnID", "",
                    std::to_string(journalLines) + " regels zonder dagboekcode; in een dagboek zonder code geschreven");
            else
                run.warnValue("Dagboek", key, "jrnID", journalKey[0].text,
                    "dagboek van " + std::to_string(journalLines)
                        + " regels zonder rij in Dagboek; met alleen zijn code geschreven");
        }
        if (Status s = run.stopped(); !s)
            return s;
    }
    if (!journals->ok())
        return journals->error();
    return Status::success();
}

TransactionDate transactionDate(const sqlite::Statement& line, int trDtColumn, int effDateColumn)
{
    TransactionDate out;
    const bool dateMissing = line.isNull(trDtColumn) || leadingWholeNumber(line.textView(trDtColumn)) == 0;
    if (!dateMissing)
        out.date = readDate(line.textView(trDtColumn));
    else if (leadingWholeNumber(line.textView(effDateColumn)) != 0)
        out.date = readDate(line.textView(effDateColumn));
    else {
        out.date = CalendarDate { 1900, 1, 1 };
        out.missing = true;
    }
    if (!out.date)
        out.shown = line.isNull(trDtColumn) ? line.textView(effDateColumn) : line.textView(trDtColumn);
    return out;
}

void writeAmount(XmlDocument& doc, int depth, std::string_view name, double value, std::string& scratch)
{
    scratch.clear();
    appendAmount(scratch, value);
    doc.plainValue(depth, name, scratch);
}

void writeAmountOf(
    XmlDocument& doc, int depth, std::string_view name, const sqlite::Statement& row, int column, std::string& scratch)
{
    if (isStoredText(row, column))
        doc.value(depth, name, row.textView(column));
    else
        writeAmount(doc, depth, name, row.real(column), scratch);
}

void writeVatBlock(XmlDocument& doc, int depth, const sqlite::Statement& row, int vatID,
    const sqlite::Statement& percRow, int percColumn, VatBlocksLacking& lacking, std::string& scratch)
{
    const std::string_view code = row.textView(vatID);
    const auto count = [code](std::map<std::string, std::int64_t, std::less<>>& counts) {
        auto it = counts.find(code);
        if (it == counts.end())
            it = counts.emplace(std::string(code), 0).first;
        ++it->second;
    };
    if (row.isEmpty(vatID + 2)) {
        count(lacking.amount);
        return;
    }
    doc.open(depth, "vat");
    doc.value(depth + 1, "vatID", code);
    if (percRow.isEmpty(percColumn))
        count(lacking.percentage);
    if (percRow.isEmpty(percColumn))
        doc.plainValue(depth + 1, "vatPerc", "0.00");
    else
        writeAmountOf(doc, depth + 1, "vatPerc", percRow, percColumn, scratch);
    writeAmountOf(doc, depth + 1, "vatAmnt", row, vatID + 2, scratch);
    std::string_view side = sideLetter(row.textView(vatID + 3));
    if (side.empty()) {
        count(lacking.side);
        side = "C";
    }
    doc.plainValue(depth + 1, "vatAmntTp", side);
    doc.close(depth, "vat");
}

namespace {

// A vat block from the four consecutive columns vatID, vatPerc, vatAmnt and
// vatAmntTp of `row`; an empty vatPerc is taken from `line` when its vatID is
// the same (a detail that carries the amount alone).
void writeVat(XmlDocument& doc, const sqlite::Statement& row, int vatID, const sqlite::Statement& line, int lineVatID,
    VatBlocksLacking& lacking, std::string& scratch)
{
    const int vatPerc = vatID + 1;
    const sqlite::Statement* perc = &row;
    int percColumn = vatPerc;
    if (row.isEmpty(vatPerc) && &row != &line && row.textView(vatID) == line.textView(lineVatID)) {
        perc = &line;
        percColumn = lineVatID + 1;
    }
    writeVatBlock(doc, 6, row, vatID, *perc, percColumn, lacking, scratch);
}

} // namespace

std::string LineVatDetails::sql(std::string_view transactionKey)
{
    // Each row joined to its line by row id, in the order of the loop's lines.
    std::string sql = "SELECT v.vatID, v.vatPerc, v.vatAmnt, v.vatAmntTp, t.jrnID, t.companyIdent, t.fiscalYear, t.";
    sql += transactionKey;
    sql += ", t.nr, t.rowid FROM BTWdetails AS v CROSS JOIN Transactieregels AS t ON t.rowid = v.lineRowID "
           "ORDER BY t.jrnID, t.companyIdent, t.fiscalYear, t.";
    sql += transactionKey;
    sql += ", coalesce(t.nr, '') = '', t.nr, t.rowid, v.rowid";
    return sql;
}

Status LineVatDetails::open(ExportRun& run, std::string_view transactionKey)
{
    auto rows = run.prepare(sql(transactionKey));
    if (!rows)
        return rows.error();
    m_rows = std::move(rows.value());
    m_have = m_rows.step();
    return m_rows.ok() ? Status::success() : Status(m_rows.error());
}

// The current row's line compared to `line` in the loop's order: the key,
// then the row id.
int LineVatDetails::compare(const sqlite::Statement& line) const
{
    for (int i = 0; i < 5; ++i) {
        if (i == 4) {
            // Lines without a number last.
            const bool mine = m_rows.isEmpty(8);
            const bool theirs = line.isEmpty(m_nrColumn);
            if (mine != theirs)
                return mine ? 1 : -1;
        }
        if (const int c = compareColumns(m_rows, 4 + i, line, i < 4 ? i : m_nrColumn); c != 0)
            return c;
    }
    const std::int64_t mine = m_rows.int64(9);
    const std::int64_t theirs = line.int64(JournalLoop::kLineRowIdColumn);
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

Result<bool> LineVatDetails::find(const sqlite::Statement& line)
{
    while (m_have && compare(line) < 0) {
        m_have = m_rows.step();
        if (!m_rows.ok())
            return m_rows.error();
    }
    return m_have && compare(line) == 0;
}

Result<bool> LineVatDetails::next(const sqlite::Statement& line)
{
    m_have = m_rows.step();
    if (!m_rows.ok())
        return m_rows.error();
    return m_have && compare(line) == 0;
}

Status writeVatAndCurrency(XmlDocument& doc, const sqlite::Statement& line, int vatIDColumn, LineVatDetails& details,
    VatBlocksLacking& lacking, std::string& scratch)
{
    const int vatID = vatIDColumn;
    const int curCode = vatID + 4;
    const int curAmnt = vatID + 5;
    auto found = details.find(line);
    if (!found.ok())
        return found.error();
    if (*found) {
        for (bool more = true; more;) {
            writeVat(doc, details.row(), 0, line, vatID, lacking, scratch);
            auto next = details.next(line);
            if (!next.ok())
                return next.error();
            more = *next;
        }
    } else if (!line.textView(vatID).empty()) {
        writeVat(doc, line, vatID, line, vatID, lacking, scratch);
    }
    if (const std::string_view code = line.textView(curCode); !code.empty() && !line.isEmpty(curAmnt)) {
        doc.open(6, "currency");
        doc.value(7, "curCode", code);
        writeAmountOf(doc, 7, "curAmnt", line, curAmnt, scratch);
        doc.close(6, "currency");
    }
    return Status::success();
}

} // namespace tallyrin::exports
