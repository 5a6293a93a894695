#include "analysis/line_groups.h"

#include "analysis/line_scan.h"
#include "analysis/sql_values.h"

#include <sqlite3.h>

namespace tallyrin::analysis {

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
            appendNumber(key, administrations.add(administration).first);
            appendKey(key, row, 0);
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
            if (spreadKey != lastSpreadKey) {
                lastSpreadKey = spreadKey;
                const auto [number, added] = spreadKeys.add(spreadKey);
                if (added) {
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
            if (administration != lastAdministration) {
                lastAdministration = administration;
                administrationNumber = administrations.find(administration);
            }
            if (administrationNumber == KeyNumbers::kNone)
                return true;
            key.clear();
            appendNumber(key, administrationNumber);
            appendValueKey(key, keyValue);
            const std::uint32_t master = masterKeys.find(key);
            if (master == KeyNumbers::kNone)
                return true; // an inner join never matches
            g = groupOfMaster[master];
            if (g == KeyNumbers::kNone) {
                key.clear();
                appendValueKey(key, keyValue);
                const auto [number, added] = groupKeys.add(key);
                if (added)
                    groups.push_back({ .line = sqlite3_column_int64(row, 0), .master = masterRows[master] });
                g = groupOfMaster[master] = number;
            }
        } else {
            key.clear();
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
        if (sqlite3_value_type(sideValue) == SQLITE_TEXT) {
            const unsigned char* text = sqlite3_value_text(sideValue);
            if (sqlite3_value_bytes(sideValue) == 1)
                side = static_cast<char>(text[0]);
        }
        Cell* cell = nullptr;
        if (spread) {
            if (group.cells.size() <= spreadNumber)
                group.cells.resize(spreadNumber + 1);
            cell = &group.cells[spreadNumber];
            ++cell->lines;
        }
        sqlite3_value* const amount = sqlite3_column_value(row, 4);
        const int amountType = sqlite3_value_type(amount);
        if (amountType == SQLITE_FLOAT) {
            const double x = sqlite3_value_double(amount);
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
    if (signedAmount.error())
        return *signedAmount.error();

    std::vector<std::string> values;
    if (spread) {
        auto chosen = what.columns(met);
        if (!chosen)
            return chosen.error();
        values = std::move(*chosen);
    }
    // Each column's value number; a value no line gave matches none.
    std::vector<std::uint32_t> numbers;
    for (const std::string& v : values) {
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
            std::vector<sqlite::Value> row { g.line, inner ? sqlite::Value(g.master) : nullptr, g.n, g.debet.value(),
                g.credit.value(), g.saldo.value() };
            for (const std::uint32_t number : numbers) {
                // SUM(CASE WHEN spread = value THEN signed ELSE 0 END): the other lines add a whole 0.
                SqlSum sum;
                std::int64_t matched = 0;
                if (number < g.cells.size()) {
                    sum = g.cells[number].saldo;
                    matched = g.cells[number].lines;
                }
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
    return values;
}

} // namespace tallyrin::analysis
