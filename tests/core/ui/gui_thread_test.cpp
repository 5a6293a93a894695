/*
 * Checks that touching Qt objects from a worker is reported as a test failure, and that
 * requireGuiThread ends the program off the GUI thread.
 */
#include "core/ui/gui_thread.h"

#include <QObject>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

namespace tallyrin {
namespace {

void makeChildOnAnotherThread()
{
    QObject parent;
    std::thread([&parent] { QObject child(&parent); }).join();
}

TEST(GuiThread, QtsWarningOfAnObjectTouchedFromAnotherThreadFailsTheTest)
{
    // The failure is recorded on the worker, and the plain macro would look at the current
    // thread's failures alone.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(makeChildOnAnotherThread(), "different thread");
}

TEST(GuiThread, AWindowEntryPointCalledFromAWorkerStopsTheProgram)
{
    requireGuiThread("on the GUI thread"); // passes
    // The child starts afresh: no other thread is forked with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { requireGuiThread("WindowProbe::workerEnded"); }).join(),
        "WindowProbe::workerEnded: called off the GUI thread");
}

} // namespace
} // namespace tallyrin
