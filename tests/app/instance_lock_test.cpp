#include "app/instance_lock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using tallyrin::app::InstanceLock;
using tallyrin::testing::TempDir;

TEST(InstanceLock, OneProgramOwnsTheDataFolderUntilItEnds)
{
    TempDir dir;
    {
        auto first = InstanceLock::take(dir.path());
        ASSERT_TRUE(first) << first.error().message;
        EXPECT_TRUE(first->held());
        // A second start, as another process would open the lock file.
        auto second = InstanceLock::take(dir.path());
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->held());
        struct stat info { };
        ASSERT_EQ(::stat((dir.path() / "tallyrin.lock").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // Once the owner ends, the folder is free again.
    auto again = InstanceLock::take(dir.path());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->held());

    EXPECT_FALSE(InstanceLock::take(dir.path() / "geen-map"));
}

// The lock file replaced while the owner runs (an export written onto it, the
// file removed): a second process still finds the folder owned.
TEST(InstanceLock, HoldsHoweverTheLockFileIsReplaced)
{
    TempDir dir;
    const std::filesystem::path lockFile = dir.path() / "tallyrin.lock";
    auto owner = InstanceLock::take(dir.path());
    ASSERT_TRUE(owner && owner->held());
    const auto secondProcessHolds = [&dir] {
        const pid_t child = ::fork();
        if (child == 0) {
            auto second = InstanceLock::take(dir.path());
            ::_exit(!second ? 2 : second->held() ? 1 : 0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    };
    EXPECT_EQ(secondProcessHolds(), 0);
    // A new file renamed onto it, as a staged export does.
    tallyrin::testing::writeFile((dir.path() / "export.tmp").string(), "export");
    ASSERT_EQ(::rename((dir.path() / "export.tmp").c_str(), lockFile.c_str()), 0);
    EXPECT_EQ(secondProcessHolds(), 0);
    ASSERT_EQ(::unlink(lockFile.c_str()), 0);
    EXPECT_EQ(secondProcessHolds(), 0);
    // Once the owner ends, a later start owns the folder.
    {
        InstanceLock ended = std::move(*owner);
    }
    EXPECT_EQ(secondProcessHolds(), 1);
}
