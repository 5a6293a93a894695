#pragma once

#include "platform/result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace tallyrin::regex {

struct Options {
    bool caseInsensitive = false;
    bool multiline = false; // ^ and $ at every line
    bool dotAll = false; // . matches a line end too
};

// Byte offsets into the subject.
struct Group {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool matched = false; // false for an optional group that took no part
};

struct Match {
    std::vector<Group> groups; // [0] is the whole match

    std::size_t offset() const { return groups[0].offset; }
    std::size_t length() const { return groups[0].length; }
    // The text of a group; empty when it did not take part.
    std::string_view text(std::string_view subject, std::size_t group = 0) const
    {
        const Group& g = groups.at(group);
        return g.matched ? subject.substr(g.offset, g.length) : std::string_view();
    }
};

// A compiled UTF-8 pattern (PCRE2 syntax). Invalid UTF-8 in a subject never
// matches but is no error. One object is used by one thread at a time: it
// reuses its match data. A copy shares the compiled pattern and has match
// data of its own, so give each worker a copy.
class Regex {
public:
    static Result<Regex> compile(std::string_view pattern, Options options = {});

    Regex(const Regex& other);
    Regex& operator=(const Regex& other);
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    ~Regex();

    // Whether the pattern matches somewhere in the subject.
    bool matches(std::string_view subject) const;
    // Whether the pattern matches the whole subject.
    bool matchesWhole(std::string_view subject) const;
    // The first match at or after `from` (a byte offset).
    std::optional<Match> find(std::string_view subject, std::size_t from = 0) const;
    // Every match, left to right; an empty match does not repeat at one place.
    std::vector<Match> findAll(std::string_view subject) const;
    // Replaces the first or every match; "$1", "${name}" and "$$" in the replacement.
    Result<std::string> replace(std::string_view subject, std::string_view replacement, bool all = true) const;

    const std::string& pattern() const { return m_pattern; }
    std::size_t groupCount() const; // capture groups, not counting the whole match

private:
    struct CodeDeleter {
        void operator()(pcre2_real_code_8* code) const;
    };
    struct MatchDataDeleter {
        void operator()(pcre2_real_match_data_8* data) const;
    };

    Regex(std::string pattern, std::shared_ptr<pcre2_real_code_8> code);
    int run(std::string_view subject, std::size_t from, unsigned options) const;
    Match currentMatch(int count) const;

    std::string m_pattern;
    std::shared_ptr<pcre2_real_code_8> m_code;
    std::unique_ptr<pcre2_real_match_data_8, MatchDataDeleter> m_matchData;
};

} // namespace tallyrin::regex
