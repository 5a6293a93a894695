#include "analysis/line_groups.h"

#include "analysis/line_scan.h"
#include "analysis/sql_values.h"

#include <bit>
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
    // First read: every line's key into two bit tables of "seen" and "seen
    // again" (two bits per key); a key whose bits are all "seen again" may be
    // a double. The second read counts those keys exactly.
    std::int64_t estimate = 0;
    {
        auto highest = in.engine.readList(in.db, "SELECT COALESCE(MAX(rowid), 0) FROM Transactieregels");
        if (!highest)
            return highest.error();
        estimate = highest->empty() ? 0 : std::stoll(highest->front());
    }
    std::size_t bits = 1 << 16;
    while (bits < static_cast<std::size_t>(estimate) * 16 && bits < (std::size_t(1) << 30))
        bits <<= 1;
    std::vector<std::uint64_t> once(bits / 64, 0);
    std::vector<std::uint64_t> twice(bits / 64, 0);
    const std::size_t mask = bits - 1;
    auto slots = [mask](std::uint64_t h) {
        return std::pair<std::size_t, std::size_t>(h & mask, (h >> 32 ^ h * 0x9E3779B97F4A7C15ULL) & mask);
    };
    auto has = [](const std::vector<std::uint64_t>& table, std::size_t i) { return (table[i >> 6] >> (i & 63)) & 1; };
    auto mark = [&](std::size_t i) {
        if (has(once, i))
            twice[i >> 6] |= std::uint64_t(1) << (i & 63);
        else
            once[i >> 6] |= std::uint64_t(1) << (i & 63);
    };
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
    Status read = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
        if (keyOf(row)) {
            const auto [a, b] = slots(hashOf(key));
            mark(a);
            mark(b);
        }
        return true;
    });
    if (!read.ok())
        return read.error();
    once = std::vector<std::uint64_t>();
    // Few keys come again: "seen again" folds onto a table with about one bit
    // in 32 set, which lets through few more keys than the whole table does.
    std::size_t set = 0;
    for (std::uint64_t word : twice)
        set += static_cast<std::size_t>(std::popcount(word));
    std::size_t foldedBits = bits;
    while (foldedBits > (std::size_t(1) << 16) && set * 32 <= foldedBits / 2)
        foldedBits /= 2;
    std::vector<std::uint64_t> again(foldedBits / 64, 0);
    for (std::size_t w = 0; w < twice.size(); ++w)
        again[w % again.size()] |= twice[w];
    twice = std::vector<std::uint64_t>();
    const std::size_t foldedMask = foldedBits - 1;
    struct Group {
        std::int64_t line = 0;
        std::int64_t n = 0;
    };
    // The candidate keys numbered in blocks of bytes, no string per key; the
    // groups by their key's number.
    KeyNumbers candidates;
    std::vector<Group> groups;
    Status counted = scanLines(in.engine, in.db, columns, [&](sqlite3_stmt* row) {
        if (!keyOf(row))
            return true;
        const auto [a, b] = slots(hashOf(key));
        if (!has(again, a & foldedMask) || !has(again, b & foldedMask))
            return true;
        const auto [number, added] = candidates.add(key);
        if (added)
            groups.push_back({ sqlite3_column_int64(row, 0), 0 });
        ++groups[number].n;
        return true;
    });
    if (!counted.ok())
        return counted.error();
    again = std::vector<std::uint64_t>();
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
