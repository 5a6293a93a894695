#include "platform/xlsx_book.h"

#include "platform/system_error_text.h"
#include "support/dutch_numbers.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <zip.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
        { EFBIG, "de schijf is vol of het bestand wordt groter dan toegestaan (File too large)" },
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

constexpr std::uint32_t kRows = 10057;

// The rows an export of 10057 lines writes, in constant-memory mode, into a
// book in `work` for `target`; the first failure is returned.
Status writeBook(const std::filesystem::path& target, const std::filesystem::path& work)
{
    Book::Options options;
    options.constantMemory = true;
    options.workFolder = work;
    auto book = Book::create(target, options);
    if (!book)
        return book.error();
    auto sheet = (*book)->addSheet("Regels");
    if (!sheet)
        return sheet.error();
    for (std::uint32_t row = 0; row < kRows; ++row) {
        for (std::uint16_t column = 0; column < 6; ++column) {
            Status written = column % 2 == 0
                ? (*sheet)->writeString(row, column, "Omschrijving van regel " + std::to_string(row))
                : (*sheet)->writeNumber(row, column, row * 1.25 + column);
            if (!written)
                return written;
        }
    }
    return (*book)->save();
}

// The unpacked size of a part of a package; -1 when it cannot be read.
std::int64_t partSize(const std::filesystem::path& file, const char* part)
{
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        return -1;
    zip_stat_t stat;
    zip_stat_init(&stat);
    const bool found = zip_stat(archive, part, 0, &stat) == 0;
    zip_discard(archive);
    return found ? static_cast<std::int64_t>(stat.size) : -1;
}

// A book written under a file-size limit, in a child process: the failure
// comes back as the save's message through a pipe, empty when it was saved.
struct LimitedRun {
    bool saved = false;
    std::string message;
};

LimitedRun writeUnderLimit(const std::filesystem::path& target, const std::filesystem::path& work, rlim_t limit)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return { false, "no pipe" };
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit bound { limit, limit };
        ::setrlimit(RLIMIT_FSIZE, &bound);
        const Status saved = writeBook(target, work);
        const std::string message = saved ? std::string() : saved.error().message;
        (void)!::write(pipeEnds[1], message.data(), message.size());
        ::_exit(saved ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    LimitedRun run;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        run.message.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A write that fails in the temporary file of the rows (the disk fills while
// the rows are written) or in the sheet the library assembles from it when the
// book is closed (the disk fills between the two) is a failed save naming the
// target, never a cut workbook: nothing is placed and nothing is left behind.
TEST(XlsxBook, AWriteThatFailsInATemporaryFileIsAFailedSave)
{
    testing::TempDir dir;
    const auto work = dir.path() / "werk";
    const auto out = dir.path() / "uit";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(out);

    // Unlimited: the book is complete, its sheet about 14 times the package.
    const auto whole = out / "heel.xlsx";
    ASSERT_TRUE(writeBook(whole, work).ok());
    const std::int64_t sheetBytes = partSize(whole, "xl/worksheets/sheet1.xml");
    ASSERT_GT(sheetBytes, 0);
    ASSERT_GT(sheetBytes, 4 * static_cast<std::int64_t>(std::filesystem::file_size(whole)));

    const struct {
        const char* when;
        rlim_t limit;
    } cases[] = {
        { "while the rows are written", 64 * 1024 },
        { "halfway the rows", static_cast<rlim_t>(sheetBytes / 2) },
        // The row file fits; the sheet assembled from it loses its end.
        { "in the last bytes of the assembled sheet", static_cast<rlim_t>(sheetBytes - 16) },
        { "in the end tag of the assembled sheet", static_cast<rlim_t>(sheetBytes - 4) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const auto target = out / "regels.xlsx";
        const LimitedRun run = writeUnderLimit(target, work, c.limit);
        EXPECT_FALSE(run.saved);
        EXPECT_NE(run.message.find("\"" + target.string() + "\""), std::string::npos) << run.message;
        EXPECT_NE(run.message.find("de schijf is vol"), std::string::npos) << run.message;
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_TRUE(std::filesystem::is_empty(work));
    }
    // Enough room: the same book is saved.
    const LimitedRun roomy = writeUnderLimit(out / "regels.xlsx", work, static_cast<rlim_t>(sheetBytes + 4096));
    EXPECT_TRUE(roomy.saved) << roomy.message;
    EXPECT_EQ(partSize(out / "regels.xlsx", "xl/worksheets/sheet1.xml"), sheetBytes);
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
