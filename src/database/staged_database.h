#pragma once

// An import builds its new working database in a file beside the current one
// and swaps it in only when the import succeeded; a failed or cancelled import
// discards it and leaves the current database as it was.
//
//   auto staged = StagedDatabase::beside(workingDatabasePath());
//   engine.fDatabase = staged->path();
//   ... create, read, summarise ...
//   staged->commit();   // or let it go out of scope to discard
//
// After a commit the GUI thread clears the entity and year filter, as for every
// replaced database.

#include "platform/result.h"

#include <filesystem>

namespace tallyrin::database {

class StagedDatabase {
public:
    // Chooses a fresh file name in the folder of `target` (the folder must exist).
    static Result<StagedDatabase> beside(const std::filesystem::path& target);

    StagedDatabase(StagedDatabase&& other) noexcept;
    StagedDatabase& operator=(StagedDatabase&& other) noexcept;
    StagedDatabase(const StagedDatabase&) = delete;
    StagedDatabase& operator=(const StagedDatabase&) = delete;
    ~StagedDatabase(); // discards unless committed

    const std::filesystem::path& path() const { return m_path; }
    const std::filesystem::path& target() const { return m_target; }

    // Replaces the target by the staged file in one rename. Every connection to
    // the staged file must be closed. A journal of the target is left to SQLite:
    // one left by a process that died is rolled back first, and a target that
    // another connection is writing is not replaced. On failure the target is
    // left as it was and the staged file stays until discarded.
    Status commit();
    // Removes the staged file and its journal files.
    void discard();

    // Removes the staged files (and their journals) beside `target` that were
    // left by processes that no longer run; returns how many files went.
    static int removeLeftovers(const std::filesystem::path& target);
    // Rolls back the journal a writer of `target` left when it was killed, so
    // that it goes, and removes one that holds no change (its header zeroed);
    // a journal of a connection that still writes stays. True when a journal
    // was there and is gone.
    static bool rollBackLeftJournal(const std::filesystem::path& target);

private:
    StagedDatabase(std::filesystem::path target, std::filesystem::path path);
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    bool m_done = false;
};

} // namespace tallyrin::database
