// The program runs one event loop: long work goes to a worker behind the busy
// window, context menus pop up without waiting. Only modal dialogs (QDialog's
// exec()) and a drag (QDrag::exec, which Qt offers no other way) run a loop
// of their own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> offendingLines(const std::filesystem::path& file)
{
    static const char* const kForbidden[] = { "processEvents", "QEventLoop", "menu->exec(", "menu.exec(", "Menu->exec(",
        "Menu.exec(", "sendPostedEvents" };
    std::vector<std::string> found;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        for (const char* forbidden : kForbidden) {
            if (line.find(forbidden) != std::string::npos)
                found.push_back(file.filename().string() + ":" + std::to_string(number) + ": " + line);
        }
    }
    return found;
}

TEST(EventLoopRules, NoSourceRunsANestedEventLoopOutsideModalDialogs)
{
    const std::filesystem::path src = std::filesystem::path(TALLYRIN_SOURCE_DIR) / "src";
    ASSERT_TRUE(std::filesystem::is_directory(src));
    std::vector<std::string> found;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        ++files;
        for (std::string& line : offendingLines(entry.path()))
            found.push_back(std::move(line));
    }
    EXPECT_GT(files, 100);
    std::ostringstream shown;
    for (const std::string& line : found)
        shown << line << '\n';
    EXPECT_TRUE(found.empty()) << shown.str();
}

} // namespace
