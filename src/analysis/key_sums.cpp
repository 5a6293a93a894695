#include "analysis/line_groups.h"

#include "analysis/line_scan.h"
#include "analysis/sql_values.h"

#include <optional>

#include <sqlite3.h>

namespace tallyrin::analysis {

namespace {

void appendNumber(std::string& out, std::uint32_t n)
{
    out.append(reinterpret_cast<const char*>(&n), 4);
}

// The key of a text as appendValueKey gives it.
void appendTextKey(std::string& key, std::string_view text)
{
    key += 'T';
    const auto length = static_cast<std::uint32_t>(text.size());
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    key.append(text);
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

// The rows of the master table an inner join can match: entities and years
// (as one key) numbered; master rows by that number and their key.
struct MasterKeys {
    KeyNumbers administrations;
    KeyNumbers keys;
    std::vector<std::int64_t> rows; // rowid by master key number
};

Status readMasterKeys(QueryInput& in, const std::string& keyColumn, std::string_view masterTable, MasterKeys& master)
{
    CancelWatch watch(in.engine, in.db);
    const std::string sql = "SELECT " + keyColumn + ", companyIdent, fiscalYear, rowid FROM " + std::string(masterTable)
        + " WHERE " + keyColumn + " IS NOT NULL AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL";
    auto rows = in.db.prepare(sql);
    if (!rows)
        return in.engine.cancelled() ? Error::cancelled() : queryError(rows.error(), in.db, sql);
    sqlite3_stmt* row = rows->handle();
    std::string administration;
    std::string key;
    while (rows->step()) {
        administration.clear();
        appendKey(administration, row, 1);
        appendKey(administration, row, 2);
        key.clear();
        appendNumber(key, master.administrations.add(administration).first);
        appendKey(key, row, 0);
        if (master.keys.add(key).second)
            master.rows.push_back(sqlite3_column_int64(row, 3));
    }
    if (in.engine.cancelled())
        return Error::cancelled();
    if (!rows->ok())
        return queryError(rows->error(), in.db, sql);
    return Status::success();
}

// The values of the spread column, numbered in the order the lines give them.
class SpreadValues {
public:
    // The number of `value`, noted when it is new.
    std::uint32_t note(sqlite3_value* value)
    {
        m_key.clear();
        appendValueKey(m_key, value);
        if (m_key != m_lastKey) {
            m_lastKey = m_key;
            const auto [number, added] = m_keys.add(m_key);
            if (added) {
                const int type = sqlite3_value_type(value);
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
                m_met.push_back(
                    { type, std::string(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(value))),
                        sqlite3_value_double(value) });
            }
            m_number = number;
        }
        return m_number;
    }
    // The values met, by number.
    const std::vector<LineValue>& met() const { return m_met; }
    // Each of `values`' number; a value no line gave matches none.
    std::vector<std::uint32_t> numbersOf(const std::vector<std::string>& values) const
    {
        std::vector<std::uint32_t> numbers;
        std::string key;
        for (const std::string& v : values) {
            key.clear();
            appendTextKey(key, v);
            numbers.push_back(m_keys.find(key));
        }
        return numbers;
    }

private:
    KeyNumbers m_keys;
    std::vector<LineValue> m_met;
    std::string m_key;
    std::string m_lastKey = "?";
    std::uint32_t m_number = 0;
};

// The groups of the lines by key, each made at its first line.
class KeyGroups {
public:
    // `master` null: every line counts, a NULL key under `nullKey`.
    KeyGroups(const MasterKeys* master, std::string_view nullKey)
        : m_master(master)
        , m_nullKey(nullKey)
        , m_groupOfMaster(master ? master->rows.size() : 0, KeyNumbers::kNone)
    {
    }
    // The group of the line `row` (1 key, 2 companyIdent, 3 fiscalYear), or
    // null when an inner join matches no master row.
    Group* of(sqlite3_stmt* row)
    {
        sqlite3_value* const keyValue = sqlite3_column_value(row, 1);
        return m_master ? ofMaster(row, keyValue) : ofKey(row, keyValue);
    }
    std::vector<Group> take() { return std::move(m_groups); }

private:
    Group* ofMaster(sqlite3_stmt* row, sqlite3_value* keyValue)
    {
        m_administration.clear();
        appendValueKey(m_administration, sqlite3_column_value(row, 2));
        appendValueKey(m_administration, sqlite3_column_value(row, 3));
        if (m_administration != m_lastAdministration) {
            m_lastAdministration = m_administration;
            m_administrationNumber = m_master->administrations.find(m_administration);
        }
        if (m_administrationNumber == KeyNumbers::kNone)
            return nullptr;
        m_key.clear();
        appendNumber(m_key, m_administrationNumber);
        appendValueKey(m_key, keyValue);
        const std::uint32_t master = m_master->keys.find(m_key);
        if (master == KeyNumbers::kNone)
            return nullptr; // an inner join never matches
        std::uint32_t g = m_groupOfMaster[master];
        if (g == KeyNumbers::kNone) {
            m_key.clear();
            appendValueKey(m_key, keyValue);
            const auto [number, added] = m_groupKeys.add(m_key);
            if (added)
                m_groups.push_back({ .line = sqlite3_column_int64(row, 0), .master = m_master->rows[master] });
            g = m_groupOfMaster[master] = number;
        }
        return &m_groups[g];
    }
    Group* ofKey(sqlite3_stmt* row, sqlite3_value* keyValue)
    {
        m_key.clear();
        if (sqlite3_value_type(keyValue) == SQLITE_NULL)
            appendTextKey(m_key, m_nullKey);
        else
            appendValueKey(m_key, keyValue);
        const auto [number, added] = m_groupKeys.add(m_key);
        if (added)
            m_groups.push_back({ .line = sqlite3_column_int64(row, 0) });
        return &m_groups[number];
    }

    const MasterKeys* m_master;
    std::string_view m_nullKey;
    std::vector<Group> m_groups;
    KeyNumbers m_groupKeys;
    std::vector<std::uint32_t> m_groupOfMaster;
    std::string m_key;
    std::string m_administration;
    std::string m_lastAdministration = "?";
    std::uint32_t m_administrationNumber = KeyNumbers::kNone;
};

// Adds the line `row` (4 amnt, 5 amntTp) to `group` and, with a spread, to
// its cell of the spread value `spreadNumber`.
void addLine(Group& group, sqlite3_stmt* row, SignedAmount& signedAmount, std::optional<std::uint32_t> spreadNumber)
{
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
    if (spreadNumber) {
        if (group.cells.size() <= *spreadNumber)
            group.cells.resize(*spreadNumber + 1);
        cell = &group.cells[*spreadNumber];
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
    if (!spreadNumber) {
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
}

// The row of temp.KeySums for `g`, a sum per spread value of `numbers`; false
// when a sum left the 64-bit range.
bool keySumsRow(const Group& g, bool inner, const std::vector<std::uint32_t>& numbers, GroupRows& rows)
{
    if (g.debet.overflowed() || g.credit.overflowed() || g.saldo.overflowed())
        return false;
    std::vector<sqlite::Value> row { g.line, inner ? sqlite::Value(g.master) : nullptr, g.n, g.debet.value(),
        g.credit.value(), g.saldo.value() };
    for (const std::uint32_t number : numbers) {
        // SUM(CASE WHEN spread = value THEN signed ELSE 0 END): the other lines add
        // a whole 0.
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
}

} // namespace

Result<std::vector<std::string>> buildKeySums(QueryInput& in, const KeySumsOf& what)
{
    const bool inner = !what.masterTable.empty();
    const bool spread = !what.spreadColumn.empty();
    const std::string keyColumn(what.keyColumn);
    MasterKeys master;
    if (inner) {
        if (Status read = readMasterKeys(in, keyColumn, what.masterTable, master); !read.ok())
            return read.error();
    }

    KeyGroups groups(inner ? &master : nullptr, what.nullKey);
    SpreadValues spreadValues;
    SignedAmount signedAmount(in.db, false);
    // 1 key, 2 companyIdent, 3 fiscalYear, 4 amnt, 5 amntTp, 6 the spread column
    const std::string columns = "Transactieregels." + keyColumn
        + ", Transactieregels.companyIdent, Transactieregels.fiscalYear, "
          "Transactieregels.amnt, "
          "Transactieregels.amntTp"
        + (spread ? ", Transactieregels." + std::string(what.spreadColumn) : std::string());
    Status read = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
        // Every filtered line's spread value counts for the distinct values.
        std::optional<std::uint32_t> spreadNumber;
        if (spread)
            spreadNumber = spreadValues.note(sqlite3_column_value(row, 6));
        Group* group = groups.of(row);
        if (!group)
            return true;
        addLine(*group, row, signedAmount, spreadNumber);
        return !signedAmount.error();
    });
    if (!read.ok())
        return read.error();
    if (signedAmount.error())
        return *signedAmount.error();

    std::vector<std::string> values;
    if (spread) {
        auto chosen = what.columns(spreadValues.met());
        if (!chosen)
            return chosen.error();
        values = std::move(*chosen);
    }
    const std::vector<std::uint32_t> numbers = spreadValues.numbersOf(values);
    std::vector<std::string> names { "line", "master", "n", "debet", "credit", "saldo" };
    for (std::size_t i = 0; i < values.size(); ++i)
        names.push_back("c" + std::to_string(i + 1));
    // The read was checked before the columns were chosen.
    auto written = closeGroups(in.db, Status::success(), nullptr, "KeySums", names, groups.take(),
        [&](const Group& g, GroupRows& rows) { return keySumsRow(g, inner, numbers, rows); });
    if (!written.ok())
        return written.error();
    if (!*written)
        return overflowError();
    return values;
}

} // namespace tallyrin::analysis
