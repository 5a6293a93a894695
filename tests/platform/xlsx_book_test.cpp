#include "platform/xlsx_book.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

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
    const std::string& message = saved.error().message;
    EXPECT_EQ(message.rfind("Kan de werkmap niet opslaan: het bestand kan niet worden aangemaakt", 0), 0u) << message;
    EXPECT_NE(message.find("(Error creating output xlsx file"), std::string::npos) << message;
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

} // namespace
} // namespace tallyrin::xlsx
