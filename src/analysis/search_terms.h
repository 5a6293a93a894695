#pragma once

// Matching of search terms: a term is found in a text that contains it, case
// ignored by full Unicode case folding (ICU's, so "ß" is found by "SS" and "Ș"
// by "ș"). The LIKE terms of the search-term analyses also take "%" as any run
// of characters and "_" as any one character of the folded text, as SQLite's
// LIKE '%' || term || '%' does; everything else matches only itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::analysis {

// Appends `text` with the ASCII letters in lower case.
void foldAsciiInto(std::string& out, std::string_view text);
// Appends `text` with full Unicode case folding; bytes that are not UTF-8
// stay as they are.
void foldCaseInto(std::string& out, std::string_view text);

inline bool isAscii(std::string_view text)
{
    unsigned char any = 0;
    for (unsigned char byte : text)
        any |= byte;
    return any < 0x80;
}

class ContainsLike {
public:
    explicit ContainsLike(std::string_view term);
    // `folded` is a text folded by foldCaseInto.
    bool operator()(std::string_view folded) const;

private:
    std::string m_term; // folded
    bool m_plain = true; // no wildcard: a substring search
};

// Finds which of many terms occur in a text in one pass over its bytes: an
// Aho-Corasick automaton over the folded bytes (a text beyond ASCII is folded
// by foldCaseInto before the pass). Literal: a term is a plain substring ("%"
// and "_" are characters like any other). Like: as ContainsLike; a term with
// wildcards is looked for by its longest literal run and then tested whole.
class TermMatcher {
public:
    enum class Mode { Literal, Like };

    // Above `maxTableEntries` transitions the terms are tested one by one.
    TermMatcher(const std::vector<std::string>& terms, Mode mode, std::size_t maxTableEntries = 4u << 20);

    // Starts a new set of hits: a term is reported once per set, however many
    // texts of the set contain it.
    void newSet();
    // Calls hit(i) for each term i found in `text` (not folded) and not yet
    // reported in the current set; the order of the calls is unspecified.
    template <class Hit> void scan(std::string_view text, Hit&& hit);

private:
    static constexpr std::uint32_t kOutput = 0x80000000u;

    bool verified(std::size_t term, std::string_view text);
    template <class Hit> void report(std::uint32_t state, std::string_view text, Hit& hit);

    Mode m_mode;
    std::vector<std::string> m_terms; // folded
    std::vector<ContainsLike> m_like; // Like mode: every term
    std::vector<bool> m_wild; // Like mode: the term has a wildcard
    std::vector<std::uint32_t> m_always; // terms without a literal run
    bool m_automaton = false;
    std::uint16_t m_class[256] {};
    std::uint32_t m_classes = 1;
    std::vector<std::uint32_t> m_next; // row offset of the next state, kOutput when it reports
    std::vector<std::uint32_t> m_ownFirst, m_ownCount, m_dict; // per state
    std::vector<std::uint32_t> m_own; // terms ending in a state
    std::vector<std::uint32_t> m_seen;
    std::uint32_t m_set = 1;
    std::string m_folded; // the text being scanned, folded on demand
    bool m_haveFolded = false;
};

template <class Hit> void TermMatcher::scan(std::string_view text, Hit&& hit)
{
    m_haveFolded = false;
    if (!isAscii(text)) {
        m_folded.clear();
        foldCaseInto(m_folded, text);
        m_haveFolded = true;
        text = m_folded;
    }
    for (std::uint32_t term : m_always) {
        if (m_seen[term] != m_set && verified(term, text)) {
            m_seen[term] = m_set;
            hit(static_cast<std::size_t>(term));
        }
    }
    if (!m_automaton) {
        for (std::size_t term = 0; term < m_terms.size(); ++term) {
            if (m_seen[term] != m_set && verified(term, text)) {
                m_seen[term] = m_set;
                hit(term);
            }
        }
        return;
    }
    const std::uint32_t* next = m_next.data();
    std::uint32_t row = 0;
    for (unsigned char byte : text) {
        const std::uint32_t to = next[row + m_class[byte]];
        row = to & ~kOutput;
        if (to & kOutput)
            report(row / m_classes, text, hit);
    }
}

template <class Hit> void TermMatcher::report(std::uint32_t state, std::string_view text, Hit& hit)
{
    for (std::uint32_t s = m_ownCount[state] ? state : m_dict[state]; s != UINT32_MAX; s = m_dict[s]) {
        for (std::uint32_t k = m_ownFirst[s]; k < m_ownFirst[s] + m_ownCount[s]; ++k) {
            const std::uint32_t term = m_own[k];
            if (m_seen[term] == m_set)
                continue;
            if (m_mode == Mode::Like && m_wild[term] && !verified(term, text))
                continue;
            m_seen[term] = m_set;
            hit(static_cast<std::size_t>(term));
        }
    }
}

} // namespace tallyrin::analysis
