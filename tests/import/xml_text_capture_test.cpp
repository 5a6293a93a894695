// Element text as the import stores it: the bytes the cleaning blanked are put
// back exactly, whatever falls between them, and the text is made UTF-8 from the
// encoding the file declares.

#include "import/xaf3_parser.h"
#include "import/xaf4_parser.h"
#include "import/xml_byte_cleaning.h"
#include "import/xml_element_tokens.h"
#include "import/xml_file_feed.h"
#include "import/xml_parser_frame.h"
#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;
using tallyrin::testing::FinancialImport;

namespace {

// An XAF 3.2 file whose company name element is written as `nameElement`.
std::string withCompanyName(
    const std::string& declaration, const std::string& nameElement, const std::string& beforeName = {})
{
    // Nothing is put before the declaration, so an empty one gives a file without a question mark,
    // and the byte-order mark case can simply prepend its three bytes. What is passed as
    // beforeName lies ahead of the name in the same company: its blanked bytes must be passed over
    // without being put into the name.
    return declaration
        + "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\"><header><fiscalYear>2023</fiscalYear>"
          "</header><company><companyIdent>C1</companyIdent>"
        + beforeName + nameElement + "</company></auditfile>";
}

// Besides naming the encoding, the declaration holds the first question mark, from which on the
// cleaner blanks and queues bytes of 128 and up.
const std::string kUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The file is raw bytes, which may mix encodings or contradict the declaration; the stored text is
// what the database must hold, in UTF-8.
struct TextCase {
    const char* what;
    std::string file;
    bool deleteSpecial;
    std::string stored;
};

std::vector<TextCase> textCases()
{
    // Some literals are split because a hex escape swallows the hex digits after it: "\xF3"
    // followed directly by "d" would be read as one escape. In the case of deleted special
    // characters the length is kept per byte, not per letter: "é" gives two spaces, the blank
    // after it stays and "&" gives one more, hence four spaces before "amp;". A reference such as
    // "&#233;" reaches the text as UTF-8 from the reader and must not be decoded a second time
    // beside a raw E9.
    return {
        { "UTF-8 as declared", withCompanyName(kUtf8, "<companyName>Café Noël</companyName>"), false, "Café Noël" },
        { "Windows-1252 bytes in a file that says UTF-8",
            withCompanyName(kUtf8, "<companyName>Caf\xE9 \x80 5</companyName>"), false, "Café € 5" },
        { "a character reference beside ISO-8859-1 bytes",
            withCompanyName("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "<companyName>&#233;\xE9</companyName>"),
            false, "éé" },
        { "ISO-8859-1 as declared",
            withCompanyName("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "<companyName>Gar\xE7on</companyName>"),
            false, "Garçon" },
        { "Windows-1252 as declared",
            withCompanyName(
                "<?xml version='1.0' encoding='windows-1252'?>", "<companyName>\x93Prijs\x94 \x80</companyName>"),
            false, "\xE2\x80\x9CPrijs\xE2\x80\x9D \xE2\x82\xAC" },
        { "a byte-order mark before the declaration",
            "\xEF\xBB\xBF" + withCompanyName(kUtf8, "<companyName>Zoë</companyName>"), false, "Zoë" },
        { "no question mark: nothing is blanked", withCompanyName("", "<companyName>Zoë</companyName>"), false, "Zoë" },
        { "line ends and references between accented letters",
            withCompanyName(kUtf8, "<companyName>Ré\r\nsumé &amp; é&#233;è</companyName>"), false, "Ré\nsumé & ééè" },
        { "accents in markup and comments before the text do not shift it",
            withCompanyName(kUtf8, "<companyName lang=\"ü\">Zoë<!-- ñ --> Ärger</companyName>",
                "<!-- Ōmega --><taxRegIdent x=\"é\">É</taxRegIdent>"),
            false, "Zoë Ärger" },
        { "special characters deleted: same length, spaces in their place",
            withCompanyName(kUtf8, "<companyName>Café &amp; Co/1#*</companyName>"), true, "Caf    amp; Co 1  " },
        { "a stray Windows-1252 byte beside UTF-8 letters",
            withCompanyName(kUtf8, "<companyName>Café Ren\xE9 \x80 5</companyName>"), false, "Café René € 5" },
        { "a UTF-8 letter cut by a stray byte", withCompanyName(kUtf8, "<companyName>\xC3\xC3\xA9t\xE9</companyName>"),
            false, "Ãét" + std::string("é") },
        { "ISO-8859-15 as declared",
            withCompanyName("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>",
                "<companyName>Prijs \xA4"
                "5 \xA6oe \xBCuvre</companyName>"),
            false, "Prijs €5 Šoe Œuvre" },
        { "Windows-1250 as declared",
            withCompanyName("<?xml version=\"1.0\" encoding=\"windows-1250\"?>",
                "<companyName>\xA3\xF3"
                "d\x9F &#233;</companyName>"),
            false, "Łódź é" },
        { "IBM850 as declared",
            withCompanyName(
                "<?xml version=\"1.0\" encoding=\"IBM850\"?>", "<companyName>Ni\xA4o Caf\x82</companyName>"),
            false, "Niño Café" },
        { "an unknown encoding reads as UTF-8 with Windows-1252 for the other bytes",
            withCompanyName(
                "<?xml version=\"1.0\" encoding=\"x-onbekend\"?>", "<companyName>Zoë Ren\xE9</companyName>"),
            false, "Zoë René" },
        { "control bytes 14 to 31 become spaces",
            withCompanyName(kUtf8,
                "<companyName>A\x1B"
                "B\x1F"
                "C</companyName>"),
            false, "A B C" },
    };
}

TEST(TextCapture, StoresTheTextOfTheFileAsUtf8AtEveryChunkSize)
{
    for (const TextCase& c : textCases()) {
        // Small chunks put cuts inside tags, references and letters: size 1 separates the bytes of
        // each letter, while 2 and 3 cut a three-byte "€" at different places depending on where
        // it starts. The offsets of the blanked bytes must go on counting over these cuts.
        for (std::size_t chunk :
            { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 3 }, std::size_t { 5 }, std::size_t { 5'000'000 } }) {
            SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk));
            // A new import for each size keeps Algemeen at one row; the comparison below would
            // fail on rows left by an earlier run.
            FinancialImport import;
            const std::string file = import.writeInput("t.xaf", c.file);
            XmlImportOptions options;
            options.chunkSize = chunk;
            options.deleteSpecial = c.deleteSpecial;
            const Status read = import.read({ file }, "30", options);
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_EQ(import.rows("SELECT companyName FROM Algemeen"), (std::vector<std::string> { c.stored }));
        }
    }
}

TEST(ByteCleaner, BlanksAndQueuesBytesOnlyAfterTheFirstQuestionMark)
{
    // Each queued pair is the offset counted from the start of the input and the byte that is to
    // be put back there.
    struct Case {
        const char* what;
        std::string input;
        bool deleteSpecial;
        std::string output;
        std::vector<std::pair<std::int64_t, char>> queued;
    };
    // In the first input the question mark is at offset 6 and E9 at 7, so E9 is queued while the
    // EF BB BF at the start stays as it is. Byte 10 hex becomes a space even before the question
    // mark and is not queued, so it is lost for good. With special characters deleted, the queue
    // holds spaces instead of the old bytes, and putting them back changes nothing.
    const std::vector<Case> cases = {
        { "before the question mark only control bytes change", "\xEF\xBB\xBF\x10&<?\xE9&", false, "\xEF\xBB\xBF &<? &",
            { { 7, '\xE9' } } },
        { "special characters deleted", "?a\xC3\xA9&b", true, "?a   b", { { 2, ' ' }, { 3, ' ' }, { 4, ' ' } } },
        { "tab, line feed, return and other low bytes pass", "?\t\n\r\x01\x0C\x0E", false, "?\t\n\r\x01\x0C ", {} },
        { "no question mark at all", "<a>\xC3\xA9&amp;</a>", true, "<a>\xC3\xA9&amp;</a>", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BlankedByte> blanked;
        ByteCleaner cleaner(c.deleteSpecial);
        // The cleaner works in place, so it gets a copy and the case keeps its input.
        std::string bytes = c.input;
        // Cleaned in two pieces, as two chunks of one file.
        const std::size_t half = bytes.size() / 2;
        // The cleaner must remember between the calls that the question mark has passed. In
        // "?a\xC3\xA9&b" the cut falls after three bytes: the second piece has no question mark,
        // yet its A9 must still be blanked, and at offset 3, not 0. That is why the second call is
        // told where its piece begins.
        cleaner.clean(bytes.data(), half, 0, blanked);
        cleaner.clean(bytes.data() + half, bytes.size() - half, static_cast<std::int64_t>(half), blanked);
        EXPECT_EQ(bytes, c.output);
        std::vector<std::pair<std::int64_t, char>> queued;
        for (const BlankedByte& b : blanked)
            queued.emplace_back(b.offset(), b.byte());
        EXPECT_EQ(queued, c.queued);
    }
}

// Text is passed over a word at a time; every byte, wherever it lies in a word
// and at either end of a piece, is cleaned as when looked at alone.
TEST(ByteCleaner, CleansAsByteByByteWhereverTheBytesLie)
{
    // The plain model to compare with. It knows nothing of the question mark, so it must be given
    // just the bytes after it, together with the offset of the first of them.
    auto byteByByte = [](std::string bytes, bool deleteSpecial, std::int64_t offset,
                          std::vector<std::pair<std::int64_t, char>>& queued) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b >= 14 && b <= 31) {
                bytes[i] = ' ';
            } else if (b >= 128 || (b == '&' && deleteSpecial)) {
                // The old byte has to be queued before the next line overwrites it.
                queued.emplace_back(offset + static_cast<std::int64_t>(i), deleteSpecial ? ' ' : bytes[i]);
                bytes[i] = ' ';
            }
        }
        return bytes;
    };
    // The seed is fixed and the output of this generator is laid down by the C++ standard, so a
    // failing round fails again in the same way.
    std::mt19937 random(12345);
    auto next = [&random] { return static_cast<std::size_t>(random()); };
    // Mostly plain text, with each kind of byte the cleaning changes, and bytes
    // next to those kinds (13, 32, 127, "%", "'").
    const std::string kinds = std::string("\x0E\x1F\x80\xFF&\x0D\x20\x7F%'\t\n\x01", 13);
    // `text` (after its first "?") cleaned in two pieces cut at `cut`.
    auto check = [&](const std::string& text, bool deleteSpecial, std::size_t cut) {
        std::vector<std::pair<std::int64_t, char>> expectedQueue;
        // The leading "?" is taken off for the model and put back afterwards; offset 1 makes the
        // model's positions agree with those of the whole text.
        const std::string expected = "?" + byteByByte(text.substr(1), deleteSpecial, 1, expectedQueue);
        ByteCleaner cleaner(deleteSpecial);
        std::vector<BlankedByte> blanked;
        std::string bytes = text;
        // With a cut of 0 the first piece is empty and the question mark comes with the second;
        // with a cut at the full length the second is empty. Both must work.
        cleaner.clean(bytes.data(), cut, 0, blanked);
        cleaner.clean(bytes.data() + cut, bytes.size() - cut, static_cast<std::int64_t>(cut), blanked);
        // A failure here leaves the lambda, not the test, so the loops below go on with the next
        // text.
        ASSERT_EQ(bytes, expected);
        std::vector<std::pair<std::int64_t, char>> queued;
        for (const BlankedByte& b : blanked)
            queued.emplace_back(b.offset(), b.byte());
        ASSERT_EQ(queued, expectedQueue);
    };
    for (const bool deleteSpecial : { false, true }) {
        for (int round = 0; round < 200; ++round) {
            std::string text = "?";
            // Lengths run from 0 to 99, so texts shorter than a word and lengths that leave a
            // remainder both occur. About one byte in four is then taken from the special kinds.
            const std::size_t size = next() % 100;
            for (std::size_t i = 0; i < size; ++i)
                text += next() % 4 == 0 ? kinds[next() % kinds.size()] : static_cast<char>('a' + next() % 26);
            SCOPED_TRACE(round);
            // The remainder by size plus one allows each cut from before the first byte to after
            // the last.
            check(text, deleteSpecial, next() % (text.size() + 1));
        }
        // Long plain text with one of those bytes at every place of a stretch
        // longer than the blocks it is passed over in.
        for (const char kind : kinds) {
            // The byte moves over positions 1 to 48 of an 81-byte text, position 0 being the
            // question mark. It so meets each place in a block of 16 bytes three times, with plain
            // text on both sides.
            for (std::size_t at = 0; at < 48; ++at) {
                std::string text = "?" + std::string(80, 'b');
                text[1 + at] = kind;
                SCOPED_TRACE(::testing::Message() << "byte " << static_cast<int>(kind) << " at " << at);
                // The last 0, 1 or 2 bytes form the second piece, so the length of the first
                // varies between 81, 80 and 79 and its end does not always lie at the same place
                // in a word.
                check(text, deleteSpecial, text.size() - at % 3);
            }
        }
    }
}

TEST(BlankedByteQueue, DropsStaleEntriesAndPopsInOrder)
{
    BlankedByteQueue queue;
    // Offsets are the even numbers 0 to 19998, pushed in rising order, as the positions of a file
    // come in.
    for (int i = 0; i < 10000; ++i)
        queue.push(i * 2, static_cast<char>('a' + i % 26));
    // Takes away 0 to 8998, which is 4500 entries, and leaves 5500. The limit itself is not
    // dropped: 9000 is the new front.
    queue.dropBefore(9000);
    ASSERT_EQ(queue.size(), 5500u);
    EXPECT_EQ(queue.front().offset(), 9000);
    queue.pop();
    EXPECT_EQ(queue.front().offset(), 9002);
    queue.push(20001, 'z'); // appended after a compaction keeps the order
    // The largest of the first offsets is 19998, so just the entry added at 20001 remains.
    queue.dropBefore(20000);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.front().byte(), 'z');
    queue.pop();
    EXPECT_TRUE(queue.empty());
}

TEST(DeclaredEncoding, ReadsTheNameFromTheXmlDeclaration)
{
    struct Case {
        std::string head;
        std::string name;
    };
    // Quotes may be single or double, with blanks around the equals sign, and a byte-order mark
    // may come first. An encoding attribute of a later element does not count. A declaration that
    // breaks off within the name gives no name at all, rather than the part that was there.
    for (const Case& c : { Case { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "UTF-8" },
             Case { "<?xml version=\"1.0\" encoding = 'iso-8859-1' ?>", "iso-8859-1" },
             Case { "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"Windows-1252\"?>", "Windows-1252" },
             Case { "<?xml version=\"1.0\"?><a encoding=\"latin1\"/>", "" },
             Case { "<?xml version=\"1.0\" encoding=\"ISO-8859-15", "" }, Case { "<auditfile>", "" } }) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(declaredEncodingName(c.head), c.name);
    }
}

TEST(TextDecoding, ChosenByTheDeclaredName)
{
    struct Case {
        std::string name;
        bool known;
        bool utf8;
    };
    // Case does not matter in a name. No name counts as UTF-8, and so does US-ASCII, whose bytes
    // mean the same in UTF-8. A known name followed by slashes and a suffix, or one shaped like a
    // path, is refused as unknown instead of being cut down to something known.
    for (const Case& c : { Case { "", true, true }, Case { "utf-8", true, true }, Case { "US-ASCII", true, true },
             Case { "ISO-8859-1", true, false }, Case { "cp1252", true, false }, Case { "ISO-8859-15", true, false },
             Case { "IBM850", true, false }, Case { "x-onbekend", false, false },
             Case { "UTF-16", false, false }, // not ASCII as it is
             Case { "SHIFT_JIS", false, false }, // characters of two bytes
             Case { "ISO-8859-15//IGNORE", false, false }, Case { "../gconv", false, false } }) {
        SCOPED_TRACE(c.name);
        const std::optional<TextDecoding> decoding = TextDecoding::forName(c.name);
        ASSERT_EQ(decoding.has_value(), c.known);
        // An unknown name gives an empty optional, which must not be dereferenced.
        if (decoding) {
            EXPECT_EQ(decoding->utf8(), c.utf8);
        }
    }
}

TEST(ParserFrame, AnUnknownEncodingIsNamedInTheReport)
{
    FinancialImport import;
    const std::string file = import.writeInput("t.xaf",
        withCompanyName("<?xml version=\"1.0\" encoding=\"x-klingon\"?>", "<companyName>Qo\xE9</companyName>"));
    // An unknown encoding is no failure: the import goes on, and E9, not being valid UTF-8 here,
    // is read as Windows-1252 "é".
    const Status read = import.read({ file }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(import.rows("SELECT companyName FROM Algemeen"), (std::vector<std::string> { "Qoé" }));
    const std::vector<std::string>& report = import.report();
    const auto named = std::find_if(report.begin(), report.end(),
        [](const std::string& row) { return row.find("\"x-klingon\"") != std::string::npos; });
    // Must stop the test when no row names the encoding, since the next check dereferences the
    // iterator.
    ASSERT_NE(named, report.end());
    EXPECT_NE(named->find("Onbekende tekenset"), std::string::npos) << *named;
    // Compares the whole row, so the padding before the colon and the full path as passed to the
    // import both count.
    EXPECT_TRUE(std::find(report.begin(), report.end(), "Bestand               : " + file) != report.end());
}

// CustomersSupplier and customerSupplier are separate tokens that differ by an "s", not just by
// case. Of "a:b:trLine" the prefix "a:" goes and "b:trLine" is left, which is no token.
TEST(ElementTokens, IgnoreCaseAndLoseOnlyTheFirstPrefix)
{
    EXPECT_EQ(elementToken("ledgerAccount"), Tok::ledgerAccount);
    EXPECT_EQ(elementToken("LEDGERACCOUNT"), Tok::ledgerAccount);
    EXPECT_EQ(elementToken("CustomersSupplier"), Tok::CustomersSupplier);
    EXPECT_EQ(elementToken("customerSupplier"), Tok::customerSupplier);
    EXPECT_EQ(elementToken("ledgerAccounts"), Tok::Unknown);
    EXPECT_EQ(elementToken(""), Tok::Unknown);
    EXPECT_EQ(elementToken(withoutPrefix("xaf:trLine")), Tok::trLine);
    EXPECT_EQ(elementToken(withoutPrefix("a:b:trLine")), Tok::Unknown);
    EXPECT_EQ(withoutPrefix(":nr"), "nr");
    EXPECT_EQ(withoutPrefix("ns:"), "");
    EXPECT_EQ(withoutPrefix("nr"), "nr");
    // Goes from token to name and back. Two tokens whose names differed only in case would fail
    // here, because a lookup can return just one of them.
    for (int t = 1; t < static_cast<int>(Tok::Count); ++t)
        EXPECT_EQ(elementToken(tokenName(static_cast<Tok>(t))), static_cast<Tok>(t)) << tokenName(static_cast<Tok>(t));
}

// Every byte of a name counts, whatever its place in the name's words, and the
// bytes after the name in memory do not.
TEST(ElementTokens, EveryByteOfTheNameAndNoneAfterIt)
{
    for (int t = 1; t < static_cast<int>(Tok::Count); ++t) {
        const Tok token = static_cast<Tok>(t);
        const std::string name(tokenName(token));
        for (std::size_t i = 0; i < name.size(); ++i) {
            std::string changed = name;
            // Puts in a byte that certainly differs, even when the name has an underscore there.
            // The two signs differ in more than the case bit, so a comparison that ignores that
            // bit cannot take them for equal.
            changed[i] = changed[i] == '_' ? '-' : '_';
            EXPECT_NE(elementToken(changed), token) << changed;
            changed[i] = static_cast<char>(name[i] ^ 0x20); // the other case of a letter
            // Flipping the bit gives the other case for letters only; for a digit or another sign
            // it gives an unrelated byte, about which nothing is checked. The cast is needed
            // because isalpha is undefined for negative values.
            if (std::isalpha(static_cast<unsigned char>(name[i]))) {
                EXPECT_EQ(elementToken(changed), token) << changed;
            }
        }
        // The view ends at the name, but readable letters follow it in memory, so a lookup that
        // reads whole words without masking off the rest would give another result. One byte more,
        // the "X", must already make the name unknown.
        const std::string longer = name + "Xtra" + name;
        EXPECT_EQ(elementToken(std::string_view(longer).substr(0, name.size())), token) << name;
        EXPECT_EQ(elementToken(std::string_view(longer).substr(0, name.size() + 1)), Tok::Unknown) << name;
    }
    // A name of the most bytes a token has, and one more.
    EXPECT_EQ(elementToken(std::string(41, 'a')), Tok::Unknown);
    EXPECT_EQ(elementToken(std::string(40, 'a')), Tok::Unknown);
}

// A name is looked up as elementToken does whatever the guess from the name
// before: one that differs from the guessed name in one byte, in case or in
// length gets its own token, and the same bytes elsewhere in memory the guess.
TEST(ElementTokens, GuessedFromTheNameBeforeAsLookedUp)
{
    // One guesser serves the whole test because it carries state from name to name; a new one for
    // each check would have nothing to guess from.
    ElementTokenGuesser tokens;
    const auto check = [&](std::string_view name) { EXPECT_EQ(tokens(name), elementToken(name)) << name; };
    for (int t = 1; t < static_cast<int>(Tok::Count); ++t) {
        const std::string name(tokenName(static_cast<Tok>(t)));
        const std::string longer = name + "Xtra";
        // The unchanged name is among the variants, so a right guess is tested as well as wrong
        // ones that are longer, shorter, empty or altered in one byte.
        std::vector<std::string> variants = { name, longer, name.substr(0, name.size() - 1), "", "ledgerAccounts" };
        for (std::size_t i = 0; i < name.size(); ++i) {
            std::string changed = name;
            changed[i] = changed[i] == '_' ? '-' : '_';
            variants.push_back(changed);
            changed[i] = static_cast<char>(name[i] ^ 0x20);
            variants.push_back(changed);
        }
        for (const std::string& variant : variants) {
            // The first pair shows the guesser that the name follows "ligne". After the second
            // "ligne" it therefore expects that name and is given the variant instead, which must
            // still get the token of a full lookup.
            check("ligne");
            check(name);
            check("ligne");
            check(variant);
        }
        check("ligne");
        check(std::string_view(longer).substr(0, name.size()));
    }
}

// A parser whose step fails at the element "boom".
class ThrowingParser final : public XmlParserFrame {
public:
    ThrowingParser(ImportRun& run, RowSink& rows)
        : XmlParserFrame(run, rows)
    {
    }
    // Raised before the step can throw, so the end tag that fails is counted too.
    int ends = 0;

private:
    void onStart(Tok, const SaxAttributes&) override { }
    void onEnd(Tok token) override
    {
        ++ends;
        if (token == Tok::Unknown && text() == "boom")
            throw std::runtime_error("kapot");
    }
};

// Drops each record, so a parser can run without a database.
class NoRows final : public RowSink {
public:
    void insert(const Record&) override { }
};

TEST(ParserFrame, AFailingStepStopsTheParseAndIsReturned)
{
    tallyrin::testing::TempDir dir;
    const std::string file = dir.file("x.xml");
    tallyrin::testing::writeFile(file, "<?xml version=\"1.0\"?><a><b>boom</b><c>never</c></a>");
    JobContext job;
    XmlImportOptions options;
    ImportRun run(options, "30", job);
    NoRows rows;
    ThrowingParser parser(run, rows);
    // The exception must not leave this call: it comes back as a status of kind Invalid that
    // carries the text of the exception.
    const Status fed = feedXmlFile(file, parser, run, {});
    ASSERT_FALSE(fed.ok());
    EXPECT_EQ(fed.error().kind, ErrorKind::Invalid);
    EXPECT_NE(fed.error().message.find("kapot"), std::string::npos) << fed.error().message;
    // End tags come in the order b, c, a. The step fails at b, and a parser that went on with the
    // rest of the bytes it already had would count further.
    EXPECT_EQ(parser.ends, 1);
}

// A part of a split set whose relations and opening balance are full of accented
// letters: every one of their bytes is blanked and queued.
std::string accentedPart(const std::string& version)
{
    std::string relations;
    std::string lines;
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        relations += "<customerSupplier><custSupID>R" + n
            + "</custSupID><custSupName>Ærø Økonomi Ñandú Çà Ëï Ōō</custSupName></customerSupplier>\n";
        lines += "<obLine><nr>" + n
            + "</nr><accID>1000</accID><desc>Période écoulée à Zürich, Ålesund, Øresund, Ærø</desc>"
            + "<amnt>1.00</amnt><amntTp>D</amntTp></obLine>\n";
    }
    return kUtf8 + "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/" + version
        + "\"><header><fiscalYear>2023</fiscalYear></header><company><companyIdent>C1</companyIdent>"
          "<customersSuppliers>\n"
        + relations + "</customersSuppliers><openingBalance><opBalDate>2023-01-01</opBalDate>\n" + lines
        + "</openingBalance><transactions/></company></auditfile>";
}

TEST(ParserFrame, BlankedBytesStayBoundedByTheChunkWhateverIsSkipped)
{
    struct Case {
        const char* what;
        std::string version;
        bool laterPart;
        bool checkRelations;
    };
    // The skipping cases matter most: the bytes of a skipped section are queued like others, but
    // no text is taken from it, so they would pile up if reading text were the one thing that
    // removed them.
    const std::vector<Case> cases = {
        { "first part, everything read", "3.2", false, false },
        { "later part, relations read, opening balance skipped", "3.2", true, true },
        { "later part, relations and opening balance skipped", "3.2", true, false },
        { "XAF 4, later part, relations and opening balance skipped", "4.0", true, false },
    };
    constexpr std::size_t kChunk = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tallyrin::testing::TempDir dir;
        const std::string file = dir.file("part.xaf");
        tallyrin::testing::writeFile(file, accentedPart(c.version));
        JobContext job;
        XmlImportOptions options;
        options.chunkSize = kChunk;
        // The bound checked below leaves room for two chunks, so reading ahead is turned off for
        // this measurement.
        options.readAhead = false;
        options.checkRelations = c.checkRelations;
        // The version code and the parser class chosen below must match: "40" with XMLxaf4, "30"
        // with XMLxaf3.
        ImportRun run(options, c.version == "4.0" ? "40" : "30", job);
        // Has to be set before the file is fed, because it decides what the parser skips.
        run.laterPart = c.laterPart;
        NoRows rows;
        std::unique_ptr<XmlParserFrame> parser;
        if (c.version == "4.0")
            parser = std::make_unique<XMLxaf4>(run, rows);
        else
            parser = std::make_unique<XMLxaf3>(run, rows);
        const Status fed = feedXmlFile(file, *parser, run, {});
        ASSERT_TRUE(fed.ok()) << fed.error().message;
        // Shows that the parser came to the end of the document, so the peak covers the skipped
        // sections and what follows them.
        EXPECT_TRUE(parser->endTagSeen());
        // The file blanks far more bytes than this; what waits is one trim's worth and a chunk or two.
        EXPECT_LE(parser->blankedBytes().peakHeld(), XmlParserFrame::kQueueTrimSize + 2 * kChunk);
    }
}

TEST(TextDecoding, MakesRestoredBytesUtf8)
{
    struct Case {
        const char* what;
        std::string text;
        // Positions in the text of the bytes that were put back from the queue. The other bytes
        // come from the XML reader and are UTF-8 already.
        std::vector<std::uint32_t> restored;
        std::string encoding;
        std::string out;
    };
    // Restored bytes are judged apart from the reader's. In C3 C3 A9 with just the first restored,
    // that byte must not join what follows: it becomes "Ã" and the reader's "é" stays. Under
    // ISO-8859-1, C3 A9 gives "Ã©" when both are restored, but remains "é" when it came from the
    // reader. ED A0 80 has the shape of a UTF-8 letter but encodes a surrogate, so each byte is
    // read as Windows-1252: "í", a no-break space and "€".
    const std::vector<Case> cases = {
        { "valid UTF-8", "a\xC3\xA9", { 1, 2 }, "UTF-8", "aé" },
        { "a stray byte beside a valid letter", "\xC3\xA9\xE9", { 0, 1, 2 }, "UTF-8", "éé" },
        { "a surrogate is no valid UTF-8", "\xED\xA0\x80", { 0, 1, 2 }, "UTF-8", "í\xC2\xA0€" },
        { "restored letters beside the reader's", "\xC3\xA9x\xC3\xA9", { 3, 4 }, "UTF-8", "éxé" },
        { "a restored lead byte before the reader's letter", "\xC3\xC3\xA9", { 0 }, "UTF-8", "Ãé" },
        { "the second of two restored runs broken", "\xC3\xA9 \xA9", { 0, 1, 3 }, "UTF-8", "é ©" },
        { "two restored lead bytes", "a\xC3\xC3", { 1, 2 }, "UTF-8", "aÃÃ" },
        { "an overlong pair", "\xC0\x80", { 0, 1 }, "UTF-8", "À€" },
        { "ISO-8859-1 bytes", "\xC3\xA9", { 0, 1 }, "ISO-8859-1", "Ã©" },
        { "Windows-1252, the undefined bytes kept", "\x81\x9F\xFF", { 0, 1, 2 }, "windows-1252", "\xC2\x81Ÿÿ" },
        { "text from the reader is left alone", "\xC3\xA9\xE9", { 2 }, "ISO-8859-1", "éé" },
        { "ISO-8859-15 from its own table", "\xA4\xBD\xE9", { 0, 1, 2 }, "iso-8859-15", "€œé" },
        { "ISO-8859-15 control bytes read as Windows-1252", "\x80\x93", { 0, 1 }, "ISO-8859-15", "€“" },
        { "Windows-1250, an undefined byte read as Windows-1252", "\x8A\x98", { 0, 1 }, "windows-1250", "Š˜" },
    };
    // Shared by the cases on purpose or not, it is set again before each call, so no result can
    // lean on the one before.
    std::string out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TextDecoding> decoding = TextDecoding::forName(c.encoding);
        ASSERT_TRUE(decoding.has_value());
        // The output holds the undecoded text when decode is called, and decode gets the same text
        // separately as its input.
        out = c.text;
        decoding->decode(c.text, c.restored, out);
        EXPECT_EQ(out, c.out);
    }
}

} // namespace
