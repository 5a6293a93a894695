/*
 * Builds small ledgers in a temporary folder, runs WriteVisionPlanner on them and checks the
 * workbook left on disk. makeLedger fills the working database, the writer turns it into an xlsx
 * file, and readCells unpacks that file with the unzip command so that cells can be compared by
 * reference. The expected values fix both the signed balances and the row on which each block
 * lands. The second test covers a ledger without lines, a missing database and a target that
 * cannot be written.
 */
#include "app/planning_sheet.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;
using tallyrin::testing::runCommand;
using tallyrin::testing::shellQuote;
using tallyrin::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// One row of Transactieregels. Amounts are positive here, and side decides whether the sheet adds
// (D) or subtracts (C) them.
struct Line {
    const char* company;
    const char* year;
    const char* account;
    double amount;
    const char* side;
};

void makeLedger(const fs::path& file, const std::vector<Line>& lines)
{
    ASSERT_TRUE(database::createWorkingDatabase(file, database::financialTables()).ok());
    auto db = tallyrin::testing::openWritable(file.string());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec("INSERT INTO Algemeen (companyIdent, companyName, fiscalYear) VALUES "
                         "('TLR001', 'Bakkerij & Zn', '2023'), ('TLR002', 'Tweede', '2024')")
                    .ok());
    // Both companies get the same six accounts in both years, 24 rows in all. TLR003 gets none,
    // which the first test uses.
    for (const char* company : { "TLR001", "TLR002" }) {
        for (const char* year : { "2023", "2024" }) {
            for (auto [id, desc, kind] : { std::tuple { "0100", "Gebouwen", "B" }, std::tuple { "1000", "Kas", "B" },
                     std::tuple { "1600", "Crediteuren", "B" }, std::tuple { "8000", "Omzet", "P" },
                     std::tuple { "4000", "Kosten", "P" }, std::tuple { "9999", "Memo", "M" } }) {
                ASSERT_TRUE(db->insertRecord("Grootboek",
                                  { { "companyIdent", std::string(company) }, { "fiscalYear", std::string(year) },
                                      { "accID", std::string(id) }, { "accDesc", std::string(desc) },
                                      { "accTp", std::string(kind) } })
                                .ok());
            }
        }
    }
    for (const auto& l : lines) {
        ASSERT_TRUE(
            db->insertRecord("Transactieregels",
                  { { "companyIdent", std::string(l.company) }, { "fiscalYear", std::string(l.year) },
                      { "accID", std::string(l.account) }, { "amnt", l.amount }, { "amntTp", std::string(l.side) } })
                .ok());
    }
}

std::string unzipPart(const fs::path& book, const std::string& part)
{
    // With -p the part goes to standard output, so no extra file appears in the folder whose
    // contents are counted later.
    auto result = runCommand("unzip -p " + shellQuote(book.string()) + " " + shellQuote(part));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

std::string between(const std::string& text, std::size_t& from, const std::string& open, const std::string& close)
{
    // The argument from is also a result: it moves past the closing mark, or becomes npos when no
    // opening mark is left. Callers test it instead of the text, because an empty string can be a
    // real find. Each opening mark needs a closing mark after it.
    const auto start = text.find(open, from);
    if (start == std::string::npos) {
        from = std::string::npos;
        return {};
    }
    const auto end = text.find(close, start + open.size());
    from = end + close.size();
    return text.substr(start + open.size(), end - start - open.size());
}

// Every cell of the first sheet by its reference ("E7"), strings resolved.
std::map<std::string, std::string> readCells(const fs::path& book)
{
    std::vector<std::string> shared;
    const std::string strings = unzipPart(book, "xl/sharedStrings.xml");
    for (std::size_t at = 0;;) {
        std::string si = between(strings, at, "<si>", "</si>");
        if (at == std::string::npos)
            break;
        // Starting at the first > skips the tag with any attributes it has. Empty texts are added
        // too, because cells refer to shared strings by position.
        std::size_t t = 0;
        shared.push_back(between(si, t, ">", "</t>"));
    }
    std::map<std::string, std::string> cells;
    const std::string sheet = unzipPart(book, "xl/worksheets/sheet1.xml");
    for (std::size_t at = 0;;) {
        std::string cell = between(sheet, at, "<c r=\"", "</c>");
        if (at == std::string::npos)
            break;
        const std::string ref = cell.substr(0, cell.find('"'));
        std::size_t v = 0;
        std::string value = between(cell, v, "<v>", "</v>");
        // A cell marked this way holds a position in shared, counted from 0, and not its text.
        // Entities stay undecoded, so expected texts carry the escaped ampersand.
        if (cell.find("t=\"s\"") != std::string::npos)
            value = shared.at(std::stoul(value));
        cells[ref] = value;
    }
    return cells;
}

} // namespace

TEST(PlanningSheet, BalancesPerAccountWithTotalsOpensAsAZip)
{
    TempDir dir;
    const fs::path data = dir.path() / "data.sqlite";
    // Account 0100 becomes 1000.00 + 250.50 = 1250.50 and 1600 becomes -600.00, leaving 650.50 for
    // the balance check. Profit and loss gives 549.50 - 1200.00 = -650.50. Had the TLR003 line
    // counted, account 4000 would show 559.50.
    makeLedger(data,
        {
            { "TLR001", "2023", "0100", 1000.00, "D" }, { "TLR001", "2023", "1600", 600.00, "C" },
            { "TLR002", "2024", "0100", 250.50, "D" }, // same account elsewhere: summed
            { "TLR001", "2023", "1000", 0.004, "D" }, // rounds to 0.00: left out
            { "TLR001", "2023", "8000", 1200.00, "C" }, { "TLR001", "2023", "4000", 549.50, "D" },
            { "TLR001", "2023", "9999", 77.00, "D" }, // memo account: nowhere
            { "TLR003", "2023", "4000", 10.00, "D" }, // no ledger row for its company: nowhere
        });
    const fs::path target = dir.path() / "sjabloon.xlsx";
    // A file already stands at the target, so the write has to replace it; the old text would fail
    // the zip check.
    tallyrin::testing::writeFile(target.string(), "old");
    Status status = WriteVisionPlanner(data, target);
    ASSERT_TRUE(status.ok()) << status.error().message;

    auto check = runCommand("unzip -t " + shellQuote(target.string()));
    EXPECT_EQ(check.exitCode, 0) << check.output;

    auto cells = readCells(target);
    const std::map<std::string, std::string> expected {
        { "A1", "Visionplanner" },
        { "E1",
            "Importsheet financi\xc3\xab"
            "le cijfers" },
        { "A2", "Administratiecode" },
        { "B2", "TLR001" },
        { "B3", "Bakkerij &amp; Zn" },
        { "E4", "2023" },
        { "A5", "Grootboekrekeningnr" },
        { "F5", "1" },
        { "Q5", "12" },
        { "B6", "BALANS" },
        { "A7", "0100" },
        { "B7", "Gebouwen" },
        { "E7", "1250.5" },
        { "Q7", "1250.5" },
        { "A8", "1600" },
        { "E8", "-600" },
        { "B9", "Balanscontrole" },
        { "E9", "650.5" },
        { "F9", "0" },
        { "P9", "0" },
        { "Q9", "650.5" },
        { "B11", "WINST &amp; VERLIES" },
        { "A12", "4000" },
        { "E12", "549.5" },
        { "A13", "8000" },
        { "E13", "-1200" },
        { "B14", "Totaal Winst &amp; Verlies" },
        { "E14", "-650.5" },
    };
    for (const auto& [ref, value] : expected)
        EXPECT_EQ(cells[ref], value) << ref;
    // Unlike the [] above, count adds no entry for a missing cell, so zero means that the sheet
    // itself has none. Row 10 is the gap between the two blocks.
    EXPECT_EQ(cells.count("C7"), 0u);
    EXPECT_EQ(cells.count("F7"), 0u);
    EXPECT_EQ(cells.count("A10"), 0u);
    // Beside them only this process's run folder, empty but for its lock.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
        if (entry.is_directory()) {
            EXPECT_EQ(std::distance(fs::directory_iterator(entry.path()), fs::directory_iterator()), 1);
        }
    }
    // The ledger, the workbook and the run folder; a temporary file left by the save would make
    // four.
    EXPECT_EQ(names.size(), 3u);
}

TEST(PlanningSheet, EmptyLedgerAndFailuresAreReported)
{
    TempDir dir;
    const fs::path data = dir.path() / "data.sqlite";
    makeLedger(data, {});
    // The accounts exist but have no lines, so no account rows are written and the rest moves up:
    // the balance check from row 9 to 7, the second heading from 11 to 9, its total from 14 to 10.
    ASSERT_TRUE(WriteVisionPlanner(data, dir.path() / "leeg.xlsx").ok());
    auto cells = readCells(dir.path() / "leeg.xlsx");
    EXPECT_EQ(cells["B7"], "Balanscontrole");
    EXPECT_EQ(cells["E7"], "0");
    EXPECT_EQ(cells["B9"], "WINST &amp; VERLIES");
    EXPECT_EQ(cells["B10"], "Totaal Winst &amp; Verlies");

    // No working database: nothing written, and the caller hears of it.
    EXPECT_FALSE(WriteVisionPlanner(dir.path() / "none.sqlite", dir.path() / "a.xlsx").ok());
    EXPECT_FALSE(fs::exists(dir.path() / "a.xlsx"));
    // SQLite can create a missing file on opening, so this checks that no empty ledger is left
    // behind.
    EXPECT_FALSE(fs::exists(dir.path() / "none.sqlite"));

    // A save that cannot land is reported, not swallowed.
    Status status = WriteVisionPlanner(data, dir.path() / "no-folder" / "b.xlsx");
    EXPECT_FALSE(status.ok());
}
