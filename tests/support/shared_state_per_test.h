#pragma once

// Every test starts from the shared state the program starts with: the values
// the globals hold before the first test are kept and put back before each
// test's fixture is made, so no test sees what another left behind.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tallyrin::testing {

class SharedStatePerTest : public ::testing::EmptyTestEventListener {
public:
    SharedStatePerTest(); // keeps the values of now
    void OnTestStart(const ::testing::TestInfo&) override;

private:
    std::vector<std::function<void()>> m_restores;
};

} // namespace tallyrin::testing
