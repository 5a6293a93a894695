#pragma once

// The transaction numbers of the flat auditfile. Its field of 10 characters
// holds the number, which with the journal keeps a transaction's lines
// together when the file is read. A longer number (or one holding a line end)
// is written cut when no other number of its journal reads the same, else as
// its last 10 characters, else as a made number; each is reported. Only the
// numbers of journals with a longer number are read. The numbers written, the
// longer ones and what each is written as are held in temporary tables on the
// writer's connection, whose temporary files (temp_store = FILE) keep memory
// the same whatever the number of numbers.

#include "export/made_keys.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tallyrin {

class JobContext;

namespace exports {

class FlatNumbers {
public:
    static constexpr std::size_t kWidth = 10;

    // Called for every longer number, in the order of journal and number.
    using Warn = std::function<void(std::string_view journal, std::string_view number, std::string reason)>;

    // Plans what every longer number of `db`'s lines is written as; `cutReason`
    // is the report's reason for a number written cut.
    Status plan(sqlite::Database& db, JobContext& job, const std::string& cutReason, const Warn& warn);

    // What `number` of `journal` is written as; null when as stored. Valid
    // until the next call.
    Result<const std::string*> writtenAs(std::string_view journal, std::string_view number);

    // The numbers written otherwise than stored.
    std::int64_t renamed() const { return m_renamed; }

    // The report block that names every one, by journal and number.
    Result<RenamingBlock> block(sqlite::Database& db, std::string_view outputCode, std::string_view software,
        const std::filesystem::path& spillFolder);

    // Whether `number` is written otherwise than stored.
    static bool longer(std::string_view number);

private:
    // The longer numbers of the journals that have one; the others as taken.
    Status collect(sqlite::Database& db, JobContext& job);
    // What each longer number is written as, taken from then on.
    Status decide(sqlite::Database& db, JobContext& job, const std::string& cutReason, const Warn& warn);
    Status free(std::string_view journal, std::string_view written, bool& isFree);

    sqlite::Statement m_take;
    sqlite::Statement m_lookup;
    std::int64_t m_renamed = 0;
    std::string m_journal;
    std::string m_number;
    std::string m_written;
    bool m_found = false;
};

} // namespace exports
} // namespace tallyrin
