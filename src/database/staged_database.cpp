#include "database/staged_database.h"

#include "platform/file_sync.h"

#include <atomic>
#include <random>
#include <string>
#include <system_error>
#include <utility>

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

} // namespace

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
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_path, ec))
        return Error::make(ErrorKind::Io, "De nieuwe database ontbreekt: " + m_path.string(), m_path.string());
    // A journal of the staged file means a transaction is open or was cut off.
    for (const char* suffix : kJournalSuffixes) {
        if (std::string_view(suffix) != "-shm" && std::filesystem::exists(withSuffix(m_path, suffix), ec))
            return Error::make(
                ErrorKind::Io, "De nieuwe database is nog in gebruik: " + m_path.string(), m_path.string());
    }
    // The import writes without syncing: its bytes reach the disk before the name does.
    if (Status synced = files::syncFile(m_path); !synced)
        return synced;
    std::filesystem::rename(m_path, m_target, ec);
    if (ec)
        return Error::make(ErrorKind::Io, "De nieuwe database kan niet op zijn plaats gezet worden: " + ec.message(),
            m_target.string());
    m_done = true;
    std::filesystem::remove(withSuffix(m_path, "-shm"), ec);
    // A journal of the old file would otherwise be applied to the new one. Only
    // now: had the rename failed, the old file would still need it.
    std::error_code removeError;
    for (const char* suffix : kJournalSuffixes) {
        std::filesystem::remove(withSuffix(m_target, suffix), ec);
        if (ec && !removeError)
            removeError = ec;
    }
    if (Status synced = files::syncFolder(folderOf(m_target)); !synced) {
        Error error = synced.error();
        error.message
            = "De nieuwe database staat op zijn plaats, maar is niet zeker op schijf vastgelegd: " + error.message;
        return error;
    }
    if (removeError)
        return Error::make(ErrorKind::Io,
            "De nieuwe database staat op zijn plaats, maar het journaal van de oude database kan niet verwijderd "
            "worden: "
                + removeError.message(),
            m_target.string());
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
