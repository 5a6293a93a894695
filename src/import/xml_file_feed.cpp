#include "import/xml_file_feed.h"

#include "core/error_report.h"
#include "core/string_helpers.h"
#include "import/xml_byte_cleaning.h"
#include "platform/sax_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tallyrin::import {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::size_t kHeadSize = 1024;

Error ioError(const std::filesystem::path& file, const std::string& what)
{
    return Error::make(ErrorKind::Io, what + ": " + file.string(), file.string());
}

// One chunk of the file, cleaned, with the bytes its cleaning blanked.
struct Chunk {
    std::string bytes;
    std::size_t size = 0; // 0: the end of the file
    std::int64_t offset = 0; // of bytes[0] in the file
    std::vector<BlankedByte> blanked;
    std::string_view view() const { return { bytes.data(), size }; }
};

// Reads and cleans the chunks of a file, on a thread of its own when asked, so
// that the next chunk is ready while the current one is parsed. A chunk stays
// valid until the next call of next().
class ChunkSource {
public:
    ChunkSource(std::FILE* in, std::size_t chunkSize, bool deleteSpecial, bool readAhead)
        : m_in(in)
        , m_chunkSize(std::max<std::size_t>(chunkSize, 1))
        , m_cleaner(deleteSpecial)
        , m_readAhead(readAhead)
    {
        for (Chunk& c : m_chunks)
            m_free.push_back(&c);
        if (m_readAhead)
            m_thread = std::thread([this] { run(); });
    }
    ~ChunkSource()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_changed.notify_all();
            m_thread.join();
        }
    }
    ChunkSource(const ChunkSource&) = delete;
    ChunkSource& operator=(const ChunkSource&) = delete;

    // The next chunk; one of size 0 at the end of the file or after a read error.
    const Chunk& next()
    {
        if (!m_readAhead) {
            // Two chunks in turn, so the one handed out before stays readable.
            Chunk& c = m_chunks[m_turn];
            m_turn ^= 1;
            fill(c);
            return c;
        }
        std::unique_lock lock(m_mutex);
        if (m_current) {
            m_free.push_back(m_current);
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return !m_filled.empty(); });
        m_current = m_filled.front();
        m_filled.pop_front();
        return *m_current;
    }
    bool readFailed() const { return m_readFailed.load(); }

private:
    void fill(Chunk& c)
    {
        c.blanked.clear();
        c.bytes.resize(m_chunkSize);
        c.offset = m_offset;
        c.size = m_atEnd ? 0 : std::fread(c.bytes.data(), 1, m_chunkSize, m_in);
        if (std::ferror(m_in)) {
            m_readFailed = true;
            c.size = 0;
        }
        if (c.size < m_chunkSize)
            m_atEnd = true;
        m_offset += static_cast<std::int64_t>(c.size);
        m_cleaner.clean(c.bytes.data(), c.size, c.offset, c.blanked);
    }

    void run()
    {
        for (;;) {
            Chunk* c = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || !m_free.empty(); });
                if (m_stop)
                    return;
                c = m_free.front();
                m_free.pop_front();
            }
            fill(*c);
            {
                std::lock_guard lock(m_mutex);
                m_filled.push_back(c);
            }
            m_changed.notify_all();
            if (c->size == 0)
                return;
        }
    }

    std::FILE* m_in;
    std::size_t m_chunkSize;
    ByteCleaner m_cleaner;
    bool m_readAhead;
    std::int64_t m_offset = 0;
    bool m_atEnd = false;
    std::atomic<bool> m_readFailed { false };

    std::array<Chunk, 3> m_chunks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk*> m_free;
    std::deque<Chunk*> m_filled;
    Chunk* m_current = nullptr;
    std::size_t m_turn = 0;
    bool m_stop = false;
    std::thread m_thread;
};

namespace rows = ErrorModule::rows;

// A file whose declared encoding nothing here reads is read as UTF-8, with the
// bytes that are no UTF-8 read as Windows-1252; the report names the encoding.
void reportUnknownEncoding(ImportRun& run, const std::filesystem::path& file, std::string_view name)
{
    ErrorModule::appendBlock(run.errorRows,
        {
            std::string(rows::kReadType) + run.typeCode(),
            std::string(rows::kFile) + file.string(),
            "Onbekende tekenset in de XML-declaratie: \"" + tallyrin::sCleanUFT8(name.substr(0, 100))
                + "\". De teksten zijn gelezen als UTF-8; bytes die daarin niet geldig zijn, als Windows-1252.",
            std::string(rows::kDashes),
        });
}

} // namespace

std::string_view errorExcerpt(std::string_view chunk, std::int64_t errorOffset)
{
    const auto size = static_cast<std::int64_t>(chunk.size());
    std::int64_t start = errorOffset > 30 ? errorOffset - 30 : errorOffset;
    const std::int64_t length = errorOffset > 30 ? 60 : 30;
    std::int64_t end = start + length;
    start = std::clamp<std::int64_t>(start, 0, size);
    end = std::clamp<std::int64_t>(end, start, size);
    return chunk.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

Status feedXmlFile(const std::filesystem::path& file, XmlParserFrame& parser, ImportRun& run, const FeedCheck& check)
{
    File in(std::fopen(file.c_str(), "rb"));
    if (!in)
        return ioError(file, "Het bestand kan niet geopend worden");

    char head[kHeadSize];
    const std::size_t headSize = std::fread(head, 1, kHeadSize, in.get());
    if (std::ferror(in.get()) || std::fseek(in.get(), 0, SEEK_SET) != 0)
        return ioError(file, "Het bestand kan niet gelezen worden");
    const std::string_view encodingName = declaredEncodingName(std::string_view(head, headSize));
    std::optional<TextDecoding> decoding = TextDecoding::forName(encodingName);
    if (!decoding) {
        reportUnknownEncoding(run, file, encodingName);
        decoding.emplace();
    }

    // The reader sees ASCII only once the XML declaration has begun, so it reads
    // every file as UTF-8 whatever encoding the file names; the texts are made
    // UTF-8 from the declared encoding when they are stored.
    SaxReaderOptions readerOptions;
    readerOptions.encoding = SaxEncoding::Utf8;
    SaxReader reader(parser, readerOptions);
    parser.attach(reader, std::move(*decoding));
    ChunkSource source(in.get(), run.options().chunkSize, run.options().deleteSpecial, run.options().readAhead);

    const Chunk* chunk = nullptr;
    std::string_view lastChunk; // the chunk last handed to the reader, for the report of an error
    std::int64_t lastOffset = 0;
    auto parseError = [&](const Error& error) -> Status {
        Error reported = error;
        reported.file = file.string();
        reported.code = reader.errorCode();
        reported.excerpt = std::string(errorExcerpt(lastChunk, error.byteIndex - lastOffset));
        return reported;
    };
    auto fed = [&](const Status& status) -> Status {
        if (parser.failure())
            return *parser.failure();
        if (status.ok())
            return check ? check() : Status::success();
        if (status.error().kind == ErrorKind::Parse)
            return parseError(status.error());
        return status;
    };

    for (;;) {
        chunk = &source.next();
        if (source.readFailed())
            return ioError(file, "Het bestand kan niet gelezen worden");
        if (chunk->size == 0)
            break;
        parser.blankedBytes().append(chunk->blanked);
        lastChunk = chunk->view();
        lastOffset = chunk->offset;
        if (Status status = fed(reader.feed(chunk->view(), false)); !status.ok())
            return status;
    }
    // The last chunk stays readable for the report: the chunk of size 0 is another one.
    return fed(reader.feed({}, true));
}

} // namespace tallyrin::import
