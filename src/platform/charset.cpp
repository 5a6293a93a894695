/*
 * Builds a table for the upper half of a single-byte character set by asking iconv about one byte
 * at a time. The lower half is tested first, which rejects sets that do not keep ASCII; then each
 * high byte is converted and stored, left empty or taken as proof of a multi-byte set.
 */
#include "platform/charset.h"

#include <cerrno>
#include <iconv.h>

namespace tallyrin::charset {

namespace {

class Converter {
public:
    explicit Converter(const std::string& from)
        : m_cd(iconv_open("UTF-8", from.c_str()))
    {
    }
    ~Converter()
    {
        // A failed iconv_open() returns -1, which must not be passed to iconv_close().
        if (ok())
            iconv_close(m_cd);
    }
    // The object owns its descriptor; a copy would close it a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    enum class Outcome { Converted, Undefined, Incomplete };

    // Converts the single byte `b` from a fresh state into `out`.
    Outcome convert(unsigned char b, std::string& out)
    {
        // Resets the shift state, so that no byte depends on the one converted before it.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char in[1] = { static_cast<char>(b) };
        char buffer[16];
        char* inPtr = in;
        std::size_t inLeft = 1;
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // EINVAL means the input ended inside a longer character; other errors count as undefined.
        if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return errno == EINVAL ? Outcome::Incomplete : Outcome::Undefined;
        // Flushes output a converter may hold back while it waits for a combining character.
        if (iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return Outcome::Undefined;
        out.assign(buffer, static_cast<std::size_t>(outPtr - buffer));
        return Outcome::Converted;
    }

private:
    iconv_t m_cd;
};

} // namespace

std::optional<std::array<std::string, 128>> singleByteHighHalf(const std::string& name)
{
    Converter converter(name);
    if (!converter.ok())
        return std::nullopt;
    std::string out;
    // Tab, line feed, carriage return and the printable ASCII characters stay themselves.
    for (unsigned b = 0; b < 0x80; ++b) {
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            continue;
        if (b == 0x7F)
            continue;
        if (converter.convert(static_cast<unsigned char>(b), out) != Converter::Outcome::Converted || out.size() != 1
            || static_cast<unsigned char>(out[0]) != b)
            return std::nullopt;
    }
    std::array<std::string, 128> high;
    for (unsigned b = 0x80; b < 0x100; ++b) {
        switch (converter.convert(static_cast<unsigned char>(b), out)) {
        case Converter::Outcome::Converted:
            // For ISO-8859-1, byte 0xE9 gives "é" at index 0xE9 - 0x80 = 105.
            high[b - 0x80] = out;
            break;
        case Converter::Outcome::Undefined:
            break;
        case Converter::Outcome::Incomplete: // the first byte of a longer character
            return std::nullopt;
        }
    }
    return high;
}

} // namespace tallyrin::charset
