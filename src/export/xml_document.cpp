/*
 * Builds the lines of an XML document in a memory buffer and hands them to the staged file in
 * blocks of 64 KB or more. A value without special bytes is copied in one go, while others pass
 * through the escaping and encoding of appendXmlText. The buffer size is checked only after a line
 * end, so a flush during writing always hands over whole lines. After a failed write the methods
 * can still be called, but flush throws their output away, and commit then returns the kept
 * failure instead of replacing the target.
 */
#include "export/xml_document.h"

#include "core/flat_text.h"
#include "export/export_values.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace tallyrin::exports {

namespace {

constexpr std::size_t kFlushAt = 1 << 16;

bool isAsciiText(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

void appendReference(std::string& out, std::uint32_t codePoint)
{
    char digits[12];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, codePoint);
    out += "&#";
    out.append(digits, end);
    out += ';';
}

// `text` must be valid UTF-8.
void appendEscaped(std::string& out, std::string_view text, XmlEncoding encoding)
{
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\n':
                out += "&#xA;";
                break;
            case '\r':
                out += "&#xD;";
                break;
            default:
                // Tab goes through as it is. The other control characters below 0x20 are dropped,
                // since XML 1.0 does not allow them even as references.
                if (c >= 0x20 || c == '\t')
                    out += static_cast<char>(c);
                break;
            }
            continue;
        }
        std::size_t length;
        std::uint32_t codePoint;
        // The lead byte gives the length and the top bits of the code point. The bytes after it
        // are read without a bounds check, which is why the text must be valid UTF-8. Example: E2
        // 82 AC gives 0x2, then 0x82, then 0x20AC, written in a Latin-1 document as "&#8364;".
        if (c < 0xE0) {
            length = 2;
            codePoint = c & 0x1Fu;
        } else if (c < 0xF0) {
            length = 3;
            codePoint = c & 0x0Fu;
        } else {
            length = 4;
            codePoint = c & 0x07u;
        }
        for (std::size_t k = 1; k < length; ++k)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        // These two are valid UTF-8 but no XML characters. The loop's own ++i steps over the last
        // byte of the sequence.
        if (codePoint == 0xFFFE || codePoint == 0xFFFF) {
            i += length - 1;
            continue;
        }
        // Code points below 0x100 equal their Latin-1 byte, so U+00E9 becomes the single byte E9.
        if (encoding == XmlEncoding::Utf8)
            out.append(text.data() + i, length);
        else if (codePoint < 0x100)
            out += static_cast<char>(codePoint);
        else
            appendReference(out, codePoint);
        i += length - 1;
    }
}

// The bytes that appendEscaped writes otherwise than as they are: those above
// 127, the control characters and the five that XML escapes.
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special {};
    for (int c = 0; c < 256; ++c)
        special[c] = c < 0x20 || c >= 0x80 || c == '&' || c == '"' || c == '<' || c == '>' || c == '\'';
    return special;
}();

} // namespace

void appendXmlText(std::string& out, std::string_view value, XmlEncoding encoding)
{
    // Most values are plain ASCII and go as they are.
    std::size_t plain = 0;
    while (plain < value.size() && !kSpecial[static_cast<unsigned char>(value[plain])])
        ++plain;
    if (plain == value.size()) {
        out += value;
        return;
    }
    if (isAsciiText(value) || flat::isValidUtf8(value)) {
        appendEscaped(out, value, encoding);
        return;
    }
    // Stored bytes that are no UTF-8 are read as Windows-1252.
    thread_local std::string decoded;
    // The string keeps its capacity between calls on the same thread. It must be emptied first
    // because the conversion appends.
    decoded.clear();
    flat::appendWindows1252AsUtf8(value, decoded);
    appendEscaped(out, decoded, encoding);
}

Result<XmlDocument> XmlDocument::create(const std::filesystem::path& target, XmlEncoding encoding)
{
    errno = 0;
    auto out = StagedOutputFile::create(target);
    if (!out)
        return out.error();
    return XmlDocument(std::move(out.value()), encoding);
}

XmlDocument::XmlDocument(StagedOutputFile out, XmlEncoding encoding)
    : m_out(std::move(out))
    , m_encoding(encoding)
{
    // The room above the flush limit lets a line that crosses it fit, as a rule, without a
    // reallocation.
    m_buffer.reserve(kFlushAt + 4096);
}

void XmlDocument::startLine(int depth)
{
    // A negative depth counts as 0; cast unchecked it would become an enormous size.
    m_buffer.append(static_cast<std::size_t>(depth > 0 ? depth : 0), '\t');
}

void XmlDocument::endLine()
{
    m_buffer += "\r\n";
    if (m_buffer.size() >= kFlushAt)
        flush();
}

void XmlDocument::flush()
{
    // After the first failure nothing more is written, so the file gets no gap in the middle, and
    // the buffer is still emptied so that it cannot grow without end.
    if (m_failure) {
        m_buffer.clear();
        return;
    }
    // Cleared so that a failure that sets no errno is recorded as 0 and not as the leftover of an
    // earlier call.
    errno = 0;
    Status written = m_out.write(m_buffer);
    if (!written) {
        m_failureNumber = errno;
        m_failure = written.error();
    }
    m_buffer.clear();
}

void XmlDocument::line(std::string_view text)
{
    m_buffer += text;
    endLine();
}

// The tags are put in place with one growth of the buffer each.
char* XmlDocument::extend(std::size_t bytes)
{
    // The caller must fill all the bytes, since resize leaves zeros that would end up in the file.
    // The pointer holds only until the buffer changes again.
    const std::size_t at = m_buffer.size();
    m_buffer.resize(at + bytes);
    return m_buffer.data() + at;
}

void XmlDocument::open(int depth, std::string_view name)
{
    startValue(depth, name);
    endLine();
}

void XmlDocument::close(int depth, std::string_view name)
{
    const auto tabs = static_cast<std::size_t>(depth > 0 ? depth : 0);
    // The 3 are "<", "/" and ">"; endLine adds the line end.
    char* p = extend(tabs + name.size() + 3);
    std::memset(p, '\t', tabs);
    p += tabs;
    *p++ = '<';
    *p++ = '/';
    std::memcpy(p, name.data(), name.size());
    p[name.size()] = '>';
    endLine();
}

void XmlDocument::value(int depth, std::string_view name, std::string_view text)
{
    std::size_t plain = 0;
    while (plain < text.size() && !kSpecial[static_cast<unsigned char>(text[plain])])
        ++plain;
    // An empty text also takes this path and gives "<name></name>".
    if (plain == text.size()) {
        plainValue(depth, name, text);
        return;
    }
    startValue(depth, name);
    appendXmlText(m_buffer, text, m_encoding);
    endValue(name);
}

void XmlDocument::startValue(int depth, std::string_view name)
{
    const auto tabs = static_cast<std::size_t>(depth > 0 ? depth : 0);
    char* p = extend(tabs + name.size() + 2);
    std::memset(p, '\t', tabs);
    p += tabs;
    *p++ = '<';
    std::memcpy(p, name.data(), name.size());
    p[name.size()] = '>';
}

void XmlDocument::endValue(std::string_view name)
{
    // The 5 are "</", ">" and CR LF. The line end is written here and not by endLine, so the flush
    // check has to be repeated below.
    char* p = extend(name.size() + 5);
    *p++ = '<';
    *p++ = '/';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '>';
    *p++ = '\r';
    *p = '\n';
    if (m_buffer.size() >= kFlushAt)
        flush();
}

// The whole element with one growth of the buffer, and a plain text through
// here: the XAF 4.0 writer's instructions 2.7 % fewer (0.39 of 14.60 G for
// four runs of 100,000 lines).
void XmlDocument::plainValue(int depth, std::string_view name, std::string_view text)
{
    const auto tabs = static_cast<std::size_t>(depth > 0 ? depth : 0);
    // The 7 are "<", ">", "</", ">" and CR LF. Example: depth 2, a name of 4 and a text of 10
    // bytes take 2 + 8 + 10 + 7 = 27 bytes.
    char* p = extend(tabs + 2 * name.size() + text.size() + 7);
    std::memset(p, '\t', tabs);
    p += tabs;
    *p++ = '<';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '>';
    // An empty view may hold a null pointer, as the {} from emptyPair does, and memcpy must not be
    // given one even for zero bytes.
    if (!text.empty())
        std::memcpy(p, text.data(), text.size());
    p += text.size();
    *p++ = '<';
    *p++ = '/';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '>';
    *p++ = '\r';
    *p = '\n';
    if (m_buffer.size() >= kFlushAt)
        flush();
}

void XmlDocument::dateValue(int depth, std::string_view name, const CalendarDate& date)
{
    startValue(depth, name);
    appendDate(m_buffer, date);
    endValue(name);
}

void XmlDocument::centsValue(int depth, std::string_view name, std::int64_t cents)
{
    startValue(depth, name);
    appendCents(m_buffer, cents);
    endValue(name);
}

void XmlDocument::valueOrSelfClosing(int depth, std::string_view name, std::string_view text)
{
    if (!text.empty()) {
        value(depth, name, text);
        return;
    }
    startLine(depth);
    m_buffer += '<';
    m_buffer += name;
    m_buffer += "/>";
    endLine();
}

Status XmlDocument::status() const
{
    // A write error shows only once a flush has tried the write; lines still in the buffer are not
    // covered by a success here.
    if (m_failure)
        return *m_failure;
    return Status::success();
}

Status XmlDocument::commit()
{
    // The rest of the buffer has to reach the file before the rename. If that fails, the return
    // below keeps an incomplete document from replacing the target.
    flush();
    if (m_failure)
        return *m_failure;
    errno = 0;
    Status committed = m_out.commit();
    if (!committed) {
        m_failureNumber = errno;
        m_failure = committed.error();
    }
    return committed;
}

} // namespace tallyrin::exports
