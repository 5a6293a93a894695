#pragma once

// The files later starts handed over that the owner of the data folder has
// not opened yet, kept in the data folder as they change, so that a program
// killed with files still queued leaves them to its next start.

#include <deque>
#include <filesystem>
#include <vector>

namespace tallyrin::app {

// "handed-over.queue" in the data folder: the names, each ended by a NUL byte.
std::filesystem::path handedOverQueueFile(const std::filesystem::path& dataFolder);

// Writes the queue whole (through a new file put in the old one's place);
// an empty queue removes the file. False when it could not be written.
bool keepHandedOverQueue(const std::filesystem::path& dataFolder, const std::deque<std::filesystem::path>& files);

// The queue an earlier run left, in its order; the file is removed.
std::vector<std::filesystem::path> takeHandedOverQueue(const std::filesystem::path& dataFolder);

} // namespace tallyrin::app
