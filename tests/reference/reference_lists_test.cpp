/*
 * Tests the reference databases that the build produces, and the tool that makes them from lists.
 * The first tests open the built files read-only and compare indexes, row counts, sums and sample
 * rows with fixed figures, so a new edition of a list means new figures here. The RGS tests also
 * load the codes through readRgsCodes and walk them as a tree. The last test runs the tool as a
 * separate process on small faulty lists and expects exit code 1, a message with file and line,
 * and no output file.
 */
#include "reference/rgs_codes.h"

#include "platform/sqlite.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::reference;
using namespace tallyrin::testing;
using Rows = std::vector<std::string>;

namespace {

// The path comes from a compile definition, and the tests read what the build left there, so the
// resources must be built before this runs.
const std::filesystem::path kBuilt = std::filesystem::path(TALLYRIN_BINARY_DIR) / "resources";

// Returns each row as its columns joined by '|', so an empty column shows as two bars in a row, as
// in "B|1||0". The checks are EXPECT with an explicit return because the ASSERT macros work only
// in functions that return void.
Rows query(const std::filesystem::path& file, const std::string& sql)
{
    auto db = sqlite::Database::openReadOnly(file.string());
    EXPECT_TRUE(db.ok()) << file;
    Rows rows;
    if (!db)
        return rows;
    auto statement = db->prepare(sql);
    EXPECT_TRUE(statement.ok()) << sql;
    if (!statement)
        return rows;
    while (statement->step()) {
        std::string row;
        for (int c = 0; c < statement->columnCount(); ++c)
            row += (c ? "|" : "") + statement->text(c);
        rows.push_back(row);
    }
    return rows;
}

// The program opens the reference files read-only, so every index its
// statements create in them is made by the build: the RGS list is looked up by
// level and code.
TEST(ShippedReferenceFiles, HoldTheIndexesTheStatementsUse)
{
    // A database that is not named here is expected to have no index of its own, so adding one to
    // any file means adding it to this map.
    const std::map<std::string, Rows> expected {
        { "RGS37.sqlite", { "idx_rgs_nivo_ref|RGScodes|Nivo,Referentiecode" } },
    };
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kBuilt)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".sqlite" && entry.path().extension() != ".db")
            continue;
        ++files;
        // Indexes that SQLite makes by itself for UNIQUE or PRIMARY KEY have no SQL text and are
        // left out. Ordering by seqno gives the columns in index order, which matters: Nivo comes
        // first, then Referentiecode.
        const Rows indexes = query(entry.path(),
            "SELECT m.name || '|' || m.tbl_name || '|' || (SELECT group_concat(name, ',') FROM "
            "(SELECT name FROM pragma_index_info(m.name) ORDER BY seqno)) FROM sqlite_master m "
            "WHERE m.type = 'index' AND m.sql IS NOT NULL ORDER BY m.name");
        const auto wanted = expected.find(name);
        EXPECT_EQ(indexes, wanted == expected.end() ? Rows {} : wanted->second) << name;
    }
    // Without a lower bound the loop would also pass on a directory that holds no databases.
    EXPECT_GE(files, 6u);
    // The lookup by level reads the index.
    const Rows plan = query(kBuilt / "RGS37.sqlite",
        "EXPLAIN QUERY PLAN SELECT Referentiecode FROM RGScodes WHERE Nivo = 3 AND Referentiecode = 'BIva'");
    // back() on an empty list is undefined, so this has to stop the test first. The plan row ends
    // in the text that names the index used.
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan.back().find("idx_rgs_nivo_ref"), std::string::npos) << plan.back();
}

TEST(ShippedRgsList, HoldsTheWholeTreeInPublishedOrder)
{
    auto codes = readRgsCodes(kBuilt / "RGS37.sqlite");
    ASSERT_TRUE(codes.ok()) << codes.error().message;
    ASSERT_EQ(codes->size(), 4963U);
    std::map<int, int> perLevel;
    for (const RgsCode& code : *codes)
        ++perLevel[code.level];
    // The five levels add up to the total: 2 + 42 + 295 + 1469 + 3155 = 4963, so no row has a
    // level outside 1 to 5.
    EXPECT_EQ(perLevel, (std::map<int, int> { { 1, 2 }, { 2, 42 }, { 3, 295 }, { 4, 1469 }, { 5, 3155 } }));

    // The walk from the two top codes reaches every row once, each below a
    // code that begins its own.
    std::vector<int> reached(codes->size());
    // A std::function, because the lambda calls itself by name; it captures by reference so that
    // the nested calls see it and share `reached`.
    std::function<void(std::size_t)> walk = [&](std::size_t parent) {
        ++reached[parent];
        for (std::size_t child : rgsChildren(*codes, parent)) {
            // rfind with position 0 can match only at the start, so a result of 0 means that the
            // child's code begins with the parent's.
            EXPECT_EQ((*codes)[child].code.rfind((*codes)[parent].code, 0), 0U) << (*codes)[child].code;
            walk(child);
        }
    };
    // The walk starts only from level 1, so a top row of another level would stay unreached and be
    // caught by the count below.
    for (std::size_t row : rgsTopRows(*codes))
        if ((*codes)[row].level == 1)
            walk(row);
    // Counts the entries equal to 1: a missed row holds 0 and one reached twice holds 2, and
    // either lowers the count.
    EXPECT_EQ(std::count(reached.begin(), reached.end(), 1), 4963);
    EXPECT_EQ((*codes)[0].code, "B");
    EXPECT_EQ((*codes)[0].description, "BALANS");
}

TEST(ShippedRgsList, CellsAreTrimmedAndSidesUpperCase)
{
    const std::filesystem::path file = kBuilt / "RGS37.sqlite";
    // Published with blanks, a no-break space or a lower-case side.
    EXPECT_EQ(
        query(file,
            "SELECT count(*) FROM RGScodes WHERE Referentiecode <> trim(Referentiecode) "
            "OR Omschrijving <> trim(Omschrijving) OR \"Omschrijving(verkort)\" <> trim(\"Omschrijving(verkort)\") "
            "OR Omschrijving LIKE '%' || char(160) OR Omschrijving LIKE char(160) || '%'"),
        (Rows { "0" }));
    // The two rows without a side are the top codes B and W, shown in the next check. 2 + 2295 +
    // 2666 is again 4963.
    EXPECT_EQ(query(file, "SELECT \"D/C\", count(*) FROM RGScodes GROUP BY 1 ORDER BY 1"),
        (Rows { "|2", "C|2295", "D|2666" }));
    // Ordering by rowid shows the stored order is that of the list, not alphabetical:
    // BLimBanRbaBg10 comes before BEivWerRlaAvh.
    EXPECT_EQ(query(file,
                  "SELECT Referentiecode, Nivo, \"D/C\", Inactief FROM RGScodes "
                  "WHERE Referentiecode IN ('B', 'W', 'WFbe', 'BEivWerRlaAvh', 'WBedHuiDkg', 'BLimBanRbaBg10') "
                  "ORDER BY rowid"),
        (Rows { "B|1||0", "BLimBanRbaBg10|5|D|1", "BEivWerRlaAvh|5|C|0", "W|1||0", "WBedHuiDkg|4|D|0", "WFbe|2|C|0" }));
    EXPECT_EQ(query(file,
                  "SELECT ReferentieOmslagcode, Sortering, Referentienummer, \"Omschrijving(verkort)\" FROM RGScodes "
                  "WHERE Referentiecode = 'BLimBanRba'"),
        (Rows { "BSchSakRba|I.B.A|1002010|Rekening-courant bank" }));
    // The filter columns, the repeated names by position, total as the workbook's own sums.
    EXPECT_EQ(query(file,
                  "SELECT sum(Basis), sum(Uitgebr), sum(\"EZ/VOF\"), sum(ZZP), sum(WoCo), sum(Inactief), sum(BB), "
                  "sum(\"EZ/VOF vervallen\"), sum(\"WoCo vervallen\"), sum(Nivo5), sum(Coop) FROM RGScodes"),
        (Rows { "3098|4036|2422|261|2055|42|371|194|856|3155|38" }));
    // Codes of the old hand-made sample that RGS 3.7 does not have.
    EXPECT_EQ(query(file, "SELECT count(*) FROM RGScodes WHERE Referentiecode IN ('BVorDebHdv', 'BSchCreHacBg1')"),
        (Rows { "0" }));
}

TEST(ShippedPayrollCodes, NationalityTableIsCompleteBesideTheExplanations)
{
    const std::filesystem::path file = kBuilt / "XASuitleg.sqlite";
    // The total equals the number of distinct codes, so no nationality code occurs twice. The
    // codes are text, which keeps leading zeros as in 0001.
    EXPECT_EQ(query(file, "SELECT count(*), count(DISTINCT Code) FROM XASnat"), (Rows { "217|217" }));
    EXPECT_EQ(query(file,
                  "SELECT Code, Omschrijving FROM XASnat WHERE Code IN ('0000', '0001', '0052', '0499') "
                  "ORDER BY Code"),
        (Rows { "0000|Onbekend", "0001|Nederlandse", "0052|Belgische", "0499|Staatloos" }));
    // The explanations live in the same file, so filling the nationality table must leave these
    // rows in place.
    EXPECT_EQ(query(file, "SELECT count(*) FROM uitleg"), (Rows { "4" }));
}

TEST(ShippedScores, EveryYearOfTheIndexWithItsCredit)
{
    // The figures below check each other: 2012 to 2025 is 14 years without a gap, and as many
    // distinct pairs of country and year as rows means one score for each pair.
    const std::filesystem::path file = kBuilt / "cpiindex.db";
    // Kosovo, without an ISO2 code, is left out.
    EXPECT_EQ(query(file,
                  "SELECT count(*), count(DISTINCT YEAR), min(YEAR), max(YEAR), min(CPIscore), "
                  "max(CPIscore), count(DISTINCT ISO2 || YEAR) FROM CPIindex WHERE length(ISO2) = 2"),
        (Rows { "2480|14|2012|2025|8|92|2480" }));
    EXPECT_EQ(query(file, "SELECT count(*) FROM CPIindex WHERE length(ISO2) <> 2"), (Rows { "0" }));
    const Rows origin = query(file, "SELECT bron FROM herkomst");
    ASSERT_EQ(origin.size(), 1U);
    // Only the beginning is compared, so the stored attribution may go on after the licence name.
    EXPECT_EQ(origin[0].rfind("Corruption Perceptions Index 2025 by Transparency International is licensed under "
                              "CC BY 4.0",
                  0),
        0U);
}

// The generator stops on a list it cannot trust, naming the file and line,
// and leaves no database behind.
TEST(ReferenceListBuild, BadListsStopWithFileAndLine)
{
    // 29 columns, in which EZ/VOF and WoCo each occur twice, so these can be told apart only by
    // position.
    const std::string rgsHeader = "Referentiecode,ReferentieOmslagcode,Sortering,Referentienummer,"
                                  "Omschrijving (verkort),Omschrijving,D/C,Nivo,Basis,Uitgebr,EZ/VOF,ZZP,WoCo,"
                                  "Inactief,BB,Agro,WKR,EZ/VOF,BV,WoCo,Bank,OZW-Coop-Sticht-FWO,Afrek syst,Nivo5,"
                                  "Uitbr5,Stichting,OZW,FWO,Coop\n";
    // Builds a row that fills all 29 fields, so that a case fails on the value it sets and not on
    // the field count. The short description holds a comma inside quotes, so each such row also
    // needs correct quote handling.
    const auto rgsRow = [](const std::string& code, const std::string& level, const std::string& side,
                            const std::string& basis = "1") {
        return code + ",,,,\"" + code + ", kort\"," + code + "," + side + "," + level + "," + basis
            + ",,,,,,,,,,,,,,,,,,,,\n";
    };
    const std::string top = rgsRow("B", "1", "") + rgsRow("BLim", "2", "D");
    const std::string cpiHeader = "ISO2,Country / Territory,ISO3,Year,Region,CPI score,Rank,Standard error,"
                                  "Number of sources\n";
    const std::string natHeader
        = "\"05.11 Nationaliteitscode\",\"05.12 Omschrijving\",\"99.98 Datum ingang\",\"99.99 Datum einde\"\n";
    // `message` starts with the colon before the line number, because the check puts the path of
    // the list in front of it.
    struct Case {
        const char* what;
        std::string mode;
        std::string text;
        std::string message;
    };
    // Each list has one fault. BLimKasKas at level 4 follows BLim at level 2, so level 3 is
    // missing. BSchKas has the right level after BLim but does not begin with that code. The score
    // 101 is one above the range, and the nationality code 52 has two digits where four are
    // needed.
    const std::vector<Case> cases {
        { "other header", "rgs", "Code,Nivo\nB,1\n", ":1: expected the header Referentiecode," },
        { "field missing", "rgs", rgsHeader + "B,,,,B,B,,1\n", ":2: 8 fields, the header has 29" },
        { "open quote", "rgs", rgsHeader + "\"B,,,\n", ":2: unbalanced double quote" },
        { "level skipped", "rgs", rgsHeader + top + rgsRow("BLimKasKas", "4", "D"),
            ":4: BLimKasKas (level 4) does not follow a parent of level 3" },
        { "not below its parent", "rgs", rgsHeader + top + rgsRow("BSchKas", "3", "C"),
            ":4: BSchKas (level 3) does not follow" },
        { "first row below the top", "rgs", rgsHeader + rgsRow("BLim", "2", "D"), ":2: BLim (level 2)" },
        { "code twice", "rgs", rgsHeader + top + rgsRow("BLim", "2", "D"), ":4: Referentiecode BLim occurs twice" },
        { "no level", "rgs", rgsHeader + rgsRow("B", "", ""), ":2: Nivo \"\" is no level" },
        { "side", "rgs", rgsHeader + top + rgsRow("BLimKas", "3", "X"), ":4: D/C \"X\" is neither D nor C" },
        { "filter", "rgs", rgsHeader + top + rgsRow("BLimKas", "3", "D", "ja"),
            ":4: filter Basis holds \"ja\", not 1 or nothing" },
        { "score", "cpi", cpiHeader + "NL,Netherlands,NLD,2024,WE/EU,101,9,2.3,8\n",
            ":2: expected an ISO2 code, a year and a score from 0 to 100" },
        { "country twice", "cpi",
            cpiHeader + "NL,Netherlands,NLD,2024,WE/EU,78,9,2.3,8\nNL,Netherlands,NLD,2024,WE/EU,79,9,2.3,8\n",
            ":3: NL 2024 occurs twice" },
        { "nationality code", "payroll",
            natHeader + "\"0001\",\"Nederlandse\",\"\",\"\"\n\"52\",\"Belgische\",\"\",\"\"\n",
            ":3: expected a new code of four digits and its description" },
    };
    const std::string tool = std::string(TALLYRIN_BINARY_DIR) + "/tools/make_reference_db";
    for (const Case& c : cases) {
        // A new directory for each case, so a file left by one cannot affect the existence checks
        // of the next.
        TempDir dir;
        const std::string list = dir.file("list.csv");
        const std::string out = dir.file("out.db");
        writeFile(list, c.text);
        // The assignment in front applies to this one command. It turns off leak detection in the
        // tool when built with AddressSanitizer, since a leak report could replace the exit code 1
        // that is checked below.
        std::string command = "ASAN_OPTIONS=detect_leaks=0 " + shellQuote(tool) + " " + c.mode + " ";
        // Payroll mode takes one more argument, an SQL source that creates the table to be filled,
        // placed before the list and the output.
        if (c.mode == "payroll") {
            writeFile(dir.file("source.sql"), "CREATE TABLE XASnat (Code TEXT, Omschrijving TEXT);");
            command += shellQuote(dir.file("source.sql")) + " ";
        }
        const CommandResult run = runCommand(command + shellQuote(list) + " " + shellQuote(out));
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(list + c.message), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
        // A leftover temporary file counts as a failure too, not only a finished database.
        EXPECT_FALSE(std::filesystem::exists(out + ".tmp")) << c.what;
    }
}

} // namespace
