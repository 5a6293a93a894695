/*
 * Runs a helper program and hands its standard output to the caller in blocks of an exact size.
 * start spawns the child with a pipe as its output, read serves bytes from a buffer that fill tops
 * up from the pipe, and wait tells how the child ended. The object owns both the process and the
 * pipe's read end, with -1 marking either as given up. Read until End before calling wait, since
 * wait closes the pipe and output not yet fetched is lost.
 */
#include "platform/helper_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn, so the child gets the parent's environment.
extern char** environ;

namespace tallyrin {

namespace {

// The buffer's first size, 65536 bytes; fill enlarges it when a larger block is asked for.
constexpr std::size_t kChunk = 1 << 16;

} // namespace

Result<HelperProcess> HelperProcess::start(
    const std::filesystem::path& program, const std::vector<std::string>& arguments, Limits limits)
{
    int pipeEnds[2];
    // O_CLOEXEC keeps both ends out of programs started elsewhere in the process. A stray copy of
    // the write end would hold back the end of output.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return Error::make(ErrorKind::Io, std::string("Geen pijp voor het hulpprogramma: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy on descriptor 1 does not inherit the close-on-exec flag, so it survives into the
    // helper.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const std::string path = program.string();
    std::vector<char*> argv;
    // posix_spawn wants char* but does not change the strings. The pointers borrow from path and
    // arguments, which both outlive the call.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The path is used as given, without a search through PATH. The error comes back as the return
    // value and not in errno.
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's own write end has to be closed after the spawn; while it stays open, the pipe
    // never reports its end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return Error::make(
            ErrorKind::Io, "Het hulpprogramma " + path + " kan niet worden gestart: " + std::strerror(spawned), path);
    }
    return HelperProcess(pid, pipeEnds[0], limits);
}

HelperProcess::HelperProcess(pid_t pid, int output, Limits limits)
    : m_pid(pid)
    , m_output(output)
    , m_limits(limits)
    , m_buffer(kChunk)
{
}

HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : m_pid(other.m_pid)
    , m_output(other.m_output)
    , m_limits(other.m_limits)
    , m_buffer(std::move(other.m_buffer))
    , m_begin(other.m_begin)
    , m_end(other.m_end)
    , m_total(other.m_total)
    , m_ending(other.m_ending)
{
    // The source lets go of process and pipe, so its destructor neither kills the child nor closes
    // the descriptor now owned here.
    other.m_pid = -1;
    other.m_output = -1;
}

HelperProcess::~HelperProcess()
{
    stop();
}

// Makes at least wanted bytes available from the start of the buffer. Unread bytes move to the
// front first, so m_end is then their count: with m_begin 100, m_end 130 and wanted 50, 30 are
// kept and at least 20 more are read.
HelperProcess::Got HelperProcess::fill(std::size_t wanted)
{
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_buffer.size() < wanted)
        m_buffer.resize(wanted);
    while (m_end < wanted) {
        // After wait() there is no pipe any more, and only bytes still in the buffer can be
        // served.
        if (m_output < 0)
            return Got::End;
        pollfd watched { m_output, POLLIN, 0 };
        // The limit is on silence, not on the whole read: each arrival of bytes starts it anew.
        const int ready = ::poll(&watched, 1, static_cast<int>(m_limits.silence.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Got::Failed;
        if (ready == 0)
            return Got::TimedOut;
        // Takes whatever fits in the buffer, often more than wanted, which saves system calls for
        // later small reads.
        const ssize_t got = ::read(m_output, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Got::Failed;
        // Bytes of an incomplete block stay in the buffer, but the caller gets End just as after a
        // complete last block.
        if (got == 0)
            return Got::End;
        m_end += static_cast<std::size_t>(got);
        m_total += static_cast<std::uint64_t>(got);
        // Counts everything taken from the pipe, also what is not handed out yet. Exactly maxBytes
        // is still allowed.
        if (m_total > m_limits.maxBytes)
            return Got::TooLarge;
    }
    return Got::Bytes;
}

HelperProcess::Got HelperProcess::read(void* into, std::size_t size)
{
    if (m_end - m_begin < size) {
        if (const Got got = fill(size); got != Got::Bytes)
            return got;
    }
    std::memcpy(into, m_buffer.data() + m_begin, size);
    m_begin += size;
    return Got::Bytes;
}

// May be called again: the process is reaped once and later calls return the stored ending.
HelperProcess::Ending HelperProcess::wait()
{
    // Closing comes before waiting. A child blocked on a full pipe then has its write fail and can
    // end, where otherwise both would wait for each other.
    if (m_output >= 0) {
        ::close(m_output);
        m_output = -1;
    }
    if (m_pid > 0) {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(m_pid, &status, 0);
        } while (done < 0 && errno == EINTR);
        // If waitpid fails, m_ending keeps its defaults and does not count as clean.
        if (done == m_pid) {
            m_ending.exited = WIFEXITED(status);
            m_ending.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        // Once reaped, the number may go to another process, so stop must not be able to signal
        // it.
        m_pid = -1;
    }
    return m_ending;
}

// A child that has ended but is not yet reaped still holds its pid, so the signal cannot reach
// another process. After wait() this does nothing.
void HelperProcess::stop()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    (void)wait();
}

} // namespace tallyrin
