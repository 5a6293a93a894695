/*
 * Runs command lines through the shell and quotes arguments for them.
 */
#include "support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace tallyrin::testing {

CommandResult runCommand(const std::string& commandLine)
{
    CommandResult result;
    // The parentheses make the redirection cover the whole line: for "a; b" it would otherwise
    // apply to b alone.
    std::string full = "(" + commandLine + ") 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = ::pclose(pipe);
    // A command ended by a signal has no exit code, so -1 stays.
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string shellQuote(const std::string& argument)
{
    std::string quoted = "'";
    for (char c : argument) {
        // Closes the quotes, adds an escaped quote and reopens them: a'b becomes 'a'\''b'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

} // namespace tallyrin::testing
