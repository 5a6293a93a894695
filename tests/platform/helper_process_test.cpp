/*
 * Runs short /bin/sh scripts as child processes and checks what the parent learns from them: the
 * bytes read, how reading ended and how the process itself ended. Each block starts its own
 * children through shell(), reads, then waits or stops them, so no block depends on another.
 */
#include "platform/helper_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace tallyrin {
namespace {

using namespace std::chrono_literals;

HelperProcess shell(const std::string& script, HelperProcess::Limits limits = {})
{
    auto started = HelperProcess::start("/bin/sh", { "-c", script }, limits);
    EXPECT_TRUE(started) << started.error().message;
    return std::move(*started);
}

TEST(HelperProcess, OutputEndingsAndLimits)
{
    {
        HelperProcess helper = shell("printf abc; exit 0");
        char got[3];
        ASSERT_EQ(helper.read(got, 3), HelperProcess::Got::Bytes);
        EXPECT_EQ(std::string(got, 3), "abc");
        EXPECT_EQ(helper.read(got, 1), HelperProcess::Got::End);
        EXPECT_TRUE(helper.wait().clean());
    }
    {
        // Cut off mid-answer by a crash.
        HelperProcess helper = shell("printf ab; kill -SEGV $$");
        char got[3];
        // Two of the three bytes asked for arrive, and the short answer counts as End; the crash
        // itself shows only in wait().
        EXPECT_EQ(helper.read(got, 3), HelperProcess::Got::End);
        const HelperProcess::Ending ending = helper.wait();
        EXPECT_FALSE(ending.clean());
        EXPECT_EQ(ending.signal, SIGSEGV);
    }
    {
        HelperProcess helper = shell("exit 3");
        EXPECT_EQ(helper.wait().code, 3);
    }
    {
        // Endless output stops at the cap, silence at the time-out; the
        // process is killed either way.
        HelperProcess endless = shell("yes", { 1 << 16, 10s });
        std::string into(1 << 17, '\0');
        // The buffer holds 131072 bytes, twice the cap of 65536, so the cap is met before the
        // buffer is full.
        EXPECT_EQ(endless.read(into.data(), into.size()), HelperProcess::Got::TooLarge);
        endless.stop();
        HelperProcess silent = shell("sleep 60", { 1 << 16, 100ms });
        char got;
        EXPECT_EQ(silent.read(&got, 1), HelperProcess::Got::TimedOut);
        silent.stop();
        EXPECT_FALSE(silent.wait().clean());
    }
    EXPECT_FALSE(HelperProcess::start("/geen/programma", {}, {}));
}

} // namespace
} // namespace tallyrin
