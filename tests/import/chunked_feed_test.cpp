// An XML auditfile gives the same result however it is cut into chunks and
// whether the next chunk is read ahead: the places of value warnings, of a
// refusal and of a parse error, the stored tables, the error report, and where
// a refusal, a failing step or a cancel stops the events.

#include "core/error_report.h"
#include "import/saft_parser.h"
#include "import/xaf3_parser.h"
#include "import/xml_byte_cleaning.h"
#include "import/xml_file_feed.h"
#include "import/xml_import_run.h"
#include "import/xml_parser_frame.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace chunked_feed_test {

using namespace tallyrin;
using namespace tallyrin::import;
using tallyrin::testing::FinancialImport;

namespace {

// How one feeding runs: the chunk size, whether the next chunk is read ahead
// and, if so, whether the XML reader runs on a thread of its own.
struct FeedMode {
    std::size_t chunk;
    bool readAhead;
    bool readerThread = true;
};

std::string modeName(const FeedMode& mode)
{
    return "chunks of " + std::to_string(mode.chunk)
        + (!mode.readAhead          ? ", one thread"
                : mode.readerThread ? ", read ahead, XML reader's thread"
                                    : ", read ahead, parser's steps on the XML reader's thread");
}

const std::size_t kDefaultChunk = XmlImportOptions {}.chunkSize;

// Every chunk size from `smallest` on of `sizes`, each with and without reading
// ahead, and read ahead with and without the XML reader's own thread.
std::vector<FeedMode> feedModes(const std::vector<std::size_t>& sizes, std::size_t smallest = 1)
{
    std::vector<FeedMode> modes;
    for (std::size_t size : sizes) {
        if (size < smallest)
            continue;
        modes.push_back({ size, true, true });
        modes.push_back({ size, true, false });
        modes.push_back({ size, false });
    }
    return modes;
}

const std::vector<std::size_t> kPositionChunks = { 1, 2, 7, 64, 4096, kDefaultChunk };

XmlImportOptions optionsOf(const FeedMode& mode)
{
    XmlImportOptions options;
    options.chunkSize = mode.chunk;
    options.readAhead = mode.readAhead;
    options.readerThread = mode.readerThread;
    return options;
}

std::string joinedLines(const std::vector<std::string>& lines, const std::string& lineEnd)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

std::string withLineEnds(std::string text, const std::string& lineEnd)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += lineEnd;
        else
            out += c;
    }
    return out;
}

const char* const kBom = "\xEF\xBB\xBF";

// An XAF 3.2 file of nine lines: the transaction date on line 7 and the line's
// amount on line 8, after `before`. A "\n" in `amount` is written as `lineEnd`.
std::string ledgerWithValues(const std::string& lineEnd, const std::string& date, const std::string& before,
    const std::string& amount, const std::string& afterAmount = "<amntTp>D</amntTp>")
{
    return joinedLines(
        {
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
            "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">",
            "<header><fiscalYear>2023</fiscalYear><startDate>2023-01-01</startDate></header>",
            "<company><companyIdent>C1</companyIdent><companyName>Bakker</companyName>",
            "<generalLedger><ledgerAccount><accID>1000</accID><accDesc>Kas</accDesc><accTp>B</accTp>"
            "</ledgerAccount></generalLedger>",
            "<transactions><journal><jrnID>M</jrnID><desc>Memoriaal</desc>",
            "<transaction><nr>1</nr><trDt>" + date + "</trDt>",
            "<trLine><nr>1</nr><accID>1000</accID>" + before + "<amnt>" + withLineEnds(amount, lineEnd) + "</amnt>"
                + afterAmount + "</trLine>",
            "</transaction></journal></transactions></company></auditfile>",
        },
        lineEnd);
}

class NoStoredRows final : public RowSink {
public:
    void insert(const Record&) override { }
};

// What one feeding of a file through a real parser gave: its status and the
// value warnings, each as "line:column field message [text]".
struct Fed {
    Status status = Status::success();
    std::vector<std::string> warnings;
};

std::string placeOf(const Error& e)
{
    return std::to_string(e.line) + ":" + std::to_string(e.column);
}

template <typename Parser> Fed feedThrough(const std::string& file, const std::string& typeCode, const FeedMode& mode)
{
    JobContext job;
    const XmlImportOptions options = optionsOf(mode);
    ImportRun run(options, typeCode, job);
    run.sourceFile = file;
    run.currentFile = file;
    NoStoredRows rows;
    Parser parser(run, rows);
    Fed fed;
    fed.status = feedXmlFile(file, parser, run, {});
    for (const ValueWarnings::File& f : run.warnings.files()) {
        for (const Error& w : f.kept)
            fed.warnings.push_back(placeOf(w) + " " + w.field + " " + w.message + " [" + w.excerpt + "]");
    }
    return fed;
}

const std::vector<std::string> kLineEnds = { "\n", "\r\n", "\r" };

std::string lineEndName(const std::string& lineEnd)
{
    return lineEnd == "\n" ? "LF" : lineEnd == "\r\n" ? "CRLF" : lineEnd == "\r" ? "CR" : "none";
}

// The place of a warning at its value: the column of the value's first byte,
// counted in bytes from 1. Columns on line 8: "<amnt>" ends at 43.
TEST(ChunkedFeed, ValueWarningsSitAtTheValueForEveryChunkSize)
{
    const std::string number = " geen getal, ongewijzigd opgeslagen ";
    const std::string date = "7:30 trDt geen datum, ongewijzigd opgeslagen [2023-02-30]";
    std::string longText;
    for (int i = 0; i < 50'000; ++i)
        longText += "é";
    const std::string longAttribute(100'000, 'y');
    struct Case {
        const char* what;
        std::string before; // on line 8, before <amnt>
        std::string amount;
        std::string expectedAmount; // the warning of the amount
        std::size_t smallestChunk;
        bool bom;
    };
    const std::vector<Case> cases = {
        { "plain", "", "12x", "8:44 amnt" + number + "[12x]", 1, false },
        { "after a byte-order mark", "", "12x", "8:44 amnt" + number + "[12x]", 1, true },
        { "accented letters before the value count their bytes", "<desc>Café Noël</desc>", "12x",
            "8:68 amnt" + number + "[12x]", 1, false },
        { "a Windows-1252 byte before the value", "<desc>Caf\xE9</desc>", "12x", "8:61 amnt" + number + "[12x]", 1,
            false },
        { "accented letters in the value", "", "€12", "8:44 amnt" + number + "[€12]", 1, false },
        { "tabs", "\t\t", "12x", "8:46 amnt" + number + "[12x]", 1, false },
        // A value over two lines is placed at its end tag.
        { "a value over two lines", "", "12\n34", "9:3 amnt" + number + "[12\n34]", 1, false },
        { "100 KB of accented text before an accented value", "<desc>" + longText + "</desc>", "€12",
            "8:100057 amnt" + number + "[€12]", 7, false },
        // Every feed scans an unfinished start tag again: chunks of 64 bytes and more.
        { "a 100 KB attribute before the value", "<desc a=\"" + longAttribute + "\">d</desc>", "12x",
            "8:100063 amnt" + number + "[12x]", 64, false },
        // A reference counts with its bytes in the file; in a CDATA section the
        // value's text begins after "<![CDATA[".
        { "a reference in the value", "", "1&amp;2", "8:44 amnt" + number + "[1&2]", 1, false },
        { "a CDATA section in the value", "", "<![CDATA[12x]]>", "8:53 amnt" + number + "[12x]", 1, false },
    };
    tallyrin::testing::TempDir dir;
    const std::string file = dir.file("plaats.xaf");
    for (const Case& c : cases) {
        for (const std::string& lineEnd : kLineEnds) {
            if (c.smallestChunk > 1 && lineEnd != "\n")
                continue; // the long lines with one line end only, to keep the test quick
            const std::string content = (c.bom ? std::string(kBom) : std::string())
                + ledgerWithValues(lineEnd, "2023-02-30", c.before, c.amount);
            tallyrin::testing::writeFile(file, content);
            for (const FeedMode& mode : feedModes(kPositionChunks, c.smallestChunk)) {
                SCOPED_TRACE(std::string(c.what) + ", " + lineEndName(lineEnd) + ", " + modeName(mode));
                const Fed fed = feedThrough<XMLxaf3>(file, "30", mode);
                ASSERT_TRUE(fed.status.ok()) << fed.status.error().message;
                EXPECT_EQ(fed.warnings, (std::vector<std::string> { date, c.expectedAmount }));
            }
        }
    }
}

// A file on one line: the columns run on from the XML declaration. After a
// byte-order mark the columns are only required to be the same for every
// chunk size (they count the mark as one column).
TEST(ChunkedFeed, ValueWarningsOnTheFirstLine)
{
    tallyrin::testing::TempDir dir;
    const std::string file = dir.file("regel.xaf");
    for (const bool bom : { false, true }) {
        tallyrin::testing::writeFile(
            file, (bom ? std::string(kBom) : std::string()) + ledgerWithValues("", "2023-02-30", "", "12x"));
        std::vector<std::string> first;
        for (const FeedMode& mode : feedModes(kPositionChunks)) {
            SCOPED_TRACE(std::string(bom ? "byte-order mark, " : "") + modeName(mode));
            const Fed fed = feedThrough<XMLxaf3>(file, "30", mode);
            ASSERT_TRUE(fed.status.ok()) << fed.status.error().message;
            if (!bom) {
                EXPECT_EQ(fed.warnings,
                    (std::vector<std::string> { "1:452 trDt geen datum, ongewijzigd opgeslagen [2023-02-30]",
                        "1:512 amnt geen getal, ongewijzigd opgeslagen [12x]" }));
            }
            ASSERT_EQ(fed.warnings.size(), 2u);
            EXPECT_TRUE(fed.warnings[0].starts_with("1:")) << fed.warnings[0];
            if (first.empty())
                first = fed.warnings;
            EXPECT_EQ(fed.warnings, first);
        }
    }
}

// A SAF-T reader refuses a file whose root is another format's, at that root's
// start tag.
TEST(ChunkedFeed, ARefusalSitsAtTheRefusedElement)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string root = "<comptabilite><exercice><DateCloture>2023-12-31</DateCloture></exercice></comptabilite>";
    struct Case {
        const char* what;
        std::string content; // "\n" written as each line end
        std::string place;
        std::size_t smallestChunk;
    };
    const std::vector<Case> cases = {
        { "after a comment with an accented letter and a tab", declaration + "\n<!-- é -->\n\t" + root + "\n", "3:2",
            1 },
        { "on the first line", declaration + root, "1:39", 1 },
        // Only the same for every chunk size: the mark counts as one column.
        { "on the first line after a byte-order mark", std::string(kBom) + declaration + root, "", 1 },
        { "after a 100 KB comment on its line", declaration + "\n<!--" + std::string(100'000, 'c') + "-->" + root,
            "2:100008", 64 },
    };
    tallyrin::testing::TempDir dir;
    const std::string file = dir.file("ander.xml");
    for (const Case& c : cases) {
        for (const std::string& lineEnd : kLineEnds) {
            if (c.smallestChunk > 1 && lineEnd != "\n")
                continue; // the long lines with one line end only, to keep the test quick
            tallyrin::testing::writeFile(file, withLineEnds(c.content, lineEnd));
            std::string firstPlace;
            for (const FeedMode& mode : feedModes(kPositionChunks, c.smallestChunk)) {
                SCOPED_TRACE(std::string(c.what) + ", " + lineEndName(lineEnd) + ", " + modeName(mode));
                const Fed fed = feedThrough<XMLsaft>(file, "saft", mode);
                ASSERT_FALSE(fed.status.ok());
                const Error& e = fed.status.error();
                EXPECT_EQ(e.kind, ErrorKind::Format);
                EXPECT_EQ(e.message,
                    "Het hoofdelement van het bestand is <comptabilite>; een SAF-T auditfile heeft als hoofdelement "
                    "<AuditFile>.");
                EXPECT_EQ(e.file, file);
                if (firstPlace.empty())
                    firstPlace = placeOf(e);
                EXPECT_EQ(placeOf(e), c.place.empty() ? firstPlace : c.place);
            }
        }
    }
}

// A parse error gives expat's error at the faulty byte (of a mismatched end
// tag, its name): its line, its column in bytes and its byte index, whatever
// the chunks and line ends. A file that ends in a lone carriage return has its
// end placed before that return: only the same for every chunk size there.
TEST(ChunkedFeed, AParseErrorSitsAtTheFaultyByte)
{
    struct Case {
        const char* what;
        std::string before; // on line 8, before <amnt>
        std::string afterAmount;
        std::string cutAt; // the file ends just before this text ("\n": the line end); empty: not cut
        std::string marker; // the error is at the last of this text's places; none: at the end
        std::int64_t code;
        std::string message;
        std::int64_t line;
        std::int64_t column;
        bool bom;
    };
    const std::string tag = "<amntTp>D</amntTp>";
    const std::vector<Case> cases = {
        { "an end tag that does not match", "", "<amntTp>D</amntTq>", "", "amntTq>", 7, "mismatched tag", 8, 66,
            false },
        { "the same after a byte-order mark", "", "<amntTp>D</amntTq>", "", "amntTq>", 7, "mismatched tag", 8, 66,
            true },
        { "an undefined entity after accented letters", "<desc>Zoë&bogus;</desc>", tag, "", "&bogus;", 11,
            "undefined entity", 8, 48, false },
        { "a form feed in a text", "<desc>A\fB</desc>", tag, "", "\f", 4, "not well-formed (invalid token)", 8, 45,
            false },
        { "a file cut inside a tag", "", tag, "Tp>D</amntTp>", "<amnt", 5, "unclosed token", 8, 55, false },
        { "a file cut after a line end", "", tag, "</transaction>", "", 3, "no element found", 9, 1, false },
        { "a file cut before a line end", "", tag, "\n</transaction>", "", 3, "no element found", 8, 82, false },
        { "a file of the XML declaration only", "", tag, "\n<auditfile", "", 3, "no element found", 1, 39, false },
        { "an empty file", "", tag, "<?xml", "", 3, "no element found", 1, 1, false },
    };
    tallyrin::testing::TempDir dir;
    const std::string file = dir.file("kapot.xaf");
    for (const Case& c : cases) {
        for (const std::string& lineEnd : kLineEnds) {
            std::string content = (c.bom ? std::string(kBom) : std::string())
                + ledgerWithValues(lineEnd, "2023-02-01", c.before, "1.00", c.afterAmount);
            if (!c.cutAt.empty())
                content.resize(content.find(withLineEnds(c.cutAt, lineEnd)));
            const std::size_t at = c.marker.empty() ? std::string::npos : content.rfind(c.marker);
            const std::int64_t byteIndex = static_cast<std::int64_t>(at == std::string::npos ? content.size() : at);
            const bool loneReturnAtEnd = !content.empty() && content.back() == '\r';
            tallyrin::testing::writeFile(file, content);
            std::string cleaned = content;
            std::vector<BlankedByte> blanked;
            ByteCleaner(false).clean(cleaned.data(), cleaned.size(), 0, blanked);
            std::string firstPlace;
            for (const FeedMode& mode : feedModes(kPositionChunks)) {
                SCOPED_TRACE(std::string(c.what) + ", " + lineEndName(lineEnd) + ", " + modeName(mode));
                const Fed fed = feedThrough<XMLxaf3>(file, "30", mode);
                ASSERT_FALSE(fed.status.ok());
                const Error& e = fed.status.error();
                EXPECT_EQ(e.kind, ErrorKind::Parse);
                EXPECT_EQ(e.code, c.code);
                EXPECT_EQ(e.message, c.message);
                EXPECT_EQ(e.file, file);
                const std::string place = placeOf(e) + " byte " + std::to_string(e.byteIndex);
                if (firstPlace.empty())
                    firstPlace = place;
                if (loneReturnAtEnd) {
                    EXPECT_EQ(place, firstPlace);
                    continue;
                }
                if (content.empty()) { // no byte to point at
                    EXPECT_EQ(placeOf(e), "1:1");
                    EXPECT_EQ(place, firstPlace);
                    continue;
                }
                EXPECT_EQ(place,
                    std::to_string(c.line) + ":" + std::to_string(c.column) + " byte " + std::to_string(byteIndex));
                // The excerpt is cut from the cleaned chunk that was parsed: whole only when the file is one chunk.
                if (mode.chunk >= content.size()) {
                    EXPECT_EQ(e.excerpt, errorExcerpt(cleaned, byteIndex));
                }
            }
        }
    }
}

// A parser that logs its steps and stops at an element: it refuses at the start
// of <weiger>, fails at the end of <boom>, and asks for a cancel at the end of <halt>.
class StepLog final : public XmlParserFrame {
public:
    StepLog(ImportRun& run, RowSink& rows)
        : XmlParserFrame(run, rows)
    {
    }
    std::vector<std::string> steps;

private:
    void onStart(Tok token, const SaxAttributes& attributes) override
    {
        record(token);
        const std::string name(startName());
        steps.push_back("<" + name + (attributes.size() > 0 ? " " + std::string(attributes.value(0)) : ""));
        if (name == "weiger")
            refuse("geweigerd");
    }
    void onEnd(Tok) override
    {
        const std::string name(endName());
        steps.push_back(">" + name + " [" + text() + "]");
        if (name == "boom")
            throw std::runtime_error("kapot");
        if (name == "halt")
            m_run.job().requestCancel();
    }
};

// 200 elements with accented letters (UTF-8 and a Windows-1252 byte), references
// and a CDATA section, with `stop` as the start of line 103.
std::string stepFile(const std::string& stop)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n";
    for (int i = 0; i < 200; ++i) {
        if (i == 100)
            text += stop + "\n";
        text += "<r n=\"" + std::to_string(i) + " &#233;\">Zoë " + std::to_string(i)
            + " &amp; &#233;&#x20AC; caf\xE9 <![CDATA[<é>]]></r>\n";
    }
    return text + "</a>\n";
}

TEST(ChunkedFeed, AStopFromAStepDeliversNoLaterStep)
{
    struct Case {
        const char* what;
        std::string stop;
        ErrorKind kind;
        std::string message;
        std::string place;
        std::string lastStep;
    };
    const std::vector<Case> cases = {
        { "a refusal", "\t<weiger>w</weiger>", ErrorKind::Format, "geweigerd", "103:2", "<weiger" },
        { "a failing step", "<boom>b</boom>", ErrorKind::Invalid, "Onverwachte fout bij het element <boom>: kapot",
            "103:8", ">boom [b]" },
    };
    tallyrin::testing::TempDir dir;
    const std::string file = dir.file("stap.xml");
    for (const Case& c : cases) {
        tallyrin::testing::writeFile(file, stepFile(c.stop));
        std::vector<std::string> first;
        for (const FeedMode& mode : feedModes({ 1, 3, 17, 64, 4096, kDefaultChunk })) {
            SCOPED_TRACE(std::string(c.what) + ", " + modeName(mode));
            JobContext job;
            const XmlImportOptions options = optionsOf(mode);
            ImportRun run(options, "30", job);
            run.currentFile = file;
            NoStoredRows rows;
            StepLog parser(run, rows);
            const Status fed = feedXmlFile(file, parser, run, {});
            ASSERT_FALSE(fed.ok());
            EXPECT_EQ(fed.error().kind, c.kind);
            EXPECT_EQ(fed.error().message, c.message);
            EXPECT_EQ(placeOf(fed.error()), c.place);
            // The steps of the first 100 elements, each in full, and then the one that stopped.
            ASSERT_EQ(parser.steps.size(), 1u + 200u + 1u + (c.lastStep.front() == '>' ? 1u : 0u));
            EXPECT_EQ(parser.steps[1], "<r 0 é");
            EXPECT_EQ(parser.steps[2], ">r [Zoë 0 & é€ café <é>]");
            EXPECT_EQ(parser.steps.back(), c.lastStep);
            if (first.empty())
                first = parser.steps;
            EXPECT_EQ(parser.steps, first);
        }
    }
}

// A cancel asked for during the feed is returned by the check after a chunk;
// the steps before it are those of the whole file, up to some point after the
// one that asked.
TEST(ChunkedFeed, ACancelDuringTheFeedIsReturned)
{
    tallyrin::testing::TempDir dir;
    const std::string file = dir.file("halt.xml");
    tallyrin::testing::writeFile(file, stepFile("<halt>h</halt>"));
    std::vector<std::string> all;
    {
        JobContext job;
        const XmlImportOptions options;
        ImportRun run(options, "30", job);
        NoStoredRows rows;
        StepLog parser(run, rows);
        ASSERT_TRUE(feedXmlFile(file, parser, run, {}).ok());
        all = parser.steps;
    }
    ASSERT_EQ(all.size(), 1u + 400u + 2u + 1u);
    for (const FeedMode& mode : feedModes({ 1, 3, 17, 64, 4096, kDefaultChunk })) {
        SCOPED_TRACE(modeName(mode));
        JobContext job;
        const XmlImportOptions options = optionsOf(mode);
        ImportRun run(options, "30", job);
        NoStoredRows rows;
        StepLog parser(run, rows);
        const Status fed = feedXmlFile(file, parser, run, [&job]() -> Status {
            if (job.cancelRequested())
                return Error::cancelled();
            return Status::success();
        });
        ASSERT_FALSE(fed.ok());
        EXPECT_EQ(fed.error().kind, ErrorKind::Cancelled);
        ASSERT_LE(parser.steps.size(), all.size());
        EXPECT_TRUE(std::equal(parser.steps.begin(), parser.steps.end(), all.begin()));
        EXPECT_NE(std::find(parser.steps.begin(), parser.steps.end(), ">halt [h]"), parser.steps.end());
    }
}

// What an import through the reader left: its status, its error report (the
// folder's path written as "MAP") and every row of every table.
struct ImportLeft {
    std::string status;
    std::vector<std::string> report;
    std::vector<std::string> tables;
    std::size_t rows = 0;
};

// Imports of one file into the same fresh working database, again and again:
// the database is copied back from its first state before each.
class RepeatedImport {
public:
    RepeatedImport(const std::string& family, const char* trigger = nullptr)
        : m_import(family)
        , m_fresh(m_import.dir().file("fresh.sqlite"))
    {
        if (trigger) {
            auto db = tallyrin::testing::openWritable(m_import.database());
            EXPECT_TRUE(db.ok() && db->exec(trigger).ok());
        }
        std::filesystem::copy_file(m_import.database(), m_fresh);
    }

    // Reads the files (each a name and a content; the first is the chosen one).
    ImportLeft run(const std::string& typeCode, const std::vector<std::pair<std::string, std::string>>& files,
        const XmlImportOptions& options)
    {
        std::filesystem::copy_file(m_fresh, m_import.database(), std::filesystem::copy_options::overwrite_existing);
        ImportLeft left;
        std::vector<std::string> paths;
        for (const auto& [name, content] : files)
            paths.push_back(m_import.writeInput(name, content));
        const Status read = m_import.read(paths, typeCode, options);
        if (read.ok()) {
            left.status = "ok";
        } else {
            const Error& e = read.error();
            left.status = std::to_string(static_cast<int>(e.kind)) + " " + e.message + " at " + placeOf(e) + " byte "
                + std::to_string(e.byteIndex) + " code " + std::to_string(e.code.value_or(-1)) + " in "
                + std::filesystem::path(e.file).filename().string();
        }
        const std::string folder = m_import.dir().path().string();
        for (std::string row : m_import.report()) {
            for (std::size_t at = row.find(folder); at != std::string::npos; at = row.find(folder))
                row.replace(at, folder.size(), "MAP");
            left.report.push_back(std::move(row));
        }
        auto db = sqlite::Database::openReadOnly(m_import.database());
        EXPECT_TRUE(db.ok());
        if (!db)
            return left;
        auto names = db->tableNames();
        EXPECT_TRUE(names.ok());
        if (!names)
            return left;
        std::sort(names->begin(), names->end());
        for (const std::string& table : *names) {
            left.tables.push_back("== " + table);
            auto statement = db->prepare("SELECT * FROM \"" + table + "\" ORDER BY rowid");
            EXPECT_TRUE(statement.ok()) << table;
            if (!statement)
                continue;
            while (statement->step()) {
                std::string row;
                for (int i = 0; i < statement->columnCount(); ++i)
                    row += (i ? "|" : "") + (statement->isNull(i) ? std::string("NULL") : statement->text(i));
                left.tables.push_back(std::move(row));
                ++left.rows;
            }
            EXPECT_TRUE(statement->ok()) << table;
        }
        return left;
    }

private:
    FinancialImport m_import;
    std::string m_fresh;
};

// The report without the rows of a parse error's excerpt, which is cut from the chunk parsed.
std::vector<std::string> withoutExcerpt(std::vector<std::string> report)
{
    const auto at = std::find(report.begin(), report.end(), ErrorModule::rows::kFaultyLine);
    if (at != report.end())
        report.erase(at, at + std::min<std::ptrdiff_t>(5, report.end() - at));
    return report;
}

// A small ledger in Windows-1252: letters of 128 and above, references and a
// CDATA section in texts, a reference in an attribute.
std::string windows1252Ledger(int transactionCount = 6)
{
    std::vector<std::string> accounts;
    for (int i = 0; i < 12; ++i)
        accounts.push_back(std::to_string(1000 + i) + "|Caf\xE9 \x80 " + std::to_string(i)
            + " &amp; &#233;&#x20AC;&lt;<![CDATA[\xE9&]]> \x93z\x94|B");
    const std::string line = "<trLine><nr>1</nr><accID>1000</accID><desc lang=\"&#233;\">R\xE9sum\xE9 &amp; co</desc>"
                             "<amnt>10.00</amnt><amntTp>D</amntTp></trLine>";
    std::string transactions = "<journal><jrnID>M\xE9</jrnID><desc>Memori\xE4l</desc>";
    for (int i = 0; i < transactionCount; ++i)
        transactions += "<transaction><nr>" + std::to_string(i) + "</nr><trDt>2023-02-01</trDt>" + line + line
            + "</transaction>\n";
    transactions += "</journal>";
    return tallyrin::testing::replaced(
        tallyrin::testing::smallXaf32(accounts, transactions), "encoding=\"UTF-8\"", "encoding=\"windows-1252\"");
}

TEST(ChunkedFeed, EveryReaderStoresTheSameTablesWhateverTheChunks)
{
    struct Case {
        const char* what;
        std::string family;
        std::string typeCode;
        std::string content;
        bool deleteSpecial;
        bool everyMode; // else fewer modes, to keep the test quick
        std::size_t fewestRows = 6;
        bool large = false; // read in the larger chunks only
    };
    using tallyrin::testing::fixtureText;
    std::vector<Case> cases = {
        { "Windows-1252 ledger", "FIN", "30", windows1252Ledger(), false, true },
        { "Windows-1252 ledger, special characters deleted", "FIN", "30", windows1252Ledger(), true, true },
        { "an encoding nothing reads", "FIN", "30",
            tallyrin::testing::replaced(windows1252Ledger(), "windows-1252", "x-onbekend"), false, false },
        { "a root with a prefix: no rows, the end tag reported missing", "FIN", "30",
            tallyrin::testing::replaced(
                tallyrin::testing::replaced(fixtureText("xaf/xaf32_sample.xaf"), "<auditfile", "<xaf:auditfile"),
                "</auditfile>", "</xaf:auditfile>"),
            false, false, 0 },
        // One chunk, two or many, the last one each time read as the end of the file.
        { "a ledger of 500 KB", "FIN", "30", windows1252Ledger(1500), false, false, 3000, true },
    };
    const struct {
        const char* family;
        const char* type;
        const char* fixture;
    } fixtures[] = {
        { "FIN", "20", "xaf/xaf20_sample.xaf" },
        { "FIN", "30", "xaf/xaf32_sample.xaf" },
        { "FIN", "30", "xaf/xaf321_sample.xaf" },
        { "FIN", "30", "xaf/signed_amounts.xaf" },
        { "FIN", "30", "xaf/bad_values.xaf" },
        { "FIN", "40", "xaf/xaf40_sample.xaf" },
        { "FIN", "30", "conversion/xaf32.xaf" },
        { "FIN", "saft", "saft/saft_sample.xml" },
        { "FIN", "saft", "conversion/saft.xml" },
        { "FIN", "fecxml", "fec/fec_sample.xml" },
        { "FIN", "fecxml", "conversion/fec.xml" },
        { "POS", "XAA", "xaa/xaa_sample.xaa" },
        { "POS", "XAA", "values/xaa_badval.xaa" },
        { "RIT", "XAR", "xar/xar_sample.xar" },
        { "RIT", "XAR", "values/xar_badval.xar" },
        { "SAL", "XAS", "xas/xas_sample.xas" },
        { "SAL", "XAS", "values/xas_badval.xas" },
    };
    for (const auto& f : fixtures)
        cases.push_back({ f.fixture, f.family, f.type, fixtureText(f.fixture), false, false });
    const std::vector<FeedMode> everyMode = feedModes({ kDefaultChunk, 4096, 17, 3, 1 });
    const std::vector<FeedMode> fewerModes = { { kDefaultChunk, true }, { kDefaultChunk, true, false },
        { kDefaultChunk, false }, { 4096, true }, { 4096, true, false }, { 17, false }, { 3, true }, { 3, false } };
    const std::vector<FeedMode> largeModes = { { kDefaultChunk, true }, { kDefaultChunk, false }, { 300'000, true },
        { 300'000, true, false }, { 4096, true } };
    for (const Case& c : cases) {
        std::optional<ImportLeft> first;
        RepeatedImport import(c.family);
        for (const FeedMode& mode : c.large ? largeModes : c.everyMode ? everyMode : fewerModes) {
            SCOPED_TRACE(std::string(c.what) + ", " + modeName(mode));
            XmlImportOptions options = optionsOf(mode);
            options.deleteSpecial = c.deleteSpecial;
            ImportLeft left = import.run(c.typeCode, { { "invoer.xml", c.content } }, options);
            ASSERT_EQ(left.status, "ok");
            if (!first) {
                EXPECT_GE(left.rows, c.fewestRows);
                if (c.fewestRows == 0) {
                    EXPECT_EQ(left.rows, 0u);
                    EXPECT_FALSE(left.report.empty());
                }
                first = std::move(left);
                continue;
            }
            EXPECT_EQ(left.tables, first->tables);
            EXPECT_EQ(left.report, first->report);
        }
    }
}

// Part `part` of a split set full of accented letters: the later parts pass
// their relations and opening balance over, and read the accented texts after them.
std::string accentedSplitPart(int part)
{
    const std::string p = std::to_string(part);
    std::string text
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">"
          "<header><fiscalYear>2023</fiscalYear><startDate>2023-01-01</startDate></header>\n"
          "<company><companyIdent>C1</companyIdent><companyName>Deel "
        + p + " Ærø</companyName>\n<customersSuppliers>";
    for (int i = 0; i < 30; ++i)
        text += "<customerSupplier><custSupID>R" + p + "_" + std::to_string(i) + "</custSupID><custSupName>Ærø Økonomi "
            + p + " " + std::to_string(i) + "</custSupName></customerSupplier>\n";
    text += "</customersSuppliers><generalLedger><ledgerAccount><accID>A" + p + "</accID><accDesc>Rekening é " + p
        + "</accDesc><accTp>B</accTp></ledgerAccount></generalLedger>\n<openingBalance><opBalDate>2023-01-01</"
          "opBalDate>";
    for (int i = 0; i < 20; ++i)
        text += "<obLine><nr>" + std::to_string(i) + "</nr><accID>A" + p + "</accID><desc>Période écoulée " + p
            + "</desc><amnt>1.00</amnt><amntTp>D</amntTp></obLine>\n";
    text += "</openingBalance><transactions><journal><jrnID>J</jrnID><desc>Journaal ü</desc>";
    for (int i = 0; i < 10; ++i)
        text += "<transaction><nr>T" + p + "_" + std::to_string(i) + "</nr><trLine><nr>1</nr><accID>A" + p
            + "</accID><desc>Zürich " + p + "</desc><amnt>2</amnt><amntTp>C</amntTp></trLine></transaction>\n";
    return text + "</journal></transactions></company></auditfile>\n";
}

TEST(ChunkedFeed, ASplitSetStoresTheSameTablesWhateverTheChunks)
{
    const std::vector<std::pair<std::string, std::string>> parts = { { "adm_1.xaf", accentedSplitPart(1) },
        { "adm_2.xaf", accentedSplitPart(2) }, { "adm_3.xaf", accentedSplitPart(3) } };
    for (const bool checkRelations : { false, true }) {
        std::optional<ImportLeft> first;
        RepeatedImport import("FIN");
        for (const FeedMode& mode : feedModes({ kDefaultChunk, 4096, 17, 3 })) {
            SCOPED_TRACE(std::string(checkRelations ? "relations checked, " : "") + modeName(mode));
            XmlImportOptions options = optionsOf(mode);
            options.multipleFiles = true;
            options.partsOfOne = true;
            options.checkRelations = checkRelations;
            ImportLeft left = import.run("30", parts, options);
            ASSERT_EQ(left.status, "ok");
            if (!first) {
                // Part 1's relations, the later parts' relations when checked, and
                // every part's transactions.
                const auto holding = [&left](const std::string& text) {
                    return std::count_if(left.tables.begin(), left.tables.end(),
                        [&text](const std::string& row) { return row.find(text) != std::string::npos; });
                };
                EXPECT_EQ(holding("|Ærø Økonomi 1 "), 30);
                EXPECT_EQ(holding("|Ærø Økonomi 2 "), checkRelations ? 30 : 0);
                EXPECT_EQ(holding("|Zürich 3|"), 10);
                first = std::move(left);
                continue;
            }
            EXPECT_EQ(left.tables, first->tables);
            EXPECT_EQ(left.report, first->report);
        }
    }
}

// A failure ends the import with the same error and report for every chunk
// size, and the file's transaction is rolled back: nothing of it is stored.
TEST(ChunkedFeed, AFailedImportStoresNothingAndReportsAlike)
{
    std::string transactions = "<journal><jrnID>M</jrnID><desc>Memoriaal</desc>";
    for (int i = 0; i < 40; ++i)
        transactions += "<transaction><nr>" + std::to_string(i)
            + "</nr><trDt>2023-02-01</trDt><trLine><nr>1</nr><accID>1000</accID><desc>Zoë</desc><amnt>1.00</amnt>"
              "<amntTp>D</amntTp></trLine></transaction>\n";
    transactions += "</journal>";
    const std::string ledger = tallyrin::testing::smallXaf32({ "1000|Kas|B" }, transactions);
    struct Case {
        const char* what;
        std::string typeCode;
        std::string content;
        const char* trigger;
        std::string status;
    };
    const std::vector<Case> cases = {
        { "a parse error after many rows", "30",
            tallyrin::testing::replaced(ledger, "</transactions>", "<x y></transactions>"), nullptr,
            "2 not well-formed (invalid token) at 50:15 byte 7077 code 4 in invoer.xml" },
        { "a refusal at the root", "saft", tallyrin::testing::fixtureText("fec/fec_sample.xml"), nullptr,
            "5 Het hoofdelement van het bestand is <comptabilite>; een SAF-T auditfile heeft als hoofdelement "
            "<AuditFile>. at 2:1 byte -1 code -1 in invoer.xml" },
        { "an insert the database refuses", "30", ledger,
            "CREATE TRIGGER weiger BEFORE INSERT ON Transactieregels WHEN NEW.Trnr = '30' "
            "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END",
            "3 De gegevens konden niet in de database worden opgeslagen: geweigerd (INSERT" },
    };
    for (const Case& c : cases) {
        std::optional<ImportLeft> first;
        RepeatedImport import("FIN", c.trigger);
        for (const FeedMode& mode : feedModes({ kDefaultChunk, 4096, 17, 3, 1 })) {
            SCOPED_TRACE(std::string(c.what) + ", " + modeName(mode));
            ImportLeft left = import.run(c.typeCode, { { "invoer.xml", c.content } }, optionsOf(mode));
            EXPECT_TRUE(left.status.starts_with(c.status)) << left.status;
            EXPECT_EQ(left.rows, 0u);
            left.report = withoutExcerpt(left.report);
            if (!first) {
                EXPECT_FALSE(left.report.empty());
                first = std::move(left);
                continue;
            }
            EXPECT_EQ(left.status, first->status);
            EXPECT_EQ(left.report, first->report);
        }
    }
}

} // namespace

} // namespace chunked_feed_test
