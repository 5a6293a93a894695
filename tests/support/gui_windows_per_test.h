#pragma once

// The windows the program keeps one of at a time (the about window, the update
// window) are shared state too: one left open by a test is gone before the next.

#include <gtest/gtest.h>

namespace tallyrin::testing {

class SingleWindowsPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override;
};

} // namespace tallyrin::testing
