#include "analysis/line_groups.h"

#include "analysis/line_scan.h"
#include "analysis/sql_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sqlite3.h>

namespace tallyrin::analysis {

namespace {

// Puts the connection's temp store (temp tables, the sorts of its queries) in
// files, unless it holds temp tables already (a switch would drop them).
void spillTempStore(sqlite::Database& db)
{
    auto temp = db.prepare("SELECT 1 FROM temp.sqlite_master LIMIT 1");
    if (temp && !temp->step() && temp->ok())
        (void)db.exec("PRAGMA temp_store = FILE");
}

// A 32-bit hash per line in read order (rowid order), and the places where
// the rowids jump, so that a line's rowid gives its place.
class LineHashes {
public:
    void add(std::int64_t rowid, std::uint32_t hash)
    {
        if (m_jumps.empty() || rowid != m_next)
            m_jumps.push_back({ rowid, m_hashes.size() });
        m_next = rowid + 1;
        m_hashes.push_back(hash);
    }
    void reserve(std::size_t lines) { m_hashes.reserve(lines); }

    // Marks the lines whose hash (not 0) another line has too, and a few
    // more: each hash marks two slots "seen" or, seen already, "seen again"
    // in two bit tables of 16 bits a line (fewer bits let through many more
    // lines); a line is kept where both its slots came again. Lets the
    // hashes go.
    void markRepeated()
    {
        std::size_t bits = 1 << 16;
        while (bits < m_hashes.size() * 16 && bits < (std::size_t(1) << 30))
            bits <<= 1;
        const std::size_t mask = bits - 1;
        auto slots = [mask](std::uint32_t h) {
            const std::uint64_t x = h * 0x9E3779B97F4A7C15ULL;
            return std::pair<std::size_t, std::size_t>(h & mask, (x >> 32 ^ x) & mask);
        };
        std::vector<std::uint64_t> once(bits / 64, 0);
        std::vector<std::uint64_t> twice(bits / 64, 0);
        for (std::uint32_t h : m_hashes) {
            if (h == 0)
                continue;
            const auto [a, b] = slots(h);
            for (std::size_t i : { a, b })
                (has(once, i) ? twice : once)[i >> 6] |= std::uint64_t(1) << (i & 63);
        }
        once = std::vector<std::uint64_t>();
        m_repeated.assign(m_hashes.size() / 64 + 1, 0);
        for (std::size_t place = 0; place < m_hashes.size(); ++place) {
            const std::uint32_t h = m_hashes[place];
            if (h == 0)
                continue;
            const auto [a, b] = slots(h);
            if (has(twice, a) && has(twice, b))
                m_repeated[place >> 6] |= std::uint64_t(1) << (place & 63);
        }
        m_lines = m_hashes.size();
        m_hashes = std::vector<std::uint32_t>();
    }
    // Whether the line of `rowid` was marked.
    bool repeated(std::int64_t rowid) const
    {
        auto after = std::upper_bound(
            m_jumps.begin(), m_jumps.end(), rowid, [](std::int64_t r, const Jump& j) { return r < j.rowid; });
        if (after == m_jumps.begin())
            return false;
        const Jump& run = *(after - 1);
        const std::size_t end = after == m_jumps.end() ? m_lines : after->place;
        const auto place = run.place + static_cast<std::size_t>(rowid - run.rowid);
        return place < end && has(m_repeated, place);
    }

private:
    struct Jump {
        std::int64_t rowid = 0;
        std::size_t place = 0;
    };
    static bool has(const std::vector<std::uint64_t>& bits, std::size_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }

    std::vector<std::uint32_t> m_hashes;
    std::vector<Jump> m_jumps;
    std::vector<std::uint64_t> m_repeated;
    std::int64_t m_next = 0;
    std::size_t m_lines = 0;
};

void isRepeatedLine(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* lines = static_cast<const LineHashes*>(sqlite3_user_data(context));
    sqlite3_result_int(context, lines->repeated(sqlite3_value_int64(argv[0])) ? 1 : 0);
}

// tallyrin_repeated_line(rowid) on the connection while it lives: whether
// `lines` marked that line.
class RepeatedLineFunction {
public:
    RepeatedLineFunction(sqlite::Database& db, const LineHashes& lines)
        : m_db(db)
    {
        m_code = sqlite3_create_function_v2(db.handle(), "tallyrin_repeated_line", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
            const_cast<LineHashes*>(&lines), isRepeatedLine, nullptr, nullptr, nullptr);
    }
    ~RepeatedLineFunction()
    {
        sqlite3_create_function_v2(
            m_db.handle(), "tallyrin_repeated_line", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    RepeatedLineFunction(const RepeatedLineFunction&) = delete;
    RepeatedLineFunction& operator=(const RepeatedLineFunction&) = delete;
    Status status() const
    {
        if (m_code == SQLITE_OK)
            return Status::success();
        Error error = Error::make(ErrorKind::Database, m_db.lastErrorMessage(), m_db.path());
        error.code = m_code;
        return error;
    }

private:
    sqlite::Database& m_db;
    int m_code = SQLITE_OK;
};

} // namespace

Result<AnalysisQuery> unbalancedTransactions(QueryInput& in, const AnalysisQuery& grouped)
{
    // Lines of one transaction mostly follow each other: a run of lines with
    // one key is summed at once. A key met in more runs (or sharing a hash
    // with another key) is summed again in a second read, by its whole key.
    struct Group {
        std::int64_t line = 0;
        SqlSum sum;
    };
    struct Candidate {
        std::uint64_t hash = 0;
        std::int64_t line = 0;
        sqlite::Value sum;
    };
    // Sums that round to a nonzero cent (the query's own rounding decides).
    auto mayShow = [](const SqlSum& s) {
        const sqlite::Value v = s.value();
        if (const auto* whole = std::get_if<std::int64_t>(&v))
            return *whole != 0;
        if (const auto* real = std::get_if<double>(&v))
            return !(std::fabs(*real) < 0.004);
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
    HashSet seen;
    HashSet repeated;
    bool overflow = false;
    std::string key;
    std::string runKey;
    Group run;
    bool inRun = false;
    auto endRun = [&] {
        if (!inRun)
            return;
        const std::uint64_t h = hashOf(runKey);
        if (!seen.insert(h))
            repeated.insert(h);
        overflow = overflow || run.sum.overflowed();
        if (mayShow(run.sum))
            candidates.push_back({ h, run.line, run.sum.value() });
    };
    SignedAmount signedAmount(in.db, false);
    Status read = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
        keyOf(key, row);
        if (!inRun || key != runKey) {
            endRun();
            runKey.swap(key);
            run = Group { sqlite3_column_int64(row, 0), {} };
            inRun = true;
        }
        run.sum.add(signedAmount.of(row, 5, 6));
        return !signedAmount.error();
    });
    if (!read.ok())
        return read.error();
    endRun();
    if (signedAmount.error())
        return *signedAmount.error();
    // Scattered lines or a sum out of range: the grouped query itself.
    if (overflow || repeated.size() > 1'000'000)
        return grouped;
    if (!repeated.empty()) {
        KeyMap<Group> groups;
        Status again = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
            keyOf(key, row);
            if (!repeated.contains(hashOf(key)))
                return true;
            auto [found, added] = groups.try_emplace(key);
            if (added)
                found->second.line = sqlite3_column_int64(row, 0);
            found->second.sum.add(signedAmount.of(row, 5, 6));
            return !signedAmount.error();
        });
        if (!again.ok())
            return again.error();
        if (signedAmount.error())
            return *signedAmount.error();
        std::erase_if(candidates, [&](const Candidate& c) { return repeated.contains(c.hash); });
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
    q.sql = "SELECT t.companyIdent AS companyIdent, t.fiscalYear AS fiscalYear, t.jrnID AS jrnID, t.Trnr AS Trnr, "
            "t.trDt AS trDt, t.Trdesc AS Trdesc, round(s.saldo, 2) AS Saldo FROM temp.TransactionGroups s "
            "JOIN Transactieregels t ON t.rowid = s.line WHERE round(s.saldo, 2) <> 0 "
            "ORDER BY t.companyIdent, t.fiscalYear, t.jrnID, t.Trnr";
    q.letters = grouped.letters;
    return q;
}

Result<AnalysisQuery> possibleDoubles(QueryInput& in)
{
    MasterRows journals;
    Status readJournals = journals.read(in.engine, in.db,
        "SELECT jrnID, companyIdent, fiscalYear, rowid FROM Dagboek WHERE jrnID IS NOT NULL "
        "AND companyIdent IS NOT NULL AND fiscalYear IS NOT NULL");
    if (!readJournals.ok())
        return readJournals.error();
    std::int64_t estimate = 0;
    {
        auto highest = in.engine.readList(in.db, "SELECT COALESCE(MAX(rowid), 0) FROM Transactieregels");
        if (!highest)
            return highest.error();
        estimate = highest->empty() ? 0 : std::stoll(highest->front());
    }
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
        key.assign(reinterpret_cast<const char*>(journal), sizeof *journal);
        for (int c = 4; c <= 8; ++c)
            appendKey(key, row, c);
        return true;
    };
    // One read of every line keeps a 32-bit hash of its key (0: no journal
    // row); a key whose hash comes once has no double. The second read takes
    // only the lines whose hash came again (SQLite passes over the others
    // without reading their columns) and counts them by their whole key.
    // Instead of two whole reads: 10 M lines, median of 3 interleaved pairs,
    // 23.7 s -> 13.5 s (14.6x -> 8.4x the floor), peak 106.5 -> 117.8 MiB.
    LineHashes lines;
    lines.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(estimate, 0, 1 << 26)));
    Status read = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
        std::uint32_t h = 0;
        if (keyOf(row)) {
            h = static_cast<std::uint32_t>(hashOf(key) >> 32);
            h += h == 0;
        }
        lines.add(sqlite3_column_int64(row, 0), h);
        return true;
    });
    if (!read.ok())
        return read.error();
    lines.markRepeated();
    struct Group {
        std::int64_t line = 0;
        std::int64_t n = 0;
    };
    // The candidate keys numbered in blocks of bytes, no string per key; the
    // groups by their key's number.
    KeyNumbers candidates;
    std::vector<Group> groups;
    RepeatedLineFunction repeated(in.db, lines);
    if (!repeated.status().ok())
        return repeated.status().error();
    Status counted = scanLines(
        in.engine, in.db, columns,
        [&](sqlite3_stmt* row) {
            if (!keyOf(row))
                return true;
            const auto [number, added] = candidates.add(key);
            if (added)
                groups.push_back({ sqlite3_column_int64(row, 0), 0 });
            ++groups[number].n;
            return true;
        },
        "tallyrin_repeated_line(Transactieregels.rowid)");
    // The groups and the sort of the result go to files when they are many.
    if (groups.size() > 100'000)
        spillTempStore(in.db);
    // The groups are written in their numbers' order.
    std::uint32_t number = 0;
    auto written = closeGroups(in.db, counted, nullptr, "DoubleGroups", { "line", "journal", "n" }, std::move(groups),
        [&](const Group& g, GroupRows& rows) {
            std::int64_t journal = 0;
            std::memcpy(&journal, candidates.key(number++).data(), sizeof journal);
            if (g.n > 1)
                rows.push_back({ g.line, journal, g.n });
            return true;
        });
    if (!written.ok())
        return written.error();
    AnalysisQuery q;
    // A row of a group: its first line, the journal's description and the count.
    q.sql = "SELECT t.rowid, t.companyIdent AS companyIdent, t.fiscalYear AS fiscalYear, t.jrnID AS jrnID, "
            "d.desc AS JrnDesc, t.trDt AS trDt, t.amnt AS amnt, t.amntTp AS amntTp, t.docRef AS docRef, "
            "t.custSupID AS custSupID, s.n AS aantal FROM temp.DoubleGroups s "
            "JOIN Transactieregels t ON t.rowid = s.line JOIN Dagboek d ON d.rowid = s.journal "
            "ORDER BY t.companyIdent, t.fiscalYear, t.jrnID, d.desc, t.trDt, t.amnt, t.amntTp, t.docRef, "
            "t.custSupID";
    q.letters = "CCCSDRCCCI";
    q.lines = "SELECT t.rowid, t.companyIdent, t.fiscalYear, t.jrnID, t.trDt, t.amnt, t.amntTp, t.docRef, t.custSupID "
              "FROM Transactieregels t WHERE t.rowid IN (SELECT value FROM json_each(?1))";
    q.ownCells = "---c-----c";
    return q;
}

} // namespace tallyrin::analysis
