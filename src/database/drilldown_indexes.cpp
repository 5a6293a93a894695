#include "database/drilldown_indexes.h"
#include "database/maintenance_connection.h"
#include "database/write_access.h"

#include <sqlite3.h>

#include <string>

namespace tallyrin::database {

namespace {

std::string indexSql(DrilldownIndex index)
{
    switch (index) {
    case DrilldownIndex::Account:
        return "CREATE INDEX IF NOT EXISTS Transactieregels_accID ON Transactieregels (accID)";
    case DrilldownIndex::Journal:
        return "CREATE INDEX IF NOT EXISTS Transactieregels_jrnID ON Transactieregels (jrnID)";
    case DrilldownIndex::Period:
        break;
    }
    return std::string("CREATE INDEX IF NOT EXISTS ") + kPeriodIndexName + " ON Transactieregels (periodNumber)";
}

// While the pages its connection reads grow, a build reads the table into
// its sorter; once they stop growing for this long it writes the index.
constexpr std::chrono::milliseconds kReadingEnded { 250 };

} // namespace

void ensureDrilldownIndex(sqlite::Database& db, DrilldownIndex index)
{
    (void)createDrilldownIndex(db, index);
}

Status createDrilldownIndex(sqlite::Database& db, DrilldownIndex index)
{
    return db.execSortingToFile(indexSql(index));
}

DrilldownIndexBuilder::~DrilldownIndexBuilder()
{
    stop();
}

void DrilldownIndexBuilder::start(const std::filesystem::path& database)
{
    std::lock_guard threadLock(m_threadMutex);
    stopLocked();
    if (m_rewrites == 0)
        launchLocked(database);
}

void DrilldownIndexBuilder::resume(const std::filesystem::path& database)
{
    std::lock_guard threadLock(m_threadMutex);
    if (m_rewrites > 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            return;
    }
    stopLocked(); // joins a finished worker
    launchLocked(database);
}

void DrilldownIndexBuilder::launchLocked(const std::filesystem::path& database)
{
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
        m_cancelled = false;
        m_database = database;
        m_made = 0;
        m_pagesRead = 0; // not the last build's: this one has read nothing yet
    }
    m_thread = std::thread([this, database] { build(database); });
}

void DrilldownIndexBuilder::hold()
{
    std::lock_guard threadLock(m_threadMutex);
    stopLocked();
    ++m_rewrites;
}

void DrilldownIndexBuilder::releaseOnClose(sqlite::Database& rewrite)
{
    // SQLite calls the destructor when the connection closes, or at once when
    // the data cannot be attached.
    sqlite3_set_clientdata(rewrite.handle(), "tallyrin-index-hold", this,
        [](void* self) { static_cast<DrilldownIndexBuilder*>(self)->release(); });
}

void DrilldownIndexBuilder::release()
{
    {
        std::lock_guard threadLock(m_threadMutex);
        if (--m_rewrites > 0)
            return;
    }
    std::lock_guard lock(m_handlerMutex);
    if (m_rewritesClosed)
        m_rewritesClosed();
}

void DrilldownIndexBuilder::setRewritesClosedHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_rewritesClosed = std::move(handler);
}

void DrilldownIndexBuilder::stop()
{
    std::lock_guard threadLock(m_threadMutex);
    stopLocked();
}

void DrilldownIndexBuilder::stopLocked()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (m_db)
            m_db->interrupt();
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool DrilldownIndexBuilder::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_finished.wait_for(lock, timeout, [this] { return !m_running; });
}

bool DrilldownIndexBuilder::waitForIndex(
    const std::filesystem::path& database, DrilldownIndex index, std::chrono::milliseconds timeout)
{
    std::error_code ec;
    std::unique_lock lock(m_mutex);
    if (!m_running || !std::filesystem::equivalent(database, m_database, ec))
        return true;
    return m_finished.wait_for(lock, timeout, [this, index] { return !m_running || m_made > static_cast<int>(index); });
}

bool DrilldownIndexBuilder::scanIsSooner(const std::filesystem::path& database, DrilldownIndex index)
{
    std::error_code ec;
    std::lock_guard lock(m_mutex);
    if (!m_running || !std::filesystem::equivalent(database, m_database, ec) || m_made > static_cast<int>(index))
        return false;
    // While the build has not begun the index or still reads the table, the
    // rest of its reading, its sorting and its writing are left: more than a
    // scan, which reads the table once. Once it writes, it holds the database
    // and a scan would wait for it as well.
    if (m_made < static_cast<int>(index) || m_pagesRead == 0)
        return true;
    return std::chrono::steady_clock::now() - m_lastRead < kReadingEnded;
}

void DrilldownIndexBuilder::build(std::filesystem::path database)
{
    auto finish = [this] {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_finished.notify_all();
    };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(database, ec)) {
        finish();
        return;
    }
    auto db = sqlite::Database::open(WriteAccessGrant::grant(), database.string(), sqlite::OpenMode::ReadWrite);
    if (!db) {
        finish();
        return;
    }
    // Waits as long as another connection writes, until stopped.
    sqlite3_busy_handler(
        db->handle(),
        [](void* self, int) {
            auto* builder = static_cast<DrilldownIndexBuilder*>(self);
            {
                std::lock_guard lock(builder->m_mutex);
                if (builder->m_cancelled)
                    return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return 1;
        },
        this);
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled)
            m_db = &*db;
    }
    // Whether the build still reads the table (scanIsSooner).
    sqlite3* handle = db->handle();
    struct Progress {
        DrilldownIndexBuilder* builder;
        sqlite3* handle;
    } progress { this, handle };
    sqlite3_progress_handler(
        handle, 10000,
        [](void* context) {
            const auto* p = static_cast<Progress*>(context);
            int read = 0;
            int highest = 0;
            if (sqlite3_db_status(p->handle, SQLITE_DBSTATUS_CACHE_MISS, &read, &highest, 0) == SQLITE_OK) {
                std::lock_guard lock(p->builder->m_mutex);
                if (read != p->builder->m_pagesRead) {
                    p->builder->m_pagesRead = read;
                    p->builder->m_lastRead = std::chrono::steady_clock::now();
                }
            }
            return 0;
        },
        &progress);
    for (DrilldownIndex index : { DrilldownIndex::Account, DrilldownIndex::Journal, DrilldownIndex::Period }) {
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled)
                break;
            int read = 0;
            int highest = 0;
            (void)sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &read, &highest, 1);
            m_pagesRead = 0;
        }
        (void)db->execSortingToFile(indexSql(index));
        std::lock_guard lock(m_mutex);
        ++m_made;
        m_finished.notify_all();
    }
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    {
        std::lock_guard lock(m_mutex);
        m_db = nullptr;
    }
    db->close();
    finish();
}

DrilldownIndexBuilder& drilldownIndexBuilder()
{
    static DrilldownIndexBuilder builder;
    // From now on a build can run: the core's connections to the working
    // database hold it off as every other one does.
    static const bool installed = (core::setWorkingOpener(&openWorking), true);
    (void)installed;
    return builder;
}

void installWorkingOpener()
{
    (void)drilldownIndexBuilder();
}

} // namespace tallyrin::database
