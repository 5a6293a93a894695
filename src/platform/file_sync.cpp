/*
 * Wraps fsync() for open files, named files and folders, and turns a failure into an Io error that
 * carries the path and the system's reason. The three entry points share one retry loop; those
 * that open a descriptor also close it.
 */
#include "platform/file_sync.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tallyrin::files {

namespace {

Error syncError(const std::filesystem::path& file, int code)
{
    return Error::make(ErrorKind::Io,
        "Het bestand kan niet op schijf vastgelegd worden: " + file.string() + " (" + std::strerror(code) + ")",
        file.string());
}

int syncRetrying(int descriptor)
{
    int rc;
    do {
        // A signal can interrupt fsync() before it is done; only that case is tried again.
        rc = ::fsync(descriptor);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

Status syncDescriptor(int descriptor, const std::filesystem::path& file)
{
    if (syncRetrying(descriptor) != 0)
        return syncError(file, errno);
    return Status::success();
}

Status syncFile(const std::filesystem::path& file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return syncError(file, errno);
    const int rc = syncRetrying(descriptor);
    // Saved at once, because close() may change errno; it has meaning only when rc is not 0.
    const int code = errno;
    ::close(descriptor);
    if (rc != 0)
        return syncError(file, code);
    return Status::success();
}

Status syncFolder(const std::filesystem::path& folder)
{
    // The parent path of a bare file name is empty and stands for the current folder.
    const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return syncError(path, errno);
    const int rc = syncRetrying(descriptor);
    const int code = errno;
    ::close(descriptor);
    // Some file systems do not sync folders; their entries are as durable as they get.
    if (rc != 0 && code != EINVAL && code != ENOTSUP)
        return syncError(path, code);
    return Status::success();
}

} // namespace tallyrin::files
