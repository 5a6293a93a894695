#pragma once

// Streams the lines of a text file in chunks. A line ends at LF, CR LF or CR;
// the end of the file after a line end starts no further line.

#include "platform/result.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

class FlatLineReader {
public:
    static Result<FlatLineReader> open(const std::filesystem::path& file, std::size_t chunkSize = 1 << 20);

    // The next line without its line end, valid until the next call; false at
    // the end of the file or after a read error (see failed()).
    bool next(std::string_view& line);
    bool failed() const { return m_failed; }
    // The read error, for the report.
    Error error() const;

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    FlatLineReader(std::unique_ptr<std::FILE, Closer> file, std::filesystem::path path, std::size_t chunkSize);
    bool refill();
    std::size_t lineEnd();

    std::unique_ptr<std::FILE, Closer> m_file;
    std::filesystem::path m_path;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_lf = 0; // the first LF at or after m_begin, or m_end; known when m_lfKnown
    bool m_lfKnown = false;
    std::string m_carry; // the start of a line that crosses a chunk
    bool m_eof = false;
    bool m_skipLf = false; // the last chunk ended in CR: a LF that follows belongs to it
    bool m_failed = false;
    int m_errno = 0;
};

} // namespace tallyrin::import
