#pragma once

// Every test starts with empty registries of its own, so no test depends on
// what another registered; a test that needs the program's set makes it with
// app::registerStartupParts(). The registries are made before the test's
// fixture and go after it.

#include <gtest/gtest.h>

#include <optional>

namespace tallyrin::testing {

template <typename Registries> class RegistriesPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_registries.emplace(); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_registries.reset(); }

private:
    std::optional<Registries> m_registries;
};

} // namespace tallyrin::testing
