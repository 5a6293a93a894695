/*
 * Packs an expat parser's callbacks into blocks of bytes and later unpacks them as calls on a
 * handler, so that parsing and handling need not run in step. EventRecorder writes events at m_at
 * and passes its blocks to a sink, which returns the next block, or null to stop. EventReplay
 * reads them back, keeps the stack of open element names and gives the input pieces to a
 * LineCounter, which turns byte offsets into lines and columns on request. Both sides must agree
 * on the layout to the byte and carry the last byte index from block to block, so blocks are
 * replayed in the order recorded, with none left out.
 */
#include "platform/sax_events.h"

#include "platform/byte_moves.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallyrin {

// ---- LineCounter ----------------------------------------------------------

void LineCounter::add(std::int64_t offset, std::string_view bytes, const void* tag)
{
    m_pieces.push_back({ offset, bytes, tag });
    m_firstEnd = firstEndOfPieces();
}

TextPlace LineCounter::at(std::int64_t offset)
{
    // Counting only goes forward: an offset at or below m_counted gets the place counted last, so
    // callers should ask in rising order. The stored numbers are 0-based, hence the + 1.
    if (offset > m_counted)
        countTo(offset);
    return { m_line + 1, m_column + 1 };
}

void LineCounter::countTo(std::int64_t offset)
{
    for (const Piece& piece : m_pieces) {
        if (m_counted >= offset)
            return;
        if (piece.end() <= m_counted)
            continue;
        // Takes only the part not yet counted: with m_counted at 100, a piece covering 80 to 130
        // and an offset of 120, it counts 20 bytes, starting 20 bytes into the piece.
        const std::int64_t from = std::max(m_counted, piece.offset);
        const std::int64_t to = std::min(offset, piece.end());
        if (to <= from)
            continue;
        count(reinterpret_cast<const unsigned char*>(piece.bytes.data()) + (from - piece.offset),
            static_cast<std::size_t>(to - from));
        m_counted = to;
    }
}

// Blocks of plain text (no CR, no byte of 128 or above) are counted by their
// line feeds alone; the rest byte by byte.
void LineCounter::count(const unsigned char* p, std::size_t n)
{
    // Each block is judged by itself, so a lone CR or accented letter does not send all n bytes
    // down the slow path.
    constexpr std::size_t kBlock = 4096;
    while (n > 0) {
        const std::size_t size = std::min(n, kBlock);
        std::size_t feeds = 0;
        unsigned special = 0;
        std::size_t i = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time: each lane counts its line feeds in a byte,
        // summed before 255 of them could overflow it.
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        __m128i marked = _mm_setzero_si128();
        while (size - i >= 16) {
            // A full block of 4096 bytes holds 256 vectors, so it takes two rounds: 255 and then
            // the last one.
            const std::size_t blocks = std::min<std::size_t>((size - i) / 16, 255);
            __m128i counts = _mm_setzero_si128();
            const auto take = [&](std::size_t at) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
                // A match compares as 0xFF, which is -1, so subtracting it adds one. The bytes
                // themselves are or-ed into marked beside the CR matches, because only the top bit
                // of each lane is read later: it is set by a match or by a byte of 128 or above.
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lf));
                marked = _mm_or_si128(marked, _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), bytes));
            };
            std::size_t b = 0;
            for (; b + 4 <= blocks; b += 4, i += 64) {
                take(i);
                take(i + 16);
                take(i + 32);
                take(i + 48);
            }
            for (; b < blocks; ++b, i += 16)
                take(i);
            // Sums the eight lanes of each half into words 0 and 4, at most 8 * 255 = 2040 apiece.
            const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
            feeds += static_cast<std::size_t>(_mm_extract_epi16(sums, 0) + _mm_extract_epi16(sums, 4));
        }
        special = static_cast<unsigned>(_mm_movemask_epi8(marked));
#endif
        // The tail of fewer than 16 bytes, or the whole block without SSE2.
        for (; i < size; ++i) {
            feeds += p[i] == '\n';
            special |= static_cast<unsigned>(p[i] == '\r') | (p[i] >> 7);
        }
        // State left by the bytes before also forces the exact count: the block may begin inside a
        // character or with the line feed of a CR LF pair.
        if (special != 0 || m_skip != 0 || m_afterCr) {
            countExactly(p, size);
        } else if (feeds == 0) {
            m_column += static_cast<std::int64_t>(size);
        } else {
            m_line += static_cast<std::int64_t>(feeds);
            // Only the bytes after the last feed make the column: "ab\ncd" has its feed at 2, so 5
            // - 2 - 1 = 2, and at() answers column 3.
            const void* last = memrchr(p, '\n', size);
            m_column = static_cast<std::int64_t>(p + size - static_cast<const unsigned char*>(last) - 1);
        }
        p += size;
        n -= size;
    }
}

// Counts a UTF-8 character as one column and CR, LF or CR LF as one line end. m_skip and m_afterCr
// outlive the call because a character or a CR LF pair may be split over two blocks or pieces.
void LineCounter::countExactly(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (m_skip > 0) {
            --m_skip;
            continue;
        }
        if (m_afterCr) {
            m_afterCr = false;
            if (c == '\n')
                continue;
        }
        if (c == '\n') {
            ++m_line;
            m_column = 0;
        } else if (c == '\r') {
            ++m_line;
            m_column = 0;
            m_afterCr = true;
        } else {
            ++m_column;
            // The lead byte tells how many bytes follow: for C3 A9 the column grows at C3, m_skip
            // becomes 1 and A9 is passed over.
            if (c >= 0xC0 && c <= 0xF7)
                m_skip = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        }
    }
}

// ---- Packing --------------------------------------------------------------

namespace {

// The first byte of a packed event. The start, end and text kinds go on with an index from
// putIndex(); Piece has a whole offset instead, and Parsed has nothing more.
enum EventKind : std::uint8_t { Start, StartWithAttributes, End, Text, Piece, Parsed };

template <typename T> char* put(char* at, T value)
{
    // Packed values lie at any address, so they are copied instead of accessed through a cast
    // pointer, which could be misaligned.
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

template <typename T> T take(const char*& at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// A length below 255 takes one byte; a longer one 255 and four more.
constexpr std::uint8_t kLongSize = 255;

char* putText(char* at, std::string_view text)
{
    // A text of 254 bytes takes 255 in all; one of 255 bytes takes 1 + 4 + 255 = 260.
    if (text.size() < kLongSize) {
        *at++ = static_cast<char>(text.size());
    } else {
        *at++ = static_cast<char>(kLongSize);
        at = put(at, static_cast<std::uint32_t>(text.size()));
    }
    moveBytes(at, text.data(), text.size());
    return at + text.size();
}

std::string_view takeText(const char*& at)
{
    // Read as unsigned, since a plain char may be signed and would turn a length of 200 into -56.
    // The returned view points into the block and is good only as long as its bytes are.
    std::size_t size = static_cast<std::uint8_t>(*at++);
    if (size == kLongSize)
        size = take<std::uint32_t>(at);
    const std::string_view text(at, size);
    at += size;
    return text;
}

// An event's byte index is written as its distance from the last one's, in
// four bytes; one that is not after it, or too far, as the marker and then whole.
constexpr std::uint32_t kWholeIndex = 0xFFFFFFFF;

char* putIndex(char* at, std::int64_t index, std::int64_t& last)
{
    // With last at 1000, index 1040 is written as 40, while 990 takes the marker and eight bytes
    // and becomes the new last. A negative index is also written whole but leaves last alone. A
    // distance equal to the marker must go the long way, or the reader would mistake it.
    if (index >= last && index - last < kWholeIndex) {
        at = put(at, static_cast<std::uint32_t>(index - last));
        last = index;
        return at;
    }
    at = put(at, kWholeIndex);
    if (index >= 0)
        last = index;
    return put(at, index);
}

std::int64_t takeIndex(const char*& at, std::int64_t& last)
{
    const auto distance = take<std::uint32_t>(at);
    // last must change here just as it did in putIndex(), or every later distance would be added
    // to the wrong base.
    if (distance != kWholeIndex)
        return last += distance;
    const auto index = take<std::int64_t>(at);
    if (index >= 0)
        last = index;
    return index;
}

// Kind, index (at most whole) and the length of a text.
constexpr std::size_t kHead = 1 + sizeof(std::uint32_t) + sizeof(std::int64_t);
constexpr std::size_t kSize = 1 + sizeof(std::uint32_t);

} // namespace

void EventRecorder::attach(XML_ParserStruct* parser)
{
    m_parser = parser;
    // expat keeps this address for the callbacks, so the recorder must stay in place while the
    // parser runs.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
}

void EventRecorder::open(std::size_t count)
{
    if (!m_block) {
        m_at = m_end = nullptr;
        return;
    }
    // An event larger than kBlockSize gets a block of its own size, so that it is not split over
    // two.
    const std::size_t size = std::max(count, kBlockSize);
    m_at = m_block->reserve(size);
    m_end = m_at + size;
}

void EventRecorder::handOver()
{
    m_block->commit(m_at);
    m_block = m_sink.handOver(m_block);
    // Without a next block the parse is aborted for good. expat may still make some callbacks
    // after this, which is why the handlers test room() for null.
    if (!m_block && m_parser)
        XML_StopParser(m_parser, XML_FALSE);
}

char* EventRecorder::roomInNext(std::size_t count)
{
    if (!m_block)
        return nullptr;
    // A block with nothing in it is not handed over but reserved again at the size needed. If the
    // sink gave no block, open() leaves m_at null, and that is what the caller gets.
    if (m_at != m_block->data())
        handOver();
    open(count);
    return m_at;
}

void EventRecorder::flush()
{
    if (m_block && m_at != m_block->data()) {
        handOver();
        open(0);
    }
}

// Out of line, so that the usual start tag is recorded by a short function.
[[gnu::noinline]] void EventRecorder::recordStart(const char* name, std::size_t nameSize, const char** attributes)
{
    // An upper bound for the whole event, as room() is asked once before writing. An attribute
    // r="A1" adds 2 * 5 + 1 + 2 = 13 bytes: two lengths, two closing zeros and the text.
    std::size_t size = kHead + kSize + nameSize;
    std::uint32_t pairs = 0;
    for (const char** a = attributes; *a; a += 2, ++pairs)
        size += 2 * (sizeof(std::uint32_t) + 1) + std::strlen(a[0]) + std::strlen(a[1]);
    if (pairs > 0)
        size += sizeof pairs;
    char* at = room(size);
    if (!at)
        return;
    at = put(at, static_cast<std::uint8_t>(pairs > 0 ? StartWithAttributes : Start));
    at = putIndex(at, XML_GetCurrentByteIndex(m_parser), m_last);
    at = putText(at, { name, nameSize });
    if (pairs > 0) {
        at = put(at, pairs);
        for (const char** a = attributes; *a; ++a) {
            const std::size_t n = std::strlen(*a);
            at = put(at, static_cast<std::uint32_t>(n));
            // The closing zero is copied too, so that replay() can hand out pointers into the
            // block as C strings.
            std::memcpy(at, *a, n + 1);
            at += n + 1;
        }
    }
    commit(at);
}

void EventRecorder::onStart(void* self, const char* name, const char** attributes)
{
    auto& recorder = *static_cast<EventRecorder*>(self);
    recorder.m_inData = true;
    const std::size_t nameSize = std::strlen(name);
    // A name of 255 bytes or more needs the long length form, which the short path below does not
    // write.
    if (*attributes || nameSize >= kLongSize) {
        recorder.recordStart(name, nameSize, attributes);
        return;
    }
    // The usual start tag: a short name and no attributes.
    char* at = recorder.room(kHead + 1 + nameSize);
    if (!at)
        return;
    at = put(at, static_cast<std::uint8_t>(Start));
    at = putIndex(at, XML_GetCurrentByteIndex(recorder.m_parser), recorder.m_last);
    *at++ = static_cast<char>(nameSize);
    moveBytes(at, name, nameSize);
    recorder.commit(at + nameSize);
}

void EventRecorder::onEnd(void* self, const char*)
{
    auto& recorder = *static_cast<EventRecorder*>(self);
    recorder.m_inData = false;
    char* at = recorder.room(kHead);
    if (!at)
        return;
    at = put(at, static_cast<std::uint8_t>(End));
    recorder.commit(putIndex(at, XML_GetCurrentByteIndex(recorder.m_parser), recorder.m_last));
}

void EventRecorder::onText(void* self, const char* text, int size)
{
    auto& recorder = *static_cast<EventRecorder*>(self);
    // Only text that directly follows a start tag is kept: of <a>x<b>y</b>z</a>, x and y are
    // recorded and z is dropped, as is the white space between elements.
    if (!recorder.m_inData)
        return;
    char* at = recorder.room(kHead + kSize + static_cast<std::size_t>(size));
    if (!at)
        return;
    at = put(at, static_cast<std::uint8_t>(Text));
    at = putIndex(at, XML_GetCurrentByteIndex(recorder.m_parser), recorder.m_last);
    recorder.commit(putText(at, { text, static_cast<std::size_t>(size) }));
}

void EventRecorder::piece(std::int64_t offset, std::string_view bytes, const void* tag)
{
    char* at = room(kHead + sizeof(const char*) + sizeof(std::uint64_t) + sizeof(const void*));
    if (!at)
        return;
    at = put(at, static_cast<std::uint8_t>(Piece));
    at = put(at, offset);
    // Only the address is written, so the bytes must stay in memory until the replay has finished
    // with the piece.
    at = put(at, bytes.data());
    at = put(at, static_cast<std::uint64_t>(bytes.size()));
    commit(put(at, tag));
}

void EventRecorder::parsed()
{
    if (char* at = room(1))
        commit(put(at, static_cast<std::uint8_t>(Parsed)));
}

// ---- Replay ---------------------------------------------------------------

bool EventReplay::replay(const EventBlock& block)
{
    const char* at = block.data();
    const char* const end = at + block.size();
    auto passHook = [this](const void* tag) { m_hooks.passed(tag); };
    while (at < end && !m_stopped) {
        const auto kind = take<std::uint8_t>(at);
        if (kind == Parsed) {
            if (!m_hooks.parsed())
                m_stopped = true;
            continue;
        }
        if (kind == Piece) {
            const auto offset = take<std::int64_t>(at);
            const auto* data = take<const char*>(at);
            const auto size = take<std::uint64_t>(at);
            const auto* tag = take<const void*>(at);
            m_lines.add(offset, std::string_view(data, size), tag);
            m_hooks.piece(tag);
            continue;
        }
        const std::int64_t index = takeIndex(at, m_last);
        m_current = index;
        // One comparison spares most events the call; passBefore() reports tags through the hook.
        if (index >= m_lines.firstEnd())
            m_lines.passBefore(index, passHook);
        switch (kind) {
        case Start:
        case StartWithAttributes: {
            const std::string_view name = takeText(at);
            // m_names and m_kept grow together, at a new greatest depth only, and their entries
            // are reused below it. m_depth, not their size, tells how many elements are open.
            if (m_depth == m_names.size()) {
                m_names.push_back(name);
                m_kept.emplace_back();
            } else {
                m_names[m_depth] = name;
            }
            ++m_depth;
            if (kind == Start) {
                m_handler.startElement(name, SaxAttributes(m_noAttributes));
                break;
            }
            m_attributes.clear();
            const auto pairs = take<std::uint32_t>(at);
            // Rebuilds expat's own form, names and values by turns with a null at the end: two
            // pairs give four pointers and the null. They point into the block, so a handler must
            // copy what it needs for longer.
            for (std::uint32_t i = 0; i < 2 * pairs; ++i) {
                const auto size = take<std::uint32_t>(at);
                m_attributes.push_back(at);
                at += size + 1;
            }
            m_attributes.push_back(nullptr);
            m_handler.startElement(name, SaxAttributes(m_attributes.data()));
            break;
        }
        case End:
            // The end tag's name is its start tag's: the reader has checked that.
            m_handler.endElement(m_depth > 0 ? m_names[--m_depth] : std::string_view());
            break;
        default:
            m_handler.characters(takeText(at));
            break;
        }
    }
    keepOpenNames(block);
    return !m_stopped;
}

// Names still open at the end of a block would dangle once its memory is reused, so they are
// copied to m_kept. Those saved after an earlier block lie outside this range and are not copied
// again. Addresses are compared as integers because C++ leaves the order of pointers into
// different arrays unspecified.
void EventReplay::keepOpenNames(const EventBlock& block)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(block.data());
    const std::uintptr_t end = begin + block.size();
    for (std::size_t depth = 0; depth < m_depth; ++depth) {
        const auto at = reinterpret_cast<std::uintptr_t>(m_names[depth].data());
        if (at >= begin && at < end) {
            m_kept[depth].assign(m_names[depth]);
            m_names[depth] = m_kept[depth];
        }
    }
}

} // namespace tallyrin
