/*
 * Tests the VAT check without a window, from the number put in sVATnumber to the fields that
 * bValidateVATNumber() leaves behind. FakeVies plays the service: it returns one fixed reply and
 * keeps the last request, which RequestReader then reads back as XML. The tests follow the check
 * in its own order: what is sent, which numbers are refused before anything is sent, how an answer
 * is read, and what a failed connection reports. The result, sFalseCode and bError are separate,
 * since a check can fail without there being an error.
 */
#include "core/vies_vat_check.h"

#include "platform/sax_reader.h"
#include "support/local_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>

namespace tallyrin {
namespace {

using testing::LocalHttpServer;

std::string answer(const std::string& inner)
{
    return "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Header/><env:Body>"
           "<ns2:checkVatResponse xmlns:ns2=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\">"
           "<ns2:countryCode>NL</ns2:countryCode><ns2:vatNumber>123456789B01</ns2:vatNumber>"
           "<ns2:requestDate>2024-01-01+01:00</ns2:requestDate>"
        + inner + "</ns2:checkVatResponse></env:Body></env:Envelope>";
}

// The padding is deliberate: the name has to come out trimmed and unescaped as "Jansen & Zn B.V.",
// and the address loses its outer line breaks but keeps the one between its two lines.
const std::string kValidAnswer = answer("<ns2:valid>true</ns2:valid><ns2:name>  Jansen &amp; Zn B.V. </ns2:name>"
                                        "<ns2:address>\nSTRAAT 1\n1234AB PLAATS\n</ns2:address>");

// The values of countryCode and vatNumber of a checkVat request, read as XML.
class RequestReader : public SaxHandler {
public:
    std::string countryCode;
    std::string vatNumber;
    std::string envelopeNamespace;
    std::string typesNamespace;

    void startElement(std::string_view name, const SaxAttributes& attributes) override
    {
        // Names are compared with their prefix, so the request has to use exactly the prefixes
        // soap and urn for this reader to find anything.
        m_current = name;
        if (name == "soap:Envelope") {
            envelopeNamespace = attributes.value("xmlns:soap");
            typesNamespace = attributes.value("xmlns:urn");
        }
    }
    // Clearing at every end tag keeps white space between elements out of the values.
    void endElement(std::string_view) override { m_current.clear(); }
    void characters(std::string_view text) override
    {
        // A SAX parser may deliver one text in pieces, for instance around an entity such as
        // &amp;, so the pieces are joined.
        if (m_current == "urn:countryCode")
            countryCode += text;
        else if (m_current == "urn:vatNumber")
            vatNumber += text;
    }

private:
    std::string m_current;
};

// A VIES stand-in on 127.0.0.1 that records the last request.
class FakeVies {
public:
    // The handler captures this, so the object must stay where it is; its mutex already rules out
    // copying and moving.
    explicit FakeVies(LocalHttpServer::Reply reply)
        : m_server([this, reply](const LocalHttpServer::Request& request) {
            std::lock_guard lock(m_mutex);
            m_last = request;
            return reply;
        })
    {
    }
    ViesSettings settings(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const
    {
        ViesSettings s;
        std::string base = m_server.url("/");
        // The base goes without its final slash, and the requests then arrive at exactly
        // kViesServicePath.
        base.pop_back();
        s.serviceAddress = base;
        s.timeout = timeout;
        return s;
    }
    // Returns a copy made under the lock, so the caller can read it while the handler stores
    // another request.
    LocalHttpServer::Request last() const
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }
    int requests() const { return m_server.requestCount(); }

private:
    mutable std::mutex m_mutex;
    LocalHttpServer::Request m_last;
    // Declared last on purpose: the handler uses the mutex and m_last, which therefore exist
    // before the server starts and are destroyed after it.
    LocalHttpServer m_server;
};

LocalHttpServer::Reply xmlReply(int status, std::string body)
{
    LocalHttpServer::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = "text/xml; charset=utf-8";
    return reply;
}

TEST(ViesVatCheck, SendsTheNormalisedNumberAsSoap)
{
    struct SendCase {
        const char* input;
        const char* country;
        const char* sent;
        const char* normalised;
    };
    // Capitals depend on the prefix. "nl123456789b01" is sent as NL and 123456789B01, though
    // sVATnumber keeps its small letters; "123456789b01" has no prefix, gets NL in front and is
    // sent with its small b. Dots are dropped but a space is kept, and "NL" alone is sent with an
    // empty number.
    const SendCase cases[] = {
        { "NL123.456.789.B01", "NL", "123456789B01", "NL123456789B01" },
        { "123456789B01", "NL", "123456789B01", "NL123456789B01" },
        { "123456789b01", "NL", "123456789b01", "NL123456789b01" },
        { "nl123456789b01", "NL", "123456789B01", "nl123456789b01" },
        { "EL123456789", "EL", "123456789", "EL123456789" },
        { "xi123456789", "XI", "123456789", "xi123456789" },
        { "NL 123456789B01", "NL", " 123456789B01", "NL 123456789B01" },
        { "NL", "NL", "", "NL" },
        // XML special characters travel as text, not as markup.
        { "DE1</urn:vatNumber><x>&amp;\"'", "DE", "1</URN:VATNUMBER><X>&AMP;\"'", "DE1</urn:vatNumber><x>&amp;\"'" },
    };
    FakeVies vies(xmlReply(200, kValidAnswer));
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.input);
        VIESVATcheck check(vies.settings());
        check.sVATnumber = c.input;
        // True for every row, as the fake service calls any number valid; what matters here is the
        // request.
        EXPECT_TRUE(check.bValidateVATNumber());
        EXPECT_EQ(check.sVATnumber, c.normalised);
        EXPECT_EQ(check.sCountry, c.country);

        const LocalHttpServer::Request request = vies.last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, kViesServicePath);
        EXPECT_EQ(request.header("Content-Type"), "text/xml; charset=utf-8");
        EXPECT_EQ(request.header("SOAPAction"), "urn:checkVat");
        RequestReader reader;
        SaxReader sax(reader);
        // The body is parsed rather than compared as text, so it does not matter how special
        // characters are escaped, only that they come back unchanged.
        ASSERT_TRUE(sax.feed(request.body, true).ok()) << request.body;
        EXPECT_EQ(reader.countryCode, c.country);
        EXPECT_EQ(reader.vatNumber, c.sent);
        EXPECT_EQ(reader.envelopeNamespace, kSoapEnvelopeNamespace);
        EXPECT_EQ(reader.typesNamespace, kViesTypesNamespace);
    }
    // Exactly one request for each check, so nothing is sent twice.
    EXPECT_EQ(vies.requests(), static_cast<int>(std::size(cases)));
}

TEST(ViesVatCheck, RefusesWithoutAskingTheService)
{
    // The form is judged before the country. "123456789B00" fails where B01 passes, and a leading
    // space is not trimmed away. GB and GR have a good form but are no accepted countries, whereas
    // the test above sends XI and EL. The bytes c3 89 are an accented capital E in UTF-8, which
    // does not count as a letter of the prefix.
    const std::pair<const char*, const char*> cases[] = {
        { "123456789B00", "Invallid format TaxRegnr" },
        { "12B", "Invallid format TaxRegnr" },
        { "B12", "Invallid format TaxRegnr" },
        { "A1234", "Invallid format TaxRegnr" },
        { " DE123456789", "Invallid format TaxRegnr" },
        { "", "Invallid format TaxRegnr" },
        { "\xc3\x89L123456789", "Invallid format TaxRegnr" },
        { "GB123456789", "Is geen nummer EU land" },
        { "GR123456789", "Is geen nummer EU land" },
    };
    FakeVies vies(xmlReply(200, kValidAnswer));
    for (const auto& [input, reason] : cases) {
        SCOPED_TRACE(input);
        VIESVATcheck check(vies.settings());
        check.sVATnumber = input;
        EXPECT_FALSE(check.bValidateVATNumber());
        EXPECT_EQ(check.sFalseCode, reason);
        // A refusal is a normal outcome with its reason in sFalseCode; bError is kept for failures
        // of the service or the connection.
        EXPECT_FALSE(check.bError);
    }
    EXPECT_EQ(vies.requests(), 0);
}

TEST(ViesVatCheck, ReadsTheAnswer)
{
    struct AnswerCase {
        const char* what;
        int status;
        std::string body;
        bool result;
        const char* name;
        const char* address;
        const char* falseCode;
        bool error;
        const char* errorStart;
    };
    // Elements are found by namespace and not by prefix: <valid> in urn:other is ignored, while a
    // default namespace works as well as ns2. Name and address are filled only for a valid number,
    // so the "---" of an invalid one is dropped. A status of 500 is reported as such, without the
    // faultstring.
    const AnswerCase cases[] = {
        { "valid", 200, kValidAnswer, true, "Jansen & Zn B.V.", "STRAAT 1\n1234AB PLAATS", "", false, "" },
        { "valid without name and address", 200, answer("<ns2:valid>true</ns2:valid>"), true, "", "", "", false, "" },
        { "valid in capitals", 200, answer("<ns2:valid>TRUE</ns2:valid><ns2:name>X</ns2:name>"), true, "X", "", "",
            false, "" },
        { "not valid", 200,
            answer("<ns2:valid>false</ns2:valid><ns2:name>---</ns2:name><ns2:address>---</ns2:address>"), false, "", "",
            "NOT VALID", false, "" },
        { "no validity", 200, answer("<ns2:name>X</ns2:name>"), false, "", "", "Nummer niet gevonden", false, "" },
        { "validity in another namespace", 200, answer("<valid xmlns=\"urn:other\">true</valid>"), false, "", "",
            "Nummer niet gevonden", false, "" },
        { "another prefix for the types namespace", 200,
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
            "<r xmlns=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\"><valid>true</valid>"
            "<name>Y</name></r></s:Body></s:Envelope>",
            true, "Y", "", "", false, "" },
        { "SOAP fault", 500,
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
            "<faultcode>soap:Server</faultcode><faultstring>MS_UNAVAILABLE</faultstring></soap:Fault></soap:Body>"
            "</soap:Envelope>",
            false, "", "", "Probleem met vebinding VIES check", true, "HTTP Error: 500" },
        { "not XML", 200, "<html><body>Service down", false, "", "", "Fout opgetreden", true, "XML Parse Error: " },
        { "empty body", 200, "", false, "", "", "Fout opgetreden", true, "XML Parse Error: " },
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVies vies(xmlReply(c.status, c.body));
        VIESVATcheck check(vies.settings());
        check.sVATnumber = "NL123456789B01";
        // Old values show which outcomes write these fields: an error leaves them alone, and any
        // other answer overwrites them, if need be with an empty text.
        check.sName = "(vorige)";
        check.sAdress = "(vorige)";
        EXPECT_EQ(check.bValidateVATNumber(), c.result);
        if (c.error) {
            EXPECT_EQ(check.sName, "(vorige)");
        } else {
            EXPECT_EQ(check.sName, c.name);
            EXPECT_EQ(check.sAdress, c.address);
        }
        EXPECT_EQ(check.sFalseCode, c.falseCode);
        EXPECT_EQ(check.bError, c.error);
        // Only the start is compared, because the parser's own wording may follow it.
        EXPECT_EQ(check.sError.rfind(c.errorStart, 0), 0u) << check.sError;
    }
}

TEST(ViesVatCheck, NetworkFailuresGiveAReason)
{
    LocalHttpServer::Reply slow = xmlReply(200, kValidAnswer);
    // Well over the 300 ms that the check allows, so the time-out comes first.
    slow.delay = std::chrono::seconds(10);
    FakeVies vies(slow);
    VIESVATcheck check(vies.settings(std::chrono::milliseconds(300)));
    check.sVATnumber = "NL123456789B01";
    EXPECT_FALSE(check.bValidateVATNumber()); // the answer would come after the time-out
    EXPECT_TRUE(check.bError);
    EXPECT_EQ(check.sError.rfind("Error: ", 0), 0u) << check.sError;
    // Something has to follow the prefix, or the user would see no reason.
    EXPECT_GT(check.sError.size(), std::string("Error: ").size());
    EXPECT_EQ(check.sFalseCode.rfind("Geen verbinding met de VIES check: ", 0), 0u) << check.sFalseCode;

    // Nothing listens on port 1 of the loopback address.
    ViesSettings refused;
    // This covers the other kind of failure, where no connection is made at all; the text for the
    // user starts the same way as after a time-out.
    refused.serviceAddress = "http://127.0.0.1:1";
    VIESVATcheck unreachable(refused);
    unreachable.sVATnumber = "NL123456789B01";
    EXPECT_FALSE(unreachable.bValidateVATNumber());
    EXPECT_TRUE(unreachable.bError);
    EXPECT_EQ(unreachable.sFalseCode.rfind("Geen verbinding met de VIES check: ", 0), 0u) << unreachable.sFalseCode;
    EXPECT_GT(unreachable.sFalseCode.size(), std::string("Geen verbinding met de VIES check: ").size());
}

} // namespace
} // namespace tallyrin
