/*
 * Checks one EU VAT number against the VIES SOAP service. bValidateVATNumber strips the dots,
 * splits off or infers the country code, tests that code against the EU list, posts the request
 * and hands a 200 answer to AnswerReader, which walks the XML and picks out three fields. Each
 * step that fails returns false with sFalseCode filled; failures of the connection, the HTTP
 * status or the XML also set sError and bError. sVATnumber is both input and output: it is
 * rewritten before the request goes out.
 */
#include "core/vies_vat_check.h"

#include "core/string_helpers.h"
#include "core/text_value.h"
#include "platform/http_client.h"
#include "platform/sax_reader.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tallyrin {

namespace {

// Greece goes by EL, not GR, and Northern Ireland by XI, so a number starting with GR or GB is
// refused before a request is made. The entries are upper case because bIsEUcountry compares them
// with upper-cased input.
constexpr std::array<std::string_view, 28> kEuCountries = {
    "AT",
    "BE",
    "BG",
    "CY",
    "CZ",
    "DE",
    "DK",
    "EE",
    "EL",
    "ES",
    "FI",
    "FR",
    "HR",
    "HU",
    "IE",
    "IT",
    "LT",
    "LU",
    "LV",
    "MT",
    "NL",
    "PL",
    "PT",
    "RO",
    "SE",
    "SI",
    "SK",
    "XI",
};

// Changes ASCII letters alone, whatever the locale, so the bytes of a UTF-8 sequence pass through
// unchanged.
char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string asciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

// Element text with the XML special characters escaped and the control
// characters XML 1.0 forbids dropped.
void appendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        // Taken as unsigned because char may be signed: the first byte of a UTF-8 "é", 0xC3, would
        // then compare as -61, fall below 0x20 and be dropped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            if (byte >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                out.push_back(c);
        }
    }
}

// The text of the first valid, name and address elements of the checkVat
// types namespace, whatever prefix the answer gives it: the character data
// before the element's first child element, like the value of its first child
// node.
class AnswerReader : public SaxHandler {
public:
    // These index m_fields, so they must keep the order of its initialiser.
    static constexpr std::size_t kValid = 0;
    static constexpr std::size_t kName = 1;
    static constexpr std::size_t kAddress = 2;

    // Empty on success, else the parser's message with its position.
    std::string parse(std::string_view body)
    {
        SaxReader reader(*this);
        const Status status = reader.feed(body, true);
        if (status.ok())
            return {};
        const Error& error = status.error();
        std::string message = error.message;
        // The position is added only for a line above 0, as in " (regel 3, kolom 14)".
        if (error.line > 0)
            message += " (regel " + std::to_string(error.line) + ", kolom " + std::to_string(error.column) + ")";
        return message;
    }

    // A field whose element never came reads as empty text, the same as an element without text.
    std::string text(std::size_t field) const { return m_fields[field].text.value_or(std::string()); }

    void startElement(std::string_view name, const SaxAttributes& attributes) override
    {
        m_capturing = nullptr; // a child element ends the first text node
        Scope scope;
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const std::string_view attribute = attributes.name(i);
            if (attribute == "xmlns")
                scope.declarations.emplace_back(std::string(), std::string(attributes.value(i)));
            else if (attribute.substr(0, 6) == "xmlns:")
                scope.declarations.emplace_back(std::string(attribute.substr(6)), std::string(attributes.value(i)));
        }
        // Pushed before the prefix is resolved, since an element may use a namespace it declares
        // itself. Every start tag pushes one scope, even without declarations, so that endElement
        // can pop exactly one.
        m_scopes.push_back(std::move(scope));

        const std::size_t colon = name.find(':');
        // "ns2:valid" splits into "ns2" and "valid". A bare "valid" has an empty prefix, under
        // which the default xmlns is stored.
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        if (namespaceOf(prefix) != kViesTypesNamespace)
            return;
        for (Field& field : m_fields) {
            // A field that already has text, even empty text, is taken, so a later element of the
            // same name cannot replace the first.
            if (field.localName == local && !field.text) {
                field.text.emplace();
                // Points into m_fields, which has a fixed size, and a field's text is created
                // once, so the pointer stays valid while characters are appended.
                m_capturing = &*field.text;
                m_scopes.back().capturing = true;
                return;
            }
        }
    }

    void endElement(std::string_view) override
    {
        // The flag sits on the scope of the element that began the capture, so text after its end
        // tag is not added.
        if (m_scopes.back().capturing)
            m_capturing = nullptr;
        m_scopes.pop_back();
    }

    void characters(std::string_view text) override
    {
        // A SAX parser may deliver one text in several pieces, so they are appended rather than
        // assigned.
        if (m_capturing)
            m_capturing->append(text);
    }

private:
    struct Field {
        std::string_view localName;
        std::optional<std::string> text;
    };
    struct Scope {
        std::vector<std::pair<std::string, std::string>> declarations; // prefix, namespace
        bool capturing = false;
    };

    std::string_view namespaceOf(std::string_view prefix) const
    {
        // Searched from the innermost element outwards, because a nearer declaration of a prefix
        // hides an outer one. An undeclared prefix gives an empty namespace, which never matches.
        for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
            for (const auto& [declared, uri] : scope->declarations) {
                if (declared == prefix)
                    return uri;
            }
        }
        return {};
    }

    std::array<Field, 3> m_fields = { { { "valid", {} }, { "name", {} }, { "address", {} } } };
    std::vector<Scope> m_scopes;
    std::string* m_capturing = nullptr;
};

} // namespace

VIESVATcheck::VIESVATcheck(ViesSettings settings)
    : m_settings(std::move(settings))
{
    // A zero or negative timeout falls back to the default of 20000 ms.
    if (m_settings.timeout <= std::chrono::milliseconds::zero())
        m_settings.timeout = ViesSettings {}.timeout;
}

bool VIESVATcheck::IsLetter(std::string_view text)
{
    return text.size() == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

bool VIESVATcheck::bCheckStartwithCountryCode() const
{
    // The size test comes first, so an empty or one-character number is refused before its second
    // character is looked at.
    return sVATnumber.size() >= 2 && IsLetter(std::string_view(sVATnumber).substr(0, 1))
        && IsLetter(std::string_view(sVATnumber).substr(1, 1));
}

bool VIESVATcheck::bIsEUcountry(std::string_view code)
{
    const std::string upper = asciiUpper(code);
    for (std::string_view country : kEuCountries) {
        if (country == upper)
            return true;
    }
    return false;
}

std::string VIESVATcheck::soapRequest(std::string_view countryCode, std::string_view vatNumber)
{
    // Country code and number go in separate elements, so the caller passes the number without its
    // prefix: "NL" and "123456789B01".
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    body += "<soap:Envelope xmlns:soap=\"";
    body += kSoapEnvelopeNamespace;
    body += "\" xmlns:urn=\"";
    body += kViesTypesNamespace;
    body += "\"><soap:Body><urn:checkVat><urn:countryCode>";
    appendEscaped(body, countryCode);
    body += "</urn:countryCode><urn:vatNumber>";
    appendEscaped(body, vatNumber);
    body += "</urn:vatNumber></urn:checkVat></soap:Body></soap:Envelope>";
    return body;
}

bool VIESVATcheck::bValidateVATNumber(const std::atomic<bool>* cancel)
{
    // Dots are dropped anywhere in the number and the result is written back, because the steps
    // below read sVATnumber: "NL1234.56.789.B01" becomes "NL123456789B01".
    std::string number;
    number.reserve(sVATnumber.size());
    for (char c : sVATnumber) {
        if (c != '.')
            number.push_back(c);
    }
    sVATnumber = number;

    std::string numberToSend;
    if (bCheckStartwithCountryCode()) {
        // Two leading letters are taken as the country code: "nl123456789b01" gives country "NL"
        // and sends "123456789B01", while sVATnumber keeps its prefix and its case.
        sCountry = asciiUpper(std::string_view(sVATnumber).substr(0, 2));
        numberToSend = asciiUpper(std::string_view(sVATnumber).substr(2));
    } else {
        const std::string upper = asciiUpper(sVATnumber);
        // Without a country code only the Dutch form is accepted: a B third from the end, then a
        // number from 1 to 99. "123456789B01" has 12 characters, B at index 9 and suffix 01, so it
        // passes; an ending of "B00" does not. The length test keeps the index in range.
        const bool dutchForm = upper.size() > 3 && upper[upper.size() - 3] == 'B' && [&] {
            const std::int64_t suffix = core::leadingWholeNumber(std::string_view(upper).substr(upper.size() - 2));
            return suffix >= 1 && suffix <= 99;
        }();
        if (!dutchForm) {
            sFalseCode = "Invallid format TaxRegnr";
            return false;
        }
        sCountry = "NL";
        numberToSend = sVATnumber;
        // The caller gets the completed number back; numberToSend was copied before the prefix
        // went on.
        sVATnumber = "NL" + sVATnumber;
    }

    if (!bIsEUcountry(sCountry)) {
        sFalseCode = "Is geen nummer EU land";
        return false;
    }

    const std::string url = m_settings.serviceAddress + std::string(kViesServicePath);
    const Result<http::Response> answer
        = http::postSoap(url, "urn:checkVat", soapRequest(sCountry, numberToSend), m_settings.timeout, cancel);
    // Tested before the other failures, since a cancel is not reported as an error: bError and
    // sError stay as they were.
    if (!answer.ok() && answer.error().kind == ErrorKind::Cancelled) {
        bCancelled = true;
        sFalseCode = answer.error().message;
        return false;
    }
    if (!answer.ok()) {
        const std::string reason = answer.error().message.empty() ? "onbekende oorzaak" : answer.error().message;
        sError = "Error: " + reason;
        sFalseCode = "Geen verbinding met de VIES check: " + reason;
        bError = true;
        return false;
    }
    // Any status other than 200 ends here, so the body of a SOAP fault sent with status 500 is not
    // read.
    if (answer.value().status != 200) {
        sError = "HTTP Error: " + std::to_string(answer.value().status);
        sFalseCode = "Probleem met vebinding VIES check";
        bError = true;
        return false;
    }

    AnswerReader reader;
    const std::string parseError = reader.parse(answer.value().body);
    if (!parseError.empty()) {
        sError = "XML Parse Error: " + parseError;
        sFalseCode = "Fout opgetreden";
        bError = true;
        return false;
    }
    const std::string valid = reader.text(AnswerReader::kValid);
    const bool isValid = asciiUpper(valid) == "TRUE";
    if (isValid) {
        sName = trimmed(reader.text(AnswerReader::kName));
        sAdress = trimmed(reader.text(AnswerReader::kAddress));
    } else {
        sName.clear();
        sAdress.clear();
    }
    bError = false;
    if (isValid)
        return true;
    // An answer without a valid element, or with an empty one, counts as not found; another value,
    // such as "false", as not valid. Neither sets bError, because the service did answer.
    sFalseCode = valid.empty() ? "Nummer niet gevonden" : "NOT VALID";
    return false;
}

} // namespace tallyrin
