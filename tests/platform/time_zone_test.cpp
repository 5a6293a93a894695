// The time zone is settled by the test program's start, as by the program's:
// a worker's localtime() beside another thread's tzset() and localtime_r()
// (what the .xlsx writer and Qt do) must leave ThreadSanitizer nothing to
// report, and local times stay those of the system's zone.
#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>

namespace {

TEST(TimeZone, LocalTimeOnTwoThreadsAtOnce)
{
    const char* zone = std::getenv("TZ");
    ASSERT_NE(zone, nullptr) << "the test program did not settle the time zone";

    const std::time_t when = 1'767'225'600; // 2026-01-01 00:00:00 UTC
    std::tm expected {};
    ASSERT_NE(::localtime_r(&when, &expected), nullptr);

    int workerHours = 0;
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            const std::tm* local = std::localtime(&when);
            workerHours += local ? local->tm_hour : -1000;
        }
    });
    int ownHours = 0;
    for (int i = 0; i < 2000; ++i) {
        ::tzset();
        std::tm local {};
        ownHours += ::localtime_r(&when, &local) ? local.tm_hour : -1000;
    }
    worker.join();
    EXPECT_EQ(workerHours, 2000 * expected.tm_hour);
    EXPECT_EQ(ownHours, 2000 * expected.tm_hour);
}

TEST(TimeZone, SettleKeepsAZoneTheUserSet)
{
    const char* before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    ::setenv("TZ", "UTC", 1);
    tallyrin::timezone::settle();
    EXPECT_EQ(std::string_view(std::getenv("TZ")), "UTC");
    ::setenv("TZ", kept.c_str(), 1);
    ::tzset();
}

} // namespace
