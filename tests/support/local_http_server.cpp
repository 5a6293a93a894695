/*
 * Answers HTTP requests from a handler on one background thread. The constructor binds and listens
 * before that thread starts, so port() and url() hold as soon as it returns. run() takes one
 * client at a time through readRequest(), the handler and sendAll(), then closes the connection,
 * so a slow answer holds up the next client. The handler runs on the server's thread: what it
 * shares with the test needs its own synchronisation. Polls and delays go in short slices that
 * look at stopping, and the destructor sets that flag before it joins the thread.
 */
#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace tallyrin::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollSliceMs = 20; // how soon a stop request is noticed
constexpr auto kConnectionDeadline = std::chrono::seconds(10); // an idle client is dropped after this
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast matters: tolower() is undefined for a negative char.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// The first match wins when a header is repeated.
std::string LocalHttpServer::Request::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

struct LocalHttpServer::Impl {
    Handler handler;
    int listenFd = -1;
    std::uint16_t port = 0;
    // Both threads use stopping and requests while the server runs, hence the atomics. The
    // handler, listenFd and port are set before the thread starts and not changed after, so they
    // need no lock.
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 };
    std::thread thread;

    void run();
    void serve(int fd);
    // Waits until fd is ready for `events`; false on stop, deadline or error.
    bool wait(int fd, short events, Clock::time_point deadline) const;
    bool sendAll(int fd, std::string_view data, Clock::time_point deadline) const;
    bool readRequest(int fd, Request& request, Clock::time_point deadline) const;
};

bool LocalHttpServer::Impl::wait(int fd, short events, Clock::time_point deadline) const
{
    while (!stopping.load()) {
        if (Clock::now() >= deadline)
            return false;
        pollfd p { fd, events, 0 };
        int n = ::poll(&p, 1, kPollSliceMs);
        // An interrupted poll is no error: the loop goes round and looks at stopping and the
        // deadline again.
        if (n < 0 && errno != EINTR)
            return false;
        // A hang-up or socket error counts as ready too, so that the recv() or send() that follows
        // reports it.
        if (n > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
    return false;
}

bool LocalHttpServer::Impl::sendAll(int fd, std::string_view data, Clock::time_point deadline) const
{
    while (!data.empty()) {
        if (!wait(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns writing to a client that has gone into an EPIPE error; without it
        // SIGPIPE could end the whole test process.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        // send() may take only part of the data; the rest goes in the next round.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool LocalHttpServer::Impl::readRequest(int fd, Request& request, Clock::time_point deadline) const
{
    std::string data;
    char buffer[16384];
    auto receive = [&]() {
        if (!wait(fd, POLLIN, deadline))
            return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 means the client closed its side before the request was complete.
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
        return true;
    };

    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        // The size is checked before each read, so the data can pass the limit by at most one
        // buffer.
        if (data.size() > kMaxHeaderBytes || !receive())
            return false;
    }

    // The views below point into data, and a later receive() may move its storage. What must last
    // is therefore copied into strings before the body is read.
    std::string_view head(data.data(), headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    std::size_t firstSpace = requestLine.find(' ');
    // Without a first space, npos + 1 wraps to 0 and this search finds nothing either; the check
    // below then refuses the line. For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the
    // path is the 6 characters from 4.
    std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos)
        return false;
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.path = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));

    std::size_t contentLength = 0;
    // Each round steps over the CRLF that ended the line before. The head stops short of the blank
    // line, so the last header has no CRLF and sets lineEnd to npos, which ends the loop.
    while (lineEnd != std::string_view::npos) {
        std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string_view line
            = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string name(trim(line.substr(0, colon)));
        std::string value(trim(line.substr(colon + 1)));
        // Without this header, or with a value that does not start with a number, the length stays
        // 0 and the body is empty.
        if (equalsIgnoringCase(name, "Content-Length"))
            contentLength = static_cast<std::size_t>(std::strtoull(value.c_str(), nullptr, 10));
        request.headers.emplace_back(std::move(name), std::move(value));
    }

    // A client that sent "Expect: 100-continue" may hold its body back until it gets this interim
    // answer. It is sent only when no body byte has arrived yet, that is when data ends right
    // after the 4 bytes of the blank line.
    if (contentLength > 0 && equalsIgnoringCase(request.header("Expect"), "100-continue")
        && data.size() == headerEnd + 4 && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", deadline))
        return false;
    while (data.size() - (headerEnd + 4) < contentLength) {
        if (!receive())
            return false;
    }
    // Bytes beyond the stated length are dropped, as a connection carries one request.
    request.body = data.substr(headerEnd + 4, contentLength);
    return true;
}

void LocalHttpServer::Impl::serve(int fd)
{
    // One deadline for reading the whole request, not for each recv(), so a client that trickles
    // bytes is dropped as well.
    const auto deadline = Clock::now() + kConnectionDeadline;
    Request request;
    if (!readRequest(fd, request, deadline))
        return;
    // Counted before the handler runs: the count includes requests still being answered, but not
    // those that were incomplete or malformed.
    ++requests;

    Reply reply;
    try {
        reply = handler(request);
    } catch (const std::exception& e) {
        // An exception leaving the thread would terminate the test program, so the client gets it
        // as a 500 with the message.
        reply = Reply { 500, std::string("handler failed: ") + e.what() };
    }

    const auto answerAt = Clock::now() + reply.delay;
    // Slept in steps of 5 ms so that a long delay does not hold up the destructor.
    while (!stopping.load() && Clock::now() < answerAt)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (stopping.load())
        return;

    std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    answer += "Content-Type: " + reply.contentType + "\r\n";
    answer += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        answer += name + ": " + value + "\r\n";
    answer += "Connection: close\r\n\r\n";
    answer += reply.body;
    // Sending gets a fresh deadline, since the reply's delay may have used up the first.
    sendAll(fd, answer, Clock::now() + kConnectionDeadline);
}

void LocalHttpServer::Impl::run()
{
    while (!stopping.load()) {
        pollfd p { listenFd, POLLIN, 0 };
        int n = ::poll(&p, 1, kPollSliceMs);
        // A time-out gives 0 and only leads back to the look at stopping.
        if (n <= 0)
            continue;
        // SOCK_CLOEXEC keeps the connection from being inherited by programs the tests start,
        // which would hold it open after the close here.
        int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        serve(client);
        ::shutdown(client, SHUT_WR);
        ::close(client);
    }
}

LocalHttpServer::LocalHttpServer(Handler handler)
    : m_impl(new Impl)
{
    m_impl->handler = std::move(handler);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so servers side by side do not clash; getsockname()
    // reads back which it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Taken before close(), which may change errno.
        std::string reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        // The destructor does not run when the constructor throws, so the Impl is freed here.
        delete m_impl;
        throw std::runtime_error("local HTTP server: " + reason);
    }
    m_impl->listenFd = fd;
    m_impl->port = ntohs(address.sin_port);
    m_impl->thread = std::thread([impl = m_impl] { impl->run(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // The order matters: the thread uses the socket and the Impl until it is joined, so both go
    // only after that.
    m_impl->stopping.store(true);
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    ::close(m_impl->listenFd);
    delete m_impl;
}

std::uint16_t LocalHttpServer::port() const
{
    return m_impl->port;
}

std::string LocalHttpServer::url(const std::string& path) const
{
    // Both "" and "/" give "/", and "a" gives "/a".
    std::string tail = path.empty() || path.front() != '/' ? "/" + path : path;
    return "http://127.0.0.1:" + std::to_string(m_impl->port) + tail;
}

int LocalHttpServer::requestCount() const
{
    return m_impl->requests.load();
}

} // namespace tallyrin::testing
