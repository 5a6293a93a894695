#include "database/staged_database.h"

#include "database/drilldown_indexes.h"
#include "database/write_access.h"
#include "platform/file_sync.h"
#include "platform/run_folder.h"
#include "platform/sqlite.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace tallyrin::database {

namespace {

constexpr const char* kJournalSuffixes[] = { "-journal", "-wal", "-shm" };

std::filesystem::path withSuffix(const std::filesystem::path& file, const char* suffix)
{
    std::filesystem::path p = file;
    p += suffix;
    return p;
}

std::filesystem::path folderOf(const std::filesystem::path& file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// Whether a journal holds no change to roll back: empty, or its header
// zeroed (a commit in persist mode, a writer killed after it). SQLite passes
// such a journal over and leaves it.
bool holdsNoChange(const std::filesystem::path& journal)
{
    std::FILE* file = std::fopen(journal.c_str(), "rb");
    if (!file)
        return false;
    const int first = std::fgetc(file);
    std::fclose(file);
    return first == EOF || first == 0;
}

// Before a swap: a journal of the target is never removed by name. Opening the
// target lets SQLite roll back a journal that a process left when it died (it
// would otherwise be applied to the new file); the exclusive lock shows that no
// other connection is writing it, and its closing leaves no journal behind.
Status settleTarget(sqlite::WriteAccess access, const std::filesystem::path& target)
{
    std::error_code ec;
    bool journal = false;
    for (const char* suffix : kJournalSuffixes)
        journal = journal || std::filesystem::exists(withSuffix(target, suffix), ec);
    if (!journal)
        return Status::success();
    const std::string name = target.string();
    auto inUse = [&](const std::string& reason) {
        return Error::make(ErrorKind::Io,
            "De werkdatabase " + name
                + " is in gebruik of onleesbaar; de nieuwe database is niet op zijn plaats gezet: " + reason,
            name);
    };
    auto db = sqlite::Database::open(access, name, sqlite::OpenMode::ReadWrite);
    if (!db)
        return inUse(db.error().message);
    if (Status locked = db->exec("BEGIN EXCLUSIVE"); !locked)
        return inUse(locked.error().message);
    // SQLite has rolled back a journal that held a change on the way to this
    // lock; one still there holds none, and no other connection can be using
    // it while the lock is held.
    if (const std::filesystem::path journal = withSuffix(target, "-journal");
        std::filesystem::exists(journal, ec) && holdsNoChange(journal))
        std::filesystem::remove(journal, ec);
    if (Status ended = db->exec("ROLLBACK"); !ended)
        return inUse(ended.error().message);
    return Status::success();
}

} // namespace

int StagedDatabase::removeLeftovers(const std::filesystem::path& target)
{
    const std::string prefix = target.filename().string() + ".new-";
    std::error_code ec;
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : std::filesystem::directory_iterator(folderOf(target), ec)) {
        const pid_t owner = files::processIdAfter(entry.path().filename().string(), prefix);
        if (owner == 0 || owner == ::getpid())
            continue;
        if (::kill(owner, 0) != 0 && errno == ESRCH)
            stale.push_back(entry.path());
    }
    int removed = 0;
    for (const auto& file : stale) {
        if (std::filesystem::remove(file, ec))
            ++removed;
    }
    return removed;
}

bool StagedDatabase::rollBackLeftJournal(const std::filesystem::path& target)
{
    std::error_code ec;
    const std::filesystem::path journal = withSuffix(target, "-journal");
    if (!std::filesystem::exists(journal, ec) || !std::filesystem::is_regular_file(target, ec))
        return false;
    (void)settleTarget(WriteAccessGrant::grant(), target);
    return !std::filesystem::exists(journal, ec);
}

StagedDatabase::StagedDatabase(std::filesystem::path target, std::filesystem::path path)
    : m_target(std::move(target))
    , m_path(std::move(path))
{
}

StagedDatabase::StagedDatabase(StagedDatabase&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_path(std::move(other.m_path))
    , m_done(std::exchange(other.m_done, true))
{
}

StagedDatabase& StagedDatabase::operator=(StagedDatabase&& other) noexcept
{
    if (this != &other) {
        discard();
        m_target = std::move(other.m_target);
        m_path = std::move(other.m_path);
        m_done = std::exchange(other.m_done, true);
    }
    return *this;
}

StagedDatabase::~StagedDatabase()
{
    discard();
}

Result<StagedDatabase> StagedDatabase::beside(const std::filesystem::path& target)
{
    if (target.empty() || !target.has_filename())
        return Error::make(ErrorKind::Invalid, "Geen databasebestand opgegeven.");
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return Error::make(ErrorKind::Io, "De map van de database bestaat niet: " + folder.string(), target.string());

    static std::atomic<unsigned> counter { 0 };
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target.filename().string() + ".new-" + std::to_string(::getpid()) + "-"
            + std::to_string(counter++) + "-" + std::to_string(random());
        std::filesystem::path candidate = folder / name;
        if (!std::filesystem::exists(candidate, ec) && !std::filesystem::exists(withSuffix(candidate, "-journal"), ec))
            return StagedDatabase(target, candidate);
    }
    return Error::make(
        ErrorKind::Io, "Geen tijdelijke bestandsnaam beschikbaar in " + folder.string(), target.string());
}

Status StagedDatabase::commit()
{
    if (m_done)
        return Error::make(ErrorKind::Invalid, "De nieuwe database is al verwerkt.", m_path.string());
    // No index build holds the database that is replaced.
    drilldownIndexBuilder().stop();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_path, ec))
        return Error::make(ErrorKind::Io, "De nieuwe database ontbreekt: " + m_path.string(), m_path.string());
    // A journal of the staged file means a transaction is open or was cut off.
    for (const char* suffix : kJournalSuffixes) {
        if (std::string_view(suffix) != "-shm" && std::filesystem::exists(withSuffix(m_path, suffix), ec))
            return Error::make(
                ErrorKind::Io, "De nieuwe database is nog in gebruik: " + m_path.string(), m_path.string());
    }
    if (Status settled = settleTarget(WriteAccessGrant::grant(), m_target); !settled)
        return settled;
    // The import writes without syncing: its bytes reach the disk before the name does.
    if (Status synced = files::syncFile(m_path); !synced)
        return synced;
    // The rename frees the replaced file's blocks before it returns: 28-34 ms
    // for the 183 MB of 1 M lines on ext4, about 1.3 % of that import. Holding
    // the old file open over the rename and letting it go on another thread
    // would save that; under 2 %, it is not done.
    std::filesystem::rename(m_path, m_target, ec);
    if (ec)
        return Error::make(ErrorKind::Io, "De nieuwe database kan niet op zijn plaats gezet worden: " + ec.message(),
            m_target.string());
    m_done = true;
    std::filesystem::remove(withSuffix(m_path, "-shm"), ec);
    if (Status synced = files::syncFolder(folderOf(m_target)); !synced) {
        Error error = synced.error();
        error.message
            = "De nieuwe database staat op zijn plaats, maar is niet zeker op schijf vastgelegd: " + error.message;
        return error;
    }
    return Status::success();
}

void StagedDatabase::discard()
{
    if (m_done)
        return;
    m_done = true;
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
    for (const char* suffix : kJournalSuffixes)
        std::filesystem::remove(withSuffix(m_path, suffix), ec);
}

} // namespace tallyrin::database
