#pragma once

// Keys a writer makes where the stored ones would not be unique in its file
// (a transaction number with its journal before it, a key for lines without a
// number): a made key is never a key the file holds otherwise. The stored
// keys that could equal a made one and every key made are held in a
// temporary table on the writer's connection, whose temporary files (the
// writers' temp_store = FILE) keep memory the same whatever the number of
// keys; with each made key the stored one it replaces and its journal, so the
// report names every renaming.

#include "export/export_reports.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tallyrin::exports {

// A block of renamings and the number of pairs it names. Of more than
// kInlinePairs pairs, the pairs are written to a file in `spillFolder` (the
// run's temporary folder) as they are read and the block holds the row that
// stands for them (ErrorModule::spilledRow): memory stays the same whatever
// the number of renamings, and the report still names every one.
struct RenamingBlock {
    static constexpr std::int64_t kInlinePairs = 1000;
    ReportRows rows;
    std::int64_t pairs = 0;
};

class MadeKeys {
public:
    // `table`: the temporary table's name, a fixed name of the writer.
    explicit MadeKeys(std::string table)
        : m_table(std::move(table))
    {
    }

    // Creates the table with the keys `storedSql` selects (its first column;
    // NULL and empty left out): the keys the file holds as stored.
    Status open(sqlite::Database& db, std::string_view storedSql);
    bool isOpen() const { return m_insert.valid(); }

    // `wanted` when no key holds it, else `wanted` + `separator` + 2, 3, …;
    // taken from then on, as the key of `stored` of `journal`. Valid until
    // the next call.
    Result<std::string_view> make(
        std::string_view wanted, std::string_view separator, std::string_view journal, std::string_view stored);
    // The key made for `stored` of `journal`; empty when none was. Once
    // asked, the table is indexed for it.
    Result<std::string_view> madeFor(std::string_view journal, std::string_view stored);

    // The keys made in place of a stored one.
    std::int64_t renamed() const { return m_renamed; }

    // The report block that names every renaming, in the order made:
    // "Tabel / sleutel / kolom : <table> / <journal> / <column>  --->  "<stored>" als "<made>"".
    Result<RenamingBlock> block(sqlite::Database& db, std::string_view outputCode, std::string_view software,
        std::string_view table, std::string_view column, std::string_view why,
        const std::filesystem::path& spillFolder);

private:
    Status taken(std::string_view key, std::string_view journal, std::string_view stored, bool& free);

    std::string m_table;
    sqlite::Statement m_insert;
    sqlite::Statement m_lookup;
    sqlite::Database* m_db = nullptr;
    std::string m_made;
    std::int64_t m_renamed = 0;
};

// The same block for the renamings `pairsSql` selects (journal, stored key,
// key written), counted in its head.
Result<RenamingBlock> renamingBlock(sqlite::Database& db, std::string_view outputCode, std::string_view software,
    std::string_view table, std::string_view column, std::string_view why, const std::string& pairsSql,
    const std::filesystem::path& spillFolder);

} // namespace tallyrin::exports
