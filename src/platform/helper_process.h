#pragma once

// A helper program run as a child process whose standard output the parent
// reads: with a cap on the bytes and a time-out on silence. Standard input and
// error go to /dev/null. A process still running when the object goes is
// killed and reaped.

#include "platform/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tallyrin {

class HelperProcess {
public:
    struct Limits {
        std::uint64_t maxBytes = std::uint64_t { 1 } << 30;
        std::chrono::milliseconds silence { 30'000 };
    };
    enum class Got { Bytes, End, TimedOut, TooLarge, Failed };
    struct Ending {
        bool exited = false; // true: `code` is the exit code; false: killed by `signal`
        int code = -1;
        int signal = 0;
        bool clean() const { return exited && code == 0; }
    };

    static Result<HelperProcess> start(
        const std::filesystem::path& program, const std::vector<std::string>& arguments, Limits limits);

    HelperProcess(HelperProcess&& other) noexcept;
    HelperProcess& operator=(HelperProcess&&) = delete;
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    ~HelperProcess();

    // Exactly `size` bytes into `into`; anything but Bytes leaves them unread.
    Got read(void* into, std::size_t size);
    // Kills the process (when it runs) and reaps it.
    void stop();
    // Closes the output and waits for the process's end.
    Ending wait();

private:
    HelperProcess(pid_t pid, int output, Limits limits);
    Got fill(std::size_t wanted);

    pid_t m_pid = -1;
    int m_output = -1;
    Limits m_limits;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_total = 0;
    Ending m_ending;
};

} // namespace tallyrin
