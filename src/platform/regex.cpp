#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regex.h"

#include <pcre2.h>

#include <algorithm>

namespace tallyrin::regex {

namespace {

PCRE2_SPTR codeUnits(std::string_view text)
{
    // PCRE2 refuses a null subject, even an empty one.
    return reinterpret_cast<PCRE2_SPTR>(text.data() ? text.data() : "");
}

// A negative result means there is no text for the code or it did not fit; the number is then
// shown instead.
std::string errorText(int code)
{
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0)
        return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// The offset of the next character: UTF-8 continuation bytes are skipped.
std::size_t nextCharacter(std::string_view text, std::size_t at)
{
    // For "é", two bytes long, offset 0 goes to 1 and then past the continuation byte to 2. From
    // the end of the text the result is size + 1, which ends the loop in findAll.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

} // namespace

void Regex::CodeDeleter::operator()(pcre2_code* code) const
{
    pcre2_code_free(code);
}

void Regex::MatchDataDeleter::operator()(pcre2_match_data* data) const
{
    pcre2_match_data_free(data);
}

// The match data is sized for the pattern's groups, so m_code must be initialised before it. It is
// null when memory runs out, which compile tests.
Regex::Regex(std::string pattern, std::shared_ptr<pcre2_code> code)
    : m_pattern(std::move(pattern))
    , m_code(std::move(code))
    , m_matchData(pcre2_match_data_create_from_pattern(m_code.get(), nullptr))
{
}

// Goes through the main constructor, so the copy shares the code but gets match data of its own.
Regex::Regex(const Regex& other)
    : Regex(other.m_pattern, other.m_code)
{
}

Regex& Regex::operator=(const Regex& other)
{
    if (this != &other) {
        m_pattern = other.m_pattern;
        m_code = other.m_code;
        // The old block was sized for the old pattern's groups, so a new one is made from the code
        // just taken over.
        m_matchData.reset(pcre2_match_data_create_from_pattern(m_code.get(), nullptr));
    }
    return *this;
}

// A Regex that was moved from has given up its compiled code; assign to it before matching with it
// again.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

// The flags fix how each pattern reads text. PCRE2_MATCH_INVALID_UTF lets a subject with broken
// UTF-8 be searched where it would otherwise be refused; no match contains the broken bytes.
Result<Regex> Regex::compile(std::string_view pattern, Options options)
{
    // UCP: \\w, \\d, \\b and [[:alpha:]] know letters such as "é".
    uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (options.caseInsensitive)
        flags |= PCRE2_CASELESS;
    if (options.multiline)
        flags |= PCRE2_MULTILINE;
    if (options.dotAll)
        flags |= PCRE2_DOTALL;

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // The length is passed along, so the pattern needs no closing zero and may be part of a longer
    // text.
    pcre2_code* code = pcre2_compile(codeUnits(pattern), pattern.size(), flags, &errorCode, &errorOffset, nullptr);
    if (!code) {
        Error error = Error::make(ErrorKind::Invalid,
            "invalid regular expression \"" + std::string(pattern) + "\" at offset " + std::to_string(errorOffset)
                + ": " + errorText(errorCode));
        // byteIndex counts from 0 and column from 1: an error at offset 4 gives column 5.
        error.byteIndex = static_cast<std::int64_t>(errorOffset);
        error.column = static_cast<std::int64_t>(errorOffset) + 1;
        return error;
    }
    // JIT makes matching in loops several times faster; without it matching still works.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    // From here the shared pointer owns the code and frees it with the last copy.
    Regex regex(std::string(pattern), std::shared_ptr<pcre2_code>(code, CodeDeleter()));
    if (!regex.m_matchData)
        return Error::make(ErrorKind::Invalid, "out of memory for regular expression \"" + std::string(pattern) + "\"");
    return regex;
}

// Counts the capture groups of the pattern without the whole match, which is why currentMatch adds
// 1.
std::size_t Regex::groupCount() const
{
    uint32_t count = 0;
    pcre2_pattern_info(m_code.get(), PCRE2_INFO_CAPTURECOUNT, &count);
    return count;
}

// Returns the number of groups set, counted up to the highest one and with the whole match
// included, or a negative code. The full subject is passed along with from, so lookbehind and \b
// still see the text before it.
int Regex::run(std::string_view subject, std::size_t from, unsigned options) const
{
    // PCRE2 reports an offset past the end as an error; here it is simply no match. from equal to
    // the size is allowed, since an empty match can lie there.
    if (from > subject.size())
        return PCRE2_ERROR_NOMATCH;
    return pcre2_match(m_code.get(), codeUnits(subject), subject.size(), from, options, m_matchData.get(), nullptr);
}

// groups always has an entry for each group of the pattern. For "(a)|(b)" on "a", count is 2 and
// groups 3, so the entry for group 2 keeps its default.
Match Regex::currentMatch(int count) const
{
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_matchData.get());
    const std::size_t groups = groupCount() + 1;
    Match match;
    match.groups.resize(groups);
    for (std::size_t i = 0; i < groups && i < static_cast<std::size_t>(count); ++i) {
        PCRE2_SIZE start = ovector[2 * i];
        PCRE2_SIZE end = ovector[2 * i + 1];
        // A group skipped by the match is unset, as group 1 is when "(a)|(b)" matches "b". The
        // second test keeps end - start from wrapping around, as \K can put the start after the
        // end.
        if (start == PCRE2_UNSET || end < start)
            continue;
        match.groups[i] = Group { start, end - start, true };
    }
    return match;
}

bool Regex::matches(std::string_view subject) const
{
    // Errors during matching, such as a limit reached, are negative and count as no match.
    return run(subject, 0, 0) > 0;
}

bool Regex::matchesWhole(std::string_view subject) const
{
    // The end anchor belongs in the options: "a|ab" on "ab" then tries its second branch, while a
    // plain search would stop at "a" and its length would not fit.
    if (run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED) <= 0)
        return false;
    // With invalid UTF-8 in the subject, an anchored match may start after the
    // invalid bytes instead of at the start.
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_matchData.get());
    return ovector[0] == 0 && ovector[1] == subject.size();
}

std::optional<Match> Regex::find(std::string_view subject, std::size_t from) const
{
    int count = run(subject, from, 0);
    if (count <= 0)
        return std::nullopt;
    return currentMatch(count);
}

// Gathers matches from left to right without overlap. "a*" on "baa" gives an empty match at 0,
// "aa" at 1 and an empty match at 3; each empty one is followed by a second try at the same place,
// and only then by a step forward.
std::vector<Match> Regex::findAll(std::string_view subject) const
{
    std::vector<Match> found;
    std::size_t start = 0;
    uint32_t options = 0;
    while (start <= subject.size()) {
        int count = run(subject, start, options);
        if (count == PCRE2_ERROR_NOMATCH && options != 0) {
            // No non-empty match where the empty one was: go on one character further.
            start = nextCharacter(subject, start);
            options = 0;
            continue;
        }
        // Ends on a plain no match and on an error alike; the matches found so far are returned.
        if (count <= 0)
            break;
        Match match = currentMatch(count);
        const std::size_t end = match.offset() + match.length();
        // After an empty match, look for a non-empty one at the same place first.
        options = match.length() == 0 ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        // max keeps the search from moving back when a match ends before the place it was started
        // from.
        start = std::max(end, start);
        found.push_back(std::move(match));
    }
    return found;
}

// The replacement follows PCRE2's rules, so "$1" inserts group 1, and a group that took no part
// inserts nothing. Without a match the result is the subject unchanged.
Result<std::string> Regex::replace(std::string_view subject, std::string_view replacement, bool all) const
{
    uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    if (all)
        options |= PCRE2_SUBSTITUTE_GLOBAL;
    // A first guess: 10 bytes of subject and 3 of replacement give room for 29. Many replacements
    // can need more, which the second attempt provides.
    std::string output(subject.size() + replacement.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = output.size();
        int rc
            = pcre2_substitute(m_code.get(), codeUnits(subject), subject.size(), 0, options, m_matchData.get(), nullptr,
                codeUnits(replacement), replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
        if (rc >= 0) {
            // On success length leaves out the closing zero, so the string ends exactly after the
            // text.
            output.resize(length);
            return output;
        }
        if (rc != PCRE2_ERROR_NOMEMORY) {
            return Error::make(ErrorKind::Invalid,
                "cannot replace with \"" + std::string(replacement) + "\" for \"" + m_pattern + "\": " + errorText(rc));
        }
        output.assign(length, '\0'); // the length needed, told by OVERFLOW_LENGTH
    }
    return Error::make(ErrorKind::Invalid, "cannot replace for \"" + m_pattern + "\": output does not fit");
}

} // namespace tallyrin::regex
