/*
 * Runs the vehicle lookup against a local HTTP server whose handler picks a canned reply by the
 * plate in the request path, then compares the returned table and message. One table of cases
 * covers good, empty, malformed, slow and oversized replies as well as a blank plate. A second
 * test covers plate encoding and the rule for which service addresses are accepted, without
 * needing the server.
 */
#include "analysis/vehicle_lookup.h"

#include "core/dataset.h"
#include "support/local_http_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyrin::analysis {
namespace {

using testing::LocalHttpServer;
using namespace std::chrono_literals;

using Rows = std::vector<std::pair<std::string, std::string>>;

// Rows and columns count from 1 in Dataset, so the loop runs up to and including rowcount().
Rows rowsOf(const Dataset& t)
{
    Rows rows;
    for (std::int64_t r = 1; r <= t.rowcount(); ++r)
        rows.emplace_back(t.GetCell(r, 1), t.GetCell(r, 2));
    return rows;
}

TEST(VehicleLookup, RepliesOfTheService)
{
    std::vector<std::string> paths;
    LocalHttpServer server([&paths](const LocalHttpServer::Request& request) {
        paths.push_back(request.path);
        // Takes what follows the first '=', so the handler sees the plate as it was sent: the case
        // "twee" arrives as "TWEE".
        const std::string plate = request.path.substr(request.path.find('=') + 1);
        LocalHttpServer::Reply reply;
        reply.contentType = "application/json";
        if (plate == "TWEE")
            reply.body = R"([{"kenteken":"TWEE","merk":"VOLVO","zuinigheid":null,"zitplaatsen":5,"taxi":false,)"
                         R"("extra":{"a":1}},{"kenteken":"ANDER"}])";
        else if (plate == "LEEG")
            reply.body = "[]";
        else if (plate == "OBJECT")
            reply.body = R"({"error":true,"message":"bad request"})";
        else if (plate == "NULL")
            reply.body = "null";
        else if (plate == "LEGEREGEL")
            reply.body = "[{}]";
        else if (plate == "TRAAG") {
            reply.body = "[]";
            // Longer than the 1000 ms timeout set below, so the lookup gives up before this reply,
            // otherwise a valid empty list, arrives.
            reply.delay = 1500ms;
        } else if (plate == "GROOT")
            reply.body = "[" + std::string(2000, ' ') + "]";
        else {
            // Reached by the plate "HTML". The expected message is a JSON error, not one about
            // status 404.
            reply.status = 404;
            reply.contentType = "text/html";
            reply.body = "<html><body>Niet gevonden</body></html>";
        }
        return reply;
    });
    VehicleLookupOptions options;
    options.serviceAddress = server.url("");
    options.timeout = 1000ms;
    options.maxBody = 1000;

    struct Case {
        const char* plate;
        Rows rows;
        std::string message; // prefix
    };
    // Only the first object of a list is shown, so "ANDER" gives no row; null becomes empty text
    // and a nested object its JSON text. An empty list yields a MELDING row, while a list with one
    // empty object yields no rows and no message.
    const std::vector<Case> cases {
        { "twee",
            { { "kenteken", "TWEE" }, { "merk", "VOLVO" }, { "zuinigheid", "" }, { "zitplaatsen", "5" },
                { "taxi", "false" }, { "extra", R"({"a":1})" } },
            "" },
        { "LEEG", { { "MELDING", "Geen gegevens gevonden voor kenteken" } }, "" },
        { "LEGEREGEL", {}, "" },
        { "OBJECT", {}, "De server gaf geen geldige lijst terug." },
        { "NULL", {}, "De server gaf geen geldige lijst terug." },
        { "HTML", {}, "JSON-fout: " },
        { "TRAAG", {}, "Fout bij ophalen kentekengegevens: " },
        { "GROOT", {}, "Fout bij ophalen kentekengegevens: the reply is longer than 1000 bytes" },
        { "  \t ", {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plate);
        const VehicleLookup result = DSGetKentekenGegevensViaRDW(c.plate, options);
        ASSERT_NE(result.table, nullptr);
        EXPECT_EQ(result.table->sHead(), (std::vector<std::string> { "Element", "Inhoud" }));
        EXPECT_EQ(result.table->GetType(1), Dataset::Text);
        EXPECT_EQ(result.table->GetType(2), Dataset::Text);
        EXPECT_EQ(rowsOf(*result.table), c.rows);
        EXPECT_TRUE(result.message.starts_with(c.message)) << result.message;
        // Every string starts with an empty prefix, so this second check is what catches an
        // unexpected message.
        EXPECT_EQ(result.message.empty(), c.message.empty()) << result.message;
    }
    // Nine cases give eight requests; the slow and oversized ones count too, since the handler
    // records the path before it replies.
    ASSERT_EQ(paths.size(), cases.size() - 1); // no request for a blank plate
    EXPECT_EQ(paths.front(), "/resource/m9d7-ebf2.json?kenteken=TWEE");
}

TEST(VehicleLookup, PlateAndAddress)
{
    EXPECT_EQ(encodedPlate(" ab-12-cd "), "AB-12-CD");
    // The two UTF-8 bytes of é are escaped one by one, as %C3%A9.
    EXPECT_EQ(encodedPlate("ab 12&x=é"), "AB%2012%26X%3D%C3%A9");

    struct Case {
        const char* address;
        bool accepted;
    };
    const Case cases[] = {
        { "https://opendata.rdw.nl", true },
        { "HTTPS://voorbeeld.nl:8443", true },
        { "http://127.0.0.1:8080", true },
        { "http://localhost", true },
        { "http://[::1]:81", true },
        { "http://opendata.rdw.nl", false },
        { "http://127.0.0.1.voorbeeld.nl", false },
        { "http://localhost.voorbeeld.nl", false },
        { "http://user@evil.nl", false },
        { "ftp://127.0.0.1", false },
        { "opendata.rdw.nl", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptedServiceAddress(c.address), c.accepted) << c.address;

    VehicleLookupOptions options;
    options.serviceAddress = "http://opendata.rdw.nl";
    const VehicleLookup refused = DSGetKentekenGegevensViaRDW("AB-12-CD", options);
    EXPECT_TRUE(refused.message.starts_with("Fout bij ophalen kentekengegevens: ")) << refused.message;
    // A refused address still returns a table, without rows, so callers can use it as after other
    // failures.
    EXPECT_EQ(refused.table->rowcount(), 0);
}

} // namespace
} // namespace tallyrin::analysis
