#pragma once

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::zip {

// Deflated entries use zlib's default level unless the archive sets another.
enum class Method { Stored, Deflated };

// What a raw deflate stream (no zlib or gzip wrapper) inflates to: its CRC-32
// and its size.
struct DeflatedData {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// Writes a ZIP archive. Entries are collected and written on close() into a
// file in the work folder (see run_folder.h; beside the final name without
// one), which is placed onto the final name only when the archive is
// complete; an archive that is not closed leaves nothing behind.
class ZipWriter {
public:
    // Fails at once when the folder of `path` does not exist or is not writable.
    static Result<ZipWriter> create(const std::filesystem::path& path, const std::filesystem::path& workFolder = {});

    ZipWriter(ZipWriter&& other) noexcept;
    ZipWriter& operator=(ZipWriter&& other) noexcept;
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter(); // discards an archive that was not closed

    // Entry names are relative, "/"-separated, UTF-8: no leading "/", no "\",
    // no drive letter, no "." or ".." parts, no control characters.
    Status addFolder(std::string_view name); // "a/b" or "a/b/"
    Status addText(std::string_view name, std::string text, Method method = Method::Deflated);
    // The file is read when the archive is closed.
    Status addFile(std::string_view name, const std::filesystem::path& source, Method method = Method::Deflated);
    // The file holds a raw deflate stream of `data`; it is copied into the
    // archive as it is when the archive is closed.
    Status addDeflatedFile(std::string_view name, const std::filesystem::path& source, DeflatedData data);
    // A stored entry written before all others, whenever it is added (an
    // OpenDocument package's "mimetype").
    Status addFirst(std::string_view name, std::string text);

    // zlib's level (1 fastest ... 9 smallest) of the deflated entries.
    void setDeflateLevel(int level) { m_level = level < 1 ? 1 : level > 9 ? 9 : level; }

    // Asked while close() writes; true stops it with an error of kind Cancelled.
    void setCancel(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    // Writes and renames into place. Every failure is reported and leaves no
    // file under the final name (an existing one stays as it was).
    Status close();
    void discard();

    bool isOpen() const { return !m_tempPath.empty(); }
    const std::filesystem::path& path() const { return m_path; }

private:
    enum class Kind { Folder, Text, File, DeflatedFile };
    struct Entry {
        std::string name;
        Kind kind;
        Method method;
        std::string text;
        std::filesystem::path source;
        DeflatedData deflated;
    };

    ZipWriter(std::filesystem::path path, std::filesystem::path tempPath, bool beside);
    Status addEntry(Entry entry, bool first);
    Status addFileEntry(Entry entry); // an entry read from entry.source
    Status writeArchive();

    std::filesystem::path m_path;
    std::filesystem::path m_tempPath;
    std::vector<Entry> m_entries;
    std::size_t m_firstCount = 0; // entries [0, m_firstCount) go first
    std::function<bool()> m_cancelled;
    int m_level = 6;
    bool m_beside = true; // the temporary file lies beside the final name
};

// Checks an entry name as described above; a folder name may end with "/".
Status checkEntryName(std::string_view name);

} // namespace tallyrin::zip
