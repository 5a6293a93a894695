#pragma once

// Matching of search terms as SQLite's default LIKE '%' || term || '%' does it:
// ASCII letters in either case, "%" any run of characters, "_" any one
// character, everything else only itself. Texts are folded once per line and
// tested against every term.

#include <string>
#include <string_view>

namespace tallyrin::analysis {

// Appends `text` with the ASCII letters in lower case.
void foldAsciiInto(std::string& out, std::string_view text);

class ContainsLike {
public:
    explicit ContainsLike(std::string_view term);
    // `folded` is a text folded by foldAsciiInto.
    bool operator()(std::string_view folded) const;

private:
    std::string m_term; // folded
    bool m_plain = true; // no wildcard: a substring search
};

} // namespace tallyrin::analysis
