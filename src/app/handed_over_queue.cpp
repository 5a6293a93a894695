/*
 * Saves a queue of file paths to disk and reads it back at a later start. Saving writes the whole
 * queue to a temporary file named after the process and renames it over the old one, so a reader
 * finds either the previous queue or the new one. Taking splits the bytes at the NULs, removes the
 * file and then sweeps up temporary files of other processes, so the caller must already own the
 * data folder.
 */
#include "app/handed_over_queue.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

namespace tallyrin::app {

std::filesystem::path handedOverQueueFile(const std::filesystem::path& dataFolder)
{
    return dataFolder / "handed-over.queue";
}

bool keepHandedOverQueue(const std::filesystem::path& dataFolder, const std::deque<std::filesystem::path>& files)
{
    if (dataFolder.empty())
        return false;
    const std::filesystem::path target = handedOverQueueFile(dataFolder);
    std::error_code ec;
    // Removing a file that is not there sets no error, so keeping an empty queue twice succeeds
    // both times.
    if (files.empty()) {
        std::filesystem::remove(target, ec);
        return !ec;
    }
    std::filesystem::path fresh = target;
    fresh += ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        for (const std::filesystem::path& file : files) {
            const std::string name = file.string();
            out.write(name.data(), static_cast<std::streamsize>(name.size()));
            // A path cannot contain a NUL, so it is a separator that needs no escaping: "/a/b" and
            // "/c" take 4+1+2+1 = 8 bytes.
            out.put('\0');
        }
        // Pushes out the buffered bytes so that a failed write, or a failed open, shows in the
        // stream before the old queue is replaced.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(fresh, ec);
            return false;
        }
    }
    std::filesystem::rename(fresh, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(fresh, ignored);
        return false;
    }
    return true;
}

std::vector<std::filesystem::path> takeHandedOverQueue(const std::filesystem::path& dataFolder)
{
    std::vector<std::filesystem::path> files;
    if (dataFolder.empty())
        return files;
    const std::filesystem::path source = handedOverQueueFile(dataFolder);
    std::string bytes;
    if (std::ifstream in(source, std::ios::binary); in)
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    // Only names with their closing NUL are taken; bytes after the last NUL are dropped as an
    // incomplete name.
    for (std::size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
        if (end > start)
            files.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    std::error_code ec;
    std::filesystem::remove(source, ec);
    // A queue being written when its program was killed: only the owner of
    // the folder writes it, so one of another process is left over.
    const std::string prefix = source.filename().string() + ".new-";
    const std::string own = prefix + std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name != own) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
    return files;
}

} // namespace tallyrin::app
