/*
 * Finds out whether a newer version is offered, and steps a stored version number forward to the
 * program's. UpdateCheck::start runs checkForUpdate on a worker thread, which fetches a small text
 * file and has interpretUpdateReply compare its version with the program's own. The result travels
 * through a shared State: poll finished(), then read answer(). Failures along the way give a
 * default answer and no error.
 */
#include "app/update_check.h"

#include "app/web_addresses.h"
#include "platform/http_client.h"

#include <array>
#include <atomic>
#include <charconv>
#include <mutex>

namespace tallyrin::app {

namespace {

// Text of only blanks gives an empty view, which parseVersion then rejects.
std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Six digits at most always fit an int. The digit loop also keeps out a minus sign, which
// from_chars would accept.
bool parseNumber(std::string_view digits, int& value)
{
    if (digits.empty() || digits.size() > 6)
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

// The notes mark a line break with a slash and an n: "A/nB" becomes A and B on two lines. A slash
// at the very end is copied as it is.
std::string withLineBreaks(std::string_view notes)
{
    std::string text;
    text.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i] == '/' && i + 1 < notes.size() && notes[i + 1] == 'n') {
            text += "\r\n";
            ++i;
        } else {
            text += notes[i];
        }
    }
    return text;
}

// The order matters: Updatebegeleider takes the entry after the current one as the next version.
constexpr std::array<std::string_view, 16> kVersionChain { "2.0", "2.1", "2.2", "2.3", "2.4", "2.5", "2.6", "2.7",
    "2.8", "2.9", "2.10", "2.11", "2.12", "2.13", "2.14", "2.15" };

} // namespace

// Splits at the first point, so " 2.15 " gives 2 and 15, while "2" and "2.1.3" give nothing: the
// latter leaves "1.3" as the minor part, which is not all digits.
std::optional<Version> parseVersion(std::string_view text)
{
    text = trimmed(text);
    const auto point = text.find('.');
    if (point == std::string_view::npos)
        return std::nullopt;
    Version version;
    if (!parseNumber(text.substr(0, point), version.major) || !parseNumber(text.substr(point + 1), version.minor))
        return std::nullopt;
    return version;
}

// The body reads version, bar, notes. For program 2.15, "2.16|Nieuw/nSneller|x" gives the notes
// Nieuw and Sneller on two lines. An equal or older version, or one that cannot be read, returns
// the default answer.
UpdateAnswer interpretUpdateReply(long httpStatus, std::string_view body, std::string_view programVersion)
{
    UpdateAnswer answer;
    if (httpStatus != 200)
        return answer;
    const auto own = parseVersion(programVersion);
    if (!own)
        return answer;
    // The file is one line; the line end that closes it is not part of the notes.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.remove_suffix(1);
    const auto bar = body.find('|');
    // Without a bar, find gives npos and substr takes the whole body as the version.
    const auto remote = parseVersion(body.substr(0, bar));
    if (!remote || *remote <= *own)
        return answer;
    answer.upToDate = false;
    if (bar != std::string_view::npos) {
        std::string_view notes = body.substr(bar + 1);
        notes = notes.substr(0, notes.find('|')); // later fields are ignored
        answer.notes = withLineBreaks(notes);
    }
    return answer;
}

// Blocks until the reply or a failure, which is why UpdateCheck calls it from a worker.
UpdateAnswer checkForUpdate(const std::string& site, std::string_view programVersion, std::chrono::milliseconds timeout)
{
    const std::string address = makerSite(site) + std::string(kUpdateFilePath);
    if (!isWebAddress(address))
        return {};
    auto reply = http::get(address, timeout);
    if (!reply)
        return {};
    return interpretUpdateReply(reply->status, reply->body, programVersion);
}

// Owned jointly by the UpdateCheck and its worker, so the worker never touches the UpdateCheck
// itself.
struct UpdateCheck::State {
    std::atomic<bool> finished { false };
    mutable std::mutex mutex;
    UpdateAnswer answer;
};

// Destroying a std::thread that is still joinable ends the program, so this waits for a running
// check.
UpdateCheck::~UpdateCheck()
{
    if (m_thread.joinable())
        m_thread.join();
}

void UpdateCheck::start(std::string site, std::string programVersion, std::chrono::milliseconds timeout)
{
    // Assigning to a joinable thread would also terminate, so a second start first waits for the
    // earlier check. The new State then makes finished() false again.
    if (m_thread.joinable())
        m_thread.join();
    m_state = std::make_shared<State>();
    m_thread = std::thread([state = m_state, site = std::move(site), version = std::move(programVersion), timeout] {
        UpdateAnswer answer = checkForUpdate(site, version, timeout);
        {
            std::lock_guard lock(state->mutex);
            state->answer = std::move(answer);
        }
        // Set after the answer is in place; with the acquire in finished(), whoever sees true also
        // sees the filled answer.
        state->finished.store(true, std::memory_order_release);
    });
}

bool UpdateCheck::finished() const
{
    return m_state && m_state->finished.load(std::memory_order_acquire);
}

// Returns a copy made under the lock. Before the worker is done, that is still the default answer.
UpdateAnswer UpdateCheck::answer() const
{
    if (!m_state)
        return {};
    std::lock_guard lock(m_state->mutex);
    return m_state->answer;
}

std::string Updatebegeleider(std::string_view storedVersion, std::string_view programVersion)
{
    std::string version(storedVersion);
    const auto target = parseVersion(programVersion);
    for (;;) {
        std::size_t at = kVersionChain.size();
        // The last entry is left out of the search, so at + 1 is always a valid index below.
        for (std::size_t i = 0; i + 1 < kVersionChain.size(); ++i) {
            if (kVersionChain[i] == version)
                at = i;
        }
        if (at == kVersionChain.size())
            return version; // not on the chain, or its last entry
        // The one-time upgrade work of version kVersionChain[at + 1] goes here; none so far.
        version = kVersionChain[at + 1];
        const auto reached = parseVersion(version);
        if (!target || (reached && *reached >= *target))
            return version;
    }
}

} // namespace tallyrin::app
