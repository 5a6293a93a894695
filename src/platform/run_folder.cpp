/*
 * Gives each data folder one private temporary folder per process and moves finished files out of
 * it onto their targets. runFolder() looks in the table behind ownFolders(), clears out dead
 * processes' folders through removeDeadRunFolders(), then makes and locks a new one. Threads share
 * that table under its mutex; between processes the signal is flock() on the lock file, which the
 * kernel drops when its holder is gone. placeFile() does not use the table: it syncs and renames,
 * and falls back on copyOnto() across file systems, where the same kind of lock marks a copy still
 * being written.
 */
#include "platform/run_folder.h"

#include "platform/file_sync.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyrin::files {

namespace fs = std::filesystem;

// The number must be followed by '-': with the prefix "tmp-", "tmp-1234-0a" gives 1234, while
// "tmp-1234" ends too early and "tmp-x-1" has no digits, so both give 0. from_chars also reads a
// minus sign, so "tmp--5-a" parses as -5 and is turned down by the test for pid > 0.
pid_t processIdAfter(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix))
        return 0;
    pid_t pid = 0;
    const char* from = name.data() + prefix.size();
    const auto [end, ec] = std::from_chars(from, name.data() + name.size(), pid);
    return ec == std::errc() && end != from && end != name.data() + name.size() && *end == '-' && pid > 0 ? pid : 0;
}

namespace {

constexpr const char* kLockName = "lock";

// The run folders this process made, by parent; each lock stays held until
// the process ends. A clean end removes them. A child forked off this process
// shares nothing of them: it makes folders of its own.
class OwnFolders {
public:
    ~OwnFolders()
    {
        for (auto& [parent, folder] : folders) {
            // A forked child has a copy of this table; without this test its exit would delete the
            // folders its parent still uses.
            if (folder.owner != ::getpid())
                continue;
            std::error_code ignored;
            // Removed while the lock is still held, so that no other process starts on the same
            // folder halfway; the descriptor is closed last.
            fs::remove_all(folder.path, ignored);
            ::close(folder.lock);
        }
    }
    struct Folder {
        fs::path path;
        int lock = -1;
        pid_t owner = 0;
    };
    // The folder this process made for `key`, or null.
    const Folder* find(const fs::path& key) const
    {
        auto found = folders.find(key);
        return found != folders.end() && found->second.owner == ::getpid() ? &found->second : nullptr;
    }
    std::mutex mutex;
    std::map<fs::path, Folder> folders;
};

OwnFolders& ownFolders()
{
    // Made on the first call and destroyed at a normal exit, which is when the destructor above
    // clears the folders. A killed process leaves that to a later removeDeadRunFolders().
    static OwnFolders own;
    return own;
}

fs::path keyOf(const fs::path& folder)
{
    // Makes different spellings of a folder equal as map keys: with /data as the working folder,
    // "x/../y" and "/data/y" both give "/data/y". This works on the text alone, so links are not
    // resolved.
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    return (ec ? folder : absolute).lexically_normal();
}

// The process id in a run folder's name, 0 when the name is none.
pid_t ownerOf(const std::string& name)
{
    return processIdAfter(name, kRunFolderPrefix);
}

// Whether the process that made `folder` has ended: its lock is free, or,
// for a folder it did not get to lock, no process of its id runs.
bool ownerEnded(const fs::path& folder, pid_t pid)
{
    const int fd = ::open((folder / kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Only a missing lock file leads to the process id test; another failure to open, such as a
    // link in the lock's place, counts as still running and keeps the folder. kill() with signal 0
    // sends nothing, and ESRCH alone proves that no such process exists: EPERM means there is one.
    if (fd < 0)
        return errno == ENOENT && ::kill(pid, 0) != 0 && errno == ESRCH;
    // Getting the lock proves that nobody holds it. LOCK_NB keeps the probe from waiting on a live
    // owner, and closing the descriptor gives the lock up again.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

Error ioError(const std::string& what, const fs::path& file, int code)
{
    Error error = Error::make(ErrorKind::Io, what + ": " + std::strerror(code), file.string());
    error.code = code;
    return error;
}

// Removes the hidden copies beside `target` whose writer died.
void removeAbandonedCopies(const fs::path& target)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = "." + target.filename().string() + ".part-";
    std::error_code ec;
    // Gathered first and removed after the loop, so that the folder does not change under the
    // iterator.
    std::vector<fs::path> abandoned;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.path().filename().string().starts_with(prefix))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A live writer holds this lock, so a refusal leaves its copy alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            abandoned.push_back(entry.path());
        ::close(fd);
    }
    for (const fs::path& file : abandoned)
        fs::remove(file, ec);
}

// Copies `from` into a locked hidden file beside `target`, then renames it onto the target.
Status copyOnto(const fs::path& from, const fs::path& target)
{
    removeAbandonedCopies(target);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    fs::path staged;
    int out = -1;
    // O_EXCL refuses a name that exists, so another writer's copy is not opened by accident. Only
    // that refusal draws a new random number, up to 16 times; other errors end the copy at once.
    for (int attempt = 0; attempt < 16 && out < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".part-%d-%08x", static_cast<int>(::getpid()), random());
        staged = folder / ("." + target.filename().string() + suffix);
        out = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0 && errno != EEXIST)
            return ioError("Het bestand kan niet aangemaakt worden in " + folder.string(), target, errno);
    }
    if (out < 0)
        return ioError("Het bestand kan niet aangemaakt worden in " + folder.string(), target, EEXIST);
    // Held until the copy is in place: the mark of a live writer.
    (void)::flock(out, LOCK_EX | LOCK_NB);
    // Ends a failed copy: the half-written file goes, and the target is untouched because only the
    // rename replaces it.
    auto fail = [&](const std::string& what, int code) {
        ::close(out);
        std::error_code ignored;
        fs::remove(staged, ignored);
        return ioError(what, target, code);
    };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail("Het bestand kan niet gelezen worden: " + from.string(), errno);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved before close(), which may overwrite errno.
            const int code = errno;
            ::close(in);
            return fail("Het bestand kan niet gelezen worden: " + from.string(), code);
        }
        if (got == 0)
            break;
        // write() may take fewer bytes than asked: of 1000 bytes read it may write 400, and the
        // loop then goes on at offset 400 with the other 600.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                const int code = errno;
                ::close(in);
                return fail("Schrijven mislukt naar", code);
            }
            done += put;
        }
    }
    ::close(in);
    // The bytes must be on disk before the rename, or a crash could leave the target's name on
    // incomplete contents. syncDescriptor() brings its own error, so this exit cleans up without
    // fail().
    if (Status synced = syncDescriptor(out, staged); !synced) {
        ::close(out);
        std::error_code ignored;
        fs::remove(staged, ignored);
        return synced;
    }
    if (::rename(staged.c_str(), target.c_str()) != 0)
        return fail("Het bestand kan niet op zijn plaats gezet worden", errno);
    ::close(out);
    return syncFolder(folder);
}

} // namespace

int removeDeadRunFolders(const fs::path& parent)
{
    // The names are copied under the mutex, which is let go before the slow work on disk.
    std::vector<fs::path> own;
    {
        OwnFolders& folders = ownFolders();
        std::lock_guard lock(folders.mutex);
        for (const auto& [key, folder] : folders.folders) {
            if (folder.owner == ::getpid())
                own.push_back(folder.path.filename());
        }
    }
    std::error_code ec;
    std::vector<fs::path> dead;
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        const pid_t pid = ownerOf(name);
        // is_directory() follows links, so is_symlink() is asked as well: a link named like a run
        // folder is left alone.
        if (pid == 0 || !entry.is_directory(ec) || entry.is_symlink(ec))
            continue;
        bool mine = false;
        for (const fs::path& folder : own)
            mine = mine || (folder == entry.path().filename() && keyOf(entry.path().parent_path()) == keyOf(parent));
        if (!mine && ownerEnded(entry.path(), pid))
            dead.push_back(entry.path());
    }
    int removed = 0;
    for (const fs::path& folder : dead) {
        // On failure remove_all() returns the largest value of its type and not 0, so ec must be
        // tested too before the folder counts as removed.
        if (fs::remove_all(folder, ec) > 0 && !ec)
            ++removed;
    }
    return removed;
}

std::filesystem::path folderToName(const std::filesystem::path& file)
{
    // Climbs from the file: for /data/tmp-12-ab/x/y.db it passes /data/tmp-12-ab/x, meets
    // /data/tmp-12-ab and returns /data. The parent of the root is the root again, so without that
    // test the climb would not end; a relative path ends empty.
    for (std::filesystem::path at = file.parent_path(); !at.empty() && at != at.root_path(); at = at.parent_path()) {
        if (at.filename().string().starts_with(kRunFolderPrefix))
            return at.parent_path();
    }
    return file.parent_path();
}

Result<fs::path> runFolder(const fs::path& parent)
{
    const fs::path key = keyOf(parent);
    OwnFolders& folders = ownFolders();
    {
        std::lock_guard lock(folders.mutex);
        std::error_code ec;
        if (const auto* found = folders.find(key); found && fs::is_directory(found->path, ec))
            return found->path;
        for (const auto& [other, folder] : folders.folders) {
            if (folder.owner == ::getpid() && keyOf(folder.path) == key)
                return folder.path;
        }
    }
    (void)removeDeadRunFolders(parent);

    // Taken anew, since removeDeadRunFolders() locks the same non-recursive mutex and would
    // deadlock under it. Another thread may have made the folder in between, so the table is
    // searched again first.
    std::lock_guard lock(folders.mutex);
    if (const auto* found = folders.find(key)) {
        std::error_code ec;
        if (fs::is_directory(found->path, ec))
            return found->path;
        // Removed from outside: a new one is made.
        ::close(found->lock);
        folders.folders.erase(key);
    }
    std::random_device random;
    int lastError = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "%s%d-%08x", kRunFolderPrefix, static_cast<int>(::getpid()), random());
        const fs::path folder = parent / name;
        // mkdir() also refuses a name that exists. Only that is worth another number; a missing or
        // read-only parent would fail the same way again.
        if (::mkdir(folder.c_str(), 0700) != 0) {
            lastError = errno;
            if (lastError == EEXIST)
                continue;
            break;
        }
        const fs::path lockFile = folder / kLockName;
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // The lock can be refused when another process is just probing the file in ownerEnded();
        // this folder is then given up and a new name tried.
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            lastError = errno;
            if (fd >= 0)
                ::close(fd);
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            continue;
        }
        // Another process may have taken the folder for a dead one's between
        // its making and its locking: the lock must be on the file in place.
        struct stat held { };
        struct stat there { };
        // Device and inode together identify a file. If they differ, or the name is gone, the lock
        // is on a deleted file that other processes cannot find by name, so a new folder is tried.
        if (::fstat(fd, &held) != 0 || ::stat(lockFile.c_str(), &there) != 0 || held.st_ino != there.st_ino
            || held.st_dev != there.st_dev) {
            lastError = ENOENT;
            ::close(fd);
            continue;
        }
        folders.folders[key] = { folder, fd, ::getpid() };
        return folder;
    }
    return ioError("De map voor tijdelijke bestanden kan niet gemaakt worden in " + parent.string(), parent,
        lastError ? lastError : EEXIST);
}

Status placeFile(const fs::path& from, const fs::path& target)
{
    // The bytes reach the disk before the name does.
    if (Status synced = syncFile(from); !synced)
        return synced;
    if (::rename(from.c_str(), target.c_str()) == 0)
        return syncFolder(target.has_parent_path() ? target.parent_path() : fs::path("."));
    const int code = errno;
    // EXDEV means that source and target lie on different file systems, which rename() cannot
    // cross; any other error is final.
    if (code != EXDEV)
        return ioError("Het bestand kan niet op zijn plaats gezet worden: " + target.string(), target, code);
    if (Status copied = copyOnto(from, target); !copied)
        return copied;
    // The target is complete by now, so a source that cannot be removed does not make the
    // placement fail.
    std::error_code ignored;
    fs::remove(from, ignored);
    return Status::success();
}

} // namespace tallyrin::files
