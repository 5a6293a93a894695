#include "import/flat_line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace tallyrin::import {

Result<FlatLineReader> FlatLineReader::open(const std::filesystem::path& file, std::size_t chunkSize)
{
    std::unique_ptr<std::FILE, Closer> handle(std::fopen(file.c_str(), "rb"));
    if (!handle) {
        const int code = errno;
        Error error = Error::make(ErrorKind::Io,
            "Het bestand kan niet geopend worden: " + file.string() + " (" + std::strerror(code) + ")", file.string());
        error.code = code;
        return error;
    }
    // A chunk need not be larger than the whole file (and a small file need
    // not cost a megabyte of cleared memory).
    struct stat info { };
    if (::fstat(::fileno(handle.get()), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0)
        chunkSize = std::min<std::size_t>(chunkSize, static_cast<std::size_t>(info.st_size) + 1);
    return FlatLineReader(std::move(handle), file, std::max<std::size_t>(chunkSize, 1));
}

FlatLineReader::FlatLineReader(
    std::unique_ptr<std::FILE, Closer> file, std::filesystem::path path, std::size_t chunkSize)
    : m_file(std::move(file))
    , m_path(std::move(path))
    , m_buffer(chunkSize)
{
}

Error FlatLineReader::error() const
{
    Error error = Error::make(ErrorKind::Io,
        "Het bestand kan niet gelezen worden: " + m_path.string() + " (" + std::strerror(m_errno) + ")",
        m_path.string());
    error.code = m_errno;
    return error;
}

bool FlatLineReader::refill()
{
    if (m_eof || m_failed)
        return false;
    const std::size_t got = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file.get());
    if (got < m_buffer.size()) {
        if (std::ferror(m_file.get())) {
            m_errno = errno;
            m_failed = true;
            return false;
        }
        m_eof = true;
    }
    m_begin = 0;
    m_end = got;
    m_lfKnown = false;
    if (m_skipLf && m_end > 0) {
        if (m_buffer[0] == '\n')
            m_begin = 1;
        m_skipLf = false;
    }
    return m_end > 0;
}

// The first CR or LF at or after m_begin, or m_end. The LF found is kept
// while it lies ahead, so lines that end in CR alone do not search the rest of
// the chunk for a LF again and again.
std::size_t FlatLineReader::lineEnd()
{
    const char* data = m_buffer.data();
    if (!m_lfKnown || m_lf < m_begin) {
        const void* lf = std::memchr(data + m_begin, '\n', m_end - m_begin);
        m_lf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : m_end;
        m_lfKnown = true;
    }
    const void* cr = std::memchr(data + m_begin, '\r', m_lf - m_begin);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : m_lf;
}

bool FlatLineReader::next(std::string_view& line)
{
    m_carry.clear();
    bool started = false;
    for (;;) {
        if (m_begin == m_end) {
            if (refill())
                continue; // the chunk may start with the LF of a CR LF and hold nothing else
            if (m_failed || !started)
                return false;
            line = m_carry; // the last line has no line end
            return true;
        }
        const char* data = m_buffer.data();
        const char* from = data + m_begin;
        const char* to = data + m_end;
        const char* stop = data + lineEnd();
        if (stop == to) {
            m_carry.append(from, to);
            m_begin = m_end;
            started = true;
            continue;
        }
        std::size_t after = static_cast<std::size_t>(stop - data) + 1;
        if (*stop == '\r') {
            if (after < m_end) {
                if (data[after] == '\n')
                    ++after;
            } else {
                m_skipLf = true;
            }
        }
        if (m_carry.empty() && !started) {
            line = std::string_view(from, static_cast<std::size_t>(stop - from));
        } else {
            m_carry.append(from, stop);
            line = m_carry;
        }
        m_begin = after;
        return true;
    }
}

} // namespace tallyrin::import
