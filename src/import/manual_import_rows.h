#pragma once

// What the writers of a manual import share (manual_import_writers.cpp and
// manual_transaction_writer.cpp): the match of field codes, the connection, a
// target row's values, its insert statements and the report of unreadable
// numbers.

#include "core/dataset.h"
#include "import/manual_import_table.h"
#include "import/manual_import_writers.h"
#include "import/status_display.h"
#include "platform/sqlite.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tallyrin::import::manual {

inline constexpr std::size_t kReportedValues = 20;

// Position of a code in a fixed column list, -1 when it is not there.
inline int indexOf(std::span<const std::string_view> names, std::string_view code)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (sameCode(names[i], code))
            return static_cast<int>(i);
    }
    return -1;
}

// The trial balance goes into the working database itself: its connection
// holds the drill-down index build off, so the write need not wait for its lock.
// The other tables go into a new database that no build reads.
Result<sqlite::Database> connect(const std::filesystem::path& database, bool holdIndexBuild = false);

// One row of a target table: a value per column of its fixed list, and which
// of them the row holds.
template <std::size_t N> struct RowValues {
    std::array<std::string_view, N> value {};
    std::uint64_t present = 0;
    void put(int column, std::string_view text)
    {
        value[static_cast<std::size_t>(column)] = text;
        present |= std::uint64_t { 1 } << column;
    }
    bool has(int column) const { return (present >> column) & 1U; }
    void clear() { present = 0; }
};

// Statements of one table, prepared once per column set.
class InsertStatements {
public:
    InsertStatements(
        sqlite::Database& db, std::string_view verb, std::string_view table, std::span<const std::string_view> columns)
        : m_db(db)
        , m_verb(verb)
        , m_table(table)
        , m_columns(columns)
    {
    }

    template <std::size_t N> Status insert(const RowValues<N>& row)
    {
        auto it = m_statements.find(row.present);
        if (it == m_statements.end()) {
            std::string names;
            std::string marks;
            for (std::size_t c = 0; c < m_columns.size(); ++c) {
                if (!row.has(static_cast<int>(c)))
                    continue;
                if (!names.empty()) {
                    names += ',';
                    marks += ',';
                }
                names += sqlite::quoteIdentifier(m_columns[c]);
                marks += '?';
            }
            auto prepared = m_db.prepare(
                std::string(m_verb) + " " + std::string(m_table) + " (" + names + ") VALUES (" + marks + ")");
            if (!prepared)
                return prepared.error();
            it = m_statements.emplace(row.present, std::move(prepared.value())).first;
        }
        sqlite::Statement& statement = it->second;
        int parameter = 1;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            if (row.has(static_cast<int>(c)))
                statement.bindStatic(parameter++, row.value[c]);
        }
        return statement.run();
    }

private:
    sqlite::Database& m_db;
    std::string_view m_verb;
    std::string_view m_table;
    std::span<const std::string_view> m_columns;
    std::unordered_map<std::uint64_t, sqlite::Statement> m_statements;
};

// Collects the number cells that are no number.
class UnreadableNumbers {
public:
    explicit UnreadableNumbers(WriteReport& report)
        : m_report(report)
    {
    }
    void check(std::string_view normalised, const Dataset& table, std::int64_t row, std::int64_t column)
    {
        if (normalised.empty() || readNumber(normalised).whole)
            return;
        ++m_report.unreadableCount;
        if (m_report.unreadable.size() < kReportedValues)
            m_report.unreadable.push_back(
                "rij " + std::to_string(row) + ", kolom " + table.GetHead(column) + ": " + std::string(normalised));
    }

private:
    WriteReport& m_report;
};

inline bool leftOut(const Dataset& table, std::int64_t row)
{
    return table.cellView(row, 1) == "1";
}

inline bool isLeeg(std::string_view code)
{
    return sameCode(code, "Leeg");
}

inline constexpr std::string_view kLedgerColumns[] = { "accID", "accDesc", "accTp", "leadCode", "leadDescription",
    "leadReference", "leadCrossRef", "companyIdent", "fiscalYear" };

} // namespace tallyrin::import::manual
