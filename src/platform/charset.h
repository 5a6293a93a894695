#pragma once

// Single-byte character sets known to the C library's iconv.

#include <array>
#include <optional>
#include <string>

namespace tallyrin::charset {

// The UTF-8 form of each byte 128 to 255 (index byte - 128) of the single-byte
// character set that iconv knows as `name`; an empty text for a byte the set
// leaves undefined. Nothing when iconv knows no such set, or when the set is
// not a single-byte one that keeps ASCII as it is (UTF-16, EBCDIC and the
// multi-byte sets of East Asia, for example).
std::optional<std::array<std::string, 128>> singleByteHighHalf(const std::string& name);

} // namespace tallyrin::charset
