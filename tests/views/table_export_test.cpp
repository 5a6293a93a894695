/*
 * Checks how a table export is split over files, what each workbook holds and what is left on disk
 * after a refusal or a cancel. The planned paths are compared on their own first, without writing
 * anything. The other tests run real exports into a temporary folder, where command-line tools
 * inspect the XLSX parts as zip archives, so the result is judged apart from the code that wrote
 * it.
 */
#include "views/table_export.h"

#include "core/dataset.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tallyrin::views {
namespace {

std::shared_ptr<Dataset> sample(int rows)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("accID", 4);
    table->AddHead("amnt", 2);
    table->AddHead("mixed", 6);
    table->AddHead("Match", 7);
    for (int r = 0; r < rows; ++r)
        table->appendRow({ "A" + std::to_string(r), std::to_string(r) + ".25", r % 2 ? "R1.5" : "Sx", "true" });
    return table;
}

int sheetRows(const std::filesystem::path& file)
{
    // The XML may stand on one long line, so grep -o puts each match on its own line before wc
    // counts them. The heading row is counted too.
    const auto out = testing::runCommand(
        "unzip -p " + testing::shellQuote(file.string()) + " xl/worksheets/sheet1.xml | grep -o '<row ' | wc -l");
    return std::stoi(out.output);
}

TEST(TableExport, PartFilesAreNumberedWhenTheTableIsLongerThanAPart)
{
    EXPECT_EQ(exportFiles("/d/uit.xlsx", 5, 0), std::vector<std::filesystem::path> { "/d/uit.xlsx" });
    EXPECT_EQ(exportFiles("/d/uit.xlsx", 5, 5), std::vector<std::filesystem::path> { "/d/uit.xlsx" });
    // Five rows at two per part give 2, 2 and 1, so three numbered files and none under the plain
    // name.
    EXPECT_EQ(exportFiles("/d/uit.xlsx", 5, 2),
        (std::vector<std::filesystem::path> { "/d/uit_001.xlsx", "/d/uit_002.xlsx", "/d/uit_003.xlsx" }));
    EXPECT_EQ(exportFiles("/d/uit.xlsx", 1048576, 0).size(), 2U); // a sheet holds 1,048,575 rows below its heading
}

TEST(TableExport, WritesEveryRowIntoValidWorkbooks)
{
    testing::TempDir dir;
    TableExportRequest request;
    request.table = sample(5);
    request.file = dir.path() / "uit.xlsx";
    request.rowsPerFile = 2;
    JobContext context;
    ASSERT_TRUE(runTableExport(request, context).ok());
    EXPECT_EQ(context.current.load(), 5);
    // Rows per part plus one heading: 2+1, 2+1 and 1+1.
    const int expected[] = { 3, 3, 2 };
    for (int part = 1; part <= 3; ++part) {
        const auto file = dir.path() / ("uit_00" + std::to_string(part) + ".xlsx");
        const auto check = testing::runCommand("unzip -t " + testing::shellQuote(file.string()));
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_EQ(sheetRows(file), expected[part - 1]) << part;
    }
    EXPECT_FALSE(std::filesystem::exists(request.file));
}

TEST(TableExport, OdsWithoutItsWriterAndACancelLeaveNoFile)
{
    testing::TempDir dir;
    TableExportRequest request;
    request.table = sample(3000);
    request.file = dir.path() / "uit.ods";
    request.ods = true;
    JobContext context;
    const Status ods = runTableExport(request, context);
    ASSERT_FALSE(ods.ok());
    EXPECT_EQ(ods.error().message, "Export naar ODS is in deze versie niet beschikbaar; kies XLSX");

    request.ods = false;
    request.file = dir.path() / "uit.xlsx";
    request.rowsPerFile = 1000;
    JobContext cancelled;
    // Cancelled before the export starts. The folder check below covers the refused ODS export as
    // well, since both requests write to the same folder.
    cancelled.requestCancel();
    const Status st = runTableExport(request, cancelled);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, ErrorKind::Cancelled);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
} // namespace tallyrin::views
