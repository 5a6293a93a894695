/*
 * Runs expat as a push parser and turns its C callbacks into calls on a SaxHandler. A public
 * constructor goes through the private one, which creates and configures the parser, and then
 * connects either the handler's trampolines or an EventRecorder. feed() drives everything: expat
 * calls back while XML_Parse runs, so a handler's stop() takes effect inside a feed() that is
 * still on the stack. m_status keeps the first failure, including a failed creation, and answers
 * later calls without reaching expat.
 */
#include "platform/sax_reader.h"

#include "platform/sax_events.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <climits>

namespace tallyrin {

namespace {

// Windows-1252 as a byte-to-code-point table for expat. The five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the same
// code point as in ISO-8859-1, so no byte of such a file is refused.
constexpr std::array<int, 256> makeWindows1252Map()
{
    // Starts as the identity, which already holds for 0x00 to 0x7F and 0xA0 to 0xFF; only the 32
    // bytes from 0x80 are then replaced, so byte 0x85 becomes 0x2026.
    std::array<int, 256> map {};
    for (int b = 0; b < 256; ++b)
        map[static_cast<std::size_t>(b)] = b;
    constexpr int high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
    };
    for (int i = 0; i < 32; ++i)
        map[static_cast<std::size_t>(0x80 + i)] = high[i];
    return map;
}

constexpr std::array<int, 256> windows1252Map = makeWindows1252Map();

// Folds only `text`, so `expected` must be given in lower case.
bool equalsIgnoringCase(const XML_Char* text, std::string_view expected)
{
    std::size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        if (i == expected.size())
            return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != expected[i])
            return false;
    }
    // Refuses a text that is only a prefix: "cp125" ends at 5 while "cp1252" has 6 characters.
    return i == expected.size();
}

// expat asks here for encodings it does not know itself, whether the document declares the name or
// encodingName() gave it. An error status makes the parse fail.
int XMLCALL onUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    if (!equalsIgnoringCase(name, "windows-1252") && !equalsIgnoringCase(name, "cp1252"))
        return XML_STATUS_ERROR;
    std::copy(windows1252Map.begin(), windows1252Map.end(), info->map);
    // No entry of the map is negative, so every byte is a whole character and expat needs no
    // convert function; with no data there is nothing to release.
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// The trampolines get the handler itself as user data: one indirect call per event.
void XMLCALL onStartElement(void* handler, const XML_Char* name, const XML_Char** attributes)
{
    // The cast is valid only because the constructor passes a SaxHandler pointer as user data; a
    // pointer to a derived class stored there could point elsewhere.
    static_cast<SaxHandler*>(handler)->startElement(name, SaxAttributes(attributes));
}

void XMLCALL onEndElement(void* handler, const XML_Char* name)
{
    static_cast<SaxHandler*>(handler)->endElement(name);
}

void XMLCALL onCharacters(void* handler, const XML_Char* text, int length)
{
    static_cast<SaxHandler*>(handler)->characters(std::string_view(text, static_cast<std::size_t>(length)));
}

const char* encodingName(SaxEncoding encoding)
{
    switch (encoding) {
    case SaxEncoding::Declared:
        return nullptr;
    case SaxEncoding::Utf8:
        return "UTF-8";
    case SaxEncoding::Latin1:
        return "ISO-8859-1";
    case SaxEncoding::Windows1252:
        return "windows-1252";
    }
    return nullptr;
}

Error stoppedError()
{
    return Error::make(ErrorKind::Cancelled, "parsing stopped by the handler");
}

} // namespace

SaxReader::SaxReader(SaxHandler& handler, SaxReaderOptions options)
    : SaxReader(options)
{
    if (!m_parser)
        return;
    XML_SetUserData(m_parser, &handler);
    XML_SetElementHandler(m_parser, onStartElement, onEndElement);
    XML_SetCharacterDataHandler(m_parser, onCharacters);
}

SaxReader::SaxReader(EventRecorder& recorder, SaxReaderOptions options)
    : SaxReader(options)
{
    if (m_parser)
        recorder.attach(m_parser);
}

SaxReader::SaxReader(SaxReaderOptions options)
    : m_parser(XML_ParserCreate(encodingName(options.encoding)))
{
    if (!m_parser) {
        m_status = Error::make(ErrorKind::Invalid, "cannot create the XML parser");
        return;
    }
    XML_SetUnknownEncodingHandler(m_parser, onUnknownEncoding, nullptr);
    // No external entity handler is set, so external entities are skipped unread;
    // parameter entities (and with them external DTD subsets) are never parsed.
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

SaxReader::~SaxReader()
{
    if (m_parser)
        XML_ParserFree(m_parser);
}

Status SaxReader::feed(std::string_view chunk, bool isFinal)
{
    if (!m_status.ok())
        return m_status;
    // Reached when stop() was called outside a running XML_Parse, which then had no failing call
    // to report it.
    if (m_stopped)
        return m_status = stoppedError();
    // Not kept in m_status: the document itself was parsed without error.
    if (m_finished)
        return Error::make(ErrorKind::Invalid, "XML input fed after its end");

    // XML_Parse takes an int length: a very large chunk goes in several pieces.
    constexpr std::size_t maxPiece = std::size_t { 1 } << 30;
    static_assert(maxPiece <= static_cast<std::size_t>(INT_MAX));
    // The body runs once even for an empty chunk, so that an empty final chunk still tells expat
    // that the document ends.
    do {
        const std::size_t n = std::min(chunk.size(), maxPiece);
        // Only the last piece may carry isFinal. A chunk of 2.5 GiB goes as 1, 1 and 0.5 GiB, and
        // only the third can end the document.
        const bool last = n == chunk.size();
        if (XML_Parse(m_parser, chunk.data(), static_cast<int>(n), last && isFinal) != XML_STATUS_OK) {
            // The error code is checked as well because XML_StopParser can be called on the parser
            // directly, without stop() setting m_stopped.
            if (m_stopped || XML_GetErrorCode(m_parser) == XML_ERROR_ABORTED) {
                m_stopped = true;
                return m_status = stoppedError();
            }
            m_errorCode = static_cast<int>(XML_GetErrorCode(m_parser));
            Error error = Error::make(ErrorKind::Parse, XML_ErrorString(XML_GetErrorCode(m_parser)));
            error.line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(m_parser));
            // expat counts columns from 0 but lines from 1, so only the column is raised.
            error.column = static_cast<std::int64_t>(XML_GetCurrentColumnNumber(m_parser)) + 1;
            error.byteIndex = static_cast<std::int64_t>(XML_GetCurrentByteIndex(m_parser));
            return m_status = std::move(error);
        }
        chunk.remove_prefix(n);
    } while (!chunk.empty());

    if (isFinal)
        m_finished = true;
    return Status::success();
}

void SaxReader::stop()
{
    if (m_stopped)
        return;
    // Set before expat is told, so that feed() reports a cancellation and not a parse error.
    // XML_FALSE makes the stop final: the parser cannot be resumed.
    m_stopped = true;
    if (m_parser)
        XML_StopParser(m_parser, XML_FALSE);
}

std::int64_t SaxReader::currentByteIndex() const
{
    return m_parser ? static_cast<std::int64_t>(XML_GetCurrentByteIndex(m_parser)) : -1;
}

std::int64_t SaxReader::currentLine() const
{
    return m_parser ? static_cast<std::int64_t>(XML_GetCurrentLineNumber(m_parser)) : 0;
}

std::int64_t SaxReader::currentColumn() const
{
    return m_parser ? static_cast<std::int64_t>(XML_GetCurrentColumnNumber(m_parser)) + 1 : 0;
}

} // namespace tallyrin
