/*
 * Reads the filtered ledger lines of an analysis in one or two passes, groups and sums them in
 * memory with the rules SQL's aggregates follow, and writes the finished groups to a temp table. A
 * group keeps the rowid of its first line, so key texts need not be stored: the query text a
 * builder returns joins the temp table back to Transactieregels on that rowid. The usual path is
 * reading the master rows, scanning the lines, then writing through closeGroups, and only after
 * that may the returned query run. Two of the builders leave just their temp table, for a caller
 * to query. Failures, cancellation and integer overflow come back as results, and a group table is
 * replaced only when the new one was written completely.
 */
#include "analysis/line_groups.h"

#include "analysis/sql_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include <sqlite3.h>

namespace tallyrin::analysis {

namespace {

using Clause = EntityYearFilter::Clause;

// Rows read between two looks at the cancel flag: a scan of 10,000 rows looks at rows 4096 and
// 8192, and once more after the loop.
constexpr std::int64_t kCancelCheckRows = 4096;

// Reads the filtered lines in rowid order: column 0 the rowid, then `columns`.
// `each` sees every row and returns false to stop.
template <class Each>
Status scanLines(ADFanalyse& engine, sqlite::Database& db, const std::string& columns, Each&& each)
{
    // Declared before the statement and alive until the return, so it covers the preparing as well
    // as the stepping.
    CancelWatch watch(engine, db);
    const SqlFilter where = engine.filterClause(Clause::Where);
    // NOT INDEXED keeps SQLite from walking an index, so the rows come in table order without a
    // sort. The builders rely on this: the first line they meet for a group is the one with the
    // lowest rowid.
    const std::string sql
        = "SELECT Transactieregels.rowid, " + columns + " FROM Transactieregels NOT INDEXED" + where.sql;
    auto lines = db.prepare(sql);
    // The cancel flag is asked before the database error, so a stop asked for by the user is not
    // reported as a failed query.
    if (!lines)
        return engine.cancelled() ? Error::cancelled() : queryError(lines.error(), db, sql);
    where.bind(*lines, 1);
    sqlite3_stmt* row = lines->handle();
    std::int64_t count = 0;
    // step() gives false at the end of the rows and also on an error, so the checks after the loop
    // decide which of the two it was.
    while (lines->step()) {
        if (++count % kCancelCheckRows == 0 && engine.cancelled())
            return Error::cancelled();
        // Stopping early counts as success here. A callback that stops because of a bad amount
        // leaves that error in its SignedAmount, and the caller or closeGroups has to look there.
        if (!each(row))
            return Status::success();
    }
    if (engine.cancelled())
        return Error::cancelled();
    if (!lines->ok())
        return queryError(lines->error(), db, sql);
    return Status::success();
}

// The rows of a master table by the key of their first three columns (the
// rowid fourth), found with columns 1 to 3 of a line.
class MasterRows {
public:
    // Builds the whole map before any line is looked up. The statement must select the three key
    // columns in the order the line scan gives them as columns 1 to 3, with the rowid as column 3
    // counted from 0.
    Status read(ADFanalyse& engine, sqlite::Database& db, const std::string& sql)
    {
        CancelWatch watch(engine, db);
        auto rows = db.prepare(sql);
        if (!rows)
            return engine.cancelled() ? Error::cancelled() : queryError(rows.error(), db, sql);
        std::string key;
        while (rows->step()) {
            key.clear();
            for (int c = 0; c < 3; ++c)
                appendKey(key, rows->handle(), c);
            // emplace does not overwrite, so when two master rows have the same key the one read
            // first stays.
            m_rows.emplace(key, sqlite3_column_int64(rows->handle(), 3));
        }
        if (engine.cancelled())
            return Error::cancelled();
        if (!rows->ok())
            return queryError(rows->error(), db, sql);
        return Status::success();
    }
    // The rowid of the line's master row, or null; `key` holds the line's key.
    const std::int64_t* find(sqlite3_stmt* row, std::string& key) const
    {
        key.clear();
        // Column 0 of a scanned line is its rowid, so the key starts at 1. The order must equal
        // that in read(), or no line would find its master row.
        for (int c = 1; c <= 3; ++c)
            appendKey(key, row, c);
        const auto found = m_rows.find(std::string_view(key));
        // The pointer leads into the map and is good as long as no more rows are read into it; the
        // builders finish read() before they scan.
        return found == m_rows.end() ? nullptr : &found->second;
    }

private:
    KeyMap<std::int64_t> m_rows;
};

// The accounts a line can join; `extra` narrows them.
Status readAccounts(MasterRows& accounts, QueryInput& in, std::string_view extra = {})
{
    // An equality join never matches NULL, so rows with a NULL in the key are left out. `extra` is
    // appended as it is and must therefore begin with " AND".
    return accounts.read(in.engine, in.db,
        "SELECT accID, companyIdent, fiscalYear, rowid FROM Grootboek WHERE accID IS NOT NULL "
        "AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL"
            + std::string(extra));
}

using GroupRows = std::vector<std::vector<sqlite::Value>>;

// The closing steps of a group builder: the read's failure or that of its
// signed amounts (`amounts`, may be null), then the rows `rowOf` appends for
// each group (false: a sum left the 64-bit range, nothing is written), written
// one group at a time into a new temp table `name` with columns `columns`.
// True when written, false on such an overflow.
template <class Groups, class RowOf>
Result<bool> closeGroups(sqlite::Database& db, const Status& read, const SignedAmount* amounts, const std::string& name,
    const std::vector<std::string>& columns, Groups groups, RowOf&& rowOf)
{
    // The read's failure goes first, since groups of a broken or cancelled read are incomplete and
    // must not reach the table.
    if (!read.ok())
        return read.error();
    // A scan stopped by a bad amount still returned success; this check is what turns it into a
    // failure.
    if (amounts && amounts->error())
        return *amounts->error();
    std::string list;
    std::string marks;
    // For the columns line and saldo this gives "line, saldo" and "?, ?". The names go into the
    // statement unquoted, so they must be plain identifiers.
    for (const std::string& c : columns) {
        list += (list.empty() ? "" : ", ") + c;
        marks += marks.empty() ? "?" : ", ?";
    }
    // One transaction: an overflow rolls the new table back, and a table of
    // the same name written before stays as it was.
    sqlite::Transaction tx(db);
    if (!tx.beginStatus().ok())
        return tx.beginStatus().error();
    // Dropping happens inside the transaction, after which the table is made anew, because the
    // number of columns can differ from one run to the next.
    Status dropped = db.exec("DROP TABLE IF EXISTS temp." + name);
    if (!dropped.ok())
        return dropped.error();
    Status made = db.exec("CREATE TEMP TABLE " + name + " (" + list + ")");
    if (!made.ok())
        return made.error();
    auto insert = db.prepare("INSERT INTO temp." + name + " VALUES (" + marks + ")");
    if (!insert)
        return insert.error();
    GroupRows rows;
    // Groups are handled in the order of the container and rowOf is called once for each. A
    // callback may append no row, one or several, and possibleDoubles counts on this order.
    for (const auto& group : groups) {
        rows.clear();
        // Leaving without a commit undoes the drop, the create and the rows inserted so far.
        if (!rowOf(group, rows))
            return false;
        for (const auto& row : rows) {
            // SQL parameters count from 1. A row must carry one value for each column, in the
            // order of `columns`.
            for (std::size_t i = 0; i < row.size(); ++i)
                insert->bind(static_cast<int>(i + 1), row[i]);
            Status inserted = insert->run();
            if (!inserted.ok())
                return inserted.error();
        }
    }
    Status committed = tx.commit();
    if (!committed.ok())
        return committed.error();
    return true;
}

// Used when closeGroups returns false. The wording follows SQLite's own SUM, which fails with
// "integer overflow" when whole numbers leave the 64-bit range.
Error overflowError()
{
    return Error::make(ErrorKind::Database, "Analysequery mislukt: integer overflow");
}

// Puts the connection's temp store (temp tables, the sorts of its queries) in
// files, unless it holds temp tables already (a switch would drop them).
void spillTempStore(sqlite::Database& db)
{
    auto temp = db.prepare("SELECT 1 FROM temp.sqlite_master LIMIT 1");
    if (temp && !temp->step() && temp->ok())
        (void)db.exec("PRAGMA temp_store = FILE");
}

// SQL's order of the values of a column (NULL, numbers, texts, blobs).
bool sqlLess(const LineValue& a, const LineValue& b)
{
    // Whole and real numbers share a rank, so 2 sorts before 2.5 and both sort before any text,
    // even the text "1".
    auto rank = [](const LineValue& v) {
        switch (v.type) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return 1;
        case SQLITE_TEXT:
            return 2;
        default:
            return 3;
        }
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    if (rank(a) == 1)
        return a.number < b.number;
    // Texts and blobs compare by their bytes. Two NULLs with empty texts are equal here, which a
    // sort needs: neither may come before the other.
    return a.text < b.text;
}

} // namespace

// Gives the distinct values as texts, in index order when SQLite would use an index and otherwise
// in the order first met. Neither way applies the entity and year filter, so values of all lines
// are returned.
Result<std::vector<std::string>> distinctLineValues(QueryInput& in, std::string_view column)
{
    // Over an index the distinct query reads the index, in its order.
    auto indexed = distinctReadsIndex(in, column);
    if (!indexed.ok())
        return indexed.error();
    if (*indexed)
        return in.engine.readList(in.db, "SELECT DISTINCT " + std::string(column) + " FROM Transactieregels");
    CancelWatch watch(in.engine, in.db);
    const std::string sql = "SELECT " + std::string(column) + " FROM Transactieregels NOT INDEXED";
    auto lines = in.db.prepare(sql);
    if (!lines)
        return in.engine.cancelled() ? Error::cancelled() : queryError(lines.error(), in.db, sql);
    sqlite3_stmt* row = lines->handle();
    std::vector<std::string> values;
    // The kind (NULL, text or blob), then the bytes.
    std::unordered_set<std::string, KeyHash, std::equal_to<>> seen;
    std::string key;
    std::string last = "?";
    std::int64_t count = 0;
    // This loop repeats the cancel and error handling of scanLines, which cannot be used here
    // because it adds the filter.
    while (lines->step()) {
        if (++count % kCancelCheckRows == 0 && in.engine.cancelled())
            return Error::cancelled();
        // The type is asked before the text: reading a number as text may convert the value, after
        // which SQLite leaves its type undefined.
        const int type = sqlite3_column_type(row, 0);
        // Numbers share the kind byte of texts, so the number 1 and the text "1" are one value,
        // while a NULL and an empty text stay two.
        key.assign(1, type == SQLITE_NULL ? '\x01' : type == SQLITE_BLOB ? '\x03' : '\x02');
        key.append(lines->textView(0));
        // Equal values often follow each other, and a repeat of the previous one skips the set.
        // The start value "?" equals no key, since a key begins with byte 1, 2 or 3.
        if (key != last) {
            if (seen.insert(key).second)
                values.emplace_back(lines->textView(0));
            last = key;
        }
    }
    if (in.engine.cancelled())
        return Error::cancelled();
    if (!lines->ok())
        return queryError(lines->error(), in.db, sql);
    return values;
}

// Sums per Grootboek row and period. The account's rowid stands for account, entity and year
// together, so no key text is needed per group. Lines without a matching account row are left out,
// as by an inner join.
Result<AnalysisQuery> periodTrialBalance(QueryInput& in)
{
    MasterRows accounts;
    if (Status read = readAccounts(accounts, in); !read.ok())
        return read.error();
    // The first line supplies entity, year and account number to the final query. A period left
    // unset means NULL, and n counts the lines whose amount is not NULL.
    struct Group {
        std::int64_t line = 0;
        std::int64_t account = 0; // Grootboek rowid
        sqlite::Value period;
        std::int64_t n = 0;
        SqlSum debet;
        SqlSum credit;
        SqlSum saldo;
    };
    // Groups are referred to by index, not by pointer, because the vector moves its elements when
    // it grows.
    std::vector<Group> groups;
    // Per account row: its groups by period.
    std::unordered_map<std::int64_t, std::vector<std::size_t>> byAccount;
    SignedAmount signedAmount(in.db, false);
    std::string key;
    // 1 accID, 2 companyIdent, 3 fiscalYear, 4 period, 5 amnt, 6 amntTp
    Status read = scanLines(in.engine, in.db,
        "Transactieregels.accID, Transactieregels.companyIdent, Transactieregels.fiscalYear, "
        "CAST(Transactieregels.periodNumber AS INT), Transactieregels.amnt, Transactieregels.amntTp",
        [&](sqlite3_stmt* row) {
            const std::int64_t* account = accounts.find(row, key);
            if (!account)
                return true;
            // sqlite3_column_int64 gives 0 for NULL, so without this flag lines lacking a period
            // would land in period 0.
            const bool noPeriod = sqlite3_column_type(row, 4) == SQLITE_NULL;
            const std::int64_t period = sqlite3_column_int64(row, 4);
            auto& list = byAccount[*account];
            Group* group = nullptr;
            // A plain search is enough: the list is only as long as the number of different
            // periods met for this one account.
            for (std::size_t i : list) {
                const auto* p = std::get_if<std::int64_t>(&groups[i].period);
                // A line without a period matches only the group that holds none; a line of period
                // 3 matches only a group holding 3.
                if (noPeriod ? p == nullptr : (p && *p == period)) {
                    group = &groups[i];
                    break;
                }
            }
            if (!group) {
                // The size before the insertion is the index the new group gets, so this line must
                // come before emplace_back.
                list.push_back(groups.size());
                group = &groups.emplace_back();
                group->line = sqlite3_column_int64(row, 0);
                group->account = *account;
                if (!noPeriod)
                    group->period = period;
            }
            // Works as COUNT(amnt) does: a line with a NULL amount makes or joins a group but is
            // not counted.
            if (sqlite3_column_type(row, 5) != SQLITE_NULL)
                ++group->n;
            // Debet and Credit by the amount rule: Debet - Credit is Saldo.
            if (isDebit(row, 6)) {
                // The other side gets a whole 0, like the ELSE 0 of a SUM over a CASE, so a side
                // without lines shows 0 and not NULL. A debit line of 100 and a credit line of 40
                // give Debet 100, Credit 40 and Saldo 60.
                addColumn(group->debet, row, 5);
                group->credit.addWhole(0);
            } else {
                group->debet.addWhole(0);
                addColumn(group->credit, row, 5);
            }
            group->saldo.add(signedAmount.of(row, 5, 6));
            return !signedAmount.error();
        });
    auto written = closeGroups(in.db, read, &signedAmount, "PeriodGroups",
        { "line", "account", "period", "n", "debet", "credit", "saldo" }, std::move(groups),
        [](const Group& g, GroupRows& rows) {
            // One sum out of range gives up the whole table, since a trial balance with a missing
            // group would not add up.
            if (g.debet.overflowed() || g.credit.overflowed() || g.saldo.overflowed())
                return false;
            rows.push_back({ g.line, g.account, g.period, g.n, g.debet.value(), g.credit.value(), g.saldo.value() });
            return true;
        });
    if (!written.ok())
        return written.error();
    if (!*written)
        return overflowError();
    // Makes one column that shows a sum for a single account type. The arguments "P", "debet" and
    // "WVdebet" give ", CASE WHEN g.accTp = 'P' THEN s.debet ELSE 0 END AS WVdebet".
    auto part = [](std::string_view kind, std::string_view sum, std::string_view name) {
        return ", CASE WHEN g.accTp = '" + std::string(kind) + "' THEN s." + std::string(sum) + " ELSE 0 END AS "
            + std::string(name);
    };
    AnalysisQuery q;
    q.sql = "SELECT t.companyIdent AS companyIdent, t.fiscalYear AS fiscalYear, s.period AS Period, "
            "t.accID AS accID, g.accDesc AS accDesc, g.accTp AS accTp, s.n AS LinesCount, s.debet AS Debet, "
            "s.credit AS Credit, s.saldo AS Saldo"
        + part("P", "debet", "WVdebet") + part("P", "credit", "WVcredit") + part("P", "saldo", "WVsaldo")
        + part("B", "debet", "BALdebet") + part("B", "credit", "BALcredit") + part("B", "saldo", "BALsaldo")
        + " FROM temp.PeriodGroups s JOIN Transactieregels t ON t.rowid = s.line JOIN Grootboek g ON g.rowid = "
          "s.account "
          "ORDER BY t.companyIdent, t.accID, t.fiscalYear, s.period";
    // One letter for each selected column, in the same order; a column added to the select list
    // needs its letter here at the same place.
    q.letters = "CCCCSCIRRRRRRRRR";
    return q;
}

// Gives one row per account number with a cumulative column for each entry of `periods`: a line
// counts in each column whose period is not before its own. With periods 1, 2 and 3, a line of 50
// in period 2 adds 0, 50 and 50.
Result<AnalysisQuery> cashOrBankCourse(QueryInput& in, bool cash, const std::vector<std::string>& periods)
{
    MasterRows accounts;
    // The account kind is narrowed here, in the master rows, so lines of other accounts find no
    // row and drop out during the scan. GLOB is case-sensitive.
    if (Status read = readAccounts(
            accounts, in, cash ? " AND leadReference GLOB 'BLimKas*'" : " AND leadReference GLOB 'BLimBan*'");
        !read.ok())
        return read.error();
    // Each column's period as a whole number (NULL matches no line).
    std::vector<std::optional<std::int64_t>> bounds;
    {
        // SQLite converts the period texts itself, so they follow the same rule as the CAST on the
        // lines: "01" becomes 1 and meets lines of period 1.
        auto cast = in.db.prepare("SELECT CAST(? AS INTEGER)");
        if (!cast)
            return cast.error();
        for (const std::string& p : periods) {
            cast->bind(1, p);
            // A SELECT without a table gives one row, so no row means a failure, even when the
            // statement reports no error of its own.
            if (!cast->step())
                return cast->ok() ? Error::make(ErrorKind::Database, "Analysequery mislukt") : cast->error();
            bounds.push_back(cast->isNull(0) ? std::nullopt : std::optional(cast->int64(0)));
            cast->reset();
        }
    }
    // `columns` runs parallel to `bounds`, one sum for each requested period.
    struct Group {
        std::int64_t line = 0;
        std::int64_t account = 0; // Grootboek rowid of its first line
        std::vector<SqlSum> columns;
    };
    std::vector<Group> groups;
    KeyMap<std::size_t> byAccount; // accID key -> group
    SignedAmount signedAmount(in.db, false);
    std::string key;
    // 1 accID, 2 companyIdent, 3 fiscalYear, 4 period, 5 amnt, 6 amntTp
    Status read = scanLines(in.engine, in.db,
        "Transactieregels.accID, Transactieregels.companyIdent, Transactieregels.fiscalYear, "
        "CAST(Transactieregels.periodNumber AS INTEGER), Transactieregels.amnt, Transactieregels.amntTp",
        [&](sqlite3_stmt* row) {
            const std::int64_t* account = accounts.find(row, key);
            if (!account)
                return true;
            // find() left the full three-part key here. It is replaced by the account number
            // alone, so lines of different entities and years with the same number share one
            // group.
            key.clear();
            appendKey(key, row, 1);
            // groups.size() is stored only for a new key and is then the index of the group added
            // right below; nothing may be added to the vector in between.
            auto [found, added] = byAccount.try_emplace(key, groups.size());
            if (added) {
                Group& g = groups.emplace_back();
                g.line = sqlite3_column_int64(row, 0);
                g.account = *account;
                g.columns.resize(bounds.size());
            }
            Group& g = groups[found->second];
            const bool noPeriod = sqlite3_column_type(row, 4) == SQLITE_NULL;
            const std::int64_t period = sqlite3_column_int64(row, 4);
            const sqlite::Value amount = signedAmount.of(row, 5, 6);
            for (std::size_t i = 0; i < bounds.size(); ++i) {
                // A line without a period falls in no column, yet it adds 0 to all of them. An
                // account with just such lines therefore still appears, with zeros.
                if (!noPeriod && bounds[i] && period <= *bounds[i])
                    g.columns[i].add(amount);
                else
                    g.columns[i].addWhole(0);
            }
            return !signedAmount.error();
        });
    // The temp table gets neutral names c1, c2 and so on, because a period text need not be a
    // valid identifier. The period returns, quoted, in the alias of the final query: "01" in first
    // place is stored as c1 and shown as P01.
    std::vector<std::string> names { "line", "account" };
    for (std::size_t i = 0; i < periods.size(); ++i)
        names.push_back("c" + std::to_string(i + 1));
    auto written = closeGroups(
        in.db, read, &signedAmount, "CourseGroups", names, std::move(groups), [](const Group& g, GroupRows& rows) {
            std::vector<sqlite::Value> row { g.line, g.account };
            for (const SqlSum& s : g.columns) {
                // The columns are separate sums, so one may overflow while the others fit; the
                // first that does abandons the table.
                if (s.overflowed())
                    return false;
                row.push_back(s.value());
            }
            rows.push_back(std::move(row));
            return true;
        });
    if (!written.ok())
        return written.error();
    if (!*written)
        return overflowError();
    AnalysisQuery q;
    q.sql = "SELECT t.accID AS accID, g.accDesc AS accDesc";
    q.letters = "CS";
    for (std::size_t i = 0; i < periods.size(); ++i) {
        // The number of the column and the index into `periods` must stay in step with the names
        // given to closeGroups.
        q.sql += ", s.c" + std::to_string(i + 1) + " AS " + sqlite::quoteIdentifier("P" + periods[i]);
        q.letters += 'R';
    }
    q.sql += " FROM temp.CourseGroups s JOIN Transactieregels t ON t.rowid = s.line "
             "JOIN Grootboek g ON g.rowid = s.account ORDER BY t.accID";
    return q;
}

// Collects counts, extremes and the average per entity and account number, over all years the
// filter lets through. The description comes from the account row of the group's first line.
Result<AnalysisQuery> accountStatistics(QueryInput& in)
{
    MasterRows accounts;
    if (Status read = readAccounts(accounts, in); !read.ok())
        return read.error();
    struct Group {
        std::int64_t line = 0;
        std::int64_t account = 0; // Grootboek rowid of its first line
        std::int64_t n = 0;
        std::int64_t debit = 0;
        std::int64_t credit = 0;
        sqlite::Value least;
        sqlite::Value most;
        SqlSum average;
        std::int64_t relations = 0;
        std::int64_t vat = 0;
    };
    std::vector<Group> groups;
    KeyMap<std::size_t> byKey; // companyIdent and accID -> group
    // A shortcut: an account row fixes both entity and number, so the text key is built just once
    // per account row. Account 1000 with a row for 2022 and one for 2023 has two entries here that
    // lead to the same group.
    std::unordered_map<std::int64_t, std::size_t> byAccount; // Grootboek rowid -> group
    SignedAmount flipped(in.db, true);
    std::string key;
    // 1 accID, 2 companyIdent, 3 fiscalYear, 4 amnt, 5 amntTp, 6 custSupID, 7 vatID
    Status read = scanLines(in.engine, in.db,
        "Transactieregels.accID, Transactieregels.companyIdent, Transactieregels.fiscalYear, Transactieregels.amnt, "
        "Transactieregels.amntTp, Transactieregels.custSupID, Transactieregels.vatID",
        [&](sqlite3_stmt* row) {
            const std::int64_t* account = accounts.find(row, key);
            if (!account)
                return true;
            auto known = byAccount.find(*account);
            if (known == byAccount.end()) {
                key.clear();
                appendKey(key, row, 2);
                appendKey(key, row, 1);
                auto [found, added] = byKey.try_emplace(key, groups.size());
                if (added) {
                    Group& g = groups.emplace_back();
                    g.line = sqlite3_column_int64(row, 0);
                    g.account = *account;
                }
                // The group number found by key is remembered under the rowid, also when the group
                // existed already through another year's account row.
                known = byAccount.emplace(*account, found->second).first;
            }
            Group& g = groups[known->second];
            // LinesCount leaves out NULL amounts, but the debit and credit counts below do not.
            // Three debit lines of which one has no amount give 2, 3 and 0.
            if (sqlite3_column_type(row, 4) != SQLITE_NULL)
                ++g.n;
            const bool debit = isDebit(row, 5);
            g.debit += debit ? 1 : 0;
            // Whatever is not debit counts as credit, so the two counts together equal the number
            // of lines in the group.
            g.credit += debit ? 0 : 1;
            g.relations += notEmpty(row, 6) ? 1 : 0;
            g.vat += notEmpty(row, 7) ? 1 : 0;
            const sqlite::Value amount = flipped.of(row, 4, 5);
            // NULL takes no part in the extremes or the average, as in SQL's MIN, MAX and AVG. A
            // group with nothing but NULL amounts keeps NULL for least and most.
            if (!std::holds_alternative<std::nullptr_t>(amount)) {
                // The first amount sets both extremes; the NULL test must come before the
                // comparison, which is meant for two numbers.
                if (std::holds_alternative<std::nullptr_t>(g.least) || compareNumbers(amount, g.least) < 0)
                    g.least = amount;
                if (std::holds_alternative<std::nullptr_t>(g.most) || compareNumbers(amount, g.most) > 0)
                    g.most = amount;
                g.average.add(amount);
            }
            return !flipped.error();
        });
    auto written = closeGroups(in.db, read, &flipped, "AccountGroups",
        { "line", "account", "n", "debit", "credit", "least", "most", "average", "relations", "vat" },
        std::move(groups), [](const Group& g, GroupRows& rows) {
            rows.push_back({ g.line, g.account, g.n, g.debit, g.credit, g.least, g.most, g.average.average(),
                g.relations, g.vat });
            return true; // AVG does not overflow
        });
    // The row callback never returns false here, so there is no overflow answer to test for.
    if (!written.ok())
        return written.error();
    AnalysisQuery q;
    q.sql = "SELECT t.companyIdent AS companyIdent, t.accID AS accID, g.accDesc AS accDesc, s.n AS LinesCount, "
            "s.debit AS DebetCount, s.credit AS CreditCount, s.least AS MINamt, s.most AS MAXamt, "
            "s.average AS AVGamt, s.relations AS custSupIDCount, s.vat AS vatIDCount FROM temp.AccountGroups s "
            "JOIN Transactieregels t ON t.rowid = s.line JOIN Grootboek g ON g.rowid = s.account "
            "ORDER BY t.companyIdent, t.accID";
    q.letters = "CCSIIIRRRII";
    return q;
}

// Finds transactions whose rounded sum is not zero, in a first read by runs of lines and, where
// needed, a second by key. `grouped` is the plain SQL form of the same question: it is returned
// unchanged when this way gives up, and its column letters are reused, so both must select the
// same columns.
Result<AnalysisQuery> unbalancedTransactions(QueryInput& in, const AnalysisQuery& grouped)
{
    // Lines of one transaction mostly follow each other: a run of lines with
    // one key is summed at once. A key met in more runs (or sharing a hash
    // with another key) is summed again in a second read, by its whole key.
    struct Group {
        std::int64_t line = 0;
        SqlSum sum;
    };
    // The hash lets a provisional sum be withdrawn when its key turns out to have more runs. Sums
    // from the second read are final and carry 0.
    struct Candidate {
        std::uint64_t hash = 0;
        std::int64_t line = 0;
        sqlite::Value sum;
    };
    // Sums that round to a nonzero cent (the query's own rounding decides).
    auto mayShow = [](const SqlSum& s) {
        const sqlite::Value v = s.value();
        // A whole sum shows as soon as it is not 0, because rounding to cents leaves it as it is.
        if (const auto* whole = std::get_if<std::int64_t>(&v))
            return *whole != 0;
        // A coarse sieve that may let through too much but must not drop a visible sum. 0.003 is
        // dropped here; 0.0045 passes and is removed later by the round(...) <> 0 of the query.
        // Written as a negation, it also keeps a NaN.
        if (const auto* real = std::get_if<double>(&v))
            return !(std::fabs(*real) < 0.004);
        // A NULL sum, from lines without amounts, never shows.
        return false;
    };
    const std::string columns = "Transactieregels.companyIdent, Transactieregels.fiscalYear, "
                                "Transactieregels.jrnID, Transactieregels.Trnr, Transactieregels.amnt, "
                                "Transactieregels.amntTp";
    auto keyOf = [](std::string& key, sqlite3_stmt* row) {
        key.clear();
        for (int c = 1; c <= 4; ++c)
            appendKey(key, row, c);
    };
    std::vector<Candidate> candidates;
    // Holds hashes and not keys, to save memory on many transactions. Two keys with one hash cost
    // an extra exact sum but cannot spoil the result, since the second read compares whole keys.
    HashSet seen;
    HashSet repeated;
    bool overflow = false;
    std::string key;
    std::string runKey;
    Group run;
    bool inRun = false;
    // Closes the current run: records its key as seen or as repeated, and keeps its sum as a
    // candidate when it may show. It does nothing before the first line.
    auto endRun = [&] {
        if (!inRun)
            return;
        const std::uint64_t h = hashOf(runKey);
        if (!seen.insert(h))
            repeated.insert(h);
        // The overflow is noted and not acted on at once, as the scan goes on; it is tested after
        // the read, before any candidate is used.
        overflow = overflow || run.sum.overflowed();
        if (mayShow(run.sum))
            candidates.push_back({ h, run.line, run.sum.value() });
    };
    SignedAmount signedAmount(in.db, false);
    Status read = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
        keyOf(key, row);
        // A change of key ends a run. endRun must come first, because it still needs the old
        // runKey and the old sum.
        if (!inRun || key != runKey) {
            endRun();
            // Swapping spares a copy; the old text left in `key` is cleared by the next keyOf.
            runKey.swap(key);
            run = Group { sqlite3_column_int64(row, 0), {} };
            inRun = true;
        }
        run.sum.add(signedAmount.of(row, 5, 6));
        return !signedAmount.error();
    });
    if (!read.ok())
        return read.error();
    // The last run has no following line to close it, so without this call the last transaction
    // would be missing.
    endRun();
    if (signedAmount.error())
        return *signedAmount.error();
    // Scattered lines or a sum out of range: the grouped query itself.
    if (overflow || repeated.size() > 1'000'000)
        return grouped;
    // For the lines A 100, B 0, A -100 the first read makes two candidates for A, 100 and -100.
    // A's hash is then in `repeated`, and this read sums A as a whole to 0, so nothing of it
    // remains.
    if (!repeated.empty()) {
        KeyMap<Group> groups;
        Status again = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
            keyOf(key, row);
            // Lines of keys with a single run are skipped, which keeps the map as small as the
            // number of repeated keys.
            if (!repeated.contains(hashOf(key)))
                return true;
            auto [found, added] = groups.try_emplace(key);
            // The lines come in the same order as in the first read, so this is the first line of
            // the whole transaction and not that of a later run.
            if (added)
                found->second.line = sqlite3_column_int64(row, 0);
            found->second.sum.add(signedAmount.of(row, 5, 6));
            return !signedAmount.error();
        });
        if (!again.ok())
            return again.error();
        if (signedAmount.error())
            return *signedAmount.error();
        // Provisional sums go out before the exact ones are added. The other way round, an exact
        // sum could be removed too, through its hash of 0.
        std::erase_if(candidates, [&](const Candidate& c) { return repeated.contains(c.hash); });
        // The map has no fixed order; the ORDER BY of the final query sets that of the result.
        for (const auto& [k, g] : groups) {
            if (g.sum.overflowed())
                return grouped;
            if (mayShow(g.sum))
                candidates.push_back({ 0, g.line, g.sum.value() });
        }
    }
    // The reads and the sums were checked above.
    auto written = closeGroups(in.db, Status::success(), nullptr, "TransactionGroups", { "line", "saldo" },
        std::move(candidates), [](const Candidate& c, GroupRows& rows) {
            rows.push_back({ c.line, c.sum });
            return true;
        });
    if (!written.ok())
        return written.error();
    AnalysisQuery q;
    // The rounding and the test on 0 are repeated in SQL, which makes the final choice among the
    // candidates.
    q.sql = "SELECT t.companyIdent AS companyIdent, t.fiscalYear AS fiscalYear, t.jrnID AS jrnID, t.Trnr AS Trnr, "
            "t.trDt AS trDt, t.Trdesc AS Trdesc, round(s.saldo, 2) AS Saldo FROM temp.TransactionGroups s "
            "JOIN Transactieregels t ON t.rowid = s.line WHERE round(s.saldo, 2) <> 0 "
            "ORDER BY t.companyIdent, t.fiscalYear, t.jrnID, t.Trnr";
    q.letters = grouped.letters;
    return q;
}

// Writes one Saldo per account, entity and year, and does not require an account row. True means
// temp.MovementGroups is ready; false means a sum overflowed and no new table was left, which the
// caller must handle.
Result<bool> buildMovementSums(QueryInput& in)
{
    struct Group {
        std::int64_t line = 0;
        SqlSum saldo;
    };
    std::vector<Group> groups;
    KeyNumbers keys;
    SignedAmount signedAmount(in.db, false);
    std::string key;
    // 1 accID, 2 companyIdent, 3 fiscalYear, 4 amnt, 5 amntTp
    Status read = scanLines(in.engine, in.db,
        "Transactieregels.accID, Transactieregels.companyIdent, Transactieregels.fiscalYear, Transactieregels.amnt, "
        "Transactieregels.amntTp",
        [&](sqlite3_stmt* row) {
            key.clear();
            for (int c = 1; c <= 3; ++c)
                appendKey(key, row, c);
            // A new key is followed at once by one new group, so a key's number is also its
            // group's index.
            const auto [number, added] = keys.add(key);
            if (added)
                groups.push_back({ sqlite3_column_int64(row, 0), {} });
            Group& g = groups[number];
            // A NULL amount counts as 0, so a group with no amounts at all has Saldo 0 and not
            // NULL.
            if (sqlite3_column_type(row, 4) == SQLITE_NULL)
                g.saldo.addWhole(0); // COALESCE(amnt, 0)
            else
                g.saldo.add(signedAmount.of(row, 4, 5));
            return !signedAmount.error();
        });
    return closeGroups(in.db, read, &signedAmount, "MovementGroups", { "line", "saldo" }, std::move(groups),
        [](const Group& g, GroupRows& rows) {
            if (g.saldo.overflowed())
                return false;
            rows.push_back({ g.line, g.saldo.value() });
            return true;
        });
}

// Finds lines that agree in journal, date, amount, side, document and relation. Keys are kept only
// for likely doubles, so memory does not grow with the text of all lines; the price is reading the
// lines twice. Lines without a journal row are left out.
Result<AnalysisQuery> possibleDoubles(QueryInput& in)
{
    MasterRows journals;
    Status readJournals = journals.read(in.engine, in.db,
        "SELECT jrnID, companyIdent, fiscalYear, rowid FROM Dagboek WHERE jrnID IS NOT NULL "
        "AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL");
    if (!readJournals.ok())
        return readJournals.error();
    // First read: every line's key into two bit tables of "seen" and "seen
    // again" (two bits per key); a key whose bits are all "seen again" may be
    // a double. The second read counts those keys exactly.
    std::int64_t estimate = 0;
    {
        // The highest rowid serves as an estimate of the number of lines. It only sets the size of
        // the bit tables: a poor estimate changes how many keys need exact counting, not which
        // doubles are found.
        auto highest = in.engine.readList(in.db, "SELECT COALESCE(MAX(rowid), 0) FROM Transactieregels");
        if (!highest)
            return highest.error();
        estimate = highest->empty() ? 0 : std::stoll(highest->front());
    }
    std::size_t bits = 1 << 16;
    // The size stays a power of two, so a mask can replace a division. It lies between 65,536 and
    // 2^30 bits, aiming at 16 per line: 1,000,000 lines give 16,777,216 bits, or 2 MiB for each
    // table.
    while (bits < static_cast<std::size_t>(estimate) * 16 && bits < (std::size_t(1) << 30))
        bits <<= 1;
    std::vector<std::uint64_t> once(bits / 64, 0);
    std::vector<std::uint64_t> twice(bits / 64, 0);
    const std::size_t mask = bits - 1;
    // Derives two positions from one hash. When they happen to coincide, a key looks repeated at
    // first sight, which only makes it a candidate that the second read counts exactly.
    auto slots = [mask](std::uint64_t h) {
        return std::pair<std::size_t, std::size_t>(h & mask, (h >> 32 ^ h * 0x9E3779B97F4A7C15ULL) & mask);
    };
    auto has = [](const std::vector<std::uint64_t>& table, std::size_t i) { return (table[i >> 6] >> (i & 63)) & 1; };
    // The first visit sets the bit in `once`, a later one in `twice`. Different keys can share a
    // bit, so false candidates occur, but a key that really comes twice has both its bits in
    // `twice` and cannot be missed.
    auto mark = [&](std::size_t i) {
        if (has(once, i))
            twice[i >> 6] |= std::uint64_t(1) << (i & 63);
        else
            once[i >> 6] |= std::uint64_t(1) << (i & 63);
    };
    const std::string columns = "Transactieregels.jrnID, Transactieregels.companyIdent, Transactieregels.fiscalYear, "
                                "Transactieregels.trDt, Transactieregels.amnt, Transactieregels.amntTp, "
                                "Transactieregels.docRef, Transactieregels.custSupID";
    std::string journalKey;
    std::string key;
    // The key of a line with a journal row: that row's rowid (which stands for
    // the journal's key), then the line's own columns. False without one.
    auto keyOf = [&](sqlite3_stmt* row) {
        const std::int64_t* journal = journals.find(row, journalKey);
        if (!journal)
            return false;
        // The rowid goes first as raw bytes of fixed length, because it is copied back out of the
        // key when the groups are written. Changing this layout means changing that step too.
        key.assign(reinterpret_cast<const char*>(journal), sizeof *journal);
        for (int c = 4; c <= 8; ++c)
            appendKey(key, row, c);
        return true;
    };
    Status read = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
        if (keyOf(row)) {
            const auto [a, b] = slots(hashOf(key));
            mark(a);
            mark(b);
        }
        return true;
    });
    if (!read.ok())
        return read.error();
    // Assigning an empty vector gives the memory back before the second read; clear() would keep
    // it.
    once = std::vector<std::uint64_t>();
    // Few keys come again: "seen again" folds onto a table with about one bit
    // in 32 set, which lets through few more keys than the whole table does.
    std::size_t set = 0;
    for (std::uint64_t word : twice)
        set += static_cast<std::size_t>(std::popcount(word));
    std::size_t foldedBits = bits;
    // Halves the table while the set bits would still be at most one in 32. With 10,000 bits set
    // in 16,777,216 the loop stops at 524,288 bits, or 64 KiB, as the next half would be smaller
    // than 320,000.
    while (foldedBits > (std::size_t(1) << 16) && set * 32 <= foldedBits / 2)
        foldedBits /= 2;
    std::vector<std::uint64_t> again(foldedBits / 64, 0);
    // Since both sizes are powers of two, a bit moves to its old position masked with the new
    // size. Folded to 65,536 bits, bit 70,000 (word 1093, bit 48) lands in word 69, bit 48, which
    // is position 4464 or 70,000 & 65,535.
    for (std::size_t w = 0; w < twice.size(); ++w)
        again[w % again.size()] |= twice[w];
    twice = std::vector<std::uint64_t>();
    const std::size_t foldedMask = foldedBits - 1;
    struct Group {
        std::int64_t line = 0;
        std::int64_t n = 0;
    };
    // The candidate keys numbered in blocks of bytes, no string per key; the
    // groups by their key's number.
    KeyNumbers candidates;
    std::vector<Group> groups;
    Status counted = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
        if (!keyOf(row))
            return true;
        const auto [a, b] = slots(hashOf(key));
        // Both bits must be set. A double has both in any folding, so a missing one proves the key
        // occurs once.
        if (!has(again, a & foldedMask) || !has(again, b & foldedMask))
            return true;
        const auto [number, added] = candidates.add(key);
        if (added)
            groups.push_back({ sqlite3_column_int64(row, 0), 0 });
        // This count is exact, as the candidates are told apart by their whole keys and not by
        // hash.
        ++groups[number].n;
        return true;
    });
    if (!counted.ok())
        return counted.error();
    again = std::vector<std::uint64_t>();
    // The groups and the sort of the result go to files when they are many.
    if (groups.size() > 100'000)
        spillTempStore(in.db);
    // The groups are written in their numbers' order.
    std::uint32_t number = 0;
    auto written = closeGroups(in.db, counted, nullptr, "DoubleGroups", { "line", "journal", "n" }, std::move(groups),
        [&](const Group& g, GroupRows& rows) {
            std::int64_t journal = 0;
            // Takes the journal's rowid from the first bytes of the key. The number must advance
            // for each group, also for one that writes no row, or later groups would get the wrong
            // journal.
            std::memcpy(&journal, candidates.key(number++).data(), sizeof journal);
            // False candidates end with a count of 1 and are dropped here.
            if (g.n > 1)
                rows.push_back({ g.line, journal, g.n });
            return true;
        });
    if (!written.ok())
        return written.error();
    AnalysisQuery q;
    // The journal row is joined on its rowid, the one the lines were matched with, so a duplicate
    // journal key cannot multiply the result.
    q.sql = "SELECT t.companyIdent AS companyIdent, t.fiscalYear AS fiscalYear, t.jrnID AS jrnID, "
            "d.desc AS JrnDesc, t.trDt AS trDt, t.amnt AS amnt, t.amntTp AS amntTp, t.docRef AS docRef, "
            "t.custSupID AS custSupID, s.n AS aantal FROM temp.DoubleGroups s "
            "JOIN Transactieregels t ON t.rowid = s.line JOIN Dagboek d ON d.rowid = s.journal "
            "ORDER BY t.companyIdent, t.fiscalYear, t.jrnID, d.desc, t.trDt, t.amnt, t.amntTp, t.docRef, "
            "t.custSupID";
    q.letters = "CCCSDRCCCI";
    return q;
}

// Tells whether SQLite would answer the distinct query from an index. The text must stay equal to
// the one distinctLineValues runs, since a plan holds only for its own statement. `column` goes in
// unquoted.
Result<bool> distinctReadsIndex(QueryInput& in, std::string_view column)
{
    const std::string distinct = "SELECT DISTINCT " + std::string(column) + " FROM Transactieregels";
    auto plan = in.db.prepare("EXPLAIN QUERY PLAN " + distinct);
    if (!plan)
        return queryError(plan.error(), in.db, distinct);
    bool indexed = false;
    // Column 3 of the plan holds its description, which names an INDEX when one is used. The rows
    // are read to the end even after a hit, so that ok() below judges the complete run.
    while (plan->step())
        indexed = indexed || plan->textView(3).find("INDEX") != std::string_view::npos;
    if (!plan->ok())
        return queryError(plan->error(), in.db, distinct);
    return indexed;
}

// Drops repeated texts and keeps the order first met. The kind byte is as in distinctLineValues: a
// number and a text that read the same become one entry, a NULL and an empty text do not.
std::vector<std::string> distinctTexts(const std::vector<LineValue>& met)
{
    std::vector<std::string> texts;
    std::unordered_set<std::string, KeyHash, std::equal_to<>> seen;
    std::string key;
    for (const LineValue& v : met) {
        key.assign(1, v.type == SQLITE_NULL ? '\x01' : v.type == SQLITE_BLOB ? '\x03' : '\x02');
        key += v.text;
        if (seen.insert(key).second)
            texts.push_back(v.text);
    }
    return texts;
}

// Sorts as SQL would and returns the texts, without removing repeats. The sort is stable, so
// values SQL holds equal, such as 1 and 1.0, stay in reading order. The list is taken by value
// because its texts are moved out.
std::vector<std::string> ascendingTexts(std::vector<LineValue> met)
{
    std::stable_sort(met.begin(), met.end(), sqlLess);
    std::vector<std::string> texts;
    texts.reserve(met.size());
    for (LineValue& v : met)
        texts.push_back(std::move(v.text));
    return texts;
}

// Sums lines per key into temp.KeySums and returns the values of the spread columns c1, c2 and so
// on, in that order. With a master table, lines without a master row are skipped; without one,
// lines with a NULL key are kept under `nullKey`. Without a spread column the returned list is
// empty.
Result<std::vector<std::string>> buildKeySums(QueryInput& in, const KeySumsOf& what)
{
    const bool inner = !what.masterTable.empty();
    const bool spread = !what.spreadColumn.empty();
    const std::string keyColumn(what.keyColumn);
    // Entities and years (as one key) numbered; master rows by that number and their key.
    KeyNumbers administrations;
    KeyNumbers masterKeys;
    std::vector<std::int64_t> masterRows; // rowid by master key number
    std::string key;
    // Appends the number as its four bytes in memory. The width is fixed, so the value key that
    // follows cannot run into it, and the keys never leave the process.
    auto appendNumber = [](std::string& out, std::uint32_t n) { out.append(reinterpret_cast<const char*>(&n), 4); };
    if (inner) {
        CancelWatch watch(in.engine, in.db);
        const std::string sql = "SELECT " + keyColumn + ", companyIdent, fiscalYear, rowid FROM "
            + std::string(what.masterTable) + " WHERE " + keyColumn
            + " IS NOT NULL AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL";
        auto rows = in.db.prepare(sql);
        if (!rows)
            return in.engine.cancelled() ? Error::cancelled() : queryError(rows.error(), in.db, sql);
        sqlite3_stmt* row = rows->handle();
        std::string administration;
        while (rows->step()) {
            administration.clear();
            appendKey(administration, row, 1);
            appendKey(administration, row, 2);
            key.clear();
            // add() returns the existing number for an entity and year met before, so master keys
            // carry four bytes in place of both values.
            appendNumber(key, administrations.add(administration).first);
            appendKey(key, row, 0);
            // A row is added only for a new key, which keeps masterRows parallel to the numbers in
            // masterKeys. Of duplicate master rows the first read is kept.
            if (masterKeys.add(key).second)
                masterRows.push_back(sqlite3_column_int64(row, 3));
        }
        if (in.engine.cancelled())
            return Error::cancelled();
        if (!rows->ok())
            return queryError(rows->error(), in.db, sql);
    }

    // The lines of one key with one value of the spread column.
    struct Cell {
        std::int64_t lines = 0;
        SqlSum saldo;
    };
    // `lines` counts all lines of the key, also those without an amount; it is needed to tell
    // whether any line lies outside a given spread value.
    struct Group {
        std::int64_t line = 0; // rowid of its first line
        std::int64_t master = 0; // rowid of that line's master row
        std::int64_t lines = 0;
        std::int64_t n = 0;
        SqlSum debet;
        SqlSum credit;
        SqlSum saldo;
        std::vector<Cell> cells; // by the spread value's number
    };
    std::vector<Group> groups;
    KeyNumbers groupKeys;
    // Remembers the group of each master row, so the group key is built just once per master row.
    // It is sized here because the master rows are complete by now.
    std::vector<std::uint32_t> groupOfMaster(masterRows.size(), KeyNumbers::kNone);
    KeyNumbers spreadKeys;
    std::vector<LineValue> met; // the spread values, by number
    SignedAmount signedAmount(in.db, false);
    std::string administration;
    std::string lastAdministration = "?";
    std::uint32_t administrationNumber = KeyNumbers::kNone;
    std::string spreadKey;
    std::string lastSpreadKey = "?";
    std::uint32_t spreadNumber = 0;
    // 1 key, 2 companyIdent, 3 fiscalYear, 4 amnt, 5 amntTp, 6 the spread column
    const std::string columns = "Transactieregels." + keyColumn
        + ", Transactieregels.companyIdent, Transactieregels.fiscalYear, Transactieregels.amnt, "
          "Transactieregels.amntTp"
        + (spread ? ", Transactieregels." + std::string(what.spreadColumn) : std::string());
    Status read = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
        sqlite3_value* const keyValue = sqlite3_column_value(row, 1);
        // Every filtered line's spread value counts for the distinct values.
        if (spread) {
            sqlite3_value* const spreadValue = sqlite3_column_value(row, 6);
            spreadKey.clear();
            appendValueKey(spreadKey, spreadValue);
            // Lines in a row often share the value; the number is looked up only when it changes.
            if (spreadKey != lastSpreadKey) {
                lastSpreadKey = spreadKey;
                const auto [number, added] = spreadKeys.add(spreadKey);
                if (added) {
                    // The type is taken before sqlite3_value_text, which may convert the value.
                    // The byte count is asked after it, so that it is the length of this text; a
                    // NULL gives a null pointer and becomes an empty text.
                    const int type = sqlite3_value_type(spreadValue);
                    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(spreadValue));
                    met.push_back({ type,
                        std::string(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(spreadValue))),
                        sqlite3_value_double(spreadValue) });
                }
                spreadNumber = number;
            }
        }
        std::uint32_t g = 0;
        if (inner) {
            administration.clear();
            appendValueKey(administration, sqlite3_column_value(row, 2));
            appendValueKey(administration, sqlite3_column_value(row, 3));
            // As with the spread value, the number of the entity and year is kept from line to
            // line until one of them changes.
            if (administration != lastAdministration) {
                lastAdministration = administration;
                administrationNumber = administrations.find(administration);
            }
            // No master row exists for this entity and year, so no key can match. The spread value
            // above was recorded all the same.
            if (administrationNumber == KeyNumbers::kNone)
                return true;
            // The key must be put together exactly as for the master rows: the number first, then
            // the key value.
            key.clear();
            appendNumber(key, administrationNumber);
            appendValueKey(key, keyValue);
            const std::uint32_t master = masterKeys.find(key);
            if (master == KeyNumbers::kNone)
                return true; // an inner join never matches
            g = groupOfMaster[master];
            if (g == KeyNumbers::kNone) {
                // Groups go by the key value alone. Master rows of one key in several entities or
                // years lead to the same group, which keeps the master row of its first line.
                key.clear();
                appendValueKey(key, keyValue);
                const auto [number, added] = groupKeys.add(key);
                if (added)
                    groups.push_back({ .line = sqlite3_column_int64(row, 0), .master = masterRows[master] });
                g = groupOfMaster[master] = number;
            }
        } else {
            key.clear();
            // A NULL key gets the bytes of a text key: 'T', the length, the text. It therefore
            // joins the group of lines that really carry this text, as COALESCE would do. The
            // layout must follow that of appendValueKey.
            if (sqlite3_value_type(keyValue) == SQLITE_NULL) {
                key += 'T';
                const auto length = static_cast<std::uint32_t>(what.nullKey.size());
                key.append(reinterpret_cast<const char*>(&length), sizeof length);
                key.append(what.nullKey);
            } else {
                appendValueKey(key, keyValue);
            }
            const auto [number, added] = groupKeys.add(key);
            if (added)
                groups.push_back({ .line = sqlite3_column_int64(row, 0) });
            g = number;
        }
        Group& group = groups[g];
        ++group.lines;
        // The side when it is a text of one character.
        char side = 0;
        sqlite3_value* const sideValue = sqlite3_column_value(row, 5);
        // A side that is NULL, not a text, or longer than one character leaves `side` at 0 and is
        // handled as credit below.
        if (sqlite3_value_type(sideValue) == SQLITE_TEXT) {
            const unsigned char* text = sqlite3_value_text(sideValue);
            if (sqlite3_value_bytes(sideValue) == 1)
                side = static_cast<char>(text[0]);
        }
        Cell* cell = nullptr;
        if (spread) {
            // The cells grow when a value first appears in this group, so groups can differ in
            // length. The pointer is taken after the resize, which may move the cells.
            if (group.cells.size() <= spreadNumber)
                group.cells.resize(spreadNumber + 1);
            cell = &group.cells[spreadNumber];
            ++cell->lines;
        }
        sqlite3_value* const amount = sqlite3_column_value(row, 4);
        const int amountType = sqlite3_value_type(amount);
        // Real amounts are signed right here, a short way for a common case; other amounts that
        // are not NULL go through SignedAmount. A NULL adds nothing, so a group with no amounts
        // has a NULL Saldo.
        if (amountType == SQLITE_FLOAT) {
            const double x = sqlite3_value_double(amount);
            // For an amount of 0 this gives plain 0, where -x in C++ would give a negative zero.
            const double signedValue = side == 'D' || side == 'd' ? x : 0.0 - x; // SQL's -x is 0 - x
            group.saldo.addReal(signedValue);
            if (cell)
                cell->saldo.addReal(signedValue);
        } else if (amountType != SQLITE_NULL) {
            const sqlite::Value signedValue = signedAmount.of(row, 4, 5);
            group.saldo.add(signedValue);
            if (cell)
                cell->saldo.add(signedValue);
        }
        // With a spread column these sums are not kept: n stays 0, and Debet and Credit receive no
        // values.
        if (!spread) {
            if (amountType != SQLITE_NULL)
                ++group.n;
            // Debet and Credit by the amount rule: Debet - Credit is Saldo.
            if (side == 'D' || side == 'd') {
                group.debet.addValue(amount);
                group.credit.addWhole(0);
            } else {
                group.debet.addWhole(0);
                group.credit.addValue(amount);
            }
        }
        return !signedAmount.error();
    });
    if (!read.ok())
        return read.error();
    // Tested here because closeGroups below gets no SignedAmount, and the column choice must not
    // work on a scan that stopped halfway.
    if (signedAmount.error())
        return *signedAmount.error();

    std::vector<std::string> values;
    if (spread) {
        // The caller's function picks and orders the columns from all values met, so it can run
        // only after the scan. Its failure ends the build before any table is touched.
        auto chosen = what.columns(met);
        if (!chosen)
            return chosen.error();
        values = std::move(*chosen);
    }
    // Each column's value number; a value no line gave matches none.
    std::vector<std::uint32_t> numbers;
    for (const std::string& v : values) {
        // Builds the key of a text value, the form the scan stored texts in. The value "05"
        // becomes 'T', the length 2 and the two characters.
        key.assign(1, 'T');
        const auto length = static_cast<std::uint32_t>(v.size());
        key.append(reinterpret_cast<const char*>(&length), sizeof length);
        key.append(v);
        numbers.push_back(spreadKeys.find(key));
    }
    std::vector<std::string> names { "line", "master", "n", "debet", "credit", "saldo" };
    for (std::size_t i = 0; i < values.size(); ++i)
        names.push_back("c" + std::to_string(i + 1));
    // The read was checked before the columns were chosen.
    auto written = closeGroups(
        in.db, Status::success(), nullptr, "KeySums", names, std::move(groups), [&](const Group& g, GroupRows& rows) {
            if (g.debet.overflowed() || g.credit.overflowed() || g.saldo.overflowed())
                return false;
            // Without a master table the master column is written as NULL, so a query must not
            // join on it in that case.
            std::vector<sqlite::Value> row { g.line, inner ? sqlite::Value(g.master) : nullptr, g.n, g.debet.value(),
                g.credit.value(), g.saldo.value() };
            for (const std::uint32_t number : numbers) {
                // SUM(CASE WHEN spread = value THEN signed ELSE 0 END): the other lines add a whole 0.
                SqlSum sum;
                std::int64_t matched = 0;
                // A group whose cells end before this number has no line with the value, so its
                // sum starts empty with no lines matched.
                if (number < g.cells.size()) {
                    sum = g.cells[number].saldo;
                    matched = g.cells[number].lines;
                }
                // Of 5 lines, 2 with the value, the other 3 add 0, so the column is not NULL even
                // if those 2 have no amounts. If all 5 match and none has an amount, the sum stays
                // NULL, as in SQL.
                if (g.lines > matched)
                    sum.addWhole(0);
                if (sum.overflowed())
                    return false;
                row.push_back(sum.value());
            }
            rows.push_back(std::move(row));
            return true;
        });
    if (!written.ok())
        return written.error();
    if (!*written)
        return overflowError();
    // The position in this list gives the column: the first value belongs to c1.
    return values;
}

} // namespace tallyrin::analysis
