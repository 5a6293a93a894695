#pragma once

// Every test starts from the shared state the program starts with: the values
// the globals hold before the first test are kept and put back before each
// test's fixture is made, so no test sees what another left behind. Each kept
// global carries its name; a test checks them against core/shared_state.h.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tallyrin::testing {

class SharedStatePerTest : public ::testing::EmptyTestEventListener {
public:
    SharedStatePerTest(); // keeps the values of now
    void OnTestStart(const ::testing::TestInfo&) override;
    // The names of the globals put back, in their order.
    std::vector<std::string> names() const;

    struct Restore {
        std::string name;
        std::function<void()> put;
    };

private:
    std::vector<Restore> m_restores;
};

} // namespace tallyrin::testing
