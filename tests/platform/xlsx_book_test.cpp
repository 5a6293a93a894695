#include "platform/xlsx_book.h"

#include "platform/system_error_text.h"
#include "support/dutch_numbers.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <string>

namespace tallyrin::xlsx {
namespace {

// A workbook whose folder is gone by the time it is saved: the library cannot
// create the file, and the user reads why in Dutch with the library's text.
TEST(XlsxBook, ASaveThatCannotCreateTheFileIsToldInDutch)
{
    testing::TempDir dir;
    const auto folder = dir.path() / "weg";
    std::filesystem::create_directory(folder);
    auto book = Book::create(folder / "uit.xlsx");
    ASSERT_TRUE(book) << book.error().message;
    ASSERT_TRUE((*book)->addSheet("Blad1"));
    std::filesystem::remove_all(folder);

    const Status saved = (*book)->save();
    ASSERT_FALSE(saved);
    // The system's reason, not a guess at missing rights.
    EXPECT_EQ(saved.error().message,
        "Kan de werkmap niet opslaan: het bestand kan niet worden aangemaakt: de map bestaat niet (No such file or "
        "directory)");
}

// A book in a folder that does not exist is refused before anything is
// written into it, and the message names the folder and why.
TEST(XlsxBook, ABookInAMissingFolderIsRefusedAtOnceWithTheSystemsReason)
{
    testing::TempDir dir;
    const auto folder = dir.path() / "bestaat niet";
    auto book = Book::create(folder / "sjabloon.xlsx");
    ASSERT_FALSE(book);
    EXPECT_EQ(book.error().message,
        "Kan de werkmap niet aanmaken in de map " + folder.string()
            + ": de map bestaat niet (No such file or directory)");
    EXPECT_FALSE(std::filesystem::exists(folder));

    // A book that is made and never saved leaves no file behind.
    {
        auto unsaved = Book::create(dir.path() / "niet.xlsx");
        ASSERT_TRUE(unsaved);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(XlsxBook, TheSystemsReasonsForAFileThatCannotBeWritten)
{
    const struct {
        int error;
        const char* text;
    } cases[] = {
        { ENOENT, "de map bestaat niet (No such file or directory)" },
        { EACCES, "geen rechten om in die map te schrijven (Permission denied)" },
        { EPERM, "geen rechten om in die map te schrijven (Operation not permitted)" },
        { ENOSPC, "de schijf is vol (No space left on device)" },
        { EDQUOT, "de schijf is vol (Disk quota exceeded)" },
        { EROFS, "de schijf kan alleen gelezen worden (Read-only file system)" },
        { EBUSY, "Device or resource busy" }, // no Dutch reason: the system's own text
        { 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(writeFailureReason(c.error), c.text) << c.error;
    EXPECT_EQ(libraryErrorText(LXW_ERROR_ZIP_CLOSE, ENOSPC),
        "het bestand kan niet worden geschreven: de schijf is vol (No space left on device)");
    EXPECT_EQ(libraryErrorText(LXW_ERROR_CREATING_XLSX_FILE, EACCES),
        "het bestand kan niet worden aangemaakt: geen rechten om in die map te schrijven (Permission denied)");
}

TEST(XlsxBook, LibraryFailuresInDutchWithTheLibrarysText)
{
    const struct {
        int code;
        const char* dutch;
    } cases[] = {
        { LXW_ERROR_MEMORY_MALLOC_FAILED, "onvoldoende geheugen" },
        { LXW_ERROR_CREATING_XLSX_FILE, "het bestand kan niet worden aangemaakt" },
        { LXW_ERROR_ZIP_CLOSE, "het bestand kan niet worden geschreven" },
        { LXW_ERROR_SHEETNAME_ALREADY_USED, "de bladnaam is al in gebruik" },
        { LXW_ERROR_FEATURE_NOT_SUPPORTED, "fout van de spreadsheetbibliotheek" },
    };
    for (const auto& c : cases) {
        const std::string text = libraryErrorText(c.code);
        EXPECT_EQ(text.rfind(c.dutch, 0), 0u) << c.code << ": " << text;
        EXPECT_NE(text.find(" ("), std::string::npos) << text;
        EXPECT_EQ(text.back(), ')') << text;
    }
}

// A number goes into the sheet with a decimal point under a decimal comma
// too: the library formats it with printf.
TEST(XlsxBook, NumbersAreWrittenWithAPointWhateverTheLocale)
{
    testing::TempDir dir;
    const auto file = dir.path() / "getallen.xlsx";
    {
        const testing::DutchNumbers dutch;
        ASSERT_TRUE(dutch.active()) << "scripts/setup makes the nl_NL.UTF-8 locale";
        auto book = Book::create(file);
        ASSERT_TRUE(book);
        auto sheet = (*book)->addSheet("Blad1");
        ASSERT_TRUE(sheet);
        ASSERT_TRUE((*sheet)->setColumnWidth(0, 0, 12.5));
        ASSERT_TRUE((*sheet)->writeNumber(0, 0, 100.255));
        ASSERT_TRUE((*sheet)->writeNumber(1, 0, -0.5));
        ASSERT_TRUE((*book)->save());
    }
    const auto sheet
        = testing::runCommand("unzip -p " + testing::shellQuote(file.string()) + " xl/worksheets/sheet1.xml");
    ASSERT_EQ(sheet.exitCode, 0) << sheet.output;
    EXPECT_NE(sheet.output.find("<v>100.255</v>"), std::string::npos) << sheet.output;
    EXPECT_NE(sheet.output.find("<v>-0.5</v>"), std::string::npos) << sheet.output;
    // No number of the sheet (the column width neither) has a decimal comma.
    EXPECT_FALSE(std::regex_search(sheet.output, std::regex("[0-9],[0-9]"))) << sheet.output;
}

} // namespace
} // namespace tallyrin::xlsx
