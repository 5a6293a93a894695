/*
 * Sends one blocking HTTP request through libcurl and gathers the reply. send checks the request,
 * sets up a fresh curl handle and runs it; while it runs, curl calls back into appendBody,
 * appendHeader and stopWhenCancelled, which fill the response or end the transfer early. What
 * those callbacks write to lives on send's stack or in the caller's request, so both must last
 * until curl_easy_perform returns. get and postSoap only fill in a Request and pass it to send.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace tallyrin::http {

namespace {

// curl_global_init once, before the first handle, whatever thread asks first.
bool initialiseCurl()
{
    // The result is kept beside the flag, so a failed initialisation is not tried again and each
    // later request fails too.
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return code == CURLE_OK;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What appendBody works on. tooLong tells send that the limit ended the transfer, which curl's own
// code does not show.
struct BodyTarget {
    std::string* body;
    std::size_t limit; // 0: none
    bool tooLong = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    auto& t = *static_cast<BodyTarget*>(target);
    // The limit applies to the bytes after decompression. With limit 10 and 8 bytes held, 2 more
    // fit and 3 more end the transfer; nothing of the refused piece is kept.
    if (t.limit != 0 && t.body->size() + size * count > t.limit) {
        t.tooLong = true;
        // Any count other than the one offered makes curl stop with a write error.
        return 0; // ends the transfer
    }
    t.body->append(data, size * count);
    return size * count;
}

// A result other than 0 makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int stopWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// Returns a view into the same characters, so the text must outlive the result. The line end goes
// as well, because curl passes header lines with theirs.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Keeps the headers of the last response only (after a redirect or "100 Continue").
size_t appendHeader(char* data, size_t size, size_t count, void* target)
{
    auto& headers = *static_cast<Headers*>(target);
    std::string_view line(data, size * count);
    // A status line starts a new response, so what was gathered from the one before is dropped.
    if (line.starts_with("HTTP/")) {
        headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Splits at the first colon, so "Host: a:80" gives "Host" and "a:80". A repeated header
        // stays as separate pairs in order of arrival, and the blank line that ends the headers
        // has no colon and is skipped.
        headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

// Header names do not depend on case, so "expect" is found as "Expect". The lengths are compared
// too, which rules out a mere prefix.
bool hasHeader(const Headers& headers, std::string_view name)
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(), [](char a, char b) {
            // tolower is undefined for negative values, which a signed char can hold.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    });
}

// A line break would end the header and let the rest pass as another one; a zero byte would cut
// the text short when it goes to curl as a C string.
bool validHeaderText(std::string_view text)
{
    return text.find_first_of("\r\n", 0) == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

} // namespace

Result<Response> send(const Request& request)
{
    // Failures of transport and memory share this kind and carry the URL of the request.
    auto networkError
        = [&](std::string reason) { return Error::make(ErrorKind::Network, std::move(reason), request.url); };
    // The comparison is exact: "get" in small letters is refused.
    if (request.method != "GET" && request.method != "POST")
        return Error::make(ErrorKind::Invalid, "unsupported HTTP method: " + request.method, request.url);
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || name.find(':') != std::string::npos || !validHeaderText(name) || !validHeaderText(value))
            return Error::make(ErrorKind::Invalid, "invalid HTTP header: " + name, request.url);
    }
    if (!initialiseCurl())
        return networkError("the network library could not be initialised");

    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle)
        return networkError("the network library could not make a connection handle");
    CURL* curl = handle.get();

    Response response;
    char reason[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, ListDeleter> headerList;
    // Adds one line to the list. On failure curl_slist_append returns null and leaves the old list
    // as it was, still owned by headerList.
    auto addHeader = [&](const std::string& line) {
        curl_slist* list = curl_slist_append(headerList.get(), line.c_str());
        // The new list contains the old one, so ownership is released before reset; reset alone
        // would free nodes still in use.
        if (list) {
            (void)headerList.release();
            headerList.reset(list);
        }
        return list != nullptr;
    };
    for (const auto& [name, value] : request.headers) {
        // "Name;" sends a header with an empty value; "Name:" would remove it.
        if (!addHeader(value.empty() ? name + ";" : name + ": " + value))
            return networkError("out of memory");
    }
    // Send a POST body at once instead of waiting for "100 Continue".
    if (request.method == "POST" && !hasHeader(request.headers, "Expect") && !addHeader("Expect:"))
        return networkError("out of memory");

    // Zero or less: no limit (curl's own connect time-out still applies).
    const long timeout = static_cast<long>(std::max<std::chrono::milliseconds::rep>(0, request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Both the first address and the redirects are held to these schemes, so a reply cannot lead
    // curl to a local file, for instance.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    // A sixth redirect in a row makes the request fail.
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its time-outs, which does not go together with requests on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
    if (timeout > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // every encoding curl can decode
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    BodyTarget bodyTarget { &response.body, request.maxBody };
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bodyTarget);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
    if (headerList)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    if (request.cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenCancelled);
        // curl takes a plain void*; stopWhenCancelled restores the const and only reads the flag.
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
        // Without this, curl does not call the progress function and the flag would go unnoticed.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl keeps the pointer and makes no copy, so the body must stay unchanged until the
        // transfer ends. With the size given apart, zero bytes in the body are sent as well.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    CURLcode code = curl_easy_perform(curl);
    // Tested before the code, because for a body over the limit curl reports just a general write
    // error.
    if (bodyTarget.tooLong)
        return networkError("the reply is longer than " + std::to_string(request.maxBody) + " bytes");
    // Asks the flag as well as the code, so only a cancel by the caller is returned as cancelled.
    if (code == CURLE_ABORTED_BY_CALLBACK && request.cancel && request.cancel->load())
        return Error::cancelled();
    if (code != CURLE_OK) {
        // reason starts out empty and stays so when curl has no details; the general text for the
        // code then takes its place.
        std::string text = reason[0] != '\0' ? reason : curl_easy_strerror(code);
        if (text.empty())
            text = "network error " + std::to_string(static_cast<int>(code));
        return networkError(std::move(text));
    }
    // A status such as 404 or 500 also ends here: the exchange worked, and the caller must look at
    // status.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

// Keeps the defaults of Request for the rest, so redirects are followed, the body has no limit and
// the call cannot be cancelled.
Result<Response> get(const std::string& url, std::chrono::milliseconds timeout)
{
    Request request;
    request.url = url;
    request.timeout = timeout;
    return send(request);
}

// cancel may be null; otherwise it must outlive the call. An empty soapAction still sends the
// header, through the "Name;" form in send.
Result<Response> postSoap(const std::string& url, const std::string& soapAction, const std::string& envelope,
    std::chrono::milliseconds timeout, const std::atomic<bool>* cancel)
{
    Request request;
    request.url = url;
    request.method = "POST";
    request.cancel = cancel;
    request.body = envelope;
    request.timeout = timeout;
    request.headers = { { "Content-Type", "text/xml; charset=utf-8" }, { "SOAPAction", soapAction } };
    return send(request);
}

} // namespace tallyrin::http
