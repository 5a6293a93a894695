#include "platform/run_folder.h"
#include "platform/zip_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tallyrin;
using tallyrin::testing::readFile;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Another process that makes its run folder in `parent`, writes a large
// temporary file there and waits to be killed.
struct OtherProcess {
    pid_t pid = 0;
    fs::path folder;
    void kill()
    {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

OtherProcess startOtherProcess(const fs::path& parent)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        auto folder = files::runFolder(parent);
        if (folder) {
            std::ofstream((*folder / "content.xml").string()) << std::string(1 << 20, 'x');
            const std::string name = folder->filename().string();
            (void)!::write(ready[1], name.data(), name.size());
        }
        ::close(ready[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char name[128] = {};
    const ssize_t got = ::read(ready[0], name, sizeof name - 1);
    ::close(ready[0]);
    return { child, got > 0 ? parent / std::string(name, static_cast<std::size_t>(got)) : fs::path() };
}

} // namespace

TEST(RunFolder, AKilledProcessesFolderGoesAtTheNextStartAndALiveOneStays)
{
    TempDir dir;
    OtherProcess killed = startOtherProcess(dir.path());
    OtherProcess running = startOtherProcess(dir.path());
    ASSERT_FALSE(killed.folder.empty());
    ASSERT_FALSE(running.folder.empty());
    killed.kill();
    ASSERT_TRUE(fs::exists(killed.folder / "content.xml"));
    EXPECT_EQ(fs::file_size(killed.folder / "content.xml"), 1u << 20);
    // A folder that is none of the program's stays whatever its name.
    fs::create_directory(dir.path() / "tmp-bewaard");
    writeFile((dir.path() / "tmp-1.txt").string(), "x");

    // This process's own folder: made once, for its user alone; asking again
    // (also with the folder itself) gives the same one. Making it removed the
    // killed process's folder, not the running one's.
    auto own = files::runFolder(dir.path());
    ASSERT_TRUE(own) << own.error().message;
    EXPECT_EQ(own->parent_path(), dir.path());
    EXPECT_TRUE(own->filename().string().starts_with("tmp-" + std::to_string(::getpid()) + "-"));
    EXPECT_EQ(fs::status(*own).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(*files::runFolder(dir.path()), *own);
    EXPECT_EQ(*files::runFolder(*own), *own);
    EXPECT_FALSE(fs::exists(killed.folder));
    EXPECT_TRUE(fs::exists(running.folder / "content.xml"));
    EXPECT_TRUE(fs::exists(dir.path() / "tmp-bewaard"));
    EXPECT_EQ(files::removeDeadRunFolders(dir.path()), 0);

    // Once the other process is killed too, its folder goes.
    running.kill();
    EXPECT_EQ(files::removeDeadRunFolders(dir.path()), 1);
    EXPECT_FALSE(fs::exists(running.folder));
    EXPECT_TRUE(fs::is_directory(*own));

    // A folder that a killed process made but did not get to lock goes by its process id.
    OtherProcess unlocked = startOtherProcess(dir.path());
    ASSERT_FALSE(unlocked.folder.empty());
    unlocked.kill();
    fs::remove(unlocked.folder / "lock");
    EXPECT_EQ(files::removeDeadRunFolders(dir.path()), 1);
    EXPECT_FALSE(fs::exists(unlocked.folder));
}

TEST(RunFolder, AnArchiveIsWrittenInTheRunFolderAndPlacedOntoItsTarget)
{
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const fs::path out = dir.path() / "uit";
    fs::create_directories(data);
    fs::create_directories(out);
    auto work = files::runFolder(data);
    ASSERT_TRUE(work);
    writeFile((out / "pakket.zip").string(), "een eerdere export");

    auto zip = zip::ZipWriter::create(out / "pakket.zip", *work);
    ASSERT_TRUE(zip);
    ASSERT_TRUE(zip->addText("a.txt", std::string(100000, 'a')));
    // While it is written nothing but the old target lies beside it.
    EXPECT_EQ(namesIn(out), std::vector<std::string> { "pakket.zip" });
    EXPECT_EQ(namesIn(*work).size(), 2u); // its lock and the archive's file
    ASSERT_TRUE(zip->close());
    EXPECT_EQ(namesIn(out), std::vector<std::string> { "pakket.zip" });
    EXPECT_EQ(readFile((out / "pakket.zip").string()).substr(0, 2), "PK");
    EXPECT_EQ(namesIn(*work), std::vector<std::string> { "lock" });

    // An archive that is dropped leaves the target as it was and nothing in the folder.
    {
        auto dropped = zip::ZipWriter::create(out / "pakket.zip", *work);
        ASSERT_TRUE(dropped);
        ASSERT_TRUE(dropped->addText("b.txt", "b"));
    }
    EXPECT_EQ(namesIn(*work), std::vector<std::string> { "lock" });
    EXPECT_EQ(readFile((out / "pakket.zip").string()).substr(0, 2), "PK");
}

TEST(RunFolder, APlacedFileCrossesFileSystemsThroughALockedCopy)
{
    // /dev/shm is another file system than the temporary folder on most
    // systems; without it, this is the rename of the first test.
    TempDir dir;
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm, ec))
        GTEST_SKIP() << "no /dev/shm";
    struct stat a { };
    struct stat b { };
    if (::stat(dir.path().c_str(), &a) != 0 || ::stat(shm.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system";
    const fs::path target = shm / ("tallyrin-placed-" + std::to_string(::getpid()) + ".bin");
    // A hidden copy its writer left when it was killed goes with the next placement.
    const fs::path leftover = shm / ("." + target.filename().string() + ".part-1-deadbeef");
    writeFile(leftover.string(), "half");
    const fs::path from = dir.path() / "klaar.bin";
    writeFile(from.string(), std::string(3 << 20, 'z'));
    ASSERT_TRUE(files::placeFile(from, target));
    EXPECT_EQ(fs::file_size(target), 3u << 20);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_FALSE(fs::exists(leftover));
    fs::remove(target, ec);
}
