#include "import/xml_element_tokens.h"

#include <array>
#include <cstring>

namespace tallyrin::import {

namespace {

constexpr std::string_view kNames[] = { "",
#define TALLYRIN_TOKEN_NAME(name) #name,
    TALLYRIN_XML_TOKENS(TALLYRIN_TOKEN_NAME)
#undef TALLYRIN_TOKEN_NAME
};
static_assert(std::size(kNames) == static_cast<std::size_t>(Tok::Count));

constexpr std::size_t kMaxName = 40;
constexpr std::size_t kSlots = 1024; // a power of two, well above twice the number of names

constexpr char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::uint32_t hashStep(std::uint32_t h, char c)
{
    return (h ^ static_cast<unsigned char>(c)) * 16777619u;
}

struct Slot {
    std::uint32_t hash = 0;
    std::uint8_t length = 0;
    Tok token = Tok::Unknown;
    std::array<char, kMaxName> name {};
};

// Open addressing over the lower-cased names.
struct NameTable {
    std::array<Slot, kSlots> slots {};

    constexpr NameTable()
    {
        for (std::size_t t = 1; t < std::size(kNames); ++t) {
            const std::string_view name = kNames[t];
            std::uint32_t h = 2166136261u;
            for (char c : name)
                h = hashStep(h, lower(c));
            std::size_t i = h & (kSlots - 1);
            while (slots[i].token != Tok::Unknown) {
                if (slots[i].hash == h && slots[i].length == name.size())
                    throw "two tokens with one name"; // stops the compile: the table is constinit
                i = (i + 1) & (kSlots - 1);
            }
            Slot& s = slots[i];
            s.hash = h;
            s.length = static_cast<std::uint8_t>(name.size());
            s.token = static_cast<Tok>(t);
            for (std::size_t k = 0; k < name.size(); ++k)
                s.name[k] = lower(name[k]);
        }
    }
};

constinit const NameTable kTable;

} // namespace

Tok elementToken(std::string_view name)
{
    if (name.empty() || name.size() > kMaxName)
        return Tok::Unknown;
    char buffer[kMaxName];
    std::uint32_t h = 2166136261u;
    for (std::size_t k = 0; k < name.size(); ++k) {
        const char c = lower(name[k]);
        buffer[k] = c;
        h = hashStep(h, c);
    }
    std::size_t i = h & (kSlots - 1);
    for (;;) {
        const Slot& s = kTable.slots[i];
        if (s.token == Tok::Unknown)
            return Tok::Unknown;
        if (s.hash == h && s.length == name.size() && std::memcmp(s.name.data(), buffer, name.size()) == 0)
            return s.token;
        i = (i + 1) & (kSlots - 1);
    }
}

std::string_view tokenName(Tok token)
{
    return kNames[static_cast<std::size_t>(token)];
}

} // namespace tallyrin::import
