// The mapping overviews: transaction lines totalled per mapping code of the
// trial balance, cut to a level.

#include "analysis/analysis_engine.h"
#include "analysis/ledger_queries.h"
#include "analysis/sql_sum.h"
#include "analysis/sql_values.h"
#include "core/string_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

namespace tallyrin {

std::string ADFanalyse::BuildMapLevelExpr(std::string_view column, std::string_view separator, std::int64_t level)
{
    const std::string c(column);
    const std::string s(separator);
    const std::string blank = "CASE WHEN " + c + " IS NULL OR TRIM(" + c + ") = '' THEN NULL ";
    if (level <= 1) {
        return blank + "WHEN instr(" + c + ", '" + s + "') = 0 THEN " + c + " " + "ELSE substr(" + c + ", 1, instr(" + c
            + ", '" + s + "') - 1) END";
    }
    std::string p = "instr(" + c + ", '" + s + "')";
    for (std::int64_t k = 2; k <= level; ++k) {
        const std::string rest = "substr(" + c + ", (" + p + ") + 1)";
        const std::string step = "instr(" + rest + ", '" + s + "')";
        p = "(CASE WHEN (" + p + ") = 0 THEN 0 " + "WHEN " + step + " = 0 THEN 0 " + "ELSE (" + p + " + " + step
            + ") END)";
    }
    return blank + "WHEN (" + p + ") = 0 THEN " + c + " " + "ELSE substr(" + c + ", 1, (" + p + ") - 1) END";
}

namespace {

constexpr std::string_view kUnknown = "[ONBEKEND]";
constexpr std::string_view kUnmapped = "[ONGEMAPT]";

// A journal id as a column name: quotes dropped, blanks, "-", "/" and "." as "_".
std::string journalColumn(std::string_view id)
{
    std::string name;
    for (char ch : id) {
        if (ch == '"')
            continue;
        name += (ch == ' ' || ch == '-' || ch == '/' || ch == '.') ? '_' : ch;
    }
    return name;
}

// The name itself, or with "_2", "_3" … when an earlier column has it (case ignored).
std::string distinctName(std::string name, std::set<std::string>& used)
{
    std::string candidate = name;
    for (int n = 2; !used.insert(toLowerUtf8(candidate)).second; ++n)
        candidate = name + "_" + std::to_string(n);
    return candidate;
}

std::string orderByKey(std::string_view key)
{
    return " ORDER BY CASE WHEN " + std::string(key) + " IN ('" + std::string(kUnmapped) + "','" + std::string(kUnknown)
        + "') THEN 1 ELSE 0 END, " + std::string(key);
}

std::string descriptionOf(std::string_view key)
{
    return "CASE WHEN " + std::string(key) + " = '" + std::string(kUnmapped) + "' THEN '" + std::string(kUnmapped)
        + "' WHEN m.Mappingnr IS NULL THEN '" + std::string(kUnknown) + "' ELSE m.Omschrijving END AS MappingNaam";
}

// Each number and description of the scheme once: a row stored twice must not
// count a key's lines twice.
constexpr std::string_view kMappingsJoin
    = " LEFT JOIN (SELECT DISTINCT Mappingnr, Omschrijving FROM alg.Mappings WHERE Mappinggroep = 'CasewareWP') m "
      "ON m.Mappingnr = {key}";

std::string mappingsJoin(std::string_view key)
{
    std::string join(kMappingsJoin);
    join.replace(join.find("{key}"), 5, key);
    return join;
}

using analysis::queryError;
using analysis::SqlSum;

constexpr std::int64_t kCancelRows = 4096;

// A value of the current row: its storage class and bytes (a number as its
// text), valid until the next step. A text and a blob of the same bytes differ.
struct Field {
    int type = SQLITE_NULL;
    std::string_view bytes;

    bool null() const { return type == SQLITE_NULL; }
    bool operator==(const Field&) const = default;
};

Field fieldOf(sqlite3_stmt* stmt, int column)
{
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return {};
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
    const auto n = static_cast<std::size_t>(sqlite3_value_bytes(value));
    return { type, n ? std::string_view(bytes, n) : std::string_view() };
}

// A field kept past the step.
struct StoredField {
    int type = SQLITE_NULL;
    std::string bytes;

    StoredField() = default;
    explicit StoredField(Field f)
        : type(f.type)
        , bytes(f.bytes)
    {
    }
    Field view() const { return { type, bytes }; }
    // Storage class in SQLite's sort order.
    int rank() const { return type == SQLITE_NULL ? 0 : type == SQLITE_TEXT ? 2 : type == SQLITE_BLOB ? 3 : 1; }
};

// One text for a field: its class, then its bytes.
std::string encoded(Field f)
{
    std::string text(1, static_cast<char>(f.type));
    text += f.bytes;
    return text;
}

// The trial-balance rows by their ledger key (accID, companyIdent,
// fiscalYear): the numbers of their cut mapping keys. Lines come in runs of
// few entities and years, so those are found first and the account after.
class Ledger {
public:
    void add(Field account, Field company, Field year, std::uint32_t group)
    {
        Book* book = find(company, year);
        if (!book) {
            m_books.push_back(Book { StoredField(company), StoredField(year), {}, {} });
            m_index.emplace(encoded(company) + '\0' + encoded(year), m_books.size() - 1);
            book = &m_books.back();
        }
        if (account.type == SQLITE_TEXT)
            book->texts[std::string(account.bytes)].push_back(group);
        else
            book->others[encoded(account)].push_back(group);
    }

    // The numbers of the rows with this key; null when none has it.
    const std::vector<std::uint32_t>* find(Field account, Field company, Field year)
    {
        const Book* book = find(company, year);
        if (!book)
            return nullptr;
        const Accounts& accounts = account.type == SQLITE_TEXT ? book->texts : book->others;
        const auto found = account.type == SQLITE_TEXT ? accounts.find(account.bytes) : accounts.find(encoded(account));
        return found == accounts.end() ? nullptr : &found->second;
    }

private:
    using Accounts = std::unordered_map<std::string, std::vector<std::uint32_t>, analysis::KeyHash, std::equal_to<>>;
    struct Book {
        StoredField company;
        StoredField year;
        Accounts texts;
        Accounts others;
    };

    Book* find(Field company, Field year)
    {
        constexpr std::size_t kScan = 8;
        if (m_books.size() <= kScan) {
            for (Book& book : m_books) {
                if (book.company.view() == company && book.year.view() == year)
                    return &book;
            }
            return nullptr;
        }
        const auto found = m_index.find(encoded(company) + '\0' + encoded(year));
        return found == m_index.end() ? nullptr : &m_books[found->second];
    }

    std::vector<Book> m_books;
    std::unordered_map<std::string, std::size_t> m_index; // company and year, encoded
};

Status runWith(sqlite::Database& db, const std::string& sql, const std::vector<std::string>& values)
{
    auto stmt = db.prepare(sql);
    if (!stmt)
        return stmt.error();
    for (std::size_t i = 0; i < values.size(); ++i)
        stmt->bind(static_cast<int>(i + 1), values[i]);
    return stmt->run();
}

// Each cut mapping key with its number.
constexpr std::string_view kGroups = "(SELECT DISTINCT grp, mapLevel FROM temp.map_kb)";

// Makes temp.map_kb, the trial-balance rows with their cut mapping key
// (mapLevel) and its number (grp, from 0 in the keys' sort order), and puts
// the rows in `ledger`. Returns the number of keys.
Result<std::size_t> readMappingKeys(ADFanalyse& engine, sqlite::Database& db, Ledger& ledger)
{
    // The key is computed once per trial-balance row (at deep levels the
    // expression is long) and numbered from 0 in its sort order.
    const SqlFilter trialBalance = engine.filterClause(EntityYearFilter::Clause::Where, "k");
    const std::string tableSql = "CREATE TEMP TABLE map_kb AS SELECT accID, companyIdent, fiscalYear, mapLevel, "
                                 "DENSE_RANK() OVER (ORDER BY mapLevel) - 1 AS grp FROM (SELECT k.accID, "
                                 "k.companyIdent, k.fiscalYear, CASE WHEN k.CUSTOMmap1 IS NULL THEN '"
        + std::string(kUnknown) + "' WHEN TRIM(k.CUSTOMmap1) = '' THEN '" + std::string(kUnmapped) + "' ELSE "
        + ADFanalyse::BuildMapLevelExpr("k.CUSTOMmap1", ".", engine.iMappingLevel)
        + " END AS mapLevel FROM Kolommenbalans k" + trialBalance.sql + ")";
    {
        CancelWatch watch(engine, db);
        if (Status s = runWith(db, tableSql, trialBalance.values); !s)
            return engine.cancelled() ? Error::cancelled() : queryError(s.error(), db, tableSql);
    }

    std::size_t groups = 0;
    {
        const std::string sql = "SELECT accID, companyIdent, fiscalYear, grp FROM temp.map_kb";
        auto rows = db.prepare(sql);
        if (!rows)
            return queryError(rows.error(), db, sql);
        sqlite3_stmt* row = rows->handle();
        while (rows->step()) {
            const auto group = static_cast<std::uint32_t>(rows->int64(3));
            groups = std::max<std::size_t>(groups, group + 1);
            const Field account = fieldOf(row, 0);
            const Field company = fieldOf(row, 1);
            const Field year = fieldOf(row, 2);
            if (!account.null() && !company.null() && !year.null())
                ledger.add(account, company, year, group);
        }
        if (!rows->ok())
            return queryError(rows->error(), db, sql);
    }
    return groups;
}

// Type 1: per cut mapping key the lines, Debet, Credit and Saldo.
Result<AnalysisQuery> mappingTotals(ADFanalyse& engine, sqlite::Database& db, Ledger& ledger, std::size_t groups)
{
    AnalysisQuery query;
    query.attachSettings = true;
    // Per key: COUNT(amnt) and the sums of
    // the Debet and Credit of the amount rule (core/amount_rule.h): the
    // amount on the side "D" or "d" is Debet, on any other side Credit.
    struct Totals {
        std::int64_t lines = 0;
        SqlSum debet;
        SqlSum credit;
    };
    std::vector<Totals> totals(groups);
    const std::string sql = "SELECT accID, companyIdent, fiscalYear, amnt, amntTp FROM Transactieregels";
    {
        CancelWatch watch(engine, db);
        auto lines = db.prepare(sql);
        if (!lines)
            return engine.cancelled() ? Error::cancelled() : queryError(lines.error(), db, sql);
        sqlite3_stmt* line = lines->handle();
        std::int64_t n = 0;
        while (lines->step()) {
            if (++n % kCancelRows == 0 && engine.cancelled())
                return Error::cancelled();
            const Field account = fieldOf(line, 0);
            const Field company = fieldOf(line, 1);
            const Field year = fieldOf(line, 2);
            if (account.null() || company.null() || year.null())
                continue;
            const auto* found = ledger.find(account, company, year);
            if (!found)
                continue;
            sqlite3_value* amount = sqlite3_column_value(line, 3);
            const Field side = fieldOf(line, 4);
            const bool debet = side == Field { SQLITE_TEXT, "D" } || side == Field { SQLITE_TEXT, "d" };
            const bool credit = !debet;
            const bool counted = sqlite3_value_type(amount) != SQLITE_NULL;
            for (std::uint32_t group : *found) {
                Totals& t = totals[group];
                t.lines += counted ? 1 : 0;
                if (debet)
                    t.debet.addAmount(amount);
                else
                    t.debet.addWhole(0);
                if (credit)
                    t.credit.addAmount(amount);
                else
                    t.credit.addWhole(0);
            }
        }
        if (engine.cancelled())
            return Error::cancelled();
        if (!lines->ok())
            return queryError(lines->error(), db, sql);
    }
    const std::string create = "CREATE TEMP TABLE map_sums (grp INTEGER, LinesCount INTEGER, Debet, Credit)";
    const std::string insert = "INSERT INTO temp.map_sums VALUES (?, ?, ?, ?)";
    sqlite::Transaction tx(db);
    if (Status s = db.exec(create); !s)
        return queryError(s.error(), db, create);
    auto row = db.prepare(insert);
    if (!row)
        return queryError(row.error(), db, insert);
    for (std::size_t g = 0; g < groups; ++g) {
        const Totals& t = totals[g];
        if (t.debet.count() == 0)
            continue;
        if (t.debet.overflowed() || t.credit.overflowed())
            return queryError(Error::make(ErrorKind::Database, "integer overflow"), db, sql);
        row->bind(1, static_cast<std::int64_t>(g)).bind(2, t.lines);
        row->bind(3, t.debet.value()).bind(4, t.credit.value());
        if (Status s = row->run(); !s)
            return queryError(s.error(), db, insert);
    }
    if (Status s = tx.commit(); !s)
        return queryError(s.error(), db, insert);

    query.sql = "WITH KB AS (SELECT mapLevel FROM temp.map_kb), Agg AS (SELECT g.mapLevel AS mapLevel, "
                "s.LinesCount AS LinesCount, ROUND(s.Debet, 2) AS Debet, ROUND(s.Credit, 2) AS Credit "
                "FROM temp.map_sums s JOIN "
        + std::string(kGroups) + " g ON g.grp = s.grp)";
    query.sql += " SELECT ml.mapLevel AS Mapping, " + descriptionOf("ml.mapLevel")
        + ", COALESCE(a.LinesCount, 0) AS LinesCount, COALESCE(a.Debet, 0) AS Debet, "
          "COALESCE(a.Credit, 0) AS Credit, ROUND(COALESCE(a.Debet,0) - COALESCE(a.Credit,0), 2) AS Saldo "
          "FROM (SELECT DISTINCT mapLevel FROM KB) ml LEFT JOIN Agg a ON a.mapLevel = ml.mapLevel"
        + mappingsJoin("ml.mapLevel") + orderByKey("ml.mapLevel");
    query.letters = "CSIRRR";
    return query;
}

// The sum of the lines of one cut mapping key with one value of the
// dimension. It keeps the row id of its first line, which gives its value
// back as stored.
struct SpreadCell {
    std::uint32_t group = 0;
    std::uint32_t value = 0;
    std::int64_t firstLine = 0;
    SqlSum saldo;
};

// The values of the dimension on the lines and the sums per key and value.
struct Spread {
    std::vector<SpreadCell> cells;
    std::vector<StoredField> values; // by number
    std::vector<bool> listed; // by number: on a line in the filter
};

// Values in the order of "ORDER BY dimension".
bool storedBefore(const StoredField& a, const StoredField& b)
{
    return a.rank() != b.rank() ? a.rank() < b.rank() : std::string_view(a.bytes) < std::string_view(b.bytes);
}

std::string spreadScanSql(const std::string& dimension, const SqlFilter& lineFilter)
{
    std::string sql = "SELECT accID, companyIdent, fiscalYear, amnt, amntTp, " + dimension + ", rowid";
    if (!lineFilter.empty())
        sql += ", CASE WHEN 1" + lineFilter.sql + " THEN 1 ELSE 0 END";
    sql += " FROM Transactieregels";
    return sql;
}

// In one pass: the values of the dimension on the lines in the filter, and
// per key and value the sum of the signed amount of COALESCE(amnt,0)
// (core::signedAmountSql).
Status scanSpread(ADFanalyse& engine, sqlite::Database& db, Ledger& ledger, const SqlFilter& lineFilter,
    const std::string& sql, Spread& spread)
{
    std::vector<SpreadCell>& cells = spread.cells;
    std::vector<StoredField>& values = spread.values;
    std::vector<bool>& listed = spread.listed;
    CancelWatch watch(engine, db);
    auto scan = db.prepare(sql);
    if (!scan)
        return engine.cancelled() ? Error::cancelled() : queryError(scan.error(), db, sql);
    for (std::size_t i = 0; i < lineFilter.values.size(); ++i)
        scan->bind(static_cast<int>(i + 1), lineFilter.values[i]);
    const std::string negateSql = "SELECT -COALESCE(?, 0)";
    auto negate = db.prepare(negateSql);
    if (!negate)
        return queryError(negate.error(), db, negateSql);
    sqlite3_stmt* line = scan->handle();
    std::unordered_map<std::string, std::uint32_t> valueNumbers; // encoded
    std::unordered_map<std::uint64_t, std::size_t> cellOf; // group << 32 | value number
    StoredField last;
    std::uint32_t lastNumber = 0;
    std::int64_t n = 0;
    while (scan->step()) {
        if (++n % kCancelRows == 0 && engine.cancelled())
            return Error::cancelled();
        const Field value = fieldOf(line, 5);
        if (values.empty() || value != last.view()) {
            const auto [at, added]
                = valueNumbers.try_emplace(encoded(value), static_cast<std::uint32_t>(values.size()));
            if (added) {
                values.emplace_back(value);
                listed.push_back(false);
            }
            lastNumber = at->second;
            last = StoredField(value);
        }
        if (lineFilter.empty() || sqlite3_column_int(line, 7) != 0)
            listed[lastNumber] = true;

        const Field account = fieldOf(line, 0);
        const Field company = fieldOf(line, 1);
        const Field year = fieldOf(line, 2);
        if (account.null() || company.null() || year.null())
            continue;
        const auto* found = ledger.find(account, company, year);
        if (!found)
            continue;
        sqlite3_value* amount = sqlite3_column_value(line, 3);
        const Field side = fieldOf(line, 4);
        const bool debet = side == Field { SQLITE_TEXT, "D" } || side == Field { SQLITE_TEXT, "d" };
        for (std::uint32_t group : *found) {
            const std::uint64_t id = (static_cast<std::uint64_t>(group) << 32) | lastNumber;
            const auto [at, added] = cellOf.try_emplace(id, cells.size());
            if (added)
                cells.push_back(SpreadCell { group, lastNumber, sqlite3_column_int64(line, 6), {} });
            SqlSum& saldo = cells[at->second].saldo;
            if (debet) {
                saldo.addAmount(amount);
            } else if (sqlite3_value_type(amount) == SQLITE_NULL) {
                saldo.addWhole(0);
            } else if (sqlite3_value_type(amount) == SQLITE_FLOAT) {
                saldo.addReal(0.0 - sqlite3_value_double(amount));
            } else {
                // Not a number: negated as SQL does it.
                sqlite3_bind_value(negate->handle(), 1, amount);
                if (!negate->step())
                    return queryError(negate->error(), db, negateSql);
                saldo.addValue(sqlite3_column_value(negate->handle(), 0));
                negate->reset();
            }
        }
    }
    if (engine.cancelled())
        return Error::cancelled();
    if (!scan->ok())
        return queryError(scan->error(), db, sql);
    return Status::success();
}

// The values as "SELECT DISTINCT dimension ... WHERE dimension IS NOT NULL AND
// TRIM(dimension) <> '' ORDER BY dimension" lists them.
std::vector<const StoredField*> listedValues(const Spread& spread)
{
    std::vector<const StoredField*> list;
    for (std::size_t i = 0; i < spread.values.size(); ++i) {
        const StoredField& v = spread.values[i];
        if (spread.listed[i] && !v.view().null() && v.bytes.find_first_not_of(' ') != std::string::npos)
            list.push_back(&v);
    }
    std::sort(
        list.begin(), list.end(), [](const StoredField* a, const StoredField* b) { return storedBefore(*a, *b); });
    return list;
}

// Writes the sums to temp.map_sums, by key and within a key by value.
Status storeSpreadSums(sqlite::Database& db, Spread& spread, const std::string& sql)
{
    const std::string create = "CREATE TEMP TABLE map_sums (grp INTEGER, line INTEGER, Saldo)";
    const std::string insert = "INSERT INTO temp.map_sums VALUES (?, ?, ?)";
    sqlite::Transaction tx(db);
    if (Status s = db.exec(create); !s)
        return queryError(s.error(), db, create);
    auto row = db.prepare(insert);
    if (!row)
        return queryError(row.error(), db, insert);
    const std::vector<StoredField>& values = spread.values;
    std::sort(spread.cells.begin(), spread.cells.end(), [&](const SpreadCell& a, const SpreadCell& b) {
        return a.group != b.group ? a.group < b.group : storedBefore(values[a.value], values[b.value]);
    });
    for (const SpreadCell& cell : spread.cells) {
        if (cell.saldo.overflowed())
            return queryError(Error::make(ErrorKind::Database, "integer overflow"), db, sql);
        row->bind(1, static_cast<std::int64_t>(cell.group)).bind(2, cell.firstLine).bind(3, cell.saldo.value());
        if (Status s = row->run(); !s)
            return queryError(s.error(), db, insert);
    }
    if (Status s = tx.commit(); !s)
        return queryError(s.error(), db, insert);
    return Status::success();
}

// The shown query: per key a column for each listed value (one of each
// trimmed text), and their total.
void spreadColumns(
    AnalysisQuery& query, const std::string& dimension, const std::vector<const StoredField*>& list, bool perEntity)
{
    query.sql = "WITH Base AS (SELECT g.mapLevel AS mapLevel, t." + dimension
        + " AS dim, s.Saldo AS Saldo FROM temp.map_sums s JOIN " + std::string(kGroups)
        + " g ON g.grp = s.grp JOIN Transactieregels t ON t.rowid = s.line)";
    query.sql += " SELECT b.mapLevel AS Mapping, " + descriptionOf("b.mapLevel");
    query.letters = "CS";
    std::set<std::string> used { "mapping", "mappingnaam", "saldo" };
    std::set<std::string> seen;
    for (const StoredField* stored : list) {
        const std::string value(trimmed(stored->bytes));
        if (value.empty() || !seen.insert(value).second)
            continue;
        const std::string name = distinctName(perEntity ? value : journalColumn(value), used);
        query.sql += ", ROUND(SUM(CASE WHEN b.dim = ? THEN b.Saldo ELSE 0 END), 2) AS " + sqlite::quoteIdentifier(name);
        query.params.emplace_back(value);
        query.letters += 'R';
    }
    if (query.letters.size() == 2) {
        query.sql += perEntity ? ", 0 AS GeenEntiteit" : ", 0 AS GeenDagboek";
        query.letters += 'R';
    }
    query.sql += ", ROUND(SUM(b.Saldo), 2) AS Saldo FROM Base b" + mappingsJoin("b.mapLevel")
        + " GROUP BY b.mapLevel, MappingNaam" + orderByKey("b.mapLevel");
    query.letters += 'R';
}

// Types 2 and 3: per cut mapping key the Saldo spread over the entities
// (`perEntity`) or the journals, and their total.
Result<AnalysisQuery> mappingSpread(ADFanalyse& engine, sqlite::Database& db, Ledger& ledger, bool perEntity)
{
    AnalysisQuery query;
    query.attachSettings = true;
    const std::string dimension = perEntity ? "companyIdent" : "jrnID";
    const SqlFilter lineFilter = engine.filterClause(EntityYearFilter::Clause::And, "Transactieregels");
    const std::string sql = spreadScanSql(dimension, lineFilter);
    Spread spread;
    if (Status s = scanSpread(engine, db, ledger, lineFilter, sql, spread); !s)
        return s.error();
    const std::vector<const StoredField*> list = listedValues(spread);
    if (Status s = storeSpreadSums(db, spread, sql); !s)
        return s.error();
    spreadColumns(query, dimension, list, perEntity);
    return query;
}

} // namespace

// The lines are summed per cut mapping key in one pass, each found by its
// ledger key in memory; the sums go to a temporary table that the shown query
// joins to the keys and their descriptions. Each sum takes the values that
// SUM() over the lines joined to their trial-balance row takes, and adds them
// as SUM() does.
AnalysisResult ADFanalyse::DSanalyseMapping(std::int64_t type)
{
    if (type < 1 || type > 3)
        return unknownAnalysisType(type);
    auto db = connect();
    if (!db)
        return db.error();
    Ledger ledger;
    auto groups = readMappingKeys(*this, *db, ledger);
    if (!groups)
        return groups.error();
    auto query = type == 1 ? mappingTotals(*this, *db, ledger, *groups) : mappingSpread(*this, *db, ledger, type == 2);
    if (!query)
        return query.error();
    auto table = execute(*db, *query);
    if (!table)
        return table.error();
    AnalysisOutput out;
    out.table = std::move(*table);
    return out;
}

} // namespace tallyrin
