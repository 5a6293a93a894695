#include "export/made_keys.h"

#include "core/error_report.h"

#include <sqlite3.h>

namespace tallyrin::exports {

Status MadeKeys::open(sqlite::Database& db, std::string_view storedSql)
{
    const std::string t = "temp." + m_table;
    for (const std::string& sql :
        { "DROP TABLE IF EXISTS " + t, "CREATE TABLE " + t + " (k TEXT NOT NULL PRIMARY KEY, jrn TEXT, stored TEXT)",
            "WITH s(k) AS (" + std::string(storedSql) + ") INSERT OR IGNORE INTO " + t
                + " (k) SELECT k FROM s WHERE coalesce(k, '') <> ''" }) {
        if (Status s = db.exec(sql); !s)
            return s;
    }
    auto insert = db.prepare("INSERT OR IGNORE INTO " + t + " (k, jrn, stored) VALUES (?, ?, ?)");
    if (!insert)
        return insert.error();
    m_insert = std::move(insert.value());
    m_lookup = {};
    m_db = &db;
    m_renamed = 0;
    return Status::success();
}

Status MadeKeys::taken(std::string_view key, std::string_view journal, std::string_view stored, bool& free)
{
    m_insert.bind(1, key).bind(2, journal).bind(3, stored);
    Status s = m_insert.run();
    if (!s)
        return s;
    free = sqlite3_changes(sqlite3_db_handle(m_insert.handle())) > 0;
    return Status::success();
}

Result<std::string_view> MadeKeys::make(
    std::string_view wanted, std::string_view separator, std::string_view journal, std::string_view stored)
{
    m_made.assign(wanted);
    for (std::int64_t n = 2;; ++n) {
        bool free = false;
        if (Status s = taken(m_made, journal, stored, free); !s)
            return s.error();
        if (free)
            break;
        m_made.assign(wanted);
        m_made += separator;
        m_made += std::to_string(n);
    }
    if (m_made != stored)
        ++m_renamed;
    return std::string_view(m_made);
}

Result<std::string_view> MadeKeys::madeFor(std::string_view journal, std::string_view stored)
{
    // Indexed once the keys are made: cheaper than with every key.
    if (!m_lookup.valid()) {
        const std::string t = "temp." + m_table;
        if (Status s = m_db->exec("CREATE INDEX " + t + "_stored ON " + m_table + " (jrn, stored)"); !s)
            return s.error();
        auto lookup = m_db->prepare("SELECT k FROM " + t + " WHERE jrn = ? AND stored = ? ORDER BY rowid LIMIT 1");
        if (!lookup)
            return lookup.error();
        m_lookup = std::move(lookup.value());
    }
    m_lookup.reset();
    m_lookup.bind(1, journal).bind(2, stored);
    m_made.clear();
    if (m_lookup.step())
        m_made.assign(m_lookup.textView(0));
    if (!m_lookup.ok())
        return m_lookup.error();
    m_lookup.reset();
    return std::string_view(m_made);
}

Result<ReportRows> renamingBlock(sqlite::Database& db, std::string_view outputCode, std::string_view software,
    std::string_view table, std::string_view column, std::string_view why, const std::string& pairsSql)
{
    ReportRows out = failureHead(outputCode, software, 0, {});
    const std::size_t headRows = out.size();
    auto pairs = db.prepare(pairsSql);
    if (!pairs)
        return pairs.error();
    const std::string head = "Tabel / sleutel / kolom : " + std::string(table) + " / ";
    while (pairs->step()) {
        std::string row = head;
        row += pairs->textView(0);
        row += " / ";
        row += column;
        row += "  --->  \"";
        row += pairs->textView(1);
        row += "\" als \"";
        row += pairs->textView(2);
        row += '"';
        out.push_back(std::move(row));
    }
    if (!pairs->ok())
        return pairs->error();
    out[headRows - 1]
        += "Waarschuwing: " + std::to_string(out.size() - headRows) + " sleutels hernoemd; " + std::string(why);
    out.emplace_back();
    out.push_back(std::string(ErrorModule::rows::kDashes));
    return out;
}

Result<ReportRows> MadeKeys::block(sqlite::Database& db, std::string_view outputCode, std::string_view software,
    std::string_view table, std::string_view column, std::string_view why)
{
    return renamingBlock(db, outputCode, software, table, column, why,
        "SELECT coalesce(jrn, ''), stored, k FROM temp." + m_table
            + " WHERE stored IS NOT NULL AND stored IS NOT k ORDER BY rowid");
}

} // namespace tallyrin::exports
