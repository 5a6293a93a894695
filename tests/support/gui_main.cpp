// Entry point of the window tests: a QApplication on the offscreen platform,
// and each test with its own registrations.
#include "app/ui/startup_registrations.h"
#include "support/registries_per_test.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new tallyrin::testing::RegistriesPerTest<tallyrin::app::Registrations>);
    return RUN_ALL_TESTS();
}
