/*
 * Writes a file under a hidden name beside its target and renames it into place once complete.
 * create() claims a name and locks the file, write() and overwrite() fill it through a buffer, and
 * commit() flushes, syncs, closes and renames, in that order. Until the rename, dropping the
 * object removes the partial file. The free functions choose a folder for temporary files, test a
 * target beforehand and word a full disk for the user.
 */
#include "export/staged_output_file.h"

#include "platform/file_sync.h"
#include "platform/run_folder.h"
#include "platform/system_error_text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace tallyrin::exports {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// A staged file stays locked while its export writes it; one that no process
// holds was left by an export that was cut off, and goes.
bool removeIfAbandoned(const fs::path& staged)
{
    // A symbolic link at this name is not followed: open() fails and the name counts as taken.
    const int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool removed = false;
    // The lock belongs to the open file, not the process, so another export in this same program
    // is seen as live too. LOCK_NB makes a held lock fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::error_code ec;
        removed = fs::remove(staged, ec);
    }
    ::close(fd);
    return removed;
}

} // namespace

fs::path workFolder(const fs::path& preferred)
{
    std::error_code ec;
    fs::path parent = preferred;
    if (parent.empty() || !fs::is_directory(parent, ec)) {
        parent = fs::temp_directory_path(ec);
        if (ec)
            parent = ".";
    }
    // Without a run folder the parent itself is used.
    auto folder = files::runFolder(parent);
    return folder ? *folder : parent;
}

Status checkTargetFolder(const fs::path& target)
{
    auto probe = StagedOutputFile::create(target);
    if (!probe)
        return probe.error();
    return Status::success(); // the probe is removed as it goes
}

Result<StagedOutputFile> StagedOutputFile::create(const fs::path& target)
{
    if (target.empty() || !target.has_filename())
        return Error::make(ErrorKind::Io, "Geen doelbestand opgegeven.", target.string());
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string base(1, '.');
    base += target.filename().string();
    base += ".part";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "out.xlsx" the names run from ".out.xlsx.part" and ".out.xlsx.part1" to
        // ".out.xlsx.part99". Being in the target's folder lets the rename in commit() stay within
        // one folder.
        const fs::path staged = folder / (attempt == 0 ? base : base + std::to_string(attempt));
        // "x": never reuses a file that is already there.
        std::FILE* file = std::fopen(staged.c_str(), "wbx");
        int code = file ? 0 : errno;
        if (code == EEXIST && removeIfAbandoned(staged)) {
            file = std::fopen(staged.c_str(), "wbx");
            code = file ? 0 : errno;
        }
        if (file) {
            // Held until the file is closed: the mark of a live export.
            (void)::flock(::fileno(file), LOCK_EX | LOCK_NB);
            return StagedOutputFile(target, staged, file);
        }
        // Only a taken name is worth another number; missing rights or a missing folder would stop
        // the next name as well.
        if (code != EEXIST) {
            Error error = Error::make(ErrorKind::Io,
                "Het bestand kan niet aangemaakt worden in " + folder.string() + ": " + std::strerror(code),
                target.string());
            error.code = code;
            return error;
        }
    }
    return Error::make(
        ErrorKind::Io, "Er kan geen tijdelijk bestand aangemaakt worden naast " + target.string(), target.string());
}

StagedOutputFile::StagedOutputFile(fs::path target, fs::path staged, std::FILE* file)
    : m_target(std::move(target))
    , m_staged(std::move(staged))
    , m_file(file)
    , m_buffer(new char[kBufferSize])
{
    std::setvbuf(m_file.get(), m_buffer.get(), _IOFBF, kBufferSize);
}

// The stream keeps the address of the buffer; that lies on the heap and stays put when its owner
// moves.
StagedOutputFile::StagedOutputFile(StagedOutputFile&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_staged(std::move(other.m_staged))
    , m_file(std::move(other.m_file))
    , m_buffer(std::move(other.m_buffer))
    , m_size(other.m_size)
    , m_committed(other.m_committed)
{
    other.m_committed = true; // the moved-from object owns no file
}

StagedOutputFile::~StagedOutputFile()
{
    if (m_committed)
        return;
    // Closing writes out the buffer, and members are destroyed in reverse order, m_buffer before
    // m_file. So the file is closed here, while the buffer still exists.
    m_file.reset();
    std::error_code ec;
    fs::remove(m_staged, ec);
}

Status namedWhenOutOfRoom(Status status, const fs::path& target)
{
    if (status || !status.error().code || !isOutOfRoom(static_cast<int>(*status.error().code)))
        return status;
    Error error = status.error();
    const std::string reason = writeFailureReason(static_cast<int>(*error.code));
    if (error.message.find(target.string()) != std::string::npos && error.message.find(reason) != std::string::npos)
        return error;
    // A write of the export's own temporary files (in the run folder of the
    // data folder): that folder's disk is full, not the target's.
    const fs::path failed = error.file;
    const fs::path full = failed.empty() ? fs::path() : files::folderToName(failed);
    // A folder is named only when it is not the target's own.
    if (!full.empty() && failed != target && full != target.parent_path()) {
        error.message = "Kan \"" + target.string()
            + "\" niet opslaan: de tijdelijke bestanden van de export in de map \"" + full.string() + "\": " + reason;
        error.file = full.string();
        return error;
    }
    error.message = "Kan \"" + target.string() + "\" niet opslaan: " + reason;
    error.file = target.string();
    return error;
}

Error StagedOutputFile::ioError(std::string_view what) const
{
    // Copied first, since building the message can change errno.
    const int code = errno;
    Error error = Error::make(ErrorKind::Io,
        isOutOfRoom(code) ? "Kan \"" + m_target.string() + "\" niet opslaan: " + writeFailureReason(code)
                          : std::string(what) + " " + m_target.string() + ": " + writeFailureReason(code),
        m_target.string());
    if (code != 0)
        error.code = code;
    return error;
}

Status StagedOutputFile::write(std::string_view bytes)
{
    if (!m_file)
        return Error::make(ErrorKind::Io, "Het bestand is al gesloten: " + m_target.string(), m_target.string());
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size())
        return ioError("Schrijven mislukt naar");
    // Counts bytes accepted, which may still be in the buffer: a full disk can show only at a
    // later write or in commit().
    m_size += bytes.size();
    return Status::success();
}

Status StagedOutputFile::overwrite(std::uint64_t offset, std::string_view bytes)
{
    // Replaces but does not extend: with 100 bytes written, 4 bytes at offset 96 pass and 5 are
    // refused, so m_size stays right.
    if (!m_file || offset + bytes.size() > m_size)
        return Error::make(ErrorKind::Io, "Ongeldige schrijfpositie in " + m_target.string(), m_target.string());
    if (std::fflush(m_file.get()) != 0 || fseeko(m_file.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return ioError("Schrijven mislukt naar");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) == bytes.size();
    if (std::fflush(m_file.get()) != 0 || !written || fseeko(m_file.get(), 0, SEEK_END) != 0)
        return ioError("Schrijven mislukt naar");
    return Status::success();
}

Status StagedOutputFile::commit()
{
    if (!m_file)
        return Error::make(ErrorKind::Io, "Het bestand is al gesloten: " + m_target.string(), m_target.string());
    // The sync below sees the descriptor only, so the buffer of the C library must be emptied
    // first.
    if (std::fflush(m_file.get()) != 0)
        return ioError("Schrijven mislukt naar");
    // The bytes reach the disk before the name does.
    if (Status synced = files::syncDescriptor(fileno(m_file.get()), m_staged); !synced)
        return synced;
    // The stream is gone after fclose() even when that fails; release() keeps the destructor from
    // closing it again.
    if (std::fclose(m_file.release()) != 0)
        return ioError("Sluiten mislukt van");
    std::error_code ec;
    fs::rename(m_staged, m_target, ec);
    if (ec)
        return Error::make(ErrorKind::Io,
            "Het bestand kan niet op zijn plaats gezet worden: " + m_target.string() + " (" + ec.message() + ")",
            m_target.string());
    // From here the staged name is no longer this object's to remove. If the folder sync below
    // fails, the caller gets an error while the new file is already at the target.
    m_committed = true;
    const fs::path folder = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
    if (Status synced = files::syncFolder(folder); !synced) {
        Error error = synced.error();
        error.message = "Het bestand staat op zijn plaats, maar is niet zeker op schijf vastgelegd: " + error.message;
        return error;
    }
    return Status::success();
}

} // namespace tallyrin::exports
