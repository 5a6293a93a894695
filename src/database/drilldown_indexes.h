#pragma once

// The indexes on the transaction lines that drill-downs, the editors and the
// report automation's period list use, made on first use. The names are the
// ones the analysis engine makes.

#include "platform/sqlite.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace tallyrin::database {

enum class DrilldownIndex { Account, Journal, Period };

inline constexpr const char* kPeriodIndexName = "Transactieregels_periodNumber";

// Makes the index when it is missing. Without it every query still answers,
// only slower, so a failure is not reported.
void ensureDrilldownIndex(sqlite::Database& db, DrilldownIndex index);
// The same, for a caller that needs the index: a failure is returned.
Status createDrilldownIndex(sqlite::Database& db, DrilldownIndex index);

// Makes the account, journal and period indexes of a working database on a
// worker thread with its own connection, so that the first ledger card,
// journal list and period list need not build them. A drill-down that comes first waits for the lock
// or runs without the index. A build that fails or is stopped leaves the
// index to be made on first use. No build runs while a connection that
// rewrites a database is open.
class DrilldownIndexBuilder {
public:
    DrilldownIndexBuilder() = default;
    DrilldownIndexBuilder(const DrilldownIndexBuilder&) = delete;
    DrilldownIndexBuilder& operator=(const DrilldownIndexBuilder&) = delete;
    ~DrilldownIndexBuilder(); // stops a running build

    // Stops a running build first. Starts nothing while a rewrite is open.
    void start(const std::filesystem::path& database);
    // Starts a build unless one runs or a rewrite is open. The build makes
    // only the indexes that are missing.
    void resume(const std::filesystem::path& database);
    // Interrupts a running build and joins its worker; the database is free afterwards.
    void stop();
    // True when no build runs (any more) within `timeout`.
    bool waitFor(std::chrono::milliseconds timeout);
    // True when, within `timeout`, no build of `database` runs any more or it
    // has made `index` (the account index first, then the journal and period
    // indexes), so that a caller never builds the same index at the same time.
    bool waitForIndex(const std::filesystem::path& database, DrilldownIndex index, std::chrono::milliseconds timeout);
    // Whether a query that would use `index` of `database` ends sooner as a
    // plain scan than by waiting for the running build: while the build has
    // not begun that index or still reads the table for it. False when no
    // build of `database` runs, when it has made `index`, and once the build
    // writes the index (it then holds the database and a scan would wait for
    // it as well).
    bool scanIsSooner(const std::filesystem::path& database, DrilldownIndex index);

    // A database is about to be rewritten: a running build stops, and none
    // starts until each hold is released.
    void hold();
    void release();
    // Releases the hold when `rewrite` closes.
    void releaseOnClose(sqlite::Database& rewrite);
    // Called on the releasing thread when the last hold is released; an empty
    // handler removes it.
    void setRewritesClosedHandler(std::function<void()> handler);

private:
    void build(std::filesystem::path database);
    void stopLocked();
    void launchLocked(const std::filesystem::path& database);

    std::mutex m_threadMutex; // start() and stop() from any thread
    std::thread m_thread;
    int m_rewrites = 0; // holds, under m_threadMutex
    std::mutex m_handlerMutex;
    std::function<void()> m_rewritesClosed;
    std::mutex m_mutex; // the fields below
    std::condition_variable m_finished;
    bool m_running = false;
    bool m_cancelled = false;
    std::filesystem::path m_database; // of the running build
    int m_made = 0; // indexes the running build has made, in their order
    // Of the index in the making: the pages its connection has read, and when
    // that count last grew.
    std::int64_t m_pagesRead = 0;
    std::chrono::steady_clock::time_point m_lastRead;
    sqlite::Database* m_db = nullptr;
};

// The builder of the program's working database. Whatever replaces or rewrites
// the working database stops it first.
DrilldownIndexBuilder& drilldownIndexBuilder();
// Makes openWorking the core's opener of the working database (the builder's
// first use does it too): called before a working database is made or opened.
void installWorkingOpener();

} // namespace tallyrin::database
