#pragma once

#include <chrono>
#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tallyrin::app {

// A version "major.minor", compared as two numbers ("2.9" < "2.15").
struct Version {
    int major = 0;
    int minor = 0;
    auto operator<=>(const Version&) const = default;
};

// Digits, a point and digits, nothing else (blanks around are allowed).
std::optional<Version> parseVersion(std::string_view text);

// What the update check found. upToDate is also true when the check failed.
struct UpdateAnswer {
    bool upToDate = true;
    std::optional<std::string> notes; // release notes of a newer version, "/n" turned into CR LF
};

inline constexpr std::chrono::milliseconds kUpdateTimeout { 10000 };

// Reads the update file's reply: a newer version needs HTTP status 200 and a
// first field (up to "|") shaped like a version.
UpdateAnswer interpretUpdateReply(long httpStatus, std::string_view body, std::string_view programVersion);

// Asks the maker's server (an http or https address) for its update file.
// Blocking; call it from a worker.
UpdateAnswer checkForUpdate(
    const std::string& makerSite, std::string_view programVersion, std::chrono::milliseconds timeout = kUpdateTimeout);

// The update check on a worker thread; the worker writes only the check's own
// state, read through finished() and answer(). The destructor waits for the
// worker (at most the time-out).
class UpdateCheck {
public:
    UpdateCheck() = default;
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    void start(std::string makerSite, std::string programVersion, std::chrono::milliseconds timeout = kUpdateTimeout);
    bool finished() const;
    // The answer; valid once finished().
    UpdateAnswer answer() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// Walks the chain of versions "2.0" … "2.15" from the stored version up to the
// program's version; a stored version that is not on the chain ends the walk at
// once. No step has work in this version. Returns the version reached.
std::string Updatebegeleider(std::string_view storedVersion, std::string_view programVersion);

} // namespace tallyrin::app
