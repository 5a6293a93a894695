// Entry point of the engine tests: each test with its own readers, writers
// and runner jobs, and from the shared state the program starts with.
#include "core/registry_in_use.h"
#include "database/conversion_engine.h"
#include "database/drilldown_indexes.h"
#include "jobs/runner_jobs.h"
#include "platform/time_zone.h"
#include "support/registries_per_test.h"
#include "support/shared_state_per_test.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

struct EngineRegistries {
    tallyrin::InUse<tallyrin::ROZazude::Registry> readersAndWriters;
    tallyrin::InUse<tallyrin::jobs::JobRegistry> jobs;
};

} // namespace

int main(int argc, char** argv)
{
    tallyrin::timezone::settle(); // as the program does, before any thread
    tallyrin::database::installWorkingOpener(); // the core writes the working database through it
    // The locale of the environment, as the program's windows set it, so that
    // a number written or read with the process locale fails here too; the
    // system's messages stay in English, as the tests compare them.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_MESSAGES, "C");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new tallyrin::testing::RegistriesPerTest<EngineRegistries>);
    ::testing::UnitTest::GetInstance()->listeners().Append(new tallyrin::testing::SharedStatePerTest);
    return RUN_ALL_TESTS();
}
