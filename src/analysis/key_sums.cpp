#include "analysis/key_sums.h"

#include "analysis/ledger_queries.h"
#include "analysis/sql_sum.h"
#include "core/amount_rule.h"

#include <cmath>
#include <set>
#include <unordered_map>

namespace tallyrin::analysis {

namespace {

struct Administration {
    std::string key;
    std::string companyIdent;
    std::string fiscalYear;

    bool operator==(const Administration&) const = default;
};

struct AdministrationHash {
    std::size_t operator()(const Administration& a) const
    {
        const std::hash<std::string> h;
        return (h(a.key) * 1000003u ^ h(a.companyIdent)) * 1000003u ^ h(a.fiscalYear);
    }
};

// The lines of one key with one value of the spread column.
struct Cell {
    std::int64_t lines = 0;
    SqlSum saldo;
};

struct KeySums {
    sqlite::Value companyIdent;
    sqlite::Value fiscalYear;
    std::int64_t lines = 0;
    std::unordered_map<std::string, Cell> cells;
    std::int64_t n = 0;
    SqlSum debet;
    SqlSum credit;
    SqlSum saldo;
};

constexpr std::int64_t kCancelCheckRows = 4096;

} // namespace

// Without a master table every line counts, a NULL key under `nullKey`.
static Result<std::vector<std::string>> sumKeys(ADFanalyse& engine, sqlite::Database& db, std::string_view keyColumn,
    std::string_view masterTable, std::string_view nullKey, std::string_view spreadColumn,
    const std::vector<std::string>* spreadValues)
{
    const bool spread = !spreadColumn.empty();
    std::set<std::string, std::less<>> seen; // spread values of the filtered lines
    bool seenNull = false;
    const std::string key(keyColumn);
    const bool inner = !masterTable.empty();
    // The master rows, each with the sums of its key once a line met it.
    std::unordered_map<Administration, KeySums*, AdministrationHash> master;
    std::unordered_map<std::string, KeySums> sums;
    {
        CancelWatch watch(engine, db);
        if (inner) {
            const std::string masterSql = "SELECT " + key + ", companyIdent, fiscalYear FROM "
                + std::string(masterTable) + " WHERE " + key
                + " IS NOT NULL AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL";
            auto rows = db.prepare(masterSql);
            if (!rows)
                return engine.cancelled() ? cancelledError() : queryError(rows.error(), db, masterSql);
            while (rows->step())
                master.emplace(Administration { rows->text(0), rows->text(1), rows->text(2) }, nullptr);
            if (engine.cancelled())
                return cancelledError();
            if (!rows->ok())
                return queryError(rows->error(), db, masterSql);
        }

        const SqlFilter where = engine.filterClause(EntityYearFilter::Clause::Where);
        const std::string lineSql = "SELECT Transactieregels." + key
            + ", Transactieregels.companyIdent, Transactieregels.fiscalYear, Transactieregels.amnt, "
              "Transactieregels.amntTp, "
            + (spread ? "Transactieregels." + std::string(spreadColumn) : std::string("NULL"))
            + " FROM Transactieregels NOT INDEXED" + where.sql;
        auto lines = db.prepare(lineSql);
        if (!lines)
            return engine.cancelled() ? cancelledError() : queryError(lines.error(), db, lineSql);
        where.bind(*lines, 1);
        Administration line;
        KeySums* keySums = nullptr;
        std::int64_t count = 0;
        while (lines->step()) {
            if (++count % kCancelCheckRows == 0 && engine.cancelled())
                return cancelledError();
            if (spread && !spreadValues) {
                if (lines->isNull(5))
                    seenNull = true;
                else if (const std::string_view v = lines->textView(5); !seen.contains(v))
                    seen.emplace(v);
            }
            if (inner) {
                if (lines->isNull(0) || lines->isNull(1) || lines->isNull(2))
                    continue; // an inner join never matches NULL
                line.key.assign(lines->textView(0));
                line.companyIdent.assign(lines->textView(1));
                line.fiscalYear.assign(lines->textView(2));
                const auto found = master.find(line);
                if (found == master.end())
                    continue;
                if (!found->second)
                    found->second = &sums.try_emplace(line.key).first->second;
                keySums = found->second;
            } else {
                line.key.assign(lines->isNull(0) ? nullKey : lines->textView(0));
                keySums = &sums.try_emplace(line.key).first->second;
            }
            KeySums& s = *keySums;
            if (s.lines == 0) {
                s.companyIdent = lines->value(1);
                s.fiscalYear = lines->value(2);
            }
            const std::string_view side = lines->textView(4);
            const bool debit = side == "D";
            const bool credit = side == "C";
            const bool positive = core::isDebitSide(side);
            ++s.lines;
            Cell* cell = nullptr;
            if (spread && !lines->isNull(5)) {
                cell = &s.cells[std::string(lines->textView(5))];
                ++cell->lines;
            }
            // Debet: amnt of a 'D' line, else 0; Credit likewise; Saldo: the signed amount.
            const sqlite::Value amount = lines->value(3);
            if (const auto* whole = std::get_if<std::int64_t>(&amount)) {
                ++s.n;
                s.debet.addWhole(debit ? *whole : 0);
                s.credit.addWhole(credit ? *whole : 0);
                s.saldo.addWhole(positive ? *whole : -*whole);
                if (cell)
                    cell->saldo.addWhole(positive ? *whole : -*whole);
            } else if (std::holds_alternative<std::nullptr_t>(amount)) {
                if (!debit)
                    s.debet.addWhole(0);
                if (!credit)
                    s.credit.addWhole(0);
            } else {
                const double real = lines->real(3);
                ++s.n;
                debit ? s.debet.addReal(real) : s.debet.addWhole(0);
                credit ? s.credit.addReal(real) : s.credit.addWhole(0);
                s.saldo.addReal(core::signedAmount(real, side));
                if (cell)
                    cell->saldo.addReal(core::signedAmount(real, side));
            }
        }
        if (engine.cancelled())
            return cancelledError();
        if (!lines->ok())
            return queryError(lines->error(), db, lineSql);
    }

    Status made = db.exec("CREATE TEMP TABLE KeySums (key, companyIdent, fiscalYear, n, debet, credit, saldo)");
    if (!made.ok())
        return made.error();
    sqlite::Transaction tx(db);
    auto insert = db.prepare("INSERT INTO temp.KeySums VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!insert)
        return insert.error();
    for (const auto& [k, s] : sums) {
        insert->bind(1, k).bind(2, s.companyIdent).bind(3, s.fiscalYear).bind(4, s.n);
        insert->bind(5, s.debet.value()).bind(6, s.credit.value()).bind(7, s.saldo.value());
        Status inserted = insert->run();
        if (!inserted.ok())
            return inserted.error();
    }

    std::vector<std::string> columns;
    if (spread) {
        if (spreadValues) {
            columns = *spreadValues;
        } else {
            if (seenNull)
                columns.emplace_back(); // NULL reads as the empty text and matches no line
            columns.insert(columns.end(), seen.begin(), seen.end());
        }
        Status cellsMade = db.exec("CREATE TEMP TABLE KeyCells (key, col INTEGER, v, PRIMARY KEY (key, col))");
        if (!cellsMade.ok())
            return cellsMade.error();
        auto cellInsert = db.prepare("INSERT INTO temp.KeyCells VALUES (?, ?, ?)");
        if (!cellInsert)
            return cellInsert.error();
        for (const auto& [k, s] : sums) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                // SUM(CASE WHEN spread = value THEN signed ELSE 0 END): the other lines add a whole 0.
                SqlSum sum;
                std::int64_t matched = 0;
                if (const auto found = s.cells.find(columns[i]); found != s.cells.end()) {
                    sum = found->second.saldo;
                    matched = found->second.lines;
                }
                if (s.lines > matched)
                    sum.addWhole(0);
                cellInsert->bind(1, k).bind(2, static_cast<std::int64_t>(i + 1)).bind(3, sum.value());
                Status inserted = cellInsert->run();
                if (!inserted.ok())
                    return inserted.error();
            }
        }
    }
    Status committed = tx.commit();
    if (!committed.ok())
        return committed.error();
    return columns;
}

Status buildKeySums(ADFanalyse& engine, sqlite::Database& db, std::string_view keyColumn, std::string_view masterTable)
{
    auto done = sumKeys(engine, db, keyColumn, masterTable, {}, {}, nullptr);
    return done ? Status::success() : Status(done.error());
}

Status buildKeySumsOfAllLines(
    ADFanalyse& engine, sqlite::Database& db, std::string_view keyColumn, std::string_view nullKey)
{
    auto done = sumKeys(engine, db, keyColumn, {}, nullKey, {}, nullptr);
    return done ? Status::success() : Status(done.error());
}

Result<std::vector<std::string>> buildAccountSpread(
    ADFanalyse& engine, sqlite::Database& db, std::string_view spreadColumn, const std::vector<std::string>* values)
{
    return sumKeys(engine, db, "accID", "Grootboek", {}, spreadColumn, values);
}

} // namespace tallyrin::analysis
