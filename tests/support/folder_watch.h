#pragma once

// The names of the files and folders that appear in one folder while the
// object lives (created there or moved into it), in order, read with inotify.

#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin::testing {

class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool ok() const { return m_watch >= 0; }
    // Every name that appeared so far; reads what the system has queued.
    std::vector<std::string> appeared();

private:
    int m_fd = -1;
    int m_watch = -1;
    std::vector<std::string> m_names;
};

} // namespace tallyrin::testing
