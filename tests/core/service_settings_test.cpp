/*
 * Checks how stored settings text becomes the support address and the VIES service address in use:
 * surrounding whitespace is dropped, and when nothing is left the built-in value applies.
 */
#include "core/service_settings.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::core;

TEST(ServiceSettings, SupportMailFallsBackToTheBuiltInAddress)
{
    const struct {
        const char* stored;
        const char* used;
    } cases[] = {
        { "", "support@velmora.nl" },
        { "  \t", "support@velmora.nl" },
        { "hulp@kantoor.nl", "hulp@kantoor.nl" },
        { " hulp@kantoor.nl\r\n", "hulp@kantoor.nl" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(supportMail(c.stored), c.used) << '"' << c.stored << '"';
}

TEST(ServiceSettings, ViesAddressFallsBackToTheBuiltInService)
{
    // A trailing slash is dropped, so a lone slash leaves nothing and falls back too. An address
    // with its own scheme keeps it, plain HTTP included.
    const struct {
        const char* stored;
        const char* used;
    } cases[] = {
        { "", "https://ec.europa.eu" },
        { " ", "https://ec.europa.eu" },
        { "/", "https://ec.europa.eu" },
        { "vies.example.eu", "https://vies.example.eu" }, // a bare host is asked over HTTPS
        { "https://vies.example.eu/", "https://vies.example.eu" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(viesSettings(c.stored).serviceAddress, c.used) << '"' << c.stored << '"';
    // A stored address leaves the timeout at its default.
    EXPECT_EQ(viesSettings("vies.example.eu").timeout, ViesSettings {}.timeout);
}
