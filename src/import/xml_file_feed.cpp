#include "import/xml_file_feed.h"

#include "core/error_report.h"
#include "core/string_helpers.h"
#include "import/xml_byte_cleaning.h"
#include "platform/sax_reader.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tallyrin::import {

namespace {

namespace rows = ErrorModule::rows;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::size_t kHeadSize = 1024;

// expat's error numbers that the report explains.
constexpr int kSyntaxError = 2;
constexpr int kInvalidToken = 4;
constexpr int kTagMismatch = 7;

Error ioError(const std::filesystem::path& file, const std::string& what)
{
    return Error::make(ErrorKind::Io, what + ": " + file.string(), file.string());
}

} // namespace

std::string encodeBase64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16)
            | (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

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

std::vector<std::string> parseErrorRows(std::string_view typeCode, std::string_view software, int errorCode,
    std::string_view message, std::int64_t line, std::int64_t column, std::string_view excerpt)
{
    std::vector<std::string> out;
    out.push_back(std::string(rows::kReadType) + std::string(typeCode));
    out.push_back(std::string(rows::kSoftware) + std::string(software));
    out.emplace_back();
    out.push_back(std::string(rows::kErrorCode) + std::to_string(errorCode) + std::string(rows::kErrorArrow)
        + std::string(message));
    out.push_back(std::string(rows::kLineColumn) + std::to_string(line) + std::string(rows::kLineColumnSeparator)
        + std::to_string(column));
    out.emplace_back();
    out.emplace_back(rows::kFaultyLine);
    out.push_back(DECLenFUNCTIES::sCleanUFT8(excerpt));
    out.emplace_back();
    out.push_back(encodeBase64(excerpt));
    out.emplace_back();
    switch (errorCode) {
    case kSyntaxError:
        out.emplace_back(rows::kXmlSyntax);
        out.emplace_back();
        break;
    case kInvalidToken:
        out.emplace_back(rows::kXmlBadCharacter);
        out.emplace_back();
        break;
    case kTagMismatch:
        out.emplace_back(rows::kSourceCorrupt);
        out.emplace_back();
        break;
    default:
        break;
    }
    out.emplace_back(rows::kDashes);
    return out;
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
    const DeclaredEncoding encoding = declaredEncoding(std::string_view(head, headSize));
    std::string buffer(std::max<std::size_t>(run.options().chunkSize, 1), '\0');

    // The reader sees ASCII only once the XML declaration has begun, so it reads
    // every file as UTF-8 whatever encoding the file names; the texts are made
    // UTF-8 from the declared encoding when they are stored.
    SaxReaderOptions readerOptions;
    readerOptions.encoding = SaxEncoding::Utf8;
    SaxReader reader(parser, readerOptions);
    BlankedByteQueue queue;
    ByteCleaner cleaner(run.options().deleteSpecial);
    parser.attach(reader, queue, encoding);

    std::int64_t offset = 0; // file offset of the chunk in the buffer
    std::size_t chunkLength = 0; // bytes of the chunk in the buffer
    auto parseError = [&](const Error& error) -> Status {
        const std::string_view chunk(buffer.data(), chunkLength);
        const std::string_view excerpt = errorExcerpt(chunk, error.byteIndex - offset);
        for (const std::string& row : parseErrorRows(
                 run.typeCode(), run.software(), reader.errorCode(), error.message, error.line, error.column, excerpt))
            ErrorModule::AddERRORrow(row);
        ErrorModule::bIsError = true;
        Error reported = error;
        reported.file = file.string();
        reported.message
            = "Het bestand bevat een XML-fout (" + std::to_string(reader.errorCode()) + "): " + error.message;
        return reported;
    };
    auto fed = [&](const Status& status) -> Status {
        if (parser.failure())
            return *parser.failure();
        if (status.ok())
            return check ? check() : Status::success();
        if (status.error().kind == ErrorKind::Parse)
            return parseError(status.error());
        return status; // stopped by the check of the previous chunk
    };

    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (std::ferror(in.get()))
            return ioError(file, "Het bestand kan niet gelezen worden");
        if (got == 0)
            break;
        offset += static_cast<std::int64_t>(chunkLength);
        chunkLength = got;
        cleaner.clean(buffer.data(), got, offset, queue);
        if (Status status = fed(reader.feed(std::string_view(buffer.data(), got), false)); !status.ok())
            return status;
        if (got < buffer.size() && std::feof(in.get()))
            break;
    }
    return fed(reader.feed({}, true));
}

} // namespace tallyrin::import
