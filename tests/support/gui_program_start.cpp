/*
 * Prepares a start of the program from a test: an environment that redirects its data home, and
 * the data folder to fill beforehand.
 */
#include "support/gui_program_start.h"

namespace tallyrin::testing {

QProcessEnvironment programEnvironment(const std::filesystem::path& dataHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // insert() replaces a value inherited from the test's own environment.
    environment.insert("XDG_DATA_HOME", QString::fromStdString(dataHome.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

std::filesystem::path makeDataFolder(const std::filesystem::path& dataHome)
{
    const std::filesystem::path data = dataHome / "Tallyrin";
    std::filesystem::create_directories(data);
    return data;
}

} // namespace tallyrin::testing
