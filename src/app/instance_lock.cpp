/*
 * Claims a data folder with two non-blocking flock locks, one on the folder and one on a file in
 * it, and keeps both descriptors open in an InstanceLock. The locks live as long as those
 * descriptors, so the object must be kept for as long as the claim should last. A lock held
 * elsewhere is not an error: take() then returns an object whose held() is false.
 */
#include "app/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tallyrin::app {

namespace {

// 1: locked, 0: another process holds it, -1: failed (errno set).
int lockNow(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
}

Error lockError(const char* what, const std::filesystem::path& file, int code)
{
    return Error::make(ErrorKind::Io, std::string(what) + std::strerror(code), file.string());
}

} // namespace

Result<InstanceLock> InstanceLock::take(const std::filesystem::path& dataFolder)
{
    const int folderFd = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return lockError("De datamap kan niet worden geopend: ", dataFolder, errno);
    const std::filesystem::path file = dataFolder / "tallyrin.lock";
    // Opened relative to folderFd, so the file lies in the very folder being locked. O_CLOEXEC
    // keeps a started program from inheriting the descriptor, and with it the lock.
    const int fd = ::openat(folderFd, "tallyrin.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Saved first, because close may overwrite errno.
        const int code = errno;
        ::close(folderFd);
        return lockError("Het slotbestand kan niet worden geopend: ", file, code);
    }
    // The folder decides: a lock file that was replaced is a new file that
    // nobody holds.
    const int folderLocked = lockNow(folderFd);
    // The file is tried only once the folder is locked, so errno below still belongs to the call
    // that failed.
    const int fileLocked = folderLocked == 1 ? lockNow(fd) : 0;
    if (folderLocked < 0 || fileLocked < 0) {
        const int code = errno;
        ::close(fd);
        ::close(folderFd);
        return lockError("Het slotbestand kan niet worden vergrendeld: ", folderLocked < 0 ? dataFolder : file, code);
    }
    return InstanceLock(folderFd, fd, folderLocked == 1 && fileLocked == 1);
}

InstanceLock::InstanceLock(int folderFd, int fd, bool held)
    : m_folderFd(folderFd)
    , m_fd(fd)
    , m_held(held)
{
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_folderFd(other.m_folderFd)
    , m_fd(other.m_fd)
    , m_held(other.m_held)
{
    // The descriptors now have one owner; otherwise the destructor of the moved-from object would
    // close them and drop the locks.
    other.m_folderFd = -1;
    other.m_fd = -1;
    other.m_held = false;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

} // namespace tallyrin::app
