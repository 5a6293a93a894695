/*
 * Collects names from a non-blocking inotify watch that starts in the constructor, so entries
 * already in the folder are not reported. Each appeared() call drains the queue and adds to the
 * names kept from earlier calls.
 */
#include "support/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace tallyrin::testing {

FolderWatch::FolderWatch(const std::filesystem::path& folder)
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd >= 0)
        m_watch = ::inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MOVED_TO);
}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::vector<std::string> FolderWatch::appeared()
{
    alignas(inotify_event) char buffer[16384];
    while (m_fd >= 0) {
        const ssize_t read = ::read(m_fd, buffer, sizeof buffer);
        if (read <= 0)
            break; // EAGAIN: nothing more queued
        for (ssize_t at = 0; at < read;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0)
                m_names.emplace_back(event->name);
            // One read can return several events, each a header followed by len bytes of padded
            // name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return m_names;
}

} // namespace tallyrin::testing
