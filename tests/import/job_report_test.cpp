// What the error report holds after an import job through the real readers:
// one block for a failure, rendered from the returned error, and the values
// stored although they did not fit their column.

#include "core/error_report.h"
#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "import/financial_xml_reader.h"
#include "import/flat_reader.h"
#include "import/status_job.h"
#include "import/xml_file_feed.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;
namespace fs = std::filesystem;

namespace {

const std::string kDashes(78, '-');

std::string fixture(const std::string& name)
{
    return tallyrin::testing::readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/" + name);
}

// One import job on its own working database.
struct Import {
    // Each Import has its own directory and so its own data.sqlite, which lets two of them run on
    // separate threads.
    tallyrin::testing::TempDir dir;
    StatusJobProgress progress;
    StatusJobResult result;

    fs::path input(const std::string& name, const std::string& content) const
    {
        const fs::path file = dir.path() / name;
        tallyrin::testing::writeFile(file.string(), content);
        return file;
    }

    // Blocks the calling thread until the job ends and then adds the job's error rows to the
    // report that all Imports share.
    void run(const fs::path& file)
    {
        StatusJobRequest request;
        request.direction = "READ";
        request.files = { file };
        request.database = dir.path() / "data.sqlite";
        result = runStatusJob(request, progress);
        // The GUI thread's step after the join.
        ErrorModule::AddERRORblock(result.errorRows);
    }

    // Joins the columns of a row with "|", as in "1|36.0|D|2023-03-05", and writes NULL for a null
    // so that it differs from an empty text. If the database does not open or the SQL does not
    // compile, the test is marked failed and the list comes back empty.
    std::vector<std::string> rows(const std::string& sql) const
    {
        std::vector<std::string> out;
        auto db = sqlite::Database::openReadOnly((dir.path() / "data.sqlite").string());
        EXPECT_TRUE(db.ok());
        if (!db)
            return out;
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement.ok()) << sql;
        if (!statement)
            return out;
        while (statement->step()) {
            std::string row;
            for (int i = 0; i < statement->columnCount(); ++i)
                row += (i ? "|" : "") + (statement->isNull(i) ? std::string("NULL") : statement->text(i));
            out.push_back(row);
        }
        return out;
    }
};

// The report without its six header rows.
std::vector<std::string> reportBody()
{
    // Kept as a local copy so that both iterators belong to one vector. The report must hold at
    // least six rows, or begin() + 6 runs past its end.
    const std::vector<std::string> all = ErrorModule::sErrorData();
    return { all.begin() + 6, all.end() };
}

// The block expected for a parse error at `offset` of a one-chunk file.
std::vector<std::string> parseBlock(const std::string& name, const std::string& content, std::size_t offset, int code,
    const std::string& message, const std::string& explanation)
{
    // Start of the line that holds the error: with a newline at 20 and an offset of 25 it is 21,
    // and the column becomes 25 - 21 + 1 = 5. On the first line rfind gives npos, and npos + 1
    // wraps to 0. The offset must be above 0, as offset - 1 would wrap and search the whole text.
    const std::size_t lineStart = content.rfind('\n', offset - 1) + 1;
    const auto line = std::count(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(offset), '\n') + 1;
    const std::string excerpt(errorExcerpt(content, static_cast<std::int64_t>(offset)));
    // The readable excerpt has to fit one report row, so its newlines go; the base64 row encodes
    // the excerpt with them.
    std::string readable = excerpt;
    std::erase(readable, '\n');
    // ADFTYPE 30 and an empty software name are fixed here, so this helper fits only failures
    // whose report has those two rows.
    std::vector<std::string> block { "READ, ADFTYPE : 30", "Software pakket. : ", "",
        "Foutcode / naam        : " + std::to_string(code) + "  --->  " + message,
        "Regel / kolom              : " + std::to_string(line) + "    /   " + std::to_string(offset - lineStart + 1),
        "Bestand               : " + name, "", "Regel met fout leesbaar en als base64:", readable, "",
        encodeBase64(excerpt), "" };
    if (!explanation.empty()) {
        block.push_back(explanation);
        block.emplace_back();
    }
    block.emplace_back("De import is niet voltooid.");
    block.emplace_back();
    block.push_back(kDashes);
    return block;
}

class JobReportTest : public ::testing::Test {
protected:
    // The report and the software name are shared state that outlives a test. Uncleared, blocks of
    // an earlier test would show up in reportBody() and its software name in the "Software pakket"
    // row.
    void SetUp() override
    {
        registerFinancialXmlReaders();
        registerFlatAuditfileReader();
        ErrorModule::ResetERROR();
        DeclaratiesADF::sADFsoftware.set("");
    }
};

TEST_F(JobReportTest, ParseErrorGivesOneBlockWithExpatsOwnCode)
{
    // expat's XML_ERROR_TAG_MISMATCH is 7 and XML_ERROR_INVALID_TOKEN 4;
    // neither is a number of ErrorKind.
    const struct {
        const char* fixture;
        const char* at; // where expat stops
        std::size_t skip; // bytes of `at` before the error's byte
        int code;
        const char* message;
        std::string_view explanation;
    } cases[] = {
        { "broken_tag.xaf", "</endDate>", 2, 7, "mismatched tag", ErrorModule::rows::kSourceCorrupt },
        { "bad_token.xaf", "<EUR", 0, 4, "not well-formed (invalid token)", ErrorModule::rows::kXmlBadCharacter },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // reportBody() is compared with a single block, so the block of the previous case has to
        // go.
        ErrorModule::ResetERROR();
        Import import;
        const std::string content = fixture(std::string("xaf/") + c.fixture);
        import.run(import.input(c.fixture, content));

        EXPECT_EQ(import.progress.context.outcome(), JobOutcome::Failed);
        const Error reason = import.progress.context.reason();
        EXPECT_EQ(reason.code, c.code);
        // The error carries the full path, while the report's block shows just the file name.
        EXPECT_EQ(reason.file, (import.dir.path() / c.fixture).string());
        // For "</endDate>" a skip of 2 lands on the "e" after "</", where the name begins; for
        // "<EUR" the error is at the "<" itself.
        const std::size_t offset = content.find(c.at) + c.skip;
        EXPECT_EQ(reason.byteIndex, static_cast<std::int64_t>(offset));
        EXPECT_EQ(reportBody(), parseBlock(c.fixture, content, offset, c.code, c.message, std::string(c.explanation)));
        EXPECT_TRUE(ErrorModule::bIsError.load());
        EXPECT_TRUE(import.result.warnings.empty());
    }
}

TEST_F(JobReportTest, JobsFailingOnTwoThreadsGiveWholeBlocks)
{
    const std::string tag = fixture("xaf/broken_tag.xaf");
    const std::string token = fixture("xaf/bad_token.xaf");
    const std::vector<std::string> tagBlock = parseBlock("broken_tag.xaf", tag, tag.find("</endDate>") + 2, 7,
        "mismatched tag", std::string(ErrorModule::rows::kSourceCorrupt));
    const std::vector<std::string> tokenBlock = parseBlock("bad_token.xaf", token, token.find("<EUR"), 4,
        "not well-formed (invalid token)", std::string(ErrorModule::rows::kXmlBadCharacter));

    constexpr int kRounds = 8;
    // The report is not cleared between rounds, so it must end with 16 blocks, 8 of each kind, in
    // whatever order the threads added them.
    for (int round = 0; round < kRounds; ++round) {
        Import a;
        Import b;
        const fs::path fileA = a.input("broken_tag.xaf", tag);
        const fs::path fileB = b.input("bad_token.xaf", token);
        std::thread first([&] { a.run(fileA); });
        std::thread second([&] { b.run(fileB); });
        first.join();
        second.join();
        EXPECT_EQ(a.progress.context.outcome(), JobOutcome::Failed);
        EXPECT_EQ(b.progress.context.outcome(), JobOutcome::Failed);
    }

    // The body is a sequence of whole blocks, each as one job rendered it.
    const std::vector<std::string> body = reportBody();
    int tags = 0;
    int tokens = 0;
    std::size_t at = 0;
    while (at < body.size()) {
        // The length is checked first because std::equal takes only the start of the second range
        // and would read beyond the body for a block cut off at its end.
        auto matches = [&](const std::vector<std::string>& block) {
            return at + block.size() <= body.size()
                && std::equal(block.begin(), block.end(), body.begin() + static_cast<std::ptrdiff_t>(at));
        };
        if (matches(tagBlock)) {
            ++tags;
            at += tagBlock.size();
        } else if (matches(tokenBlock)) {
            ++tokens;
            at += tokenBlock.size();
        } else {
            // A row from the other thread inside a block ends up here. ADD_FAILURE does not leave
            // the loop and `at` has not moved, so without the break it would never end.
            ADD_FAILURE() << "no whole block at row " << at << ": " << body[at];
            break;
        }
    }
    // The loop alone would accept a report from which whole blocks are missing; the counts rule
    // that out.
    EXPECT_EQ(tags, kRounds);
    EXPECT_EQ(tokens, kRounds);
}

TEST_F(JobReportTest, ValuesThatDoNotFitAreStoredAndListed)
{
    const struct {
        const char* fixture;
        // Ordering by rowid gives the rows in a fixed order to compare with. In the first case
        // typeof tells an amount kept as text from one stored as a number.
        std::string storedSql;
        std::vector<std::string> stored;
        std::vector<std::string> listed;
    } cases[] = {
        { "xaf/bad_values.xaf", "SELECT nr, amnt, typeof(amnt), amntTp, effDate FROM Transactieregels ORDER BY rowid",
            // As read: the amount stays the text it was, in its numeric column.
            { "1|36x12,16|text|C|2023-02-30", "2|36.12|real|D|2023-03-05" },
            { "Regel / kolom              : 31    /   16    effDate \"2023-02-30\": geen datum, ongewijzigd "
              "opgeslagen",
                "Regel / kolom              : 32    /   13    amnt \"36x12,16\": geen getal, ongewijzigd "
                "opgeslagen" } },
        { "flat/bad_values.adf", "SELECT nr, amnt, amntTp, trDt FROM Transactieregels ORDER BY rowid",
            // The leading number of the amount, the date as converted.
            { "1|36.0|D|2023-03-05", "2|36.12|C|2023-01-32" },
            { "Regel / kolom              : 2    /   286    debet \"36x12,16\": geen bedrag, gelezen als 36.00",
                "Regel / kolom              : 3    /   91    trDt \"32-01-2023\": geen datum, opgeslagen als "
                "\"2023-01-32\"" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ErrorModule::ResetERROR();
        Import import;
        const std::string name = fs::path(c.fixture).filename().string();
        const fs::path file = import.input(name, fixture(c.fixture));
        import.run(file);

        ASSERT_EQ(import.progress.context.outcome(), JobOutcome::Done);
        EXPECT_EQ(import.rows(c.storedSql), c.stored);
        ASSERT_EQ(import.result.warnings.files().size(), 1u);
        const ValueWarnings::File& warned = import.result.warnings.files().front();
        EXPECT_EQ(warned.file, file.string());
        EXPECT_EQ(warned.kept.size(), c.listed.size());
        EXPECT_EQ(warned.more, 0);

        // The first letter of the fixture's path tells the format: "x" for xaf expects type 30 and
        // the software name Pakket, "f" for flat expects type 10 and no name.
        std::vector<std::string> expected { std::string(
                                                c.fixture[0] == 'x' ? "READ, ADFTYPE : 30" : "READ, ADFTYPE : 10"),
            std::string("Software pakket. : ") + (c.fixture[0] == 'x' ? "Pakket" : ""), "",
            std::string(ErrorModule::rows::kValueWarnings1), std::string(ErrorModule::rows::kValueWarnings2), "",
            "Bestand               : " + name };
        expected.insert(expected.end(), c.listed.begin(), c.listed.end());
        expected.emplace_back();
        expected.push_back(kDashes);
        EXPECT_EQ(reportBody(), expected);
        // Values that do not fit set the flag too, although the import itself ends as Done.
        EXPECT_TRUE(ErrorModule::bIsError.load());
    }
}

TEST_F(JobReportTest, WarningsAreBoundedPerFile)
{
    // The amounts run from "0x" to "149x" and none is a number, so each trLine gives one warning,
    // and each sits on its own line of the file.
    std::string lines;
    for (int i = 0; i < 150; ++i)
        lines += "<trLine><nr>" + std::to_string(i) + "</nr><accID>8000</accID><amnt>" + std::to_string(i)
            + "x</amnt><amntTp>D</amntTp></trLine>\n";
    const std::string content = "<?xml version=\"1.0\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">"
                                "<header><fiscalYear>2023</fiscalYear></header><company><companyIdent>C</companyIdent>"
                                "<transactions><journal><jrnID>M</jrnID><transaction><nr>1</nr>\n"
        + lines + "</transaction></journal></transactions></company></auditfile>\n";
    Import import;
    import.run(import.input("veel.xaf", content));

    ASSERT_EQ(import.progress.context.outcome(), JobOutcome::Done);
    EXPECT_EQ(import.rows("SELECT count(*) FROM Transactieregels"), std::vector<std::string> { "150" });
    ASSERT_EQ(import.result.warnings.files().size(), 1u);
    const ValueWarnings::File& warned = import.result.warnings.files().front();
    EXPECT_EQ(warned.kept.size(), ValueWarnings::kKeptPerFile);
    // Warnings beyond the bound are counted, not kept: 150 - 100 = 50.
    EXPECT_EQ(warned.more, 50);
    EXPECT_EQ(warned.kept.back().line, 102); // the 100th line, after the two opening lines
    const std::vector<std::string> body = reportBody();
    ASSERT_GE(body.size(), 3u);
    // The block closes with this row, a blank and the dashes, so it is third from the end; the
    // assertion above keeps size() - 3 from wrapping.
    EXPECT_EQ(body[body.size() - 3], "En nog 50 waarde(n) in dit bestand die niet in hun kolom passen.");
}

} // namespace
