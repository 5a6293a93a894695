#include "import/xml_file_feed.h"

#include "core/error_report.h"
#include "core/string_helpers.h"
#include "core/utilities.h"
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
    std::unique_ptr<char[]> bytes; // room for a chunk, its bytes unset until read
    std::size_t size = 0; // 0: the end of the file
    std::int64_t offset = 0; // of bytes[0] in the file
    bool last = false; // the file ends with this chunk
    std::vector<BlankedByte> blanked;
    std::string_view view() const { return { bytes.get(), size }; }
};

// Reads and cleans the chunks of a file, on a thread of its own when asked, so
// that the next chunks are ready while the current one is parsed. A chunk
// handed out stays valid until it is released, from any thread.
//
// With `wokenByOthers`, taking a chunk does not wake the reading thread unless
// none is ready: readOn() does, called by another thread. A thread that the
// taker wakes tends to be put on the taker's CPU and to take it from it, which
// the XML reader's thread cannot spare. With that thread, reading and cleaning
// each chunk on it instead of ahead took 2.6 % more wall time for 2.7 % less
// CPU (median of 10 interleaved pairs, a whole import of 1 M lines of XAF 3.2
// on two cores, the file in the page cache).
class ChunkSource {
public:
    ChunkSource(std::FILE* in, std::size_t chunkSize, bool deleteSpecial, bool readAhead, bool wokenByOthers)
        : m_in(in)
        , m_chunkSize(std::max<std::size_t>(chunkSize, 1))
        , m_cleaner(deleteSpecial)
        , m_readAhead(readAhead)
        , m_wokenByOthers(wokenByOthers)
    {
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
    Chunk* next()
    {
        if (!m_readAhead) {
            Chunk* c = take();
            fill(*c);
            return c;
        }
        std::unique_lock lock(m_mutex);
        if (m_wokenByOthers && m_filled.empty())
            m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_filled.empty(); });
        Chunk* c = m_filled.front();
        m_filled.pop_front();
        if (!m_wokenByOthers)
            m_changed.notify_all();
        return c;
    }
    // Lets the reading thread fill what has been taken.
    void readOn() { m_changed.notify_all(); }
    void release(Chunk* c)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(c);
    }
    bool readFailed() const { return m_readFailed.load(); }

private:
    // Chunks read ahead of the one being parsed: a second keeps one ready until
    // the other thread asks.
    std::size_t ahead() const { return m_wokenByOthers ? 2 : 1; }

    Chunk* take()
    {
        std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            Chunk* c = m_free.back();
            m_free.pop_back();
            return c;
        }
        return m_all.emplace_back(std::make_unique<Chunk>()).get();
    }

    void fill(Chunk& c)
    {
        c.blanked.clear();
        if (!c.bytes)
            c.bytes = std::make_unique_for_overwrite<char[]>(m_chunkSize);
        c.offset = m_offset;
        c.size = m_atEnd ? 0 : std::fread(c.bytes.get(), 1, m_chunkSize, m_in);
        if (std::ferror(m_in)) {
            m_readFailed = true;
            c.size = 0;
        }
        if (c.size < m_chunkSize)
            m_atEnd = true;
        c.last = m_atEnd;
        m_offset += static_cast<std::int64_t>(c.size);
        m_cleaner.clean(c.bytes.get(), c.size, c.offset, c.blanked);
    }

    void run()
    {
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || m_filled.size() < ahead(); });
                if (m_stop)
                    return;
            }
            Chunk* c = take();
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
    bool m_wokenByOthers;
    std::int64_t m_offset = 0;
    bool m_atEnd = false;
    std::atomic<bool> m_readFailed { false };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Chunk>> m_all;
    std::vector<Chunk*> m_free;
    std::deque<Chunk*> m_filled;
    bool m_stop = false;
    std::thread m_thread;
};

// The blocks of events between the XML reader's thread and the parser's: the
// reading side waits for an empty block once all are full.
class EventPipe final : public EventBlockSink {
public:
    EventPipe()
    {
        for (std::size_t i = 0; i < kBlocks; ++i)
            m_free.push_back(m_all.emplace_back(std::make_unique<EventBlock>(EventRecorder::kBlockSize)).get());
    }

    EventBlock* first()
    {
        EventBlock* block = m_free.back();
        m_free.pop_back();
        return block;
    }

    EventBlock* handOver(EventBlock* block) override
    {
        std::unique_lock lock(m_mutex);
        m_filled.push_back(block);
        if (m_filled.size() >= kWakeBlocks || m_free.empty())
            m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_stopped || !m_free.empty(); });
        if (m_stopped)
            return nullptr;
        EventBlock* next = m_free.back();
        m_free.pop_back();
        return next;
    }

    // The reading side has ended with `status`.
    void finish(Status status)
    {
        std::lock_guard lock(m_mutex);
        m_status = std::move(status);
        m_finished = true;
        m_changed.notify_all();
    }

    // The next full block, or null once there is none to come.
    EventBlock* next()
    {
        std::unique_lock lock(m_mutex);
        // Once out of blocks, the parser's side sleeps until a few are full, so
        // that it wakes (and takes a CPU from the XML reader) less often.
        if (m_filled.empty())
            m_changed.wait(lock, [this] { return m_finished || m_filled.size() >= kWakeBlocks; });
        if (m_filled.empty())
            return nullptr;
        EventBlock* block = m_filled.front();
        m_filled.pop_front();
        return block;
    }
    void recycle(EventBlock* block)
    {
        block->clear();
        std::lock_guard lock(m_mutex);
        m_free.push_back(block);
        m_changed.notify_all();
    }

    // The parser wants no further events.
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }
    bool stopped()
    {
        std::lock_guard lock(m_mutex);
        return m_stopped;
    }

    // After the reading side has ended.
    const Status& status() const { return m_status; }

private:
    // Enough for the parser's steps to fall behind for a while (when the
    // writing thread is busy) without the XML reader having to wait: 6 MB.
    // A quarter as many blocks four times as large (waking the parser's side
    // at every full one) took 1.8 % more wall time and 3.2 % more CPU for a
    // whole import of 1 M lines of XAF 3.2 on two cores (median of 10
    // interleaved pairs).
    static constexpr std::size_t kBlocks = 24;
    // Full blocks that wake a sleeping parser's side; fewer than kBlocks, so
    // that a reader waiting for an empty block always has woken it.
    static constexpr std::size_t kWakeBlocks = 4;
    static_assert(kWakeBlocks < kBlocks);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<EventBlock>> m_all;
    std::vector<EventBlock*> m_free;
    std::deque<EventBlock*> m_filled;
    bool m_stopped = false;
    bool m_finished = false;
    Status m_status = Status::success();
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

namespace {

SaxReaderOptions readerOptions()
{
    // The reader sees ASCII only once the XML declaration has begun, so it reads
    // every file as UTF-8 whatever encoding the file names; the texts are made
    // UTF-8 from the declared encoding when they are stored.
    SaxReaderOptions options;
    options.encoding = SaxEncoding::Utf8;
    return options;
}

// The parse error of a chunk as the report shows it: the file, expat's error
// number and the excerpt of `chunk` (null: none) around the error.
Status reportedParse(Status status, const std::filesystem::path& file, const SaxReader& reader, const Chunk* chunk)
{
    if (status.ok() || status.error().kind != ErrorKind::Parse)
        return status;
    Error reported = status.error();
    reported.file = file.string();
    reported.code = reader.errorCode();
    if (chunk)
        reported.excerpt = std::string(errorExcerpt(chunk->view(), reported.byteIndex - chunk->offset));
    return reported;
}

// The reading side: reads the chunks, parses them and records the events.
class Reading {
public:
    Reading(const std::filesystem::path& file, ChunkSource& source, EventPipe& pipe)
        : m_file(file)
        , m_source(source)
        , m_pipe(pipe)
        , m_recorder(pipe, pipe.first())
        , m_reader(m_recorder, readerOptions())
    {
    }

    // Parses the next chunk, or the end of the input; false once reading has ended.
    bool step()
    {
        if (m_pipe.stopped())
            return end(Error::cancelled());
        Chunk* chunk = m_source.next();
        if (m_source.readFailed()) {
            m_source.release(chunk);
            return end(ioError(m_file, "Het bestand kan niet gelezen worden"));
        }
        if (chunk->size == 0) {
            // The last chunk stays readable for the report: the chunk of size 0 is another one.
            m_source.release(chunk);
            return end(fed(m_reader.feed({}, true)));
        }
        m_recorder.piece(chunk->offset, chunk->view(), chunk);
        m_last = chunk;
        // The last chunk goes in as the final one, which also spares the XML
        // reader counting its lines: it does so after every other chunk.
        if (Status status = fed(m_reader.feed(chunk->view(), chunk->last)); !status.ok() || chunk->last)
            return end(std::move(status));
        return true;
    }

    // Reading ended by an exception.
    void failed(const std::string& what)
    {
        m_pipe.finish(Error::make(ErrorKind::Invalid, "Fout bij het lezen van het bestand: " + what, m_file.string()));
    }

private:
    Status fed(Status status)
    {
        if (status.ok())
            m_recorder.parsed();
        return reportedParse(std::move(status), m_file, m_reader, m_last);
    }

    bool end(Status status)
    {
        m_recorder.flush();
        m_pipe.finish(std::move(status));
        return false;
    }

    const std::filesystem::path& m_file;
    ChunkSource& m_source;
    EventPipe& m_pipe;
    EventRecorder m_recorder;
    SaxReader m_reader;
    const Chunk* m_last = nullptr; // the chunk last handed to the reader, for the report of an error
};

// The parser's side: the chunks' blanked bytes go to the parser, passed chunks
// back to the source, and after each parsed chunk the caller's check runs.
class Handling final : public EventReplay::Hooks {
public:
    Handling(XmlParserFrame& parser, ChunkSource& source, const FeedCheck& check)
        : m_parser(parser)
        , m_source(source)
        , m_check(check)
    {
    }
    void piece(const void* tag) override
    {
        m_parser.blankedBytes().append(static_cast<const Chunk*>(tag)->blanked);
        m_source.readOn();
    }
    void passed(const void* tag) override { m_source.release(static_cast<Chunk*>(const_cast<void*>(tag))); }
    bool parsed() override
    {
        if (m_parser.failure())
            return false;
        if (m_check)
            m_checked = m_check();
        return m_checked.ok();
    }
    const Status& checked() const { return m_checked; }

private:
    XmlParserFrame& m_parser;
    ChunkSource& m_source;
    const FeedCheck& m_check;
    Status m_checked = Status::success();
};

} // namespace

namespace {

// The XML reader calls the parser's steps itself, on the caller's thread: the
// place of an event is the reader's own, counted as the replay counts it.
class DirectOrigin final : public EventOrigin {
public:
    void setReader(SaxReader& reader) { m_reader = &reader; }
    std::int64_t currentByteIndex() const override { return m_reader ? m_reader->currentByteIndex() : -1; }
    TextPlace currentPlace() override
    {
        if (!m_reader)
            return {};
        return { m_reader->currentLine(), m_reader->currentColumn() };
    }
    void stop() override
    {
        if (m_reader)
            m_reader->stop();
    }

private:
    SaxReader* m_reader = nullptr;
};

// Feeds the chunks straight to the XML reader, whose events go to the parser's
// steps at once: no events are recorded and replayed. The next chunk is read
// and cleaned on a thread of its own when `source` reads ahead.
Status feedDirectly(const std::filesystem::path& file, XmlParserFrame& parser, ChunkSource& source,
    TextDecoding decoding, const FeedCheck& check)
{
    DirectOrigin origin;
    parser.attach(origin, std::move(decoding));
    SaxReader reader(static_cast<SaxHandler&>(parser), readerOptions());
    origin.setReader(reader);
    Chunk* last = nullptr; // the chunk last fed, for the report of an error
    Status status = Status::success();
    Status checked = Status::success();
    try {
        for (;;) {
            Chunk* chunk = source.next();
            if (source.readFailed()) {
                source.release(chunk);
                status = ioError(file, "Het bestand kan niet gelezen worden");
                break;
            }
            const bool end = chunk->size == 0 || chunk->last;
            if (chunk->size == 0) {
                source.release(chunk);
                status = reportedParse(reader.feed({}, true), file, reader, last);
            } else {
                parser.blankedBytes().append(chunk->blanked);
                if (last)
                    source.release(last);
                last = chunk;
                // The last chunk goes in as the final one, which also spares the XML
                // reader counting its lines: it does so after every other chunk.
                status = reportedParse(reader.feed(chunk->view(), chunk->last), file, reader, last);
            }
            if (!status.ok() || parser.failure())
                break;
            if (check) {
                checked = check();
                if (!checked.ok())
                    break;
            }
            if (end)
                break;
        }
    } catch (const std::exception& e) {
        status
            = Error::make(ErrorKind::Invalid, "Fout bij het lezen van het bestand: " + exceptionText(e), file.string());
    } catch (...) {
        status = Error::make(ErrorKind::Invalid, "Fout bij het lezen van het bestand: onbekende fout", file.string());
    }
    if (last)
        source.release(last);
    if (parser.failure())
        return *parser.failure();
    if (!checked.ok())
        return checked;
    return status;
}

} // namespace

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

    // With read-ahead the file is read and cleaned on a thread of its own. With
    // the XML reader's thread as well, it is parsed by the XML reader on a
    // second and the parser's steps run on this one; without, the XML reader
    // calls the parser's steps on this thread.
    const bool threaded = run.options().readAhead;
    const bool readerThread = threaded && run.options().readerThread;
    ChunkSource source(in.get(), run.options().chunkSize, run.options().deleteSpecial, threaded, readerThread);
    if (!readerThread)
        return feedDirectly(file, parser, source, std::move(*decoding), check);
    EventPipe pipe;
    Handling handling(parser, source, check);
    EventReplay replay(parser, handling);
    parser.attach(replay, std::move(*decoding));
    {
        Reading reading(file, source, pipe);
        std::thread reader([&] {
            try {
                while (reading.step()) { }
            } catch (const std::exception& e) {
                reading.failed(exceptionText(e));
            } catch (...) {
                reading.failed("onbekende fout");
            }
        });
        // The reading thread is stopped and joined however the replay ends.
        struct Joiner {
            EventPipe& pipe;
            std::thread& thread;
            ~Joiner()
            {
                pipe.stop();
                thread.join();
            }
        } joiner { pipe, reader };
        while (EventBlock* block = pipe.next()) {
            const bool more = replay.replay(*block);
            pipe.recycle(block);
            if (!more) {
                pipe.stop();
                break;
            }
        }
    }
    replay.lines().passAll([&](const void* tag) { handling.passed(tag); });

    if (parser.failure())
        return *parser.failure();
    if (!handling.checked().ok())
        return handling.checked();
    return pipe.status();
}

} // namespace tallyrin::import
