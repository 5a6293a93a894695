#pragma once

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct XML_ParserStruct;

namespace tallyrin {

class EventRecorder;

// The attributes of one start tag, read in place: nothing is copied.
class SaxAttributes {
public:
    explicit SaxAttributes(const char** pairs)
        : m_pairs(pairs)
    {
    }

    std::size_t size() const
    {
        std::size_t n = 0;
        while (m_pairs[2 * n])
            ++n;
        return n;
    }
    std::string_view name(std::size_t index) const { return m_pairs[2 * index]; }
    std::string_view value(std::size_t index) const { return m_pairs[2 * index + 1]; }

    // The value of the attribute with exactly this name; empty when absent.
    std::string_view value(std::string_view name) const
    {
        for (const char** p = m_pairs; *p; p += 2) {
            if (name == *p)
                return p[1];
        }
        return {};
    }
    bool contains(std::string_view name) const
    {
        for (const char** p = m_pairs; *p; p += 2) {
            if (name == *p)
                return true;
        }
        return false;
    }

private:
    const char** m_pairs;
};

// Receives the events of a SaxReader. Texts are UTF-8 and valid only during the call.
// Character data of one element may arrive in several pieces.
class SaxHandler {
public:
    virtual ~SaxHandler() = default;
    virtual void startElement(std::string_view name, const SaxAttributes& attributes) = 0;
    virtual void endElement(std::string_view name) = 0;
    virtual void characters(std::string_view text) = 0;
};

enum class SaxEncoding {
    Declared, // as the document declares it (UTF-8 when it declares nothing)
    Utf8,
    Latin1, // ISO-8859-1
    Windows1252,
};

struct SaxReaderOptions {
    // Overrides the encoding the document declares.
    SaxEncoding encoding = SaxEncoding::Declared;
};

// A push XML reader over expat: fed successive chunks of bytes, it calls the handler
// for every start tag, end tag and run of character data. External entities and DTDs
// are never loaded.
class SaxReader {
public:
    explicit SaxReader(SaxHandler& handler, SaxReaderOptions options = {});
    // Packs the events into the recorder's blocks instead (sax_events.h).
    explicit SaxReader(EventRecorder& recorder, SaxReaderOptions options = {});
    ~SaxReader();
    SaxReader(const SaxReader&) = delete;
    SaxReader& operator=(const SaxReader&) = delete;

    // Parses the next chunk; isFinal tells that no more input follows, so an
    // unfinished document is an error. A parse error gives kind Parse with expat's
    // message, the 1-based line and column and the byte index; a stop asked for by
    // the handler gives kind Cancelled. After either, every later call returns the same.
    Status feed(std::string_view chunk, bool isFinal);

    // Asked from inside a handler: no further events are delivered and feed()
    // returns kind Cancelled.
    void stop();
    bool stopped() const { return m_stopped; }

    // expat's error number of the last parse error (XML_Error), 0 when none.
    int errorCode() const { return m_errorCode; }

    // Inside a handler: the byte offset of the current event's first byte,
    // counted from the start of everything fed.
    std::int64_t currentByteIndex() const;
    // Inside a handler: the 1-based line and column (in bytes) of the current
    // event's first byte.
    std::int64_t currentLine() const;
    std::int64_t currentColumn() const;

private:
    explicit SaxReader(SaxReaderOptions options);

    XML_ParserStruct* m_parser = nullptr;
    Status m_status;
    int m_errorCode = 0;
    bool m_stopped = false;
    bool m_finished = false;
};

} // namespace tallyrin
