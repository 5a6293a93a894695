#pragma once

// The events of a SaxReader packed into blocks, so that the XML reader can run
// on one thread and the handler on another. Each event keeps the byte index of
// its first byte; the line and column are worked out from the bytes only when
// the handler asks for them.

#include "platform/byte_buffer.h"
#include "platform/sax_reader.h"

#include <climits>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

// A 1-based line and column, counted as the XML reader counts them: a line
// break is LF, CR or CR LF, and a UTF-8 sequence is one column.
struct TextPlace {
    std::int64_t line = 1;
    std::int64_t column = 1;
    bool operator==(const TextPlace&) const = default;
};

// Where the events a parser handles come from: the place of the event being
// handled, and a way to stop the events.
class EventOrigin {
public:
    virtual ~EventOrigin() = default;
    // The byte offset of the current event's first byte, counted from the start
    // of the file; -1 when the event has no place in it.
    virtual std::int64_t currentByteIndex() const = 0;
    virtual TextPlace currentPlace() = 0;
    // No further events are handled.
    virtual void stop() = 0;
};

// The line and column of byte offsets in a text that arrives in pieces. Each
// piece stays readable until the offsets asked for have passed it; offsets are
// asked for in ascending order.
class LineCounter {
public:
    // The next piece, which starts where the last one ended; `tag` is given back
    // when the piece is passed.
    void add(std::int64_t offset, std::string_view bytes, const void* tag);
    // The place of the byte at `offset`. An offset before one asked for earlier
    // (or -1) gives the place reached so far.
    TextPlace at(std::int64_t offset);
    // Counts the pieces that end at or before `offset` and lets them go; `passed`
    // is called with each one's tag.
    template <typename Passed> void passBefore(std::int64_t offset, Passed&& passed)
    {
        while (!m_pieces.empty() && m_pieces.front().end() <= offset) {
            countTo(m_pieces.front().end());
            passed(m_pieces.front().tag);
            m_pieces.pop_front();
        }
        m_firstEnd = firstEndOfPieces();
    }
    // The end of the first piece not yet passed; the largest offset when none.
    std::int64_t firstEnd() const { return m_firstEnd; }
    // Lets every piece go without counting it.
    template <typename Passed> void passAll(Passed&& passed)
    {
        for (const Piece& piece : m_pieces)
            passed(piece.tag);
        m_pieces.clear();
        m_firstEnd = firstEndOfPieces();
    }

private:
    struct Piece {
        std::int64_t offset;
        std::string_view bytes;
        const void* tag;
        std::int64_t end() const { return offset + static_cast<std::int64_t>(bytes.size()); }
    };
    std::int64_t firstEndOfPieces() const
    {
        return m_pieces.empty() ? std::numeric_limits<std::int64_t>::max() : m_pieces.front().end();
    }
    void countTo(std::int64_t offset);
    void count(const unsigned char* p, std::size_t n);
    void countExactly(const unsigned char* p, std::size_t n);

    std::deque<Piece> m_pieces;
    std::int64_t m_firstEnd = std::numeric_limits<std::int64_t>::max(); // firstEnd(), kept at hand
    std::int64_t m_counted = 0; // bytes counted so far, from the start of the text
    std::int64_t m_line = 0; // line breaks so far
    std::int64_t m_column = 0; // columns since the last line break
    int m_skip = 0; // bytes of a UTF-8 sequence still to pass
    bool m_afterCr = false; // the last byte counted was CR
};

// One block of packed events.
using EventBlock = ByteBuffer;

// What a recorder does with a block once it is full.
class EventBlockSink {
public:
    virtual ~EventBlockSink() = default;
    // Takes `block` and gives back an empty one to fill next, or null when the
    // events are no longer wanted.
    virtual EventBlock* handOver(EventBlock* block) = 0;
};

// Fills blocks with the events of the SaxReader made with it (instead of a
// handler), each with its byte index. Text between an end tag and the next
// start tag is left out: nobody reading the blocks collects it.
class EventRecorder {
public:
    static constexpr std::size_t kBlockSize = std::size_t { 1 } << 18;

    EventRecorder(EventBlockSink& sink, EventBlock* first)
        : m_sink(sink)
        , m_block(first)
    {
        open(0);
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // The next piece of the input, as the reader gets it; it stays readable
    // until the other side has passed it. `tag` names it there.
    void piece(std::int64_t offset, std::string_view bytes, const void* tag);
    // The pieces so far are parsed.
    void parsed();
    // Hands over the block being filled, even when it is not full.
    void flush();

private:
    friend class SaxReader;
    // Called by the reader made with this recorder.
    void attach(XML_ParserStruct* parser);

    static void onStart(void* self, const char* name, const char** attributes);
    // A start tag with attributes or a long name.
    void recordStart(const char* name, std::size_t nameSize, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* text, int size);
    // Room for `count` bytes in the block being filled, which holds at most
    // kBlockSize bytes unless one event alone is larger; null once the events
    // are no longer wanted.
    char* room(std::size_t count)
    {
        if (static_cast<std::size_t>(m_end - m_at) >= count) [[likely]]
            return m_at;
        return roomInNext(count);
    }
    char* roomInNext(std::size_t count);
    void commit(char* end) { m_at = end; }
    // Takes room for at least `count` bytes in the (empty) block being filled.
    void open(std::size_t count);
    // Hands the block over for the next; stops the reader when none comes back.
    void handOver();

    EventBlockSink& m_sink;
    EventBlock* m_block;
    char* m_at = nullptr; // where the next event goes in m_block
    char* m_end = nullptr; // the end of the room taken in m_block
    XML_ParserStruct* m_parser = nullptr;
    std::int64_t m_last = 0; // byte index of the last event
    bool m_inData = false;
};

// Replays the events of blocks to a handler, as the recording reader gave them.
class EventReplay final : public EventOrigin {
public:
    struct Hooks {
        virtual ~Hooks() = default;
        // A piece of the file begins; `tag` as given to the recorder.
        virtual void piece(const void* tag) = 0;
        // No event to come lies in the piece any more.
        virtual void passed(const void* tag) = 0;
        // The pieces so far are parsed; false stops the events.
        virtual bool parsed() = 0;
    };

    EventReplay(SaxHandler& handler, Hooks& hooks)
        : m_handler(handler)
        , m_hooks(hooks)
    {
    }

    // Replays the events of `block`; false once the events are stopped.
    bool replay(const EventBlock& block);
    bool stopped() const { return m_stopped; }

    LineCounter& lines() { return m_lines; }

    std::int64_t currentByteIndex() const override { return m_current; }
    TextPlace currentPlace() override { return m_lines.at(m_current); }
    void stop() override { m_stopped = true; }

private:
    SaxHandler& m_handler;
    Hooks& m_hooks;
    LineCounter m_lines;
    // Keeps the names of the open elements that lie in `block` once it is
    // replayed: the block is filled again afterwards.
    void keepOpenNames(const EventBlock& block);

    std::vector<const char*> m_attributes;
    const char* m_noAttributes[1] = { nullptr };
    // The names of the open elements, m_depth of them: in the block being
    // replayed, or else in m_kept at the same depth.
    std::vector<std::string_view> m_names;
    std::deque<std::string> m_kept; // grows without moving the texts it holds
    std::size_t m_depth = 0;
    std::int64_t m_last = 0; // byte index of the last event
    std::int64_t m_current = -1;
    bool m_stopped = false;
};

} // namespace tallyrin
