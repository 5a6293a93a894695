/*
 * Checks how a mailto link is built: cleanToAscii drops characters, sHTMLproof percent-encodes a
 * listed set, and Create joins the address, subject and body. Cleaning comes before encoding, so
 * no dropped character shows up as an escape.
 */
#include "core/mailto_link.h"

#include <gtest/gtest.h>

namespace tallyrin {
namespace {

TEST(MailtoLink, EncodesTheListedCharactersOnly)
{
    // A percent sign is encoded too, even in text that already looks encoded: %20 becomes %2520.
    // The escapes added for other characters must not be encoded again, so "a b" gives a%20b.
    const std::pair<std::string, std::string> cases[] = {
        { "%20", "%2520" },
        { "a b", "a%20b" },
        { "line\nnext", "line%0Anext" },
        { "cr\r", "cr%0D" },
        { "Error: Tallyrin", "Error%3A%20Tallyrin" },
        { ";/?:@=&\"#|\\~", "%3B%2F%3F%3A%40%3D%26%22%23%7C%5C%7E" },
        { "%3A:", "%253A%3A" },
        // Tab, plus, comma, brackets and letters pass unchanged.
        { "\t+,<>[]{}^`'!*()$abcXYZ09-_.", "\t+,<>[]{}^`'!*()$abcXYZ09-_." },
        { "", "" },
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(MaitoLink::sHTMLproof(text), encoded) << text;
}

TEST(MailtoLink, BuildsTheLinkFromCleanedFields)
{
    MaitoLink link;
    link.email = "support@velmora.nl";
    link.subject = "Error: Tallyrin";
    link.body = "Regel : 12\r\nCaf\xc3\xa9 100%\n";
    EXPECT_EQ(link.Create(),
        "mailto:support@velmora.nl?SUBJECT=Error%3A%20Tallyrin&BODY=Regel%20%3A%2012%0D%0ACaf%20100%25%0A");

    // The address is cleaned, not encoded; a character outside ASCII is dropped.
    link.email = "h\xc3\xa9lp desk@velmora.nl";
    link.subject = "";
    link.body = "";
    EXPECT_EQ(link.Create(), "mailto:hlp desk@velmora.nl?SUBJECT=&BODY=");
}

TEST(MailtoLink, CleaningKeepsTabLineEndsAndPrintableAscii)
{
    using namespace std::string_literals;
    // The s suffix keeps the NUL and the z after it in the string. Byte 7F stays, although it is a
    // control character.
    EXPECT_EQ(cleanToAscii("a\tb\nc\rd\x01\x1f\x7f\xe2\x82\xac~\0z"s), "a\tb\nc\rd\x7f~z");
}

} // namespace
} // namespace tallyrin
