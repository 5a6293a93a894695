/*
 * Lets the primary key of a temporary table decide whether a key is free: inserting a key claims
 * it, and an insert that changes nothing means it is held already. open() loads the stored keys,
 * make() adds each made key beside the stored one it stands for, and madeFor() and block() read
 * those pairs back. All of it must run on one connection, since a temporary table exists only on
 * the connection that created it. renamingBlock() turns such pairs into report rows and moves them
 * to a file once there are too many to hold.
 */
#include "export/made_keys.h"

#include "core/error_report.h"

#include "platform/system_error_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>

namespace tallyrin::exports {

Status MadeKeys::open(sqlite::Database& db, std::string_view storedSql)
{
    const std::string t = "temp." + m_table;
    // Dropping first lets open() be called again on the same connection. The stored keys go in
    // with jrn and stored NULL, which is how block() tells them from made ones.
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
    // A lookup left from before belongs to the dropped table; without it madeFor() builds index
    // and statement anew.
    m_lookup = {};
    m_db = &db;
    m_renamed = 0;
    return Status::success();
}

// Claims `key`. OR IGNORE turns a clash with the primary key into a successful run that changes no
// row, so a held key shows in `free` and not as an error.
Status MadeKeys::taken(std::string_view key, std::string_view journal, std::string_view stored, bool& free)
{
    m_insert.bind(1, key).bind(2, journal).bind(3, stored);
    Status s = m_insert.run();
    if (!s)
        return s;
    // Must follow the run directly: a later insert on this connection would overwrite the count.
    free = sqlite3_changes(sqlite3_db_handle(m_insert.handle())) > 0;
    return Status::success();
}

// With "12" and "12-2" held and separator "-", wanting "12" gives "12-3". Counting restarts at 2
// on each call, so the n-th call for one key costs at least n inserts. `wanted` and `stored` must
// not be views a former call returned, as m_made is rewritten while they are still read.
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
    // step() also gives false on a failure, which must not pass for "no key made".
    if (!m_lookup.ok())
        return m_lookup.error();
    m_lookup.reset();
    return std::string_view(m_made);
}

namespace {

// The file the pairs of a large block go to, made anew in `folder`.
class SpillFile {
public:
    ~SpillFile()
    {
        if (m_file)
            std::fclose(m_file);
        if (!m_kept && !m_path.empty()) {
            std::error_code ec;
            std::filesystem::remove(m_path, ec);
        }
    }

    Status open(const std::filesystem::path& folder)
    {
        static std::atomic<unsigned> counter { 0 };
        m_path = folder / ("hernoemd-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".txt");
        // "x": never a file that is there already.
        m_file = std::fopen(m_path.c_str(), "wbx");
        if (!m_file)
            return failed(errno);
        return Status::success();
    }
    bool isOpen() const { return m_file != nullptr; }

    // The row as the report holds it, without line breaks, and a line feed.
    Status write(std::string_view row)
    {
        // Writes the pieces between line breaks, so "a\r\nb" becomes "ab" and one renaming stays
        // one line.
        for (std::size_t at = 0; at <= row.size();) {
            const std::size_t end = std::min(row.find_first_of("\r\n", at), row.size());
            if (std::fwrite(row.data() + at, 1, end - at, m_file) != end - at)
                return failed(errno);
            at = end + 1;
        }
        if (std::fputc('\n', m_file) == EOF)
            return failed(errno);
        return Status::success();
    }

    // Closes the file (checked) and keeps it for the report.
    Result<std::filesystem::path> keep()
    {
        // Giving up the handle first keeps the destructor from closing it twice. If the close
        // fails, m_kept stays false and the file is removed.
        std::FILE* file = std::exchange(m_file, nullptr);
        if (std::fclose(file) != 0)
            return failed(errno);
        m_kept = true;
        return m_path;
    }

private:
    Error failed(int number) const
    {
        Error error = Error::make(ErrorKind::Io,
            "Kan de hernoemde sleutels niet in een tijdelijk bestand schrijven: " + writeFailureReason(number),
            m_path.string());
        error.code = number;
        return error;
    }

    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    bool m_kept = false;
};

} // namespace

Result<RenamingBlock> renamingBlock(sqlite::Database& db, std::string_view outputCode, std::string_view software,
    std::string_view table, std::string_view column, std::string_view why, const std::string& pairsSql,
    const std::filesystem::path& spillFolder)
{
    RenamingBlock block;
    ReportRows& out = block.rows;
    out = failureHead(outputCode, software, 0, {});
    const std::size_t headRows = out.size();
    auto pairs = db.prepare(pairsSql);
    if (!pairs)
        return pairs.error();
    const std::string head = "Tabel / sleutel / kolom : " + std::string(table) + " / ";
    SpillFile spill;
    std::string row;
    while (pairs->step()) {
        row = head;
        row += pairs->textView(0);
        row += " / ";
        row += column;
        row += "  --->  \"";
        row += pairs->textView(1);
        row += "\" als \"";
        row += pairs->textView(2);
        row += '"';
        ++block.pairs;
        // Pairs 1 to 1000 stay in the block. Pair 1001 opens the file, moves those 1000 there in
        // order and follows them; from then on the open file takes each pair directly.
        if (!spill.isOpen() && block.pairs <= RenamingBlock::kInlinePairs) {
            out.push_back(row);
            continue;
        }
        if (!spill.isOpen()) {
            // The pairs held so far go first.
            if (Status s = spill.open(spillFolder); !s)
                return s.error();
            for (std::size_t i = headRows; i < out.size(); ++i) {
                if (Status s = spill.write(out[i]); !s)
                    return s.error();
            }
            out.resize(headRows);
        }
        if (Status s = spill.write(row); !s)
            return s.error();
    }
    if (!pairs->ok())
        return pairs->error();
    if (spill.isOpen()) {
        auto kept = spill.keep();
        if (!kept)
            return kept.error();
        out.push_back(ErrorModule::spilledRow(*kept));
    }
    // The count is known only after the last pair, so it is added to the last head row afterwards.
    out[headRows - 1] += "Waarschuwing: " + std::to_string(block.pairs) + " sleutels hernoemd; " + std::string(why);
    out.emplace_back();
    out.push_back(std::string(ErrorModule::rows::kDashes));
    return block;
}

Result<RenamingBlock> MadeKeys::block(sqlite::Database& db, std::string_view outputCode, std::string_view software,
    std::string_view table, std::string_view column, std::string_view why, const std::filesystem::path& spillFolder)
{
    // Leaves out the keys loaded by open() (stored is NULL) and those that kept their stored form.
    // Rowid order is the order of making.
    return renamingBlock(db, outputCode, software, table, column, why,
        "SELECT coalesce(jrn, ''), stored, k FROM temp." + m_table
            + " WHERE stored IS NOT NULL AND stored IS NOT k ORDER BY rowid",
        spillFolder);
}

} // namespace tallyrin::exports
