#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tallyrin::testing {

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one thread, one request per
// connection, answers from a handler. Stops in its destructor.
class LocalHttpServer {
public:
    struct Request {
        std::string method;
        std::string path; // with query
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string header(const std::string& name) const; // case-insensitive, empty if absent
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain; charset=utf-8";
        std::chrono::milliseconds delay { 0 }; // wait before answering (for time-out tests)
        std::vector<std::pair<std::string, std::string>> headers; // more headers, e.g. Location
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit LocalHttpServer(Handler handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::uint16_t port() const;
    std::string url(const std::string& path = "/") const; // http://127.0.0.1:PORT/path
    int requestCount() const;

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace tallyrin::testing
