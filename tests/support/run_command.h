#pragma once

#include <string>

namespace tallyrin::testing {

struct CommandResult {
    int exitCode = -1; // -1 when the command could not be run or did not exit normally
    std::string output; // standard output and standard error together
};

// Runs a shell command line and collects what it prints.
CommandResult runCommand(const std::string& commandLine);

// Quotes one argument for the shell.
std::string shellQuote(const std::string& argument);

} // namespace tallyrin::testing
