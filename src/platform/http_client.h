#pragma once

#include "platform/result.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tallyrin::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string url;
    std::string method = "GET"; // GET or POST
    std::string body;
    Headers headers;
    std::chrono::milliseconds timeout { 10000 }; // whole request, connect included; 0: no limit
    std::size_t maxBody = 0; // a longer body fails the request; 0: no limit
    bool followRedirects = true;
    // Set by another thread to end the request early (within about a second);
    // the request then fails as cancelled.
    const std::atomic<bool>* cancel = nullptr;
};

struct Response {
    long status = 0;
    std::string body;
    Headers headers;
};

// Blocking; call it from a worker. A transport failure (no connection, time-out)
// is an Error of kind Network with a reason text; any HTTP status is a Response.
Result<Response> send(const Request& request);
Result<Response> get(const std::string& url, std::chrono::milliseconds timeout);
// POST of a SOAP envelope (text/xml; charset=utf-8) with a SOAPAction header.
Result<Response> postSoap(const std::string& url, const std::string& soapAction, const std::string& envelope,
    std::chrono::milliseconds timeout, const std::atomic<bool>* cancel = nullptr);

} // namespace tallyrin::http
