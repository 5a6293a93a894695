// Entry point of the window tests: a QApplication on the offscreen platform,
// and each test with its own registrations and from the shared state the
// program starts with.
#include "app/ui/startup_registrations.h"
#include "database/drilldown_indexes.h"
#include "platform/time_zone.h"
#include "support/gui_windows_per_test.h"
#include "support/registries_per_test.h"
#include "support/shared_state_per_test.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace {

// The offscreen platform's screen as large as a common desktop's, 1600 by
// 900, instead of its own 800 by 600: windows are fitted to the screen they
// are on. The settings file is read while the application starts.
std::filesystem::path desktopSizedScreen()
{
    const std::filesystem::path file
        = std::filesystem::temp_directory_path() / ("tallyrin-offscreen-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << R"({ "screens": [ { "name": "scherm", "x": 0, "y": 0, "width": 1600, "height": 900,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })";
    return file;
}

// A widget or object touched from a thread not its own is a fault that Qt only
// warns of: the warning fails the running test.
QtMessageHandler g_qtHandler = nullptr;

bool crossThreadWarning(const QString& message)
{
    static constexpr std::array<const char*, 5> kSigns { "different thread", "another thread", "outside the GUI thread",
        "outside the main thread", "not the object's thread" };
    return std::any_of(
        kSigns.begin(), kSigns.end(), [&](const char* sign) { return message.contains(QLatin1String(sign)); });
}

void failOnCrossThreadWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && crossThreadWarning(message))
        ADD_FAILURE() << "Qt: " << message.toStdString();
    if (g_qtHandler)
        g_qtHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv)
{
    tallyrin::timezone::settle(); // as the program does, before any thread
    tallyrin::database::installWorkingOpener(); // the core writes the working database through it
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::filesystem::path screen;
    // A death test's child runs main again with the setting made here, whose
    // file is gone by then: it makes a file of its own.
    const bool made = platform && std::string_view(platform).find("tallyrin-offscreen-") != std::string_view::npos;
    if (!platform || std::string_view(platform) == "offscreen" || made) {
        screen = desktopSizedScreen();
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str(), 1);
    }
    QApplication app(argc, argv);
    g_qtHandler = qInstallMessageHandler(failOnCrossThreadWarning);
    if (!screen.empty()) {
        std::error_code ignored;
        std::filesystem::remove(screen, ignored);
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new tallyrin::testing::RegistriesPerTest<tallyrin::app::Registrations>);
    ::testing::UnitTest::GetInstance()->listeners().Append(new tallyrin::testing::SharedStatePerTest);
    ::testing::UnitTest::GetInstance()->listeners().Append(new tallyrin::testing::SingleWindowsPerTest);
    return RUN_ALL_TESTS();
}
