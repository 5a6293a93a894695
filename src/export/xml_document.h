#pragma once

// The line writer of the XML auditfile writers. Every line is built whole in a
// buffer: tabs for its depth, then a start tag, an end tag, or a value between
// its tags, ending in CR LF. Values are escaped and encoded straight into the
// buffer: "&", the double quote, "<", ">", the apostrophe, LF and CR become
// references, characters that XML 1.0 forbids are dropped, a value that is no
// valid UTF-8 is read as Windows-1252, and in ISO-8859-1 documents characters
// outside Latin-1 are written as character references ("&#8364;").
//
// Lines go to a StagedOutputFile, so the target is only replaced by commit().
// The first failed write is kept: later lines are dropped, failed() turns true
// and status() returns the failure with the operating system's error number.

#include "export/staged_output_file.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::exports {

enum class XmlEncoding { Utf8, Latin1 };

// The first line of a document in each encoding.
inline constexpr std::string_view kLatin1Declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";
inline constexpr std::string_view kUtf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

struct CalendarDate;

// Appends `value` escaped and encoded as above.
void appendXmlText(std::string& out, std::string_view value, XmlEncoding encoding);

class XmlDocument {
public:
    static Result<XmlDocument> create(const std::filesystem::path& target, XmlEncoding encoding);

    // A line as it stands (declaration, root tag, fixed element lines).
    void line(std::string_view text);
    // "<name>" and "</name>" at `depth` tabs.
    void open(int depth, std::string_view name);
    void close(int depth, std::string_view name);
    // The value line "<name>value</name>", the value escaped ("always": also when empty).
    void value(int depth, std::string_view name, std::string_view text);
    // The value line, or nothing when the value is empty ("left out").
    void optionalValue(int depth, std::string_view name, std::string_view text)
    {
        if (!text.empty())
            value(depth, name, text);
    }
    // The value line, or "<name/>" when the value is empty ("self-closing").
    void valueOrSelfClosing(int depth, std::string_view name, std::string_view text);
    // "<name></name>" ("empty pair").
    void emptyPair(int depth, std::string_view name) { value(depth, name, {}); }
    // The value line with a value that needs no escaping (dates, numbers).
    void plainValue(int depth, std::string_view name, std::string_view text);
    // The value line of a date ("yyyy-mm-dd") or of a sum in cents ("12.34").
    void dateValue(int depth, std::string_view name, const CalendarDate& date);
    void centsValue(int depth, std::string_view name, std::int64_t cents);

    bool failed() const { return m_failure.has_value(); }
    // The first failure, or success.
    Status status() const;
    // The operating system's number of the first failure (0 when unknown).
    int failureNumber() const { return m_failureNumber; }
    // Bytes handed to the file so far, buffered ones included.
    std::uint64_t size() const { return m_out.size() + m_buffer.size(); }

    // Writes what is buffered, then closes the file and renames it onto the target.
    Status commit();

private:
    XmlDocument(StagedOutputFile out, XmlEncoding encoding);
    void startLine(int depth);
    // `bytes` more at the end of the buffer, to be written.
    char* extend(std::size_t bytes);
    // "<name>" at `depth` tabs and "</name>" with the line end, around a value.
    void startValue(int depth, std::string_view name);
    void endValue(std::string_view name);
    void endLine();
    void flush();

    StagedOutputFile m_out;
    XmlEncoding m_encoding;
    std::string m_buffer;
    std::optional<Error> m_failure;
    int m_failureNumber = 0;
};

} // namespace tallyrin::exports
