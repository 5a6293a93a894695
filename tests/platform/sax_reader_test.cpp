/*
 * Feeds XML to a SaxReader in chunks of chosen sizes and compares the handler's events and the
 * returned status with fixed expectations. A Recorder turns callbacks into strings and
 * parseInChunks runs one document through a fresh reader; tests that need the reader itself, for
 * positions, error codes or a stop, build both by hand. Chunks go in from front to back, and a
 * flag on the last one ends the document.
 */
#include "platform/sax_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace sax_reader_test {

using namespace tallyrin;
using tallyrin::testing::TempDir;

namespace {

// Records events as "S:name a=v ...", "E:name" and "C:text"; adjacent
// character data is merged into one entry.
class Recorder : public SaxHandler {
public:
    std::vector<std::string> events;
    // Set once the reader exists, as the reader is built on the recorder. startElement calls
    // stop() through it unchecked, so stopAtStart needs it; characters() logs positions only when
    // it is set.
    SaxReader* reader = nullptr;
    // The default -1 matches no tag, as starts counts up from 0.
    int stopAtStart = -1; // stop at the start tag with this 0-based number
    int starts = 0;
    std::vector<std::pair<std::int64_t, std::string>> textsAt; // byte index, piece

    void startElement(std::string_view name, const SaxAttributes& attributes) override
    {
        std::string e = "S:" + std::string(name);
        for (std::size_t i = 0; i < attributes.size(); ++i)
            e += " " + std::string(attributes.name(i)) + "=" + std::string(attributes.value(i));
        events.push_back(std::move(e));
        // The event is stored before the stop, so the tag that triggers it is still recorded. With
        // stopAtStart 2 the third start tag, root included, stops the parse.
        if (starts++ == stopAtStart)
            reader->stop();
    }
    void endElement(std::string_view name) override { events.push_back("E:" + std::string(name)); }
    void characters(std::string_view text) override
    {
        if (reader)
            textsAt.emplace_back(reader->currentByteIndex(), std::string(text));
        // One run of text may arrive in several pieces, depending on chunk borders and entities;
        // merging makes the lists comparable between chunk sizes.
        if (!events.empty() && events.back().rfind("C:", 0) == 0)
            events.back() += text;
        else
            events.push_back("C:" + std::string(text));
    }
};

struct Parsed {
    std::vector<std::string> events;
    Status status;
};

// Stops at the first failing chunk and keeps the events up to there. chunkSize must be above 0, or
// the loop would not advance. For an empty doc feed is not called at all and the default status
// comes back.
Parsed parseInChunks(const std::string& doc, std::size_t chunkSize, SaxReaderOptions options = {})
{
    Recorder recorder;
    SaxReader reader(recorder, options);
    Parsed parsed;
    for (std::size_t pos = 0; pos < doc.size() && parsed.status.ok(); pos += chunkSize) {
        // Cut to what is left, so that pos + n meets doc.size() on the last chunk: 10 bytes in
        // chunks of 4 go as 4, 4 and 2, the third with the end flag.
        const std::size_t n = std::min(chunkSize, doc.size() - pos);
        parsed.status = reader.feed(std::string_view(doc).substr(pos, n), pos + n == doc.size());
    }
    parsed.events = std::move(recorder.events);
    return parsed;
}

// The sizes are unsigned, so current + tagBytes must not pass target; the difference would wrap to
// a huge length.
std::string padTo(std::size_t target, std::size_t current, std::size_t tagBytes)
{
    return std::string(target - current - tagBytes, 'x');
}

// About 70 KB with 2-, 3- and 4-byte characters, entities, attributes and CRLF
// line ends. The 64 KiB chunk border falls inside an "é" in an attribute value,
// so inside a character and inside a start tag at once.
std::string chunkingDocument()
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<auditfile xmlns=\"urn:test\">\r\n";
    auto addItems = [&doc](int from, int to) {
        for (int i = from; i < to; ++i) {
            doc += "  <item nr=\"" + std::to_string(i) + "\" name=\"Caf\xC3\xA9 &amp; Zn\">";
            doc += "Prijs \xE2\x82\xAC " + std::to_string(i * 7) + " &lt;net&gt; \xF0\x9D\x84\x9E co\xC3\xB6p";
            doc += "</item>\r\n";
        }
    };
    addItems(0, 400);
    const std::string markStart = "</pad><mark name=\"Caf";
    // The 5 is the length of "<pad>". markStart thus ends at byte 65534, and the two bytes of "é"
    // take 65535 and 65536, one on each side of the border.
    doc += "<pad>" + padTo(65535, doc.size(), 5 + markStart.size()) + markStart + "\xC3\xA9\"/>\r\n";
    addItems(400, 450);
    doc += "</auditfile>\r\n";
    return doc;
}

// Chunk borders that cut a UTF-8 character or fall inside a tag.
int splitCharacters(const std::string& doc, std::size_t chunkSize)
{
    int n = 0;
    // doc[pos] opens the next chunk; a UTF-8 continuation byte there, of the form 10xxxxxx, means
    // that its character began in the chunk before.
    for (std::size_t pos = chunkSize; pos < doc.size(); pos += chunkSize)
        n += (static_cast<unsigned char>(doc[pos]) & 0xC0) == 0x80;
    return n;
}

// The border is tested before the byte at pos is looked at, so one right before "<" or right
// behind ">" does not count. This needs a document without a bare ">" in text or values;
// chunkingDocument writes &gt;.
int splitTags(const std::string& doc, std::size_t chunkSize)
{
    int n = 0;
    bool inTag = false;
    for (std::size_t pos = 0; pos < doc.size(); ++pos) {
        if (pos > 0 && pos % chunkSize == 0)
            n += inTag;
        if (doc[pos] == '<')
            inTag = true;
        else if (doc[pos] == '>')
            inTag = false;
    }
    return n;
}

} // namespace

TEST(SaxReader, ChunkSizeDoesNotChangeTheEvents)
{
    const std::string doc = chunkingDocument();
    const Parsed whole = parseInChunks(doc, doc.size());
    ASSERT_TRUE(whole.status.ok()) << whole.status.error().message;
    // root, 452 runs of white space, 450 items, pad with its text, empty mark
    ASSERT_EQ(whole.events.size(), 2u + 452 + 450 * 3 + 3 + 2);
    // Entry 0 is the root and 1 the white space behind it; an item takes four entries: start,
    // text, end, white space. So 400 items end at 1601, pad takes 1602 to 1604 and mark starts at
    // 1605. No white space separates pad from mark, hence 452 runs around 452 children.
    EXPECT_EQ(whole.events[2 + 400 * 4 + 3], "S:mark name=Caf\xC3\xA9");
    EXPECT_EQ(doc.substr(65532, 4), "Caf\xC3");
    EXPECT_EQ(whole.events[0], "S:auditfile xmlns=urn:test");
    EXPECT_EQ(whole.events[2], "S:item nr=0 name=Caf\xC3\xA9 & Zn");
    EXPECT_EQ(whole.events[3], "C:Prijs \xE2\x82\xAC 0 <net> \xF0\x9D\x84\x9E co\xC3\xB6p");
    EXPECT_EQ(whole.events[5], "C:\n  "); // CRLF arrives as LF

    // 65536 leaves a single border, the one inside "é". The two counts prove that each size really
    // cuts characters and tags, without which equal events would say little.
    for (std::size_t chunkSize : { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 65536 } }) {
        SCOPED_TRACE(chunkSize);
        EXPECT_GT(splitCharacters(doc, chunkSize), 0);
        EXPECT_GT(splitTags(doc, chunkSize), 0);
        const Parsed chunked = parseInChunks(doc, chunkSize);
        ASSERT_TRUE(chunked.status.ok()) << chunked.status.error().message;
        EXPECT_EQ(chunked.events, whole.events);
    }
}

TEST(SaxReader, CharacterEventsCarryTheirByteIndexInTheFedStream)
{
    const std::string doc = "<?xml version=\"1.0\"?>\n<r><a>caf\xC3\xA9</a><b>second &amp; third</b></r>";
    for (std::size_t chunkSize : { std::size_t { 3 }, doc.size() }) {
        SCOPED_TRACE(chunkSize);
        Recorder recorder;
        SaxReader reader(recorder);
        recorder.reader = &reader;
        for (std::size_t pos = 0; pos < doc.size(); pos += chunkSize)
            ASSERT_TRUE(reader.feed(std::string_view(doc).substr(pos, chunkSize), pos + chunkSize >= doc.size()).ok());
        ASSERT_FALSE(recorder.textsAt.empty());
        // The index counts from the first byte fed, across chunks. Input and events are both
        // UTF-8, so a piece must equal the input bytes at its index.
        for (const auto& [index, piece] : recorder.textsAt) {
            if (piece == "&") // an entity's text is not in the stream as written
                continue;
            EXPECT_EQ(doc.substr(static_cast<std::size_t>(index), piece.size()), piece);
        }
    }
}

TEST(SaxReader, MalformedInputGivesPositionAndErrorNumber)
{
    struct Case {
        const char* name;
        std::string doc;
        std::string errorAt; // the error lies at the first byte of this text
        int code; // expat's error number
    };
    // Many lines first, so the fault lies several 4 KiB chunks in.
    std::string head = "<?xml version=\"1.0\"?>\n<auditfile>\n";
    for (int i = 0; i < 3000; ++i)
        head += "  <line>" + std::to_string(i) + "</line>\n";
    const std::vector<Case> cases = {
        { "mismatched end tag", head + "  <a><b>text</c></b></a>\n</auditfile>\n", "c></b>", 7 },
        { "bad character in a name", head + "  <a>ok</a><b\x01>x</b>\n</auditfile>\n", "\x01", 4 },
        { "two roots", head + "</auditfile>\n<second/>\n", "<second", 9 },
        { "stray ampersand", head + "  <a>fish & chips</a>\n</auditfile>\n", " chips", 4 }, // the byte after "&"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t at = c.doc.find(c.errorAt);
        ASSERT_NE(at, std::string::npos);
        ASSERT_GT(at, std::size_t { 4096 * 3 });
        // Line and column count from 1, the column in bytes. In the mismatched tag 14 bytes of the
        // line precede the "c", so its column is 15.
        const std::size_t lineStart = c.doc.rfind('\n', at) + 1;
        const auto expectedLine = std::count(c.doc.begin(), c.doc.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;

        Recorder recorder;
        SaxReader reader(recorder);
        Status status;
        std::size_t pos = 0;
        // pos moves on once more after the failing feed; a failure in the very first chunk would
        // leave it at 4096.
        for (; pos < c.doc.size() && status.ok(); pos += 4096)
            status = reader.feed(std::string_view(c.doc).substr(pos, 4096), pos + 4096 >= c.doc.size());
        ASSERT_FALSE(status.ok());
        EXPECT_GT(pos, std::size_t { 4096 }); // earlier chunks were accepted
        EXPECT_EQ(status.error().kind, ErrorKind::Parse);
        EXPECT_FALSE(status.error().message.empty());
        EXPECT_EQ(status.error().line, expectedLine);
        EXPECT_EQ(status.error().column, static_cast<std::int64_t>(at - lineStart + 1));
        EXPECT_EQ(status.error().byteIndex, static_cast<std::int64_t>(at));
        EXPECT_EQ(reader.errorCode(), c.code);
        EXPECT_FALSE(reader.stopped());

        // A failed reader stays failed: well-formed input gets the first error's position back
        // instead of starting a new document.
        const Status again = reader.feed("<more/>", true);
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(again.error().byteIndex, status.error().byteIndex);
    }
}

TEST(SaxReader, TruncatedDocumentIsAnErrorOnlyAtTheEnd)
{
    const std::string doc = "<?xml version=\"1.0\"?>\n<auditfile>\n  <line>1</line>\n  <line>2";
    Recorder recorder;
    SaxReader reader(recorder);
    // An open element is no fault while more may follow; the empty final chunk is what tells the
    // reader that nothing does.
    EXPECT_TRUE(reader.feed(doc, false).ok());
    const Status end = reader.feed({}, true);
    ASSERT_FALSE(end.ok());
    EXPECT_EQ(end.error().kind, ErrorKind::Parse);
    EXPECT_EQ(end.error().line, 4);

    const Parsed empty = parseInChunks(std::string(), 1);
    EXPECT_TRUE(empty.status.ok()); // nothing fed, nothing parsed
    Recorder emptyRecorder;
    SaxReader emptyReader(emptyRecorder);
    // An empty document that is explicitly ended is an error, unlike the run above, which never
    // calls feed.
    const Status emptyEnd = emptyReader.feed({}, true);
    ASSERT_FALSE(emptyEnd.ok());
    EXPECT_EQ(emptyEnd.error().kind, ErrorKind::Parse);
}

TEST(SaxReader, DeclaredAndChosenEncodingsGiveUtf8)
{
    struct Case {
        const char* name;
        std::string doc;
        SaxEncoding encoding;
        std::string expectedText; // empty: a parse error is expected
    };
    // 0xE9 and 0xFF mean the same in Latin-1 and Windows-1252; bytes from 0x80 to 0x9F tell them
    // apart. 0x80 becomes U+0080 or the euro sign, 0x9F U+009F or "Ÿ". 0x81 has no character in
    // Windows-1252 and is expected as U+0081 in both. In UTF-8, 0xE9 must be followed by
    // continuation bytes but meets a quote mark, hence the parse error.
    const std::string body = "<r a=\"\xE9\">caf\xE9 \x80 \x93q\x94 \x81\x9F\xFF</r>";
    const std::vector<Case> cases = {
        { "ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body, SaxEncoding::Declared,
            "caf\xC3\xA9 \xC2\x80 \xC2\x93q\xC2\x94 \xC2\x81\xC2\x9F\xC3\xBF" },
        { "Windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body, SaxEncoding::Declared,
            "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC2\x81\xC5\xB8\xC3\xBF" },
        { "Windows-1252 declared in capitals", "<?xml version=\"1.0\" encoding=\"WINDOWS-1252\"?>" + body,
            SaxEncoding::Declared, "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC2\x81\xC5\xB8\xC3\xBF" },
        { "UTF-8 declared, Windows-1252 chosen", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body,
            SaxEncoding::Windows1252, "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC2\x81\xC5\xB8\xC3\xBF" },
        { "no declaration, Latin-1 chosen", body, SaxEncoding::Latin1,
            "caf\xC3\xA9 \xC2\x80 \xC2\x93q\xC2\x94 \xC2\x81\xC2\x9F\xC3\xBF" },
        { "Windows-1252 declared, UTF-8 chosen", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>caf\xC3\xA9</r>",
            SaxEncoding::Utf8, "caf\xC3\xA9" },
        { "UTF-8 declared with Latin-1 bytes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body,
            SaxEncoding::Declared, "" },
        { "unknown encoding declared", "<?xml version=\"1.0\" encoding=\"x-unknown\"?><r/>", SaxEncoding::Declared,
            "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunkSize : { std::size_t { 1 }, c.doc.size() }) {
            const Parsed parsed = parseInChunks(c.doc, chunkSize, { c.encoding });
            if (c.expectedText.empty()) {
                ASSERT_FALSE(parsed.status.ok());
                EXPECT_EQ(parsed.status.error().kind, ErrorKind::Parse);
                continue;
            }
            ASSERT_TRUE(parsed.status.ok()) << parsed.status.error().message;
            ASSERT_GE(parsed.events.size(), 2u);
            EXPECT_EQ(parsed.events[1], "C:" + c.expectedText);
        }
    }
}

TEST(SaxReader, AttributesAreReadByPositionAndName)
{
    struct Seen : SaxHandler {
        std::string xmlns, kind, missing;
        // hasMissing starts as true, so that only an answer from contains() can make its check
        // pass.
        bool hasKind = false, hasMissing = true;
        std::size_t count = 0;
        void startElement(std::string_view name, const SaxAttributes& a) override
        {
            // <x/> comes through here too and, having no attributes, would overwrite the values of
            // the root.
            if (name != "auditfile")
                return;
            count = a.size();
            xmlns = a.value("xmlns");
            kind = a.value("kind");
            missing = a.value("missing");
            hasKind = a.contains("kind");
            hasMissing = a.contains("missing");
        }
        void endElement(std::string_view) override { }
        void characters(std::string_view) override { }
    } seen;
    SaxReader reader(seen);
    ASSERT_TRUE(reader
                    .feed("<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\" kind='a &lt; &#233;' "
                          "empty=\"\"><x/></auditfile>",
                        true)
                    .ok());
    EXPECT_EQ(seen.count, 3u);
    EXPECT_EQ(seen.xmlns, "http://www.auditfiles.nl/XAF/3.2");
    EXPECT_EQ(seen.kind, "a < \xC3\xA9");
    // A missing attribute reads as empty text, so contains() is needed to tell it from one written
    // as empty="".
    EXPECT_EQ(seen.missing, "");
    EXPECT_TRUE(seen.hasKind);
    EXPECT_FALSE(seen.hasMissing);
}

TEST(SaxReader, HandlerCanStopTheParse)
{
    std::string doc = "<r>";
    for (int i = 0; i < 100; ++i)
        doc += "<a>" + std::to_string(i) + "</a>";
    doc += "</r>";

    Recorder recorder;
    SaxReader reader(recorder);
    recorder.reader = &reader;
    recorder.stopAtStart = 2; // the second <a>
    // These 20 bytes end behind the "<" of the third <a>, so the second <a>, bytes 11 to 13, is
    // complete in them. The rest is fed only if this call has not reported the stop yet.
    const Status first = reader.feed(std::string_view(doc).substr(0, 20), false);
    const Status status = first.ok() ? reader.feed(std::string_view(doc).substr(20), true) : first;
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::Cancelled);
    EXPECT_TRUE(reader.stopped());
    // A stop is kept apart from a parse error: stopped() is true while the error code stays 0.
    EXPECT_EQ(reader.errorCode(), 0);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "S:r", "S:a", "C:0", "E:a", "S:a" }));

    const Status again = reader.feed("<a/>", true);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(recorder.events.size(), 5u);
}

TEST(SaxReader, ExternalEntitiesAreNotLoaded)
{
    TempDir dir;
    const std::string secret = dir.file("secret.txt");
    const std::string dtd = dir.file("outside.dtd");
    tallyrin::testing::writeFile(secret, "SECRET");
    tallyrin::testing::writeFile(dtd, "<!ENTITY inner \"SECRET\">");
    // Three ways to refer to an outside file: a general entity, a parameter entity whose file
    // defines inner, and an external DTD that does so.
    const std::vector<std::string> docs = {
        "<!DOCTYPE r [<!ENTITY ext SYSTEM \"file://" + secret + "\">]><r>a&ext;b</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dtd + "\"> %p;]><r>a&inner;b</r>",
        "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r>a&inner;b</r>",
    };
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        const Parsed parsed = parseInChunks(doc, doc.size());
        for (const std::string& e : parsed.events)
            EXPECT_EQ(e.find("SECRET"), std::string::npos) << e;
        // A refusal is accepted as well as a parse that skips the reference; in the latter case
        // the Recorder merges the texts on both sides into "ab".
        if (parsed.status.ok()) {
            EXPECT_EQ(parsed.events, (std::vector<std::string> { "S:r", "C:ab", "E:r" }));
        }
    }
}

} // namespace sax_reader_test
