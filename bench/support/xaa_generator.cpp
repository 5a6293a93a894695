/*
 * Writes a synthetic cash-register auditfile as a stream of XML text, from the document head
 * through the master data to the transactions of two registers. One function does it top to
 * bottom, with elements opened and closed by hand in the literals, so the order of the statements
 * is the structure of the file. A single seeded generator supplies the variation, and a buffered
 * writer passes the text to the file. The summary is counted along the way, and its line count
 * also steers the loops.
 */
#include "xaa_generator.h"

#include "generator_output.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace tallyrin::bench {

namespace {

using generator::Random;

// Adds amounts in cents to the shared buffered writer.
class Out : public generator::BufferedOut {
public:
    using BufferedOut::BufferedOut;

    void amount(std::int64_t cents)
    {
        char digits[32];
        // The sign is written apart, since -50 / 100 is 0 and would lose it: -50 gives "-0.50".
        // The cents are padded to two digits, so 105 gives "1.05".
        const char* sign = cents < 0 ? "-" : "";
        const std::int64_t a = cents < 0 ? -cents : cents;
        const int n = std::snprintf(digits, sizeof digits, "%s%lld.%02lld", sign, static_cast<long long>(a / 100),
            static_cast<long long>(a % 100));
        *this << std::string_view(digits, static_cast<std::size_t>(n));
    }
};

// Written without escaping, so a text with & or < needs its entity here. The index is the
// article's number, from A0.
constexpr std::array<std::string_view, 6> kArticles
    = { "Brood", "Croissant", "Crème brûlée", "Koffie", "Thé vert", "Appeltaart" };
constexpr std::int64_t kRelations = 200;
constexpr std::int64_t kAccounts = 40;

} // namespace

Result<XaaGeneratorSummary> generateXaaFile(const XaaGeneratorOptions& options, const std::string& path)
{
    // Binary mode keeps line ends as the single \n written, on every platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return Error::make(ErrorKind::Io, "cannot write " + path, path);
    Out out(file);
    Random random(options.seed);
    XaaGeneratorSummary summary;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAA/1.0\">\n"
           "<header><fiscalYear>2023</fiscalYear><startDate>2023-01-01</startDate><endDate>2023-12-31</endDate>"
           "<curCode>EUR</curCode><dateCreated>2024-01-15</dateCreated><softwareDesc>Kassagenerator</softwareDesc>"
           "<softwareVersion>1.0</softwareVersion></header>\n"
           "<company><companyIdent>12345678</companyIdent><companyName>Bakkerij Één</companyName>"
           "<taxRegistrationCountry>NL</taxRegistrationCountry><taxRegIdent>NL001234567B01</taxRegIdent>\n"
           "<streetAddress><streetname>Dorpsstraat</streetname><number>1</number><city>Utrecht</city>"
           "<postalCode>3511AA</postalCode><country>NL</country></streetAddress>\n<customersSuppliers>\n";
    // These ids K1 to K200 belong to relations; the registers below also use K1 and K2, in their
    // own element.
    for (std::int64_t r = 1; r <= kRelations; ++r) {
        out << "<customerSupplier><custSupID>K" << r << "</custSupID><custSupName>Klant " << r
            << " Café</custSupName><custSupTp>C</custSupTp><streetAddress><city>Zwolle</city>"
               "<country>Nederland</country></streetAddress></customerSupplier>\n";
        ++summary.relations;
    }
    out << "</customersSuppliers>\n<generalLedger>\n";
    // Ids run from 1000 to 4900 in steps of 100; the first 20 accounts are balance accounts, the
    // rest profit and loss.
    for (std::int64_t a = 0; a < kAccounts; ++a) {
        out << "<ledgerAccount><accID>" << (1000 + a * 100) << "</accID><accDesc>Rekening " << a << "</accDesc><accTp>"
            << (a < 20 ? "B" : "P") << "</accTp></ledgerAccount>\n";
        ++summary.accounts;
    }
    out << "</generalLedger>\n<vatCodes><vatCode><vatID>H</vatID><vatDesc>Hoog</vatDesc></vatCode>"
           "<vatCode><vatID>L</vatID><vatDesc>Laag</vatDesc></vatCode></vatCodes>\n<periods>";
    for (std::int64_t p = 1; p <= 12; ++p)
        out << "<period><periodNumber>" << p << "</periodNumber><periodDesc>Periode " << p << "</periodDesc></period>";
    out << "</periods>\n<employees><employee><empID>E1</empID><firstName>Jan</firstName><surname>Jansen</surname>"
           "</employee><employee><empID>E2</empID><firstName>Anouk</firstName><surname>Dijk</surname></employee>"
           "</employees>\n<articles>";
    for (std::size_t i = 0; i < kArticles.size(); ++i)
        out << "<article><artID>A" << static_cast<std::int64_t>(i) << "</artID><artDesc>" << kArticles[i]
            << "</artDesc></article>";
    out << "</articles>\n<location><name>Winkel Centrum</name><city>Utrecht</city>\n";

    // A count of zero or less still gives one line.
    const std::int64_t lines = std::max<std::int64_t>(options.lineCount, 1);
    std::int64_t transaction = 0;
    // Transaction numbers run on from the first register to the second. With a single line, lines
    // / 2 is 0, so the first register stays empty and the second gets the line.
    for (int reg = 1; reg <= 2; ++reg) {
        out << "<cashregister><registerID>K" << static_cast<std::int64_t>(reg) << "</registerID><regDesc>Kassa "
            << static_cast<std::int64_t>(reg) << "</regDesc>\n";
        // The first register gets half the lines, the second the rest.
        const std::int64_t until = reg == 1 ? lines / 2 : lines;
        // summary.lines counts over both registers and is raised by the inner loop, which is what
        // ends this one.
        while (summary.lines < until) {
            ++transaction;
            // One to three lines, cut off at what the register has left, so the total comes out
            // exactly at `lines`.
            const std::int64_t count = std::min<std::int64_t>(1 + random.below(3), until - summary.lines);
            // A transaction has at least one line, so its number is at most `lines` and the month
            // at most 12. With 1000 lines, transaction 83 gives month 1 (996 / 1001 = 0) and 84
            // gives month 2 (1008 / 1001 = 1).
            const std::int64_t month = 1 + (transaction * 12) / (lines + 1);
            // The minutes start at 10, so they have two digits without padding. The << operands
            // are evaluated from left to right, which fixes the order of the two draws.
            out << "<cashtransaction><nr>" << transaction << "</nr><transID>TX" << transaction
                << "</transID><transType>1</transType><desc>Verkoop à la carte " << transaction
                << "</desc><periodNumber>" << month << "</periodNumber><transDate>2023-" << (month < 10 ? "0" : "")
                << month << "-15</transDate><transTime>10:" << static_cast<std::int64_t>(10 + random.below(50))
                << ":00</transTime><jrnID>KAS</jrnID><empID>E" << static_cast<std::int64_t>(1 + random.below(2))
                << "</empID>\n";
            std::int64_t total = 0;
            for (std::int64_t l = 1; l <= count; ++l) {
                const std::size_t article = random.below(static_cast<std::uint32_t>(kArticles.size()));
                // From 1.00 to 50.99.
                const std::int64_t cents = 100 + random.below(5000);
                total += cents;
                out << "<ctLine><nr>" << l << "</nr><lineType>S</lineType><artID>A"
                    << static_cast<std::int64_t>(article) << "</artID><qnt>1</qnt><lineAmntIn>";
                out.amount(cents);
                out << "</lineAmntIn><amntTp>C</amntTp><cashTransLineDescr>" << kArticles[article]
                    << "</cashTransLineDescr><vat><vatID>L</vatID><vatPerc>9</vatPerc><vatAmnt>";
                // The amount includes 9% VAT, so the VAT in it is 9/109 of it, rounded down: 1090
                // cents hold 90.
                out.amount(cents * 9 / 109);
                out << "</vatAmnt><vatAmntTp>C</vatAmntTp></vat></ctLine>\n";
                ++summary.lines;
            }
            out << "<transAmntIn>";
            // The total follows the lines in the file, so it can be summed while they are written.
            out.amount(total);
            out << "</transAmntIn></cashtransaction>\n";
            ++summary.transactions;
        }
        out << "</cashregister>\n";
    }
    out << "</location>\n</company>\n</auditfile>\n";
    // The buffer must reach the file before it closes, and closing can itself fail, so the stream
    // is checked after both.
    out.flush();
    file.close();
    if (!file)
        return Error::make(ErrorKind::Io, "cannot write " + path, path);
    summary.bytes = out.bytes();
    return summary;
}

} // namespace tallyrin::bench
