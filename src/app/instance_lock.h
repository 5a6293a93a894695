#pragma once

// One running program owns a data folder: it holds a lock on the folder itself
// and on the file "tallyrin.lock" in it for as long as it runs. The folder's
// lock holds however the file is replaced or removed. The system drops both
// when the process ends, however it ends.

#include "platform/result.h"

#include <filesystem>

namespace tallyrin::app {

class InstanceLock {
public:
    // Takes the lock of `dataFolder`. held() tells whether it was free; an
    // error when the lock file cannot be made or opened.
    static Result<InstanceLock> take(const std::filesystem::path& dataFolder);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // False: another running program owns the folder.
    bool held() const { return m_held; }

private:
    InstanceLock(int folderFd, int fd, bool held);
    int m_folderFd = -1;
    int m_fd = -1;
    bool m_held = false;
};

} // namespace tallyrin::app
