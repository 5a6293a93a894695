/*
 * Recognises an audit file by searching its first bytes for marker texts, ignoring ASCII case. The
 * file-level function checks the path, reads one sample and hands it to the text-level function,
 * which lower-cases it once and runs its tests from top to bottom until one matches. No XML is
 * parsed, so an XML marker counts wherever it stands in the sample. When nothing matches, the
 * file-level function adds a message that tells an empty file, a UTF-16 file and an unknown format
 * apart.
 */
#include "database/type_detection.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace tallyrin::database {

namespace {

// The scheme and host of the Dutch auditfile standards' namespaces.
constexpr std::string_view kStandardsHost = "http://www.auditfiles.nl";

// Changes A to Z and leaves other bytes alone, so multi-byte UTF-8 characters stay intact. Unlike
// std::tolower it does not depend on the locale or on whether char is signed.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

// Needles are stored lower-cased, so a test is one search in the lower-cased sample.
class Sample {
public:
    explicit Sample(std::string_view raw)
        : m_lower(lowered(raw))
    {
    }

    bool contains(std::string_view lowerNeedle) const { return m_lower.find(lowerNeedle) != std::string::npos; }

    // A text shorter than the prefix gives false, since substr then returns fewer characters than
    // the prefix has.
    bool startsWith(std::string_view lowerPrefix) const
    {
        std::string_view text = m_lower;
        if (text.substr(0, 3) == "\xEF\xBB\xBF") // a UTF-8 byte order mark is no part of the text
            text.remove_prefix(3);
        return text.substr(0, lowerPrefix.size()) == lowerPrefix;
    }

private:
    std::string m_lower;
};

// Both parts are lower-cased together, so callers can write a marker with the capitals it has in
// real files. A needle that kept a capital could not match the lower-cased sample.
std::string needle(std::string_view a, std::string_view b = {})
{
    return lowered(std::string(a) + std::string(b));
}

// Accepts the byte order marks FF FE and FE FF, or an unmarked text whose first '<' takes two
// bytes, in either byte order. This serves the choice of message and has no influence on the
// detected type.
bool looksLikeUtf16(std::string_view sample)
{
    if (sample.size() < 2)
        return false;
    auto b0 = static_cast<unsigned char>(sample[0]);
    auto b1 = static_cast<unsigned char>(sample[1]);
    return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) || (b0 == '<' && b1 == 0) || (b0 == 0 && b1 == '<');
}

// std::unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

// The order of the tests is part of the result: a sample with both an XAF 3 namespace and the
// SAF-T marker is reported as XAF 3, because that test comes earlier.
InputType detectInputType(std::string_view raw)
{
    // The needles are static, so they are joined and lower-cased on the first call and reused
    // afterwards.
    static const std::string xafVersionClair2 = needle("<auditfileVersion>CLAIR2");
    static const std::string xafVersion10 = needle("<header><auditfileVersion>1.0");
    static const std::string xafVersionClair32 = needle("<header><auditfileVersion>CLAIR3.2.00");
    static const std::string unknownVersion = needle("<auditFileVersion>UNKNOWN</auditFileVersion>");
    static const std::string unknownVersionProduct = needle("<productID>Epicor ERP</productID>");
    static const std::string xaf3Namespace = needle(kStandardsHost, "/XAF/3.");
    // The tax administration's release of XAF 3.2 (3.2.1): the same structure under its own namespace.
    static const std::string xaf32TaxPath = needle("structures/XmlAuditfileFinancieel3.2");
    static const std::string xaf4Path = needle("structures/XmlauditfileXAF_4.0");
    static const std::string saft = needle("StandardAuditFile");
    static const std::string fec = needle("<comptabilite");
    static const std::string xasNamespace = needle(kStandardsHost, "/XAS");
    static const std::string xasPath = needle("structures/AuditfileSalaris-");
    static const std::string xmlDeclaration = needle("?xml");
    static const std::string xasHeader = needle("<BrAlg>");
    static const std::string xasMessage = needle("<Message");
    static const std::string xaaNamespace = needle(kStandardsHost, "/XAA");
    static const std::string xarNamespace = needle(kStandardsHost, "/XAR");
    // The tax administration's form: its host directly followed by the path, without scheme.
    static const std::string xarTaxNamespace = needle("belastingdienst.nl/XAR");

    // The cut also holds for callers that pass a longer text, so a marker beyond the limit does
    // not count. A shorter text is taken whole.
    const Sample s(raw.substr(0, kDetectionSampleSize));
    auto result = [](std::string_view code, std::string_view family) {
        return InputType { std::string(code), std::string(family) };
    };

    // This test is tied to the start of the text; the same characters further on do not count.
    if (s.startsWith("clair1.00.00"))
        return result(kTypeFlat, kFamilyFinancial);
    // The 1.0 and CLAIR3.2.00 needles need the header tag directly before the version tag, with no
    // space or line break between them. The UNKNOWN version is accepted only together with the
    // product tag.
    if (s.contains(xafVersionClair2) || s.contains(xafVersion10) || s.contains(xafVersionClair32)
        || (s.contains(unknownVersion) && s.contains(unknownVersionProduct)))
        return result(kTypeXaf2, kFamilyFinancial);
    if (s.contains(xaf3Namespace) || s.contains(xaf32TaxPath))
        return result(kTypeXaf3, kFamilyFinancial);
    if (s.contains(xaf4Path))
        return result(kTypeXaf4, kFamilyFinancial);
    if (s.contains(saft))
        return result(kTypeSaft, kFamilyFinancial);
    if (s.contains(fec))
        return result(kTypeFecXml, kFamilyFinancial);
    // Without a namespace or path, three general markers must occur together. The message needle
    // has no closing bracket, so a tag with attributes matches as well.
    if (s.contains(xasNamespace) || s.contains(xasPath)
        || (s.contains(xmlDeclaration) && s.contains(xasHeader) && s.contains(xasMessage)))
        return result(kTypePayroll, kFamilyPayroll);
    if (s.contains(xaaNamespace))
        return result(kTypeCashRegister, kFamilyCashRegister);
    if (s.contains(xarNamespace) || s.contains(xarTaxNamespace))
        return result(kTypeTrip, kFamilyTrip);
    // The family alone does not show that a trip file was recognised, so the code has to be looked
    // at first.
    return result(kTypeUnknown, kFamilyTrip);
}

FileDetection detectInputFile(const std::string& path)
{
    auto failed = [](std::string message) {
        return FileDetection { std::string(kTypeUnknown), std::string(), std::move(message) };
    };
    if (path.empty())
        return failed("Geen invoerbestand opgegeven.");

    // The overloads with an error_code do not throw. When a path cannot be examined, exists gives
    // false, and the user gets the same message as for a missing file.
    std::error_code ec;
    const std::filesystem::path file(path);
    if (!std::filesystem::exists(file, ec))
        return failed("Het bestand bestaat niet: " + path);
    // On Linux fopen can open a folder for reading and the trouble shows only at the read, so a
    // folder is turned away here with its own message.
    if (std::filesystem::is_directory(file, ec))
        return failed("Het bestand kan niet gelezen worden (het is een map): " + path);

    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in)
        return failed("Het bestand kan niet geopend worden: " + path);
    std::string sample(kDetectionSampleSize, '\0');
    std::size_t got = std::fread(sample.data(), 1, sample.size(), in.get());
    // A short read is normal for a small file; ferror separates that from a failed read.
    if (std::ferror(in.get()))
        return failed("Het bestand kan niet gelezen worden: " + path);
    // Drops the zero bytes that were not overwritten: a file of 1200 bytes leaves 1200. Without
    // this an empty file would look like a sample full of zeros and miss its own message below.
    sample.resize(got);

    InputType type = detectInputType(sample);
    FileDetection detection { type.code, type.family, {} };
    if (type.code == kTypeUnknown) {
        if (sample.empty())
            detection.message = "Het bestand is leeg en wordt niet herkend als auditfile: " + path;
        else if (looksLikeUtf16(sample))
            detection.message = "Het bestand is in UTF-16 opgeslagen en wordt niet herkend als auditfile: " + path
                + ". Sla het op als UTF-8 en lees het opnieuw in.";
        else
            detection.message = "Het bestand wordt niet herkend als auditfile (CLAIR, XAF, SAF-T, FEC, XAS, XAA of "
                                "XAR): "
                + path;
    }
    return detection;
}

} // namespace tallyrin::database
