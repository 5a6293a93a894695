#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace tallyrin {

// The service address is a setting: its tag; an empty value means the default.
inline constexpr const char* kViesAddressSetting = "VIESAddress";

// Where and how long the VIES checkVat service is asked.
struct ViesSettings {
    // Scheme and host of the service; the path is fixed.
    std::string serviceAddress = "https://ec.europa.eu";
    std::chrono::milliseconds timeout { 20000 };
};

inline constexpr std::string_view kViesServicePath = "/taxation_customs/vies/services/checkVatService";
inline constexpr std::string_view kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kViesTypesNamespace = "urn:ec.europa.eu:taxud:vies:services:checkVat:types";

// Checks one EU VAT identification number with the VIES checkVat SOAP
// service. Blocking: run it on a worker. One object serves one check: set
// sVATnumber, call bValidateVATNumber once, read the outputs.
class VIESVATcheck {
public:
    explicit VIESVATcheck(ViesSettings settings = {});

    bool bError = false;
    std::string sAdress;
    std::string sName;
    std::string sError;
    std::string sVATnumber;
    std::string sCountry;
    std::string sFalseCode;

    // True only when the service answered that the number is valid; on false
    // sFalseCode holds the reason. `cancel`, when set by another thread, ends
    // the request early (bCancelled then holds).
    bool bValidateVATNumber(const std::atomic<bool>* cancel = nullptr);
    bool bCancelled = false;

    // The SOAP 1.1 checkVat request for a country code and number, values escaped.
    static std::string soapRequest(std::string_view countryCode, std::string_view vatNumber);

private:
    bool bCheckStartwithCountryCode() const;
    static bool IsLetter(std::string_view text);
    static bool bIsEUcountry(std::string_view code);

    ViesSettings m_settings;
};

} // namespace tallyrin
