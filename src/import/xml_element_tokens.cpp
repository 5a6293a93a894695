#include "import/xml_element_tokens.h"

#include "import/word_loads.h"

#include <array>
#include <bit>
#include <cstring>

namespace tallyrin::import {

namespace {

constexpr std::string_view kNames[] = { "",
#define TALLYRIN_TOKEN_NAME(name) #name,
    TALLYRIN_XML_TOKENS(TALLYRIN_TOKEN_NAME)
#undef TALLYRIN_TOKEN_NAME
};
static_assert(std::size(kNames) == static_cast<std::size_t>(Tok::Count));

// Names are compared as up to five 8-byte words with bit 0x20 set in every byte:
// that folds "A" to "Z" onto "a" to "z" and leaves digits, "-", "." and ":" as
// they are. The token names hold letters and digits only, so no other name of
// an element can fold onto one of them.
static_assert(std::endian::native == std::endian::little, "names are folded as little-endian words");
constexpr std::size_t kWords = 5;
constexpr std::size_t kMaxName = kWords * 8;
constexpr std::size_t kSlots = 2048; // a power of two, well above twice the number of names
constexpr std::uint64_t kFold = 0x2020202020202020ULL;

struct Folded {
    std::array<std::uint64_t, kWords> words {};
    std::size_t length = 0;
};

constexpr std::uint64_t hashOf(const Folded& f)
{
    std::uint64_t h = f.length * 0x9E3779B97F4A7C15ULL;
    for (std::size_t w = 0; w * 8 < f.length; ++w)
        h = (h ^ f.words[w]) * 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 29);
}

constexpr Folded fold(std::string_view name)
{
    Folded f;
    f.length = name.size();
    for (std::size_t i = 0; i < name.size(); ++i)
        f.words[i / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i]) | 0x20) << (8 * (i % 8));
    return f;
}

struct Slot {
    Folded name;
    Tok token = Tok::Unknown;
};

struct NameTable {
    std::array<Slot, kSlots> slots {};

    constexpr NameTable()
    {
        for (std::size_t t = 1; t < std::size(kNames); ++t) {
            const Folded f = fold(kNames[t]);
            std::size_t i = hashOf(f) & (kSlots - 1);
            while (slots[i].token != Tok::Unknown) {
                if (slots[i].name.length == f.length && slots[i].name.words == f.words)
                    throw "two tokens with one name"; // stops the compile: the table is constinit
                i = (i + 1) & (kSlots - 1);
            }
            slots[i].name = f;
            slots[i].token = static_cast<Tok>(t);
        }
    }
};

constinit const NameTable kTable;

} // namespace

Tok elementToken(std::string_view name)
{
    const std::size_t length = name.size();
    if (length == 0 || length > kMaxName)
        return Tok::Unknown;
    Folded f;
    f.length = length;
    const std::size_t words = (length + 7) / 8;
    for (std::size_t w = 0; w < words; ++w) {
        const char* p = name.data() + 8 * w;
        const std::size_t n = length - 8 * w;
        f.words[w] = n >= 8 ? loadWord(p) | kFold : loadUpTo8(p, n) | (kFold >> (8 * (8 - n)));
    }
    std::size_t i = hashOf(f) & (kSlots - 1);
    for (;;) {
        const Slot& s = kTable.slots[i];
        if (s.token == Tok::Unknown)
            return Tok::Unknown;
        if (s.name.length == length) {
            std::size_t w = 0;
            while (w < words && s.name.words[w] == f.words[w])
                ++w;
            if (w == words)
                return s.token;
        }
        i = (i + 1) & (kSlots - 1);
    }
}

std::string_view tokenName(Tok token)
{
    return kNames[static_cast<std::size_t>(token)];
}

} // namespace tallyrin::import
