/*
 * Exercises the HTTP client against small local servers, each started by the test that needs it
 * with a lambda that builds the reply. Tests that inspect a request copy it into a Recorder inside
 * that lambda and look at it after the client call has returned. Results fall into two groups: an
 * HTTP answer, even 404 or 500, is a success that carries its status, while a refused request or a
 * failed transfer is an error with a kind.
 */
#include "platform/http_client.h"
#include "support/local_http_server.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using tallyrin::ErrorKind;
using tallyrin::testing::LocalHttpServer;
namespace http = tallyrin::http;

namespace {

using Clock = std::chrono::steady_clock;

// What the server saw, copied out of its thread.
class Recorder {
public:
    void record(const LocalHttpServer::Request& request)
    {
        std::lock_guard lock(m_mutex);
        m_last = request;
    }
    LocalHttpServer::Request last() const
    {
        std::lock_guard lock(m_mutex);
        // Before any request has been recorded this gives an empty Request. The copy is made under
        // the lock, so the caller can use it freely while the server thread records another.
        return m_last.value_or(LocalHttpServer::Request {});
    }

private:
    mutable std::mutex m_mutex;
    std::optional<LocalHttpServer::Request> m_last;
};

std::string responseHeader(const http::Response& response, const std::string& name)
{
    // The name is compared exactly, case included, and the first match wins. A missing header
    // gives the same empty string as a header without a value.
    for (const auto& [key, value] : response.headers) {
        if (key == name)
            return value;
    }
    return {};
}

long long millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

TEST(HttpClient, GetDeliversBodyStatusAndHeaders)
{
    Recorder recorder;
    LocalHttpServer server([&](const LocalHttpServer::Request& request) {
        recorder.record(request);
        return LocalHttpServer::Reply { 200, "Tallyrin 2.16\nhttps://voorbeeld.nl/download\n" };
    });

    auto response = http::get(server.url("/versie.txt?kanaal=stabiel"), 5s);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "Tallyrin 2.16\nhttps://voorbeeld.nl/download\n");
    EXPECT_EQ(responseHeader(*response, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(recorder.last().method, "GET");
    EXPECT_EQ(recorder.last().path, "/versie.txt?kanaal=stabiel");
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(HttpClient, AnyHttpStatusIsAResponse)
{
    for (int status : { 201, 204, 400, 404, 500, 503 }) {
        LocalHttpServer server([&](const LocalHttpServer::Request&) {
            // HTTP allows no body in a 204 answer, so that status is sent and checked with an
            // empty one.
            return LocalHttpServer::Reply { status, status == 204 ? "" : "status " + std::to_string(status) };
        });
        auto response = http::get(server.url(), 5s);
        ASSERT_TRUE(response.ok()) << status << ": " << response.error().message;
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->body, status == 204 ? "" : "status " + std::to_string(status));
    }
}

TEST(HttpClient, SoapPostSendsBodyAndHeaders)
{
    Recorder recorder;
    LocalHttpServer server([&](const LocalHttpServer::Request& request) {
        recorder.record(request);
        return LocalHttpServer::Reply { 200, "<antwoord/>", "text/xml; charset=utf-8" };
    });

    // Longer than curl's limit for "Expect: 100-continue", and not ASCII only.
    std::string envelope = "<soapenv:Envelope><naam>Caf\xC3\xA9 \xE2\x82\xAC</naam>";
    // Each pass adds 25 bytes, so the loop ends between 5000 and 5024 bytes, before the closing
    // tag is added.
    while (envelope.size() < 5000)
        envelope += "<regel>0123456789</regel>";
    envelope += "</soapenv:Envelope>";

    auto response = http::postSoap(server.url("/services/checkVatService"), "urn:checkVat", envelope, 5s);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "<antwoord/>");

    const auto seen = recorder.last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("Expect"), ""); // no wait for "100 Continue"
    EXPECT_EQ(seen.path, "/services/checkVatService");
    EXPECT_EQ(seen.header("soapaction"), "urn:checkVat");
    EXPECT_EQ(seen.header("Content-Type"), "text/xml; charset=utf-8");
    // The length counts bytes: the accented letter takes two and the euro sign three, so a count
    // of characters would come out three short.
    EXPECT_EQ(seen.header("Content-Length"), std::to_string(envelope.size()));
    EXPECT_EQ(seen.body, envelope);

    // A plain request with headers of its own, one of them empty.
    http::Request request;
    request.url = server.url("/eigen");
    request.method = "POST";
    request.body = "a=1";
    request.headers = { { "X-Kenmerk", "waarde 1" }, { "X-Leeg", "" } };
    ASSERT_TRUE(http::send(request).ok());
    EXPECT_EQ(recorder.last().header("X-Kenmerk"), "waarde 1");
    EXPECT_EQ(recorder.last().body, "a=1");
    // Looking the header up by name could not tell an empty value from a missing header, so the
    // received list is searched instead. libcurl needs a special notation to send a header without
    // a value; written as a bare "X-Leeg:" it would be left out.
    bool emptyHeaderSent = false;
    for (const auto& [name, value] : recorder.last().headers)
        emptyHeaderSent = emptyHeaderSent || (name == "X-Leeg" && value.empty());
    EXPECT_TRUE(emptyHeaderSent);
}

TEST(HttpClient, TimeOutIsHonouredAndTheServerStopsWhileAReplyIsDelayed)
{
    // Held by pointer so that reset() can destroy the server at a chosen moment, while its reply
    // is still pending. The delay is ten times the client's time-out, 3 s against 300 ms.
    auto server = std::make_unique<LocalHttpServer>([](const LocalHttpServer::Request&) {
        LocalHttpServer::Reply reply { 200, "te laat" };
        reply.delay = 3s;
        return reply;
    });

    const auto start = Clock::now();
    auto response = http::get(server->url(), 300ms);
    const auto elapsed = millisecondsSince(start);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, ErrorKind::Network);
    EXPECT_NE(response.error().message.find("timed out"), std::string::npos) << response.error().message;
    EXPECT_EQ(response.error().file, server->url());
    // The bound lies 50 ms below the time-out to leave room for timer rounding.
    EXPECT_GE(elapsed, 250); // not before the time-out

    // The server is still waiting to answer: stopping it does not wait for that.
    server.reset();
}

TEST(HttpClient, ServerStopsWhileAClientIsConnectedAndSilent)
{
    auto server
        = std::make_unique<LocalHttpServer>([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply {}; });
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server->port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // These 16 bytes are the request line with its CR LF. The blank line that ends the headers
    // does not follow, so the server is left with an unfinished request.
    ASSERT_EQ(::send(fd, "GET / HTTP/1.1\r\n", 16, 0), 16); // and never the rest
    // Gives the server time to accept the connection and begin waiting for the rest, so that the
    // stop below meets a server busy with this client.
    std::this_thread::sleep_for(100ms);

    server.reset();
    ::close(fd);
}

TEST(HttpClient, ConnectionRefusedIsANetworkErrorWithAReason)
{
    // A bound socket that does not listen: connections to its port are refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero here, so the kernel picks a free one; getsockname() then writes the
    // chosen port into the same address.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);

    // The socket stays open during the request, which keeps another process from taking the port
    // and listening on it.
    auto response = http::get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", 5s);
    ::close(fd);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, ErrorKind::Network);
    // Leaving out the first letter accepts both "Connection" and "connect" in the message.
    EXPECT_NE(response.error().message.find("onnect"), std::string::npos) << response.error().message;

    // The top-level name "invalid" is reserved and does not resolve, so this fails at the name
    // lookup instead of at the connection.
    auto unknownHost = http::get("http://host.invalid/", 5s);
    ASSERT_FALSE(unknownHost.ok());
    EXPECT_EQ(unknownHost.error().kind, ErrorKind::Network);
    EXPECT_FALSE(unknownHost.error().message.empty());
}

TEST(HttpClient, OnlyHttpAndHttpsAreUsed)
{
    for (const char* url : { "file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "dict://127.0.0.1/" }) {
        auto response = http::get(url, 2s);
        ASSERT_FALSE(response.ok()) << url;
        EXPECT_EQ(response.error().kind, ErrorKind::Network) << url;
        EXPECT_FALSE(response.error().message.empty()) << url;
    }

    // A redirect is followed to http, never to another protocol.
    LocalHttpServer server([](const LocalHttpServer::Request& request) {
        // Paths other than the two redirects get the 200 reply, so "/nieuw" answers the redirect
        // from "/verhuisd".
        LocalHttpServer::Reply reply { 302, "" };
        if (request.path == "/naar-bestand")
            reply.headers = { { "Location", "file:///etc/passwd" } };
        else if (request.path == "/verhuisd")
            reply.headers = { { "Location", "/nieuw" } };
        else
            reply = LocalHttpServer::Reply { 200, "nieuw adres" };
        return reply;
    });
    auto redirected = http::get(server.url("/verhuisd"), 5s);
    ASSERT_TRUE(redirected.ok()) << redirected.error().message;
    EXPECT_EQ(redirected->status, 200);
    EXPECT_EQ(redirected->body, "nieuw adres");

    auto toFile = http::get(server.url("/naar-bestand"), 5s);
    ASSERT_FALSE(toFile.ok());
    EXPECT_EQ(toFile.error().kind, ErrorKind::Network);
    EXPECT_FALSE(toFile.error().message.empty());
}

TEST(HttpClient, BadRequestsAreRefusedBeforeSending)
{
    LocalHttpServer server([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply {}; });
    http::Request request;
    request.url = server.url();
    // Sent as it stands, the CR LF in this value would end the X-Test line and turn the rest into
    // a second header, X-Ingevoegd.
    request.headers = { { "X-Test", "a\r\nX-Ingevoegd: b" } };
    auto injected = http::send(request);
    ASSERT_FALSE(injected.ok());
    EXPECT_EQ(injected.error().kind, ErrorKind::Invalid);

    // With the bad header gone, the method alone can be the reason for the second refusal.
    request.headers.clear();
    request.method = "DELETE";
    auto method = http::send(request);
    ASSERT_FALSE(method.ok());
    EXPECT_EQ(method.error().kind, ErrorKind::Invalid);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(HttpClient, WorkersMayUseItAtTheSameTime)
{
    LocalHttpServer server([](const LocalHttpServer::Request& request) {
        return LocalHttpServer::Reply { 200, "antwoord op " + request.path };
    });
    std::atomic<int> good { 0 };
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w) {
        // The worker number is captured by value because the loop changes it while earlier threads
        // are running; the server and the counter are shared by reference.
        workers.emplace_back([&, w] {
            for (int i = 0; i < 5; ++i) {
                const std::string path = "/w" + std::to_string(w) + "/" + std::to_string(i);
                auto response = http::get(server.url(path), 10s);
                if (response.ok() && response->body == "antwoord op " + path)
                    ++good;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    // Six workers with five requests each make 30. Every path is different, so a reply that
    // reached the wrong worker would fail the comparison and lower the count.
    EXPECT_EQ(good.load(), 30);
    EXPECT_EQ(server.requestCount(), 30);
}
