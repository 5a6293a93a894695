/*
 * Turns general ledger lines into totals per account: a trial balance per period, running cash or
 * bank balances, account statistics and movement sums. Each builder scans Transactieregels once,
 * adds every line to a group in memory, and has closeGroups write the groups to a temp table. A
 * group keeps the rowid of its first line and, except in the movement sums, of a Grootboek row, so
 * the final SQL can join back for codes and descriptions instead of storing them. Temp tables
 * belong to one connection, so the returned query must run on the same in.db. The movement sums
 * return no query and leave only their table.
 */
#include "analysis/line_groups.h"

#include "analysis/line_scan.h"
#include "analysis/sql_values.h"

#include <optional>
#include <unordered_map>

#include <sqlite3.h>

namespace tallyrin::analysis {

namespace {

// The accounts a line can join; `extra` narrows them.
Status readAccounts(MasterRows& accounts, QueryInput& in, std::string_view extra = {})
{
    // The text of `extra` lands directly behind the last condition, so it has to start with "
    // AND". Rows with a NULL key part are left out because an SQL equality join would never match
    // them. The three key columns stand in the same order as the first three columns of the line
    // scans that look accounts up.
    return accounts.read(in.engine, in.db,
        "SELECT accID, companyIdent, fiscalYear, rowid FROM Grootboek WHERE accID IS NOT NULL "
        "AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL"
            + std::string(extra));
}

} // namespace

// Groups by Grootboek row and period, so the same accID in another company or year gets rows of
// its own. Lines without a matching account are dropped, as an inner join would do.
Result<AnalysisQuery> periodTrialBalance(QueryInput& in)
{
    MasterRows accounts;
    if (Status read = readAccounts(accounts, in); !read.ok())
        return read.error();
    struct Group {
        std::int64_t line = 0;
        std::int64_t account = 0; // Grootboek rowid
        // Stays NULL for the group of lines without a period; every other group holds an integer
        // here, which is how the search below tells them apart.
        sqlite::Value period;
        std::int64_t n = 0;
        SqlSum debet;
        SqlSum credit;
        SqlSum saldo;
    };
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
            // `key` is a buffer shared by all rows to spare an allocation per line. A null result
            // means no account matches this line; returning true then skips the line and goes on
            // with the scan.
            const std::int64_t* account = accounts.find(row, key);
            if (!account)
                return true;
            // sqlite3_column_int64 gives 0 for NULL, so without this test lines without a period
            // would mix with those of period 0.
            const bool noPeriod = sqlite3_column_type(row, 4) == SQLITE_NULL;
            const std::int64_t period = sqlite3_column_int64(row, 4);
            auto& list = byAccount[*account];
            Group* group = nullptr;
            // A linear search suffices, as one account row has only as many groups as it has
            // distinct periods. The CAST in the scan makes periods '01' and '1' meet in one group.
            for (std::size_t i : list) {
                const auto* p = std::get_if<std::int64_t>(&groups[i].period);
                if (noPeriod ? p == nullptr : (p && *p == period)) {
                    group = &groups[i];
                    break;
                }
            }
            if (!group) {
                // The index is taken before the group is appended, so it points at the new
                // element. The map keeps indexes and not pointers, because growth of the vector
                // moves the groups.
                list.push_back(groups.size());
                group = &groups.emplace_back();
                group->line = sqlite3_column_int64(row, 0);
                group->account = *account;
                if (!noPeriod)
                    group->period = period;
            }
            // Counts like COUNT(amnt): a line without an amount still makes or joins a group but
            // does not raise n.
            if (sqlite3_column_type(row, 5) != SQLITE_NULL)
                ++group->n;
            // Debet and Credit by the amount rule: Debet - Credit is Saldo.
            if (isDebit(row, 6)) {
                addColumn(group->debet, row, 5);
                // The other side receives a zero, like the ELSE 0 of a conditional SUM. A debit of
                // 100 and a credit of 30 give debet 100, credit 30 and saldo 70.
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
            if (g.debet.overflowed() || g.credit.overflowed() || g.saldo.overflowed())
                return false;
            // Values go by position, so their order has to follow the column names passed to
            // closeGroups above.
            rows.push_back({ g.line, g.account, g.period, g.n, g.debet.value(), g.credit.value(), g.saldo.value() });
            return true;
        });
    // An error has to be ruled out before the value is read; a false value means that a group's
    // sum overflowed.
    if (!written.ok())
        return written.error();
    if (!*written)
        return overflowError();
    // Builds one conditional column: part("P", "debet", "WVdebet") gives ", CASE WHEN g.accTp =
    // 'P' THEN s.debet ELSE 0 END AS WVdebet". The texts are pasted in unescaped, so pass
    // constants only. An account of neither type shows 0 in all six columns.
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
    // One letter per selected column, in the order of the SELECT; a column added there needs its
    // letter at the same place.
    q.letters = "CCCCSCIRRRRRRRRR";
    return q;
}

// Gives a row per accID and a column per requested period, holding the balance up to and including
// that period. Companies and fiscal years that share an accID are added together.
Result<AnalysisQuery> cashOrBankCourse(QueryInput& in, bool cash, const std::vector<std::string>& periods)
{
    MasterRows accounts;
    // GLOB is case-sensitive and the trailing * makes it a prefix match; accounts whose
    // leadReference is NULL drop out.
    if (Status read = readAccounts(
            accounts, in, cash ? " AND leadReference GLOB 'BLimKas*'" : " AND leadReference GLOB 'BLimBan*'");
        !read.ok())
        return read.error();
    // Each column's period as a whole number (NULL matches no line).
    std::vector<std::optional<std::int64_t>> bounds;
    {
        // SQLite does the conversion so that the requested periods follow the same rules as the
        // CAST on the lines: '03' becomes 3 in both.
        auto cast = in.db.prepare("SELECT CAST(? AS INTEGER)");
        if (!cast)
            return cast.error();
        for (const std::string& p : periods) {
            cast->bind(1, p);
            if (!cast->step())
                return cast->ok() ? Error::make(ErrorKind::Database, "Analysequery mislukt") : cast->error();
            bounds.push_back(cast->isNull(0) ? std::nullopt : std::optional(cast->int64(0)));
            // A statement has to be reset before SQLite accepts a new binding for the next period.
            cast->reset();
        }
    }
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
            // The account lookup used the same buffer, so it is emptied before the group key of
            // accID alone is built.
            key.clear();
            appendKey(key, row, 1);
            auto [found, added] = byAccount.try_emplace(key, groups.size());
            if (added) {
                Group& g = groups.emplace_back();
                g.line = sqlite3_column_int64(row, 0);
                g.account = *account;
                // One sum per requested period; `bounds` and `periods` have equal length, since
                // each period adds one bound or ends the method.
                g.columns.resize(bounds.size());
            }
            Group& g = groups[found->second];
            const bool noPeriod = sqlite3_column_type(row, 4) == SQLITE_NULL;
            const std::int64_t period = sqlite3_column_int64(row, 4);
            const sqlite::Value amount = signedAmount.of(row, 5, 6);
            for (std::size_t i = 0; i < bounds.size(); ++i) {
                // A line counts in every column whose bound it does not pass, which makes the
                // columns cumulative. With periods 1 and 3, a line of 50 in period 2 adds 0 to the
                // first column and 50 to the second.
                if (!noPeriod && bounds[i] && period <= *bounds[i])
                    g.columns[i].add(amount);
                else
                    g.columns[i].addWhole(0);
            }
            return !signedAmount.error();
        });
    std::vector<std::string> names { "line", "account" };
    // Columns are named by position, so a period that is asked for twice does not clash in the
    // temp table.
    for (std::size_t i = 0; i < periods.size(); ++i)
        names.push_back("c" + std::to_string(i + 1));
    auto written = closeGroups(
        in.db, read, &signedAmount, "CourseGroups", names, std::move(groups), [](const Group& g, GroupRows& rows) {
            std::vector<sqlite::Value> row { g.line, g.account };
            for (const SqlSum& s : g.columns) {
                // One overflowing column rejects the whole result, not just its own cell.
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
        // The period is the caller's text and becomes part of a column name, hence the quoting.
        // Periods "1" and "3" read s.c1 and s.c2 under the headings P1 and P3.
        q.sql += ", s.c" + std::to_string(i + 1) + " AS " + sqlite::quoteIdentifier("P" + periods[i]);
        q.letters += 'R';
    }
    q.sql += " FROM temp.CourseGroups s JOIN Transactieregels t ON t.rowid = s.line "
             "JOIN Grootboek g ON g.rowid = s.account ORDER BY t.accID";
    return q;
}

// Groups by companyIdent and accID across fiscal years, so several Grootboek rows can share a
// group; the description comes from the row that its first line matched.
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
            // Shortcut that builds the text key only for the first line of each Grootboek row. If
            // account 1000 has a row for 2022 and one for 2023, both rowids end up pointing at the
            // same group.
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
                known = byAccount.emplace(*account, found->second).first;
            }
            Group& g = groups[known->second];
            if (sqlite3_column_type(row, 4) != SQLITE_NULL)
                ++g.n;
            // Every line counts as debit or credit, even without an amount, so debit plus credit
            // can exceed n.
            const bool debit = isDebit(row, 5);
            g.debit += debit ? 1 : 0;
            g.credit += debit ? 0 : 1;
            // Counts lines with a filled custSupID, not distinct relations; the VAT count below
            // works the same way.
            g.relations += notEmpty(row, 6) ? 1 : 0;
            g.vat += notEmpty(row, 7) ? 1 : 0;
            const sqlite::Value amount = flipped.of(row, 4, 5);
            // NULL amounts stay out of least, most and average, as in SQL's MIN, MAX and AVG. The
            // first real amount sets both extremes.
            if (!std::holds_alternative<std::nullptr_t>(amount)) {
                // compareNumbers is needed because the variant's own < looks at the held type
                // before the value, which would misorder integers against reals.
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

// Sums per accID, companyIdent and fiscalYear without consulting Grootboek, so lines of unknown
// accounts count too. The caller reads temp.MovementGroups afterwards and has to check for both an
// error and false, which reports an overflow.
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
            const auto [number, added] = keys.add(key);
            // Each new key appends exactly one group, which keeps the key's number equal to its
            // index in `groups`.
            if (added)
                groups.push_back({ sqlite3_column_int64(row, 0), {} });
            Group& g = groups[number];
            // A zero instead of a skip lets a group with only NULL amounts total 0.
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

} // namespace tallyrin::analysis
