/*
 * Checks the regex wrapper mostly through tables of patterns, subjects and expected results,
 * compiled by compileOrFail(). A match holds positions and needs the subject again to give its
 * text, so the tests write matches as "offset:text" to check both at once. Invalid patterns and
 * replacements come back as errors, while a search that finds nothing gives an empty result. The
 * last test gives each thread a copy of one compiled pattern.
 */
#include "platform/regex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tallyrin::regex;
using tallyrin::ErrorKind;

namespace {

Regex compileOrFail(std::string_view pattern, Options options = {})
{
    auto regex = Regex::compile(pattern, options);
    EXPECT_TRUE(regex.ok()) << pattern << ": " << (regex.ok() ? "" : regex.error().message);
    return regex.value();
}

// Every match of a findAll as "offset:text".
std::vector<std::string> describeAll(const Regex& regex, std::string_view subject)
{
    std::vector<std::string> out;
    for (const Match& m : regex.findAll(subject))
        out.push_back(std::to_string(m.offset()) + ":" + std::string(m.text(subject)));
    return out;
}

} // namespace

TEST(Regex, MatchesAndFinds)
{
    struct Case {
        const char* pattern;
        Options options;
        std::string subject;
        bool matches;
        bool whole;
        std::string first; // "offset:text", empty when none
    };
    // Offsets count bytes, not characters. The literals with \xFF are split because "c" is also a
    // hex digit and would otherwise be read as part of the escape.
    const Case cases[] = {
        { "^NL[0-9]{9}B[0-9]{2}$", {}, "NL123456789B01", true, true, "0:NL123456789B01" },
        { "^NL[0-9]{9}B[0-9]{2}$", {}, "NL123456789B0", false, false, "" },
        { "[0-9]{9}", {}, "NL123456789B01", true, false, "2:123456789" },
        { "btw", {}, "BTW-nummer", false, false, "" },
        { "btw", { .caseInsensitive = true }, "Het BTW-nummer", true, false, "4:BTW" },
        { "\xC3\xA9+", {}, "caf\xC3\xA9\xC3\xA9!", true, false, "3:\xC3\xA9\xC3\xA9" },
        { "^.$", {}, "\xE2\x82\xAC", true, true, "0:\xE2\x82\xAC" }, // one character, three bytes
        { "\\w+", { .caseInsensitive = true }, "\xC3\x89\xC3\xA9n", true, true, "0:\xC3\x89\xC3\xA9n" },
        { "^b", {}, "a\nb", false, false, "" },
        { "^b", { .multiline = true }, "a\nb", true, false, "2:b" },
        { "a.b", {}, "a\nb", false, false, "" },
        { "a.b", { .dotAll = true }, "a\nb", true, true, "0:a\nb" },
        { "c", {},
            "ab\xFF"
            "c",
            true, false, "3:c" }, // invalid UTF-8 before the match
        { "^c", {},
            "ab\xFF"
            "c",
            false, false, "" },
        { "c", {},
            "\xFF"
            "c",
            true, false, "1:c" },
        { "[a-z]+", {},
            "ab\xFF"
            "c",
            true, false, "0:ab" }, // no match crosses invalid bytes
        { "x", {}, "", false, false, "" },
        { "", {}, "", true, true, "0:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on \"" + c.subject + "\"");
        Regex regex = compileOrFail(c.pattern, c.options);
        EXPECT_EQ(regex.matches(c.subject), c.matches);
        // A match somewhere is not enough here: nine digits are found in "NL123456789B01", but the
        // letters around them keep it from being a whole match.
        EXPECT_EQ(regex.matchesWhole(c.subject), c.whole);
        auto found = regex.find(c.subject);
        // An empty match reads "0:" and no match reads "", so the two stay distinct.
        EXPECT_EQ(found ? std::to_string(found->offset()) + ":" + std::string(found->text(c.subject)) : "", c.first);
    }
}

TEST(Regex, GroupsAndStartOffset)
{
    Regex date = compileOrFail("(\\d{4})-(\\d{2})-(\\d{2})");
    EXPECT_EQ(date.groupCount(), 3u);
    const std::string subject = "van 2023-01-01 tot 2023-12-31";
    auto first = date.find(subject);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->text(subject, 1), "2023");
    EXPECT_EQ(first->text(subject, 3), "01");
    // The first date starts at 4 and is 10 long, so this search starts at 14, just past it, and
    // finds the second date at 19.
    auto second = date.find(subject, first->offset() + first->length());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->offset(), 19u);
    EXPECT_EQ(second->text(subject, 2), "12");
    // Offset 20 lies inside the second year: only "023" is left before the dash, too short for
    // four digits.
    EXPECT_FALSE(date.find(subject, 20).has_value());
    EXPECT_FALSE(date.find(subject, subject.size() + 5).has_value());

    Regex either = compileOrFail("(a)|(b)");
    auto b = either.find("b");
    ASSERT_TRUE(b.has_value());
    // Entry 0 is the whole match, so two groups make three entries, also when one of them took no
    // part.
    ASSERT_EQ(b->groups.size(), 3u);
    EXPECT_FALSE(b->groups[1].matched);
    EXPECT_EQ(b->text("b", 1), "");
    EXPECT_TRUE(b->groups[2].matched);
    EXPECT_EQ(b->text("b", 2), "b");
}

TEST(Regex, FindAllIncludingEmptyMatches)
{
    struct Case {
        const char* pattern;
        std::string subject;
        std::vector<std::string> expected;
    };
    // An empty match must not stall the search. With "x*" on "axxb" there is an empty match before
    // "a", then "xx" at 1, and empty ones at 3 and at the end. In the last case a non-empty match
    // is still found at the offset of the empty one before it.
    const Case cases[] = {
        { "\\d+", "a1b22c333", { "1:1", "3:22", "6:333" } },
        { "x*", "axxb", { "0:", "1:xx", "3:", "4:" } },
        { "",
            "\xE2\x82\xAC"
            "a",
            { "0:", "3:", "4:" } }, // never inside a character
        { "\\d+", "geen cijfers", {} },
        { "(?=a)|a", "aa", { "0:", "0:a", "1:", "1:a" } },
    };
    for (const Case& c : cases) {
        Regex regex = compileOrFail(c.pattern);
        EXPECT_EQ(describeAll(regex, c.subject), c.expected) << c.pattern << " on " << c.subject;
    }
}

TEST(Regex, Replace)
{
    struct Case {
        const char* pattern;
        std::string subject;
        std::string replacement;
        bool all;
        std::string expected;
    };
    // "$$" stands for a single dollar sign. The case with eight "x" grows from 8 bytes to 168, so
    // the result is far longer than its subject.
    const Case cases[] = {
        { "(\\d+)", "a1b22", "<$1>", true, "a<1>b<22>" },
        { "(\\d+)", "a1b22", "<$1>", false, "a<1>b22" },
        { "\\s+", "  veel   ruimte \t hier ", " ", true, " veel ruimte hier " },
        { "(?<jaar>\\d{4})(\\d{2})", "202312", "${jaar}-$2", true, "2023-12" },
        { "(a)|(b)", "ab", "[$1$2]", true, "[a][b]" }, // an unset group is empty
        { "x", "xxxxxxxx", "een lange vervanging ", true,
            std::string() +
                [] {
                    std::string s;
                    for (int i = 0; i < 8; ++i)
                        s += "een lange vervanging ";
                    return s;
                }() },
        { "q", "geen", "$$", true, "geen" },
        { "e", "geen", "$$", false, "g$en" },
    };
    for (const Case& c : cases) {
        Regex regex = compileOrFail(c.pattern);
        auto replaced = regex.replace(c.subject, c.replacement, c.all);
        ASSERT_TRUE(replaced.ok()) << c.pattern << ": " << replaced.error().message;
        EXPECT_EQ(replaced.value(), c.expected) << c.pattern;
    }

    Regex regex = compileOrFail("(a)");
    // The pattern has one group, so "$5" names a group that does not exist; unlike an unset group,
    // that is an error.
    auto bad = regex.replace("a", "$5");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, ErrorKind::Invalid);
    EXPECT_FALSE(bad.error().message.empty());
}

TEST(Regex, BadPatternsReportTheirOffset)
{
    // The offset is where compiling stopped: 4 for "(abc", the end of the pattern, but 2 for
    // "ab)", the stray parenthesis itself.
    const std::pair<const char*, std::int64_t> cases[] = {
        { "(abc", 4 },
        { "ab)", 2 },
        { "[a-", 3 },
        { "a{2,1}", 5 },
        { "\\", 1 },
        { "x**", 2 },
    };
    for (const auto& [pattern, offset] : cases) {
        auto regex = Regex::compile(pattern);
        ASSERT_FALSE(regex.ok()) << pattern;
        EXPECT_EQ(regex.error().kind, ErrorKind::Invalid) << pattern;
        EXPECT_EQ(regex.error().byteIndex, offset) << pattern;
        EXPECT_NE(regex.error().message.find(pattern), std::string::npos) << regex.error().message;
    }
}

TEST(Regex, CopiesWorkOnTheirOwnInWorkers)
{
    const Regex original = compileOrFail("(\\d+);(\\w+)");
    std::string subject;
    // Each line gives one match, since \w+ stops at the line break; group 2 of match 199 is
    // therefore "naam199".
    for (int i = 0; i < 200; ++i)
        subject += std::to_string(i) + ";naam" + std::to_string(i) + "\n";

    std::atomic<int> good { 0 };
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        // The copy is made in the capture, before the thread starts, so each worker searches with
        // its own Regex and shares only the subject and the counter.
        workers.emplace_back([&, copy = original]() {
            for (int round = 0; round < 20; ++round) {
                auto all = copy.findAll(subject);
                if (all.size() == 200 && all[199].text(subject, 2) == "naam199")
                    ++good;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    // Four workers with 20 rounds each make 80. The original is then used once more, after the
    // workers have finished with their copies.
    EXPECT_EQ(good.load(), 80);
    EXPECT_EQ(original.findAll(subject).size(), 200u);
}
