/*
 * Follows the risk classification from its settings text to the stored rows. buildRiskSettings
 * writes the choices as key|value text, parseRiskChoices reads it back with defaults for what is
 * missing, and parseRiskRunSettings reads it for a run, where a missing key means off.
 * BuildRiskClassification then scores the lines of Transactieregels into RisicoclassificatieTR,
 * with search terms from a second database. The RiskRun tests insert lines, run and read the table
 * back as short texts. Two tests let SQLite compute the expected values, so that the C++ code has
 * to agree with it.
 */
#include "analysis/risk_classification.h"
#include "analysis/risk_settings.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"
#include "xaf_generator.h"

#include <charconv>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace tallyrin::testing {
namespace {

using namespace tallyrin::analysis;

TEST(RiskSettings, DefaultStringAndRoundTrip)
{
    const std::string defaults = buildRiskSettings({});
    EXPECT_EQ(defaults,
        "feestdag|true|sign|true|round|true|weekend|true|zterm|true|z2|true|dagb|true|amnt|true|rare|true|date|E|"
        "dagbTpM|true|dagbTpZ|true|fct_feestdag|1|fct_sign|1|fct_round|1|fct_weekend|1|fct_zterm|1|fct_dagb|1|"
        "fct_amnt|1|fct_rare|1|fct_zscore1|1|fct_zscore2|2|fct_zscore3|3|amntsize|100000");
    RiskChoices changed;
    changed.flags[Zterm] = false;
    changed.date = 'B';
    changed.numbers[FctSign] = ""; // a cleared weight keeps its place
    changed.numbers[AmntSize] = ""; // a cleared last value ends on the separator
    const std::string text = buildRiskSettings(changed);
    EXPECT_NE(text.find("fct_sign||fct_round"), std::string::npos);
    EXPECT_TRUE(text.ends_with("amntsize|"));
    // A cleared value must come back as an empty string. If the reader took it for a missing key,
    // amntsize would return to its default of 100000.
    const RiskChoices back = parseRiskChoices(text);
    EXPECT_EQ(back.flags, changed.flags);
    EXPECT_EQ(back.date, 'B');
    EXPECT_EQ(back.numbers, changed.numbers);
}

TEST(RiskSettings, TolerantReading)
{
    struct Case {
        std::string text;
        bool zterm;
        char date;
        std::string fctSign;
        std::string amntsize;
    };
    // The text is read strictly in pairs. In the sixth case the pairs are onbekend/zterm and
    // fct_sign/7, so zterm is a value there and its flag keeps the default. Keys and values ignore
    // case, any flag value other than "true" turns the flag off, and an unknown date letter falls
    // back to E.
    const std::vector<Case> cases {
        { "", true, 'E', "1", "100000" },
        { "amntsize|5|zterm|false", false, 'E', "1", "5" }, // missing keys, another order
        { "zterm|false|zterm|TRUE", true, 'E', "1", "100000" }, // the later pair wins
        { "ZTERM|True|DATE|b", true, 'B', "1", "100000" }, { "zterm|1|date|X", false, 'E', "1", "100000" },
        { "onbekend|zterm|fct_sign|7", true, 'E', "7", "100000" }, // an unknown key takes its value along
        { "fct_sign||date|T", true, 'T', "", "100000" },
        { "fct_sign|4|amntsize", true, 'E', "4", "100000" }, // a final key alone is ignored
    };
    for (const Case& c : cases) {
        const RiskChoices r = parseRiskChoices(c.text);
        EXPECT_EQ(r.flags[Zterm], c.zterm) << c.text;
        EXPECT_EQ(r.date, c.date) << c.text;
        EXPECT_EQ(r.numbers[FctSign], c.fctSign) << c.text;
        EXPECT_EQ(r.numbers[AmntSize], c.amntsize) << c.text;
        // None of the texts has the key sign, so its default must survive each of them.
        EXPECT_TRUE(r.flags[Sign]) << c.text;
    }
}

TEST(RiskSettings, RunSettings)
{
    // The defaults are the opposite of parseRiskChoices: an empty text turns the tests off and
    // sets no date and no threshold.
    const RiskRunSettings none = parseRiskRunSettings("");
    EXPECT_FALSE(none.on(Zterm));
    EXPECT_FALSE(none.trDt || none.effDate);
    EXPECT_EQ(none.threshold, 0);

    // Weights are cut to whole numbers, so 2.9 becomes 2, and text or an empty value becomes 0;
    // the threshold keeps its fraction. Each date pair adds to the ones before it, and the unknown
    // X does not undo them.
    const RiskRunSettings s = parseRiskRunSettings(
        "SIGN|TRUE|date|t|date|e|date|X|fct_sign|2.9|fct_round|-1|fct_amnt|abc|fct_rare||amntsize|1000.50|z2");
    EXPECT_TRUE(s.on(Sign));
    EXPECT_FALSE(s.on(Z2)); // dangling key
    EXPECT_TRUE(s.trDt && s.effDate); // dates add up
    EXPECT_EQ(s.weight(FctSign), 2);
    EXPECT_EQ(s.weight(FctRound), -1);
    EXPECT_EQ(s.weight(FctAmnt), 0);
    EXPECT_EQ(s.weight(FctRare), 0);
    EXPECT_DOUBLE_EQ(s.threshold, 1000.5);
    // Trimmed and in lower case, so that different spellings of one account share a key.
    EXPECT_EQ(sKeycombination(" 70 ", "Bv1", "2023"), "70|bv1|2023");
}

class RiskRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(data, database::financialTables()).ok());
        settingsFile = dir.path() / "main.sqlite";
        auto s = tallyrin::testing::openWritable(settingsFile.string());
        ASSERT_TRUE(s.ok());
        // The terms cover the ways to drop out: Huur is in two active groups and must be used
        // once, kantoor is in a group that is off, and opname names a group that does not exist.
        ASSERT_TRUE(s->exec("CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT);"
                            "CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT);"
                            "INSERT INTO Zoekgroep VALUES ('G1','aan','1'),('G2','uit','1'),('G3','aan','1');"
                            "INSERT INTO Zoektermen VALUES ('kas','G1'),('Huur','G1'),('Huur','G3'),"
                            "('kantoor','G2'),('xyz','G3'),('opname','G9'),('café','G3');")
                        .ok());
    }

    void exec(const std::string& sql)
    {
        auto db = tallyrin::testing::openWritable(data.string());
        ASSERT_TRUE(db.ok());
        Status s = db->exec(sql);
        ASSERT_TRUE(s.ok()) << s.error().message;
    }

    // One line; the others columns default to a plain Wednesday line.
    struct Line {
        std::string acc = "D";
        // Goes into the SQL without quotes, so that "NULL" can stand for a missing amount. The
        // other fields are put between quotes unescaped and must not contain a quote themselves.
        const char* amnt = "1";
        std::string jrn = "J0";
        std::string sign = "P";
        std::string trdesc, desc;
        std::string trDt = "2023-03-01", effDate = "2023-03-01";
        std::string company = "E1";
    };
    void insert(const std::vector<Line>& lines)
    {
        // One transaction keeps the 20000 lines of the cancel test fast. In an empty table the
        // rows get the rowids 1, 2, 3 and so on, and the tests name lines by that position.
        std::string sql = "BEGIN;";
        for (const Line& l : lines) {
            sql += "INSERT INTO Transactieregels (accID, amnt, jrnID, amntOriginalSign, Trdesc, desc, trDt, effDate, "
                   "companyIdent, fiscalYear) VALUES ('"
                + l.acc + "'," + l.amnt + ",'" + l.jrn + "','" + l.sign + "','" + l.trdesc + "','" + l.desc + "','"
                + l.trDt + "','" + l.effDate + "','" + l.company + "','2023');";
        }
        exec(sql + "COMMIT;");
    }

    Status run(const std::string& settings, JobContext& context)
    {
        return BuildRiskClassification({ data, settings, { settingsFile.string(), "" } }, context);
    }
    // For tests that need neither the progress nor a cancel.
    Status run(const std::string& settings)
    {
        JobContext context;
        return run(settings, context);
    }

    // The flags set on a line, its z² and its score, as one short text.
    std::string describe(std::int64_t rowid)
    {
        auto db = tallyrin::testing::openWritable(data.string());
        auto st = db->prepare("SELECT z2_abs, flag_Z2, roundScore, flag_jrnID, flag_sign, Words, flag_weekend, "
                              "flag_holiday, flag_amnt, flag_rare, RiskScore FROM RisicoclassificatieTR WHERE "
                              "trRowID = ?");
        st->bind(1, rowid);
        // A line without a classification row reads "none", which differs from a row with no flags
        // and a score of 0, "=0".
        if (!st->step())
            return "none";
        std::string out;
        if (st->real(0) > 0) {
            // In fixed notation a large double has up to 309 digits before the point, so a small
            // buffer would not do.
            char z[400];
            const auto written = std::to_chars(z, z + sizeof z, st->real(0), std::chars_format::fixed, 2);
            out += "z2=" + std::string(z, written.ptr) + " ";
        }
        // names[i - 1] belongs to column i of the query. The blanks are columns 2 and 5,
        // roundScore and Words, which are written with their value instead of a name.
        const char* names[] = { "Z2", "", "jrn", "sign", "", "weekend", "holiday", "amnt", "rare" };
        for (int i = 1; i <= 9; ++i) {
            if (i == 2 && st->int64(2) > 0)
                out += "round" + std::to_string(st->int64(2)) + " ";
            else if (i == 5 && !st->text(5).empty())
                out += "words:" + st->text(5) + " ";
            else if (i != 2 && i != 5 && st->int64(i) == 1)
                out += std::string(names[i - 1]) + " ";
        }
        return out + "=" + std::to_string(st->int64(10));
    }

    TempDir dir;
    std::filesystem::path data, settingsFile;
};

TEST_F(RiskRun, LineTests)
{
    std::vector<Line> lines;
    for (int i = 0; i < 9; ++i)
        lines.push_back({ .acc = "A", .amnt = "100" }); // rows 1-9
    // Mean (9 * 100 + 1000) / 10 = 190, mean square (9 * 10000 + 1000000) / 10 = 109000, variance
    // 109000 - 36100 = 72900, deviation 270. So z = (1000 - 190) / 270 = 3 with a square of 9.00,
    // and a line of 100 gets (-90 / 270)² = 0.11.
    lines.push_back({ .acc = "A", .amnt = "1000" }); // 10: z = 3
    for (int i = 0; i < 10; ++i)
        lines.push_back({ .acc = "B", .amnt = "100" }); // 11-20: std 0
    // Nine lines are one short of the ten that a z-score needs, so these are rare. Account B has
    // ten and is not rare, but its deviation of zero gives no score either.
    for (int i = 0; i < 9; ++i)
        lines.push_back({ .acc = "C", .amnt = "50" }); // 21-29: rare
    // These use the default account D. The position in the list is the line number the cases refer
    // to, so new lines belong at the end.
    const std::vector<Line> more {
        { .amnt = "200000" }, // 30
        { .amnt = "30000" }, // 31
        { .amnt = "15000" }, // 32
        { .amnt = "7000" }, // 33
        { .amnt = "2500" }, // 34
        { .amnt = "999" }, // 35
        { .amnt = "1000.37" }, // 36
        { .amnt = "NULL" }, // 37: no row
        { .amnt = "100000" }, // 38
        { .amnt = "99999.99" }, // 39
        { .jrn = " j1 ", .company = "e1 " }, // 40: journal " m "
        { .sign = "n", .desc = "CAFÉ De Kroon" }, // 41: case beyond ASCII
        { .trdesc = "Huur kantoor", .desc = "Kasopname" }, // 42
        { .trDt = "2023-03-03", .effDate = "2023-03-05" }, // 43: Friday, Sunday
        { .trDt = "2023-12-25", .effDate = "" }, // 44: Christmas
        { .trDt = "1999-12-25", .effDate = "1999-12-25" }, // 45
        { .amnt = "-5000" }, // 46
        { .jrn = "J2" }, // 47: type Z
    };
    lines.insert(lines.end(), more.begin(), more.end());
    insert(lines);
    exec("INSERT INTO Dagboek (jrnID, jrnTp, companyIdent, fiscalYear) VALUES ('J1',' m ','E1','2023'),"
         "('J2','Z','E1','2023');");

    // rows names only the lines that tell something about the settings, each with the text that
    // describe() gives for it.
    struct Case {
        std::string settings;
        std::vector<std::pair<std::int64_t, std::string>> rows;
    };
    const std::vector<Case> cases {
        { "z2|true|rare|true|fct_zscore1|1|fct_zscore2|5|fct_rare|5",
            { { 10, "z2=9.00 Z2 =1" }, { 1, "z2=0.11 =0" }, { 11, "=0" }, { 21, "rare =5" } } },
        { "z2|false|rare|true|fct_rare|5", { { 21, "=0" }, { 10, "=0" } } },
        { "round|true|fct_round|2.9",
            { { 30, "round4 =2" }, { 31, "round3 =2" }, { 32, "round2 =2" }, { 33, "round1 =2" }, { 34, "=0" },
                { 35, "=0" }, { 36, "round1 =2" }, { 46, "round2 =2" }, { 37, "none" } } },
        { "amnt|true|fct_amnt|-1|amntsize|100000", { { 38, "amnt =-1" }, { 39, "=0" }, { 30, "amnt =-1" } } },
        { "amnt|true|fct_amnt|1", { { 1, "amnt =1" } } }, // no threshold: 0
        { "dagb|true|dagbTpM|TRUE|fct_dagb|3", { { 40, "jrn =3" }, { 47, "=0" }, { 1, "=0" } } },
        { "dagb|true|dagbTpZ|true|fct_dagb|3", { { 40, "=0" }, { 47, "jrn =3" } } },
        { "sign|true|fct_sign|1|amnt", { { 41, "sign =1" }, { 1, "=0" } } },
        { "zterm|true|fct_zterm|1", { { 42, "words:Huur|kas =1" }, { 41, "words:café =1" }, { 1, "=0" } } },
        { "weekend|true|date|B|fct_weekend|1", { { 43, "weekend =1" }, { 1, "=0" } } },
        { "weekend|true|date|T|fct_weekend|1", { { 43, "=0" } } },
        { "weekend|true|date|e|fct_weekend|1", { { 43, "weekend =1" } } },
        { "feestdag|true|date|T|fct_feestdag|4", { { 44, "holiday =4" }, { 45, "=0" } } },
        { "feestdag|true|date|E|fct_feestdag|4", { { 44, "=0" } } },
        { "", { { 30, "=0" }, { 42, "=0" } } },
    };
    for (const Case& c : cases) {
        JobContext context;
        Status done = run(c.settings, context);
        ASSERT_TRUE(done.ok()) << done.error().message;
        // 47 lines were inserted. Progress counts only those with an amount, and current must
        // reach total at the end.
        EXPECT_EQ(context.total.load(), 46); // the line without an amount is left out
        EXPECT_EQ(context.current.load(), 46);
        for (const auto& [rowid, expected] : c.rows)
            EXPECT_EQ(describe(rowid), expected) << c.settings << " line " << rowid;
    }

    // Every line with an amount has a row, and the row's parts agree.
    ASSERT_TRUE(run(buildRiskSettings({})).ok());
    auto db = tallyrin::testing::openWritable(data.string());
    auto count = db->scalar("SELECT COUNT(*) FROM RisicoclassificatieTR");
    EXPECT_EQ(std::get<std::int64_t>(**count), 46);
    // The <> between two conditions finds rows where one holds and the other does not. A NULL
    // would make such a comparison NULL and the row would not be counted, hence the separate IS
    // NULL tests.
    auto broken = db->scalar(
        "SELECT COUNT(*) FROM RisicoclassificatieTR WHERE (flag_Round = 1) <> (roundScore > 0) OR (flag_words = 1) "
        "<> (Words <> '') OR flag_error <> 0 OR (flag_Z2 = 1 AND flag_rare = 1) OR z2_abs IS NULL OR Words IS NULL "
        "OR RiskScore IS NULL");
    EXPECT_EQ(std::get<std::int64_t>(**broken), 0);
    // The signed amount is kept.
    auto signedAmount = db->scalar("SELECT amnt FROM RisicoclassificatieTR WHERE trRowID = 46");
    EXPECT_EQ(std::get<double>(**signedAmount), -5000.0);
}

// The z-scores of an imported ledger, with lines added whose account keys meet
// only after trimming and case or differ only as NULL and empty, follow the
// statistics SQLite gives per stored key, the last of a shared key counting.
TEST(RiskStatistics, ZScoresFollowSqliteGroupedStatistics)
{
    FinancialImport import;
    bench::XafGeneratorOptions options;
    options.lineCount = 3000;
    const std::string file = (import.dir().path() / "grootboek.xaf").string();
    ASSERT_TRUE(bench::generateXafFile(options, file).ok());
    ASSERT_TRUE(import.read({ file }, "30").ok());
    {
        auto db = tallyrin::testing::openWritable(import.database());
        ASSERT_TRUE(db.ok());
        std::string sql = "BEGIN;";
        // The first two become one key after trimming and folding case, and so do the last two,
        // while GROUP BY keeps all four apart. The company is NULL for every third line, so a
        // stored key has 16 lines with 'E' and 8 without: the first kind can be scored and the
        // second is rare, although two such groups share a key and have 16 lines together.
        const char* const accounts[] = { "'x1'", "' X1 '", "NULL", "''" };
        for (int i = 0; i < 96; ++i)
            sql += std::string("INSERT INTO Transactieregels (accID, amnt, companyIdent, fiscalYear) VALUES (")
                + accounts[i % 4] + ", " + std::to_string(i * 37 % 101) + ".25, " + (i % 3 ? "'E'" : "NULL")
                + ", '2023');";
        ASSERT_TRUE(db->exec(sql + "COMMIT;").ok());
    }
    const std::string path = import.database();
    ASSERT_TRUE(BuildRiskClassification({ path, "z2|true|rare|true|fct_zscore1|1", {} }, import.job()).ok());

    auto db = sqlite::Database::openReadOnly(path);
    ASSERT_TRUE(db.ok());
    // Repeats the matching of the classification on its own: spaces are trimmed and only ASCII
    // letters change case. It folds to upper case where sKeycombination folds to lower, which
    // makes no difference because only equality counts.
    const auto key = [](std::string_view acc, std::string_view company, std::string_view year) {
        const auto trim = [](std::string_view s) {
            while (!s.empty() && s.front() == ' ')
                s.remove_prefix(1);
            while (!s.empty() && s.back() == ' ')
                s.remove_suffix(1);
            return s;
        };
        std::string out;
        for (std::string_view part : { trim(acc), trim(company) }) {
            for (char c : part)
                out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
            out += '|';
        }
        return out + std::string(trim(year));
    };
    struct Stats {
        std::int64_t n;
        double mean, std;
    };
    std::unordered_map<std::string, Stats> stats;
    // The variance is the mean square minus the square of the mean. The SQL keeps this form
    // because the results are compared bit by bit below.
    auto groups = db->prepare("SELECT accID, companyIdent, fiscalYear, COUNT(*), AVG(ABS(amnt)), "
                              "(AVG(ABS(amnt)*ABS(amnt)) - (AVG(ABS(amnt))*AVG(ABS(amnt)))) FROM Transactieregels "
                              "WHERE amnt IS NOT NULL GROUP BY accID, companyIdent, fiscalYear");
    ASSERT_TRUE(groups.ok());
    // The assignment overwrites, so when several stored keys share one normalised key the last
    // group read supplies the figures. Merging the groups would change both n and the deviation.
    while (groups->step()) {
        // Rounding can make the difference slightly negative for equal amounts, and a square root
        // of that would be NaN.
        const double var = groups->real(5);
        stats[key(groups->textView(0), groups->textView(1), groups->textView(2))]
            = { groups->int64(3), groups->real(4), var > 0 ? std::sqrt(var) : 0.0 };
    }
    auto lines = db->prepare("SELECT t.accID, t.companyIdent, t.fiscalYear, t.amnt, r.z2_abs, r.flag_rare FROM "
                             "Transactieregels t JOIN RisicoclassificatieTR r ON r.trRowID = t.rowid");
    ASSERT_TRUE(lines.ok());
    int checked = 0;
    int scored = 0;
    while (lines->step()) {
        const Stats& s = stats.at(key(lines->textView(0), lines->textView(1), lines->textView(2)));
        double z2 = 0;
        if (s.n >= 10 && s.std > 0) {
            // Order and type of these steps matter: another grouping of the same formula could
            // change the last bit and fail the memcmp.
            const double z = (std::fabs(lines->real(3)) - s.mean) / s.std;
            z2 = z * z;
            ++scored;
        }
        const double stored = lines->real(4);
        EXPECT_EQ(std::memcmp(&stored, &z2, sizeof z2), 0) << "line " << checked << ": " << stored << " " << z2;
        EXPECT_EQ(lines->int64(5), s.n < 10 ? 1 : 0) << "line " << checked;
        ++checked;
    }
    // 3000 generated lines and the 96 added ones, each with exactly one row.
    EXPECT_EQ(checked, 3096);
    // More than the generated lines can supply, so some of the added lines with shared keys must
    // have been scored as well.
    EXPECT_GT(scored, 3000);
}

TEST_F(RiskRun, FailureAndCancelKeepThePreviousClassification)
{
    std::vector<Line> lines;
    // Every third line from the first has sign N: 6667 of 20000, which is the sum of the scores
    // below. Half the lines are 1000, so a finished round run would give 10000 instead and could
    // not pass for the old result.
    for (int i = 0; i < 20000; ++i)
        lines.push_back({ .amnt = i % 2 ? "1000" : "7", .sign = i % 3 ? "P" : "N" });
    insert(lines);
    ASSERT_TRUE(run("sign|true|fct_sign|1").ok());
    const std::string query = "SELECT COUNT(*) || '/' || SUM(RiskScore) FROM RisicoclassificatieTR";
    // Opens a new connection each time and so sees only what has been committed.
    auto before = [&] {
        auto db = tallyrin::testing::openWritable(data.string());
        return std::get<std::string>(**db->scalar(query));
    };
    const std::string previous = before();
    EXPECT_EQ(previous, "20000/6667");

    // A write that fails half-way.
    exec("CREATE TRIGGER breaks BEFORE INSERT ON RisicoclassificatieTR WHEN NEW.trRowID = 10000 "
         "BEGIN SELECT RAISE(ABORT, 'kapot'); END;");
    Status failed = run("round|true|fct_round|1");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::Database);
    EXPECT_NE(failed.error().message.find("kapot"), std::string::npos);
    EXPECT_EQ(before(), previous);
    exec("DROP TRIGGER breaks;");

    // A cancel while the lines are written.
    JobContext context;
    // Waiting for 100 lines makes sure that the cancel arrives while rows are being written and
    // not before the run begins.
    std::thread canceller([&context] {
        while (context.current.load() < 100)
            std::this_thread::yield();
        context.requestCancel();
    });
    Status cancelled = run("round|true|fct_round|1", context);
    // Must come before the ASSERT: a failing one leaves the test, and destroying a thread that is
    // not joined ends the program.
    canceller.join();
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(before(), previous);

    // No risk table, and a missing working database.
    exec("DROP TABLE RisicoclassificatieTR;");
    Status noTable = run("sign|true");
    ASSERT_FALSE(noTable.ok());
    EXPECT_NE(noTable.error().message.find("RisicoclassificatieTR"), std::string::npos);
    Status noDatabase
        = BuildRiskClassification({ dir.path() / "geen.sqlite", "", { settingsFile.string(), "" } }, context);
    EXPECT_FALSE(noDatabase.ok());
    // Opening a database that does not exist must not create an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "geen.sqlite"));
}

TEST_F(RiskRun, ActiveSearchTerms)
{
    auto terms = loadActiveSearchTerms({ settingsFile.string(), "" });
    ASSERT_TRUE(terms.ok()) << terms.error().message;
    // Each term once, in byte order: the capital H comes before the small letters.
    EXPECT_EQ(*terms, (std::vector<std::string> { "Huur", "café", "kas", "xyz" }));
    EXPECT_FALSE(loadActiveSearchTerms({ (dir.path() / "geen.sqlite").string(), "" }).ok());
    // Without the terms the search-term test cannot run.
    insert({ Line {} });
    JobContext context;
    Status failed
        = BuildRiskClassification({ data, "zterm|true", { (dir.path() / "geen.sqlite").string(), "" } }, context);
    EXPECT_FALSE(failed.ok());
}

TEST(RiskHolidays, YearOfTrDtAsSqliteReadsIt)
{
    // The years whose holidays count: as the GLOB and strftime of SQLite give them.
    const std::vector<std::string> dates { "2023-05-01", "2000-01-01", "2039-12-31", "2040-01-01", "1999-12-25",
        "2023-02-30", "2023-02-31", "2023-04-31", "2023-00-10", "2023-13-01", "2023-19-01", "2023-12-00", "2023-12-32",
        "2023-12-39", "2023-1-01", "2023-05-01 ", " 2023-05-01", "2023-05-01T10:00", "2023/05/01", "2O23-05-01",
        "2023-05-0a", "", "20230501", "2023-05-01x", std::string("2023-05-01\0xyz", 14),
        std::string("2023\0-05-01", 11), "2035-07-15", "203a-01-01" };
    auto db = tallyrin::testing::openWritable(":memory:");
    ASSERT_TRUE(db.ok());
    // The GLOB checks only the shape and the years 2000 to 2039, and strftime then rejects what is
    // no date: 2023-13-01 fits the pattern but gives NULL. ?2 chooses whether the same bytes are
    // read as text or as a blob.
    auto query = db->prepare("SELECT CASE WHEN v GLOB '20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]' THEN strftime('%Y', v) "
                             "END FROM (SELECT CASE WHEN ?2 THEN CAST(?1 AS BLOB) ELSE ?1 END AS v)");
    ASSERT_TRUE(query.ok());
    for (const std::string& date : dates) {
        for (const bool blob : { false, true }) {
            // SQLite refuses new values for a statement that has been stepped and not reset.
            query->reset();
            query->bind(1, std::string_view(date)).bind(2, blob ? 1 : 0);
            ASSERT_TRUE(query->step());
            // NULL stands for a date without holidays, which holidayYear reports as -1.
            const int expected = query->isNull(0) ? -1 : std::stoi(std::string(query->textView(0)));
            EXPECT_EQ(holidayYear(date), expected) << "'" << date << "'" << (blob ? " as blob" : "");
        }
    }
}

} // namespace
} // namespace tallyrin::testing
