#include "platform/sax_events.h"
#include "platform/sax_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace sax_events_test {

using namespace tallyrin;

namespace {

// What a handler saw of one event: kind, name or text, byte index, line, column.
struct SeenEvent {
    std::string what;
    std::int64_t index = 0;
    TextPlace place;
    bool operator==(const SeenEvent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SeenEvent& e)
{
    return out << e.what << " @" << e.index << " " << e.place.line << ":" << e.place.column;
}

// Notes every event with the place its source gives; text after an end tag is
// left out, as the recorder leaves it out.
class PlaceNoter : public SaxHandler {
public:
    std::vector<SeenEvent> seen;
    std::function<std::int64_t()> index;
    std::function<TextPlace()> place;
    int stopAfter = -1;
    std::function<void()> stop;

    void startElement(std::string_view name, const SaxAttributes& attributes) override
    {
        std::string what = "S:" + std::string(name);
        for (std::size_t i = 0; i < attributes.size(); ++i)
            what += " " + std::string(attributes.name(i)) + "=" + std::string(attributes.value(i));
        note(std::move(what));
        m_inData = true;
    }
    void endElement(std::string_view name) override
    {
        note("E:" + std::string(name));
        m_inData = false;
    }
    // Pieces of one text are joined: how a text is cut depends on the input's pieces.
    void characters(std::string_view text) override
    {
        if (!m_inData)
            return;
        if (m_lastWasText) {
            seen.back().what += text;
            return;
        }
        note("C:" + std::string(text));
        m_lastWasText = true;
    }

private:
    void note(std::string what)
    {
        m_lastWasText = false;
        seen.push_back({ std::move(what), index(), place() });
        if (static_cast<int>(seen.size()) == stopAfter)
            stop();
    }
    bool m_inData = false;
    bool m_lastWasText = false;
};

std::vector<SeenEvent> byExpat(const std::string& doc, std::size_t chunk)
{
    PlaceNoter noter;
    SaxReader reader(noter);
    noter.index = [&] { return reader.currentByteIndex(); };
    noter.place = [&] { return TextPlace { reader.currentLine(), reader.currentColumn() }; };
    for (std::size_t pos = 0; pos < doc.size(); pos += chunk) {
        const std::size_t n = std::min(chunk, doc.size() - pos);
        EXPECT_TRUE(reader.feed(std::string_view(doc).substr(pos, n), pos + n == doc.size()).ok());
    }
    return noter.seen;
}

// Blocks in a queue, taken after each piece is parsed.
class QueueSink : public EventBlockSink {
public:
    std::deque<EventBlock*> full;
    EventBlock* handOver(EventBlock* block) override
    {
        full.push_back(block);
        return first();
    }
    EventBlock* first()
    {
        if (m_free.empty())
            return m_all.emplace_back(std::make_unique<EventBlock>()).get();
        EventBlock* block = m_free.back();
        m_free.pop_back();
        return block;
    }
    void recycle(EventBlock* block)
    {
        block->clear();
        m_free.push_back(block);
    }

private:
    std::vector<std::unique_ptr<EventBlock>> m_all;
    std::vector<EventBlock*> m_free;
};

struct Hooks : EventReplay::Hooks {
    std::vector<const void*> pieceTags, passedTags;
    int parsedCount = 0;
    void piece(const void* tag) override { pieceTags.push_back(tag); }
    void passed(const void* tag) override { passedTags.push_back(tag); }
    bool parsed() override
    {
        ++parsedCount;
        return true;
    }
};

struct Replayed {
    std::vector<SeenEvent> seen;
    Hooks hooks;
};

// The document recorded in pieces of `chunk` bytes and replayed after each;
// the pieces are copies that are destroyed once the replay has passed them.
Replayed byReplay(const std::string& doc, std::size_t chunk, int stopAfter = -1)
{
    Replayed out;
    PlaceNoter noter;
    EventReplay replay(noter, out.hooks);
    noter.index = [&] { return replay.currentByteIndex(); };
    noter.place = [&] { return replay.currentPlace(); };
    noter.stopAfter = stopAfter;
    noter.stop = [&] { replay.stop(); };
    QueueSink sink;
    EventRecorder recorder(sink, sink.first());
    SaxReader reader(recorder);
    std::vector<std::unique_ptr<std::string>> pieces;
    std::size_t wiped = 0;
    for (std::size_t pos = 0; pos < doc.size() && !replay.stopped(); pos += chunk) {
        const std::size_t n = std::min(chunk, doc.size() - pos);
        auto& piece = pieces.emplace_back(std::make_unique<std::string>(doc.substr(pos, n)));
        recorder.piece(static_cast<std::int64_t>(pos), *piece, piece.get());
        EXPECT_TRUE(reader.feed(*piece, pos + n == doc.size()).ok());
        recorder.parsed();
        recorder.flush();
        while (!sink.full.empty() && !replay.stopped()) {
            replay.replay(*sink.full.front());
            sink.recycle(sink.full.front());
            sink.full.pop_front();
        }
        // A passed piece is never read again.
        for (; wiped < out.hooks.passedTags.size(); ++wiped) {
            auto* piece = static_cast<std::string*>(const_cast<void*>(out.hooks.passedTags[wiped]));
            piece->assign(piece->size(), '#');
        }
    }
    out.seen = std::move(noter.seen);
    return out;
}

const std::vector<std::string>& documents()
{
    static const std::vector<std::string> docs = {
        "<?xml version=\"1.0\"?>\n<a>\n  <b x=\"1\" y='two'>text</b>\n  <c>\n    d\n  </c>\n</a>\n",
        "<?xml version=\"1.0\"?>\r\n<a>\r\n  <b>x\r\ny</b>\r\n  <c>\r\n</c></a>",
        "<?xml version=\"1.0\"?>\r<a>\r  <b>x\ry</b>\r\r<c>z</c></a>\r",
        "\xEF\xBB\xBF<?xml version=\"1.0\" "
        "encoding=\"UTF-8\"?><a>\xC3\xA9\xE2\x82\xAC<b>\xF0\x9F\x98\x80x</b>\t<c/><d>\xC3\xBC</d></a>",
        "<a><!-- note\n --><b>&amp;&lt;&#233;&#x20AC;\n</b><![CDATA[\n<raw>\n]]><?pi data\n?><c>q</c></a>",
        "<a>\n<b v=\"" + std::string(700, 'v') + "\">w</b>\n<c>" + std::string(500, 't') + "\n</c><d>e</d></a>",
        "<!DOCTYPE a [<!ENTITY e \"x&#10;y\">]>\n<a><b>&e;</b>\n<c>&e;&e;</c></a>",
        "<a><" + std::string(254, 'n') + ">x</" + std::string(254, 'n') + "><" + std::string(300, 'm') + ">\ny</"
            + std::string(300, 'm') + "></a>",
    };
    return docs;
}

// The places the replay works out from the bytes are the places the XML
// reader gives, for every event, whatever the pieces are.
TEST(SaxEvents, PlacesAreTheReadersForEveryEventAndPieceSize)
{
    for (std::size_t d = 0; d < documents().size(); ++d) {
        const std::string& doc = documents()[d];
        const std::vector<SeenEvent> expected = byExpat(doc, doc.size());
        ASSERT_FALSE(expected.empty());
        for (std::size_t chunk : { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 3 }, std::size_t { 7 },
                 std::size_t { 64 }, std::size_t { 4096 }, doc.size() }) {
            SCOPED_TRACE("document " + std::to_string(d) + ", pieces of " + std::to_string(chunk));
            EXPECT_EQ(byExpat(doc, chunk), expected);
            const Replayed replayed = byReplay(doc, chunk);
            EXPECT_EQ(replayed.seen, expected);
            EXPECT_EQ(replayed.hooks.parsedCount, static_cast<int>((doc.size() + chunk - 1) / chunk));
        }
    }
}

// A text or a start tag larger than a block has a block of its own; the events
// around it are in the blocks before and after.
TEST(SaxEvents, AnEventLargerThanABlockArrivesWhole)
{
    const std::string big(EventRecorder::kBlockSize + 1000, 'b');
    const std::string doc = "<a><t>" + big + "</t><u v=\"" + big + "\">w</u><x>y</x></a>";
    const std::vector<SeenEvent> expected = byExpat(doc, doc.size());
    ASSERT_EQ(expected.size(), 11u);
    for (std::size_t chunk : { std::size_t { 65536 }, doc.size() }) {
        SCOPED_TRACE("pieces of " + std::to_string(chunk));
        EXPECT_EQ(byReplay(doc, chunk).seen, expected);
    }
}

TEST(SaxEvents, NoEventIsHandledAfterAStop)
{
    const std::string& doc = documents()[0];
    const std::vector<SeenEvent> all = byExpat(doc, doc.size());
    for (std::size_t chunk : { std::size_t { 1 }, std::size_t { 5 }, doc.size() }) {
        const Replayed replayed = byReplay(doc, chunk, 3);
        ASSERT_EQ(replayed.seen.size(), 3u);
        EXPECT_TRUE(std::equal(replayed.seen.begin(), replayed.seen.end(), all.begin()));
    }
}

// Plain text (no CR, no byte of 128 or above) is counted a block at a time;
// the counts must match counting byte by byte at every block edge.
TEST(SaxEvents, LineCounterCountsLongPlainTextAsByteByByte)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += std::string(static_cast<std::size_t>(i % 97), 'x') + (i % 500 == 7 ? "\r\n" : "\n");
    text += "\xC3\xA9 end";
    // The place of every offset, counted byte by byte.
    std::vector<TextPlace> naive(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        TextPlace place = naive[i];
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' && i > 0 && text[i - 1] == '\r') {
        } else if (c == '\n' || c == '\r') {
            ++place.line;
            place.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++place.column;
        }
        naive[i + 1] = place;
    }
    std::vector<std::size_t> offsets;
    for (std::size_t o = 0; o <= text.size(); o += o < 300 ? 1 : 7)
        offsets.push_back(o);
    for (std::size_t o : { 4095, 4096, 4097, 8191, 8192, 9999, 10000, 10001 })
        offsets.push_back(o);
    offsets.push_back(text.size());
    std::sort(offsets.begin(), offsets.end());
    LineCounter counter;
    counter.add(0, std::string_view(text).substr(0, 10000), nullptr);
    counter.add(10000, std::string_view(text).substr(10000), nullptr);
    for (std::size_t offset : offsets)
        ASSERT_EQ(counter.at(static_cast<std::int64_t>(offset)), naive[offset]) << "offset " << offset;
}

} // namespace

} // namespace sax_events_test
