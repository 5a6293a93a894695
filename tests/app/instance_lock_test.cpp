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
