#include "analysis/key_sums.h"

#include "analysis/ledger_queries.h"
#include "analysis/sql_sum.h"
#include "core/amount_rule.h"

#include <algorithm>
#include <unordered_map>

namespace tallyrin::analysis {

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
};
template <class T> using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

// Key, entity and year as one text: each length, then its bytes.
void appendPart(std::string& out, std::string_view part)
{
    const auto length = static_cast<std::uint32_t>(part.size());
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(part);
}

// The lines of one key with one value of the spread column.
struct Cell {
    std::int64_t lines = 0;
    SqlSum saldo;
};

struct KeySums {
    sqlite::Value companyIdent;
    sqlite::Value fiscalYear;
    std::int64_t lines = 0;
    std::vector<Cell> cells; // by the spread value's number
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
    // The spread values of the filtered lines, numbered as met.
    TextMap<std::size_t> spreadNumbers;
    std::vector<std::string> spreadTexts;
    bool seenNull = false;
    const std::string key(keyColumn);
    const bool inner = !masterTable.empty();
    // The master rows, each with the sums of its key once a line met it.
    TextMap<KeySums*> master;
    std::unordered_map<std::string, KeySums> sums;
    std::string lineSql;
    {
        CancelWatch watch(engine, db);
        if (inner) {
            const std::string masterSql = "SELECT " + key + ", companyIdent, fiscalYear FROM "
                + std::string(masterTable) + " WHERE " + key
                + " IS NOT NULL AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL";
            auto rows = db.prepare(masterSql);
            if (!rows)
                return engine.cancelled() ? Error::cancelled() : queryError(rows.error(), db, masterSql);
            std::string administration;
            while (rows->step()) {
                administration.clear();
                for (int c = 0; c < 3; ++c)
                    appendPart(administration, rows->textView(c));
                master.emplace(administration, nullptr);
            }
            if (engine.cancelled())
                return Error::cancelled();
            if (!rows->ok())
                return queryError(rows->error(), db, masterSql);
        }

        const SqlFilter where = engine.filterClause(EntityYearFilter::Clause::Where);
        lineSql = "SELECT Transactieregels." + key
            + ", Transactieregels.companyIdent, Transactieregels.fiscalYear, Transactieregels.amnt, "
              "Transactieregels.amntTp, "
            + (spread ? "Transactieregels." + std::string(spreadColumn) : std::string("NULL"))
            + " FROM Transactieregels NOT INDEXED" + where.sql;
        auto lines = db.prepare(lineSql);
        if (!lines)
            return engine.cancelled() ? Error::cancelled() : queryError(lines.error(), db, lineSql);
        where.bind(*lines, 1);
        std::string administration;
        std::string lineKey;
        KeySums* keySums = nullptr;
        std::string lastSpread;
        std::size_t lastNumber = 0;
        bool anySpread = false;
        std::int64_t count = 0;
        while (lines->step()) {
            if (++count % kCancelCheckRows == 0 && engine.cancelled())
                return Error::cancelled();
            const bool spreadValue = spread && !lines->isNull(5);
            if (spread && !spreadValue)
                seenNull = true;
            if (spreadValue) {
                const std::string_view v = lines->textView(5);
                if (!anySpread || v != lastSpread) {
                    auto number = spreadNumbers.find(v);
                    if (number == spreadNumbers.end()) {
                        number = spreadNumbers.emplace(std::string(v), spreadTexts.size()).first;
                        spreadTexts.emplace_back(v);
                    }
                    lastSpread.assign(v);
                    lastNumber = number->second;
                    anySpread = true;
                }
            }
            if (inner) {
                if (lines->isNull(0) || lines->isNull(1) || lines->isNull(2))
                    continue; // an inner join never matches NULL
                administration.clear();
                for (int c = 0; c < 3; ++c)
                    appendPart(administration, lines->textView(c));
                const auto found = master.find(std::string_view(administration));
                if (found == master.end())
                    continue;
                if (!found->second)
                    found->second = &sums.try_emplace(std::string(lines->textView(0))).first->second;
                keySums = found->second;
            } else {
                lineKey.assign(lines->isNull(0) ? nullKey : lines->textView(0));
                keySums = &sums.try_emplace(lineKey).first->second;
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
            if (spreadValue) {
                if (s.cells.size() <= lastNumber)
                    s.cells.resize(lastNumber + 1);
                cell = &s.cells[lastNumber];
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
            return Error::cancelled();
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
    // SUM fails on a whole sum that leaves the 64-bit range.
    const Error overflow = Error::make(ErrorKind::Database, "integer overflow");
    for (const auto& [k, s] : sums) {
        if (s.debet.overflowed() || s.credit.overflowed() || s.saldo.overflowed())
            return queryError(overflow, db, lineSql);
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
            std::vector<std::string> sorted = spreadTexts;
            std::sort(sorted.begin(), sorted.end());
            columns.insert(columns.end(), sorted.begin(), sorted.end());
        }
        Status cellsMade = db.exec("CREATE TEMP TABLE KeyCells (key, col INTEGER, v, PRIMARY KEY (key, col))");
        if (!cellsMade.ok())
            return cellsMade.error();
        auto cellInsert = db.prepare("INSERT INTO temp.KeyCells VALUES (?, ?, ?)");
        if (!cellInsert)
            return cellInsert.error();
        std::vector<std::size_t> numbers; // of each column's value; none past the end
        for (const std::string& c : columns) {
            const auto found = spreadNumbers.find(std::string_view(c));
            numbers.push_back(found == spreadNumbers.end() ? spreadTexts.size() : found->second);
        }
        for (const auto& [k, s] : sums) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                // SUM(CASE WHEN spread = value THEN signed ELSE 0 END): the other lines add a whole 0.
                SqlSum sum;
                std::int64_t matched = 0;
                if (numbers[i] < s.cells.size()) {
                    sum = s.cells[numbers[i]].saldo;
                    matched = s.cells[numbers[i]].lines;
                }
                if (s.lines > matched)
                    sum.addWhole(0);
                if (sum.overflowed())
                    return queryError(overflow, db, lineSql);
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
