#include "app/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tallyrin::app {

Result<InstanceLock> InstanceLock::take(const std::filesystem::path& dataFolder)
{
    const std::filesystem::path file = dataFolder / "tallyrin.lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Error::make(ErrorKind::Io,
            "Het slotbestand kan niet worden geopend: " + std::string(std::strerror(errno)), file.string());
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return InstanceLock(fd, true);
    const int code = errno;
    if (code == EWOULDBLOCK)
        return InstanceLock(fd, false);
    ::close(fd);
    return Error::make(ErrorKind::Io,
        "Het slotbestand kan niet worden vergrendeld: " + std::string(std::strerror(code)), file.string());
}

InstanceLock::InstanceLock(int fd, bool held)
    : m_fd(fd)
    , m_held(held)
{
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_fd(other.m_fd)
    , m_held(other.m_held)
{
    other.m_fd = -1;
    other.m_held = false;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace tallyrin::app
