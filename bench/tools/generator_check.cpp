// Checks the synthetic XAF generator: its output is well-formed XML with only the
// elements and nesting the XAF 3 import reads, its counts and totals add up, and
// the same seed gives the same bytes. Exits non-zero on the first failed run.

#include "platform/sax_reader.h"
#include "support/xaf_generator.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tallyrin;
using namespace tallyrin::bench;

namespace {

// Feeds generated auditfiles through a SAX parser and compares what the parser sees with what the
// generator reports about itself. checkDocument generates a document in memory, streams it into a
// Checker that keeps running tallies, then tests those tallies against the returned summary and
// the totals written in the document. Expectations go through check, which counts failures in
// g_failures and lets the run continue, so one run can report several problems. main adds refused
// line counts, repeatability and output to a file, and turns the counter into the exit code.
int g_failures = 0;

// Records a failure without stopping. Callers that go on to use a result must therefore test it
// themselves.
void check(bool ok, const std::string& what)
{
    if (!ok) {
        ++g_failures;
        std::cerr << "FAILED: " << what << "\n";
    }
}

// Parent element -> the children it may hold. Elements not listed as parents are leaves.
const std::map<std::string, std::set<std::string>>& structure()
{
    // Keyed by element name alone, so an element has the same permitted children wherever it
    // occurs. The empty key stands for the document level and allows only the root. The table says
    // what may appear, not what must appear or in which order.
    static const std::map<std::string, std::set<std::string>> s = {
        { "", { "auditfile" } },
        { "auditfile", { "header", "company" } },
        { "header",
            { "fiscalYear", "startDate", "endDate", "curCode", "dateCreated", "softwareDesc", "softwareVersion" } },
        { "company",
            { "companyIdent", "companyName", "taxRegistrationCountry", "taxRegIdent", "streetAddress",
                "customersSuppliers", "generalLedger", "vatCodes", "periods", "transactions" } },
        { "streetAddress", { "streetname", "number", "city", "postalCode", "country" } },
        { "customersSuppliers", { "customerSupplier" } },
        { "customerSupplier",
            { "custSupID", "custSupName", "contact", "telephone", "eMail", "commerceNr", "taxRegistrationCountry",
                "taxRegIdent", "custSupTp", "streetAddress", "bankAccount" } },
        { "bankAccount", { "bankAccNr", "bankIdCd" } },
        { "generalLedger", { "ledgerAccount" } },
        { "ledgerAccount", { "accID", "accDesc", "accTp" } },
        { "vatCodes", { "vatCode" } },
        { "vatCode", { "vatID", "vatDesc", "vatToPayAccID", "vatToClaimAccID" } },
        { "periods", { "period" } },
        { "period",
            { "periodNumber", "periodDesc", "startDatePeriod", "startTimePeriod", "endDatePeriod", "endTimePeriod" } },
        { "transactions", { "linesCount", "totalDebit", "totalCredit", "journal" } },
        { "journal", { "jrnID", "desc", "jrnTp", "offsetAccID", "bankAccNr", "transaction" } },
        { "transaction", { "nr", "desc", "periodNumber", "trDt", "amnt", "amntTp", "sourceID", "trLine" } },
        { "trLine", { "nr", "accID", "docRef", "effDate", "desc", "amnt", "amntTp", "custSupID", "vat", "currency" } },
        { "vat", { "vatID", "vatPerc", "vatAmnt", "vatAmntTp" } },
        { "currency", { "curCode", "curAmnt" } },
    };
    return s;
}

// "1234.56" -> 123456; -1 when the text is not an amount with two fraction digits.
std::int64_t parseCents(const std::string& text)
{
    const auto dot = text.find('.');
    // Exactly two characters must follow the dot and at least one must precede it: "1234.56" has
    // its dot at 4 and 4 + 3 is the length 7, while "12.5" and ".50" are refused.
    if (dot == std::string::npos || dot == 0 || dot + 3 != text.size())
        return -1;
    std::int64_t cents = 0;
    for (char c : text) {
        if (c == '.')
            continue;
        // A minus sign ends up here too, so a negative amount is refused and -1 stays free as the
        // error value.
        if (c < '0' || c > '9')
            return -1;
        cents = cents * 10 + (c - '0');
    }
    return cents;
}

// Collects identifiers and sums in a single pass. Accounts, relations and VAT codes must come
// before the transactions in the document, because a reference is looked up the moment it is read
// and counts as unknown if its definition has not been seen yet. Fields are handled when their
// element ends, since only then is the text complete.
class Checker : public SaxHandler {
public:
    std::map<std::string, std::int64_t> counts;
    std::set<std::string> accounts, relations, vatCodes;
    std::string xmlns, linesCount, totalDebit, totalCredit;
    std::int64_t debitCents = 0, creditCents = 0;
    std::int64_t unbalanced = 0, badAmounts = 0, unknownReferences = 0, badDates = 0, accentedNames = 0;
    std::int64_t linesWithCustSup = 0, linesWithVat = 0, linesWithCurrency = 0;
    std::vector<std::string> misplaced;

    void startElement(std::string_view nameView, const SaxAttributes& attributes) override
    {
        const std::string name(nameView);
        // Must be read before the new name is pushed; at the root the path is empty and the parent
        // is the empty key of the structure table.
        const std::string parent = m_path.empty() ? std::string() : m_path.back();
        const auto it = structure().find(parent);
        // A parent without an entry is a leaf, so anything inside it is misplaced. A trLine
        // directly under journal is recorded as "journal/trLine".
        if (it == structure().end() || !it->second.count(name))
            misplaced.push_back(parent + "/" + name);
        if (name == "auditfile")
            xmlns = attributes.value("xmlns");
        if (name == "transaction")
            m_txDebit = m_txCredit = 0;
        if (name == "trLine") {
            // Starting from -1 and an empty side makes a line that lacks amnt or amntTp count as a
            // bad amount, instead of inheriting the values of the previous line.
            m_lineAmount = -1;
            m_lineSide.clear();
        }
        ++counts[name];
        m_path.push_back(name);
        // Drops the whitespace between the parent's start tag and this one, so that it does not
        // end up in the field's value.
        m_text.clear();
    }

    void endElement(std::string_view nameView) override
    {
        const std::string name(nameView);
        // After the pop the top of the path is the parent of the element that is ending; the
        // comparisons below depend on this order.
        m_path.pop_back();
        const std::string parent = m_path.empty() ? std::string() : m_path.back();
        if (parent == "ledgerAccount" && name == "accID")
            accounts.insert(m_text);
        else if (parent == "customerSupplier" && name == "custSupID")
            relations.insert(m_text);
        else if (parent == "customerSupplier" && name == "custSupName")
            accentedNames += m_text.find_first_of("\x80\xC3") != std::string::npos;
        else if (parent == "vatCode" && name == "vatID")
            vatCodes.insert(m_text);
        else if (parent == "transactions" && name == "linesCount")
            linesCount = m_text;
        else if (parent == "transactions" && name == "totalDebit")
            totalDebit = m_text;
        else if (parent == "transactions" && name == "totalCredit")
            totalCredit = m_text;
        else if (parent == "transaction" && name == "trDt")
            m_trDt = m_text;
        else if (parent == "transaction" && name == "periodNumber")
            m_period = m_text;
        else if (parent == "trLine")
            lineField(name);
        else if (parent == "vat" && name == "vatID")
            unknownReferences += !vatCodes.count(m_text);
        else if (parent == "vat" || parent == "currency")
            badAmounts += (name == "vatAmnt" || name == "curAmnt") && parseCents(m_text) < 0;

        // The line's amount and side arrive in separate child elements, so they can only be
        // combined when the line itself ends.
        if (name == "trLine") {
            badAmounts += m_lineAmount < 0 || (m_lineSide != "D" && m_lineSide != "C");
            (m_lineSide == "D" ? m_txDebit : m_txCredit) += m_lineAmount;
            (m_lineSide == "D" ? debitCents : creditCents) += m_lineAmount;
        }
        if (name == "transaction") {
            unbalanced += m_txDebit != m_txCredit;
            // The month digits go through a number to lose their leading zero: "2023-03-14" gives
            // "3", which must equal the periodNumber text. The length test comes first, so substr
            // has its two digits to take.
            const bool dateOk = m_trDt.size() == 10 && m_trDt.compare(0, 5, "2023-") == 0
                && std::to_string(std::stoi(m_trDt.substr(5, 2))) == m_period;
            badDates += !dateOk;
        }
        if (name == "vat" && parent == "trLine")
            ++linesWithVat;
        if (name == "currency" && parent == "trLine")
            ++linesWithCurrency;
        m_text.clear();
    }

    // Appends because the parser may deliver one text in several pieces, for instance when it
    // crosses the boundary between two fed chunks.
    void characters(std::string_view text) override { m_text += text; }

private:
    // Runs from endElement while m_text still holds the field's complete text. Names it does not
    // test, such as nr or desc, pass without a check.
    void lineField(const std::string& name)
    {
        if (name == "amnt")
            m_lineAmount = parseCents(m_text);
        else if (name == "amntTp")
            m_lineSide = m_text;
        else if (name == "accID")
            unknownReferences += !accounts.count(m_text);
        else if (name == "custSupID") {
            unknownReferences += !relations.count(m_text);
            ++linesWithCustSup;
        } else if (name == "effDate")
            badDates += m_text != m_trDt;
    }

    std::vector<std::string> m_path;
    std::string m_text, m_trDt, m_period, m_lineSide;
    std::int64_t m_lineAmount = 0, m_txDebit = 0, m_txCredit = 0;
};

// Reverse of parseCents for amounts of zero or more: 123456 gives "1234.56", and 5 gives "0.05"
// thanks to the zero padding.
std::string formatCents(std::int64_t cents)
{
    char text[32];
    std::snprintf(
        text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
    return text;
}

std::string generate(std::int64_t lines, std::uint64_t seed, XafGeneratorSummary* summary = nullptr)
{
    std::ostringstream out;
    // Only the line count and seed are set; relationCount stays 0, which lets the generator derive
    // the number of relations, and accentedNames stays false.
    auto result = generateXaf({ lines, seed }, out);
    check(result.ok(), "generating " + std::to_string(lines) + " lines");
    // On failure the caller's summary keeps its zeros and the text written so far is still
    // returned, so later comparisons run on that.
    if (result.ok() && summary)
        *summary = result.value();
    return out.str();
}

// Holds three accounts of the same document against each other: the tallies of the Checker, the
// generator's summary and the totals written inside the XML.
void checkDocument(std::int64_t lines, std::uint64_t seed)
{
    const std::string label = "lines " + std::to_string(lines) + ", seed " + std::to_string(seed) + ": ";
    XafGeneratorSummary s;
    const std::string doc = generate(lines, seed, &s);

    Checker c;
    SaxReader reader(c);
    Status status;
    // Feeding 4096 bytes at a time makes tags and texts straddle chunk boundaries. The second
    // argument marks the last chunk: for 10,000 bytes the chunks start at 0, 4096 and 8192, and
    // only the last reaches the end. An error stops the loop.
    for (std::size_t pos = 0; pos < doc.size() && status.ok(); pos += 4096)
        status = reader.feed(std::string_view(doc).substr(pos, 4096), pos + 4096 >= doc.size());
    check(status.ok(), label + "well-formed: " + (status.ok() ? "" : status.error().message));
    for (const std::string& m : c.misplaced)
        check(false, label + "unexpected element " + m);

    check(c.xmlns == "http://www.auditfiles.nl/XAF/3.2", label + "namespace");
    check(s.bytes == static_cast<std::int64_t>(doc.size()), label + "byte count");
    check(c.counts["trLine"] == lines && s.transactionLines == lines, label + "trLine count");
    check(c.linesCount == std::to_string(lines), label + "linesCount");
    check(c.counts["transaction"] == s.transactions, label + "transaction count");
    check(c.counts["journal"] == s.journals && s.journals >= 1, label + "journal count");
    check(c.counts["customerSupplier"] == s.customersSuppliers && s.customersSuppliers >= 10, label + "relations");
    check(c.counts["ledgerAccount"] == s.ledgerAccounts, label + "ledger accounts");
    check(c.counts["vatCode"] == s.vatCodes, label + "VAT codes");
    check(c.counts["period"] == 12, label + "periods");
    check(c.accentedNames > 0, label + "accented relation names");
    check(c.unbalanced == 0, label + "every transaction balances");
    check(c.badAmounts == 0, label + "amounts have two fraction digits");
    check(c.badDates == 0, label + "dates and periods agree");
    check(c.unknownReferences == 0, label + "accounts, relations and VAT codes referred to exist");
    check(c.debitCents == c.creditCents, label + "debit equals credit");
    // Compared as text, so the notation has to match as well as the value.
    check(c.totalDebit == formatCents(c.debitCents), label + "totalDebit " + c.totalDebit);
    check(c.totalCredit == formatCents(c.creditCents), label + "totalCredit " + c.totalCredit);
    check(s.totalDebitCents == c.debitCents && s.totalCreditCents == c.creditCents, label + "summary totals");
    check(c.linesWithCustSup == s.linesWithCustSup && c.linesWithVat == s.linesWithVat
            && c.linesWithCurrency == s.linesWithCurrency,
        label + "summary of optional line parts");
    // Small documents may happen to have no line with a given optional part, so the presence of
    // each is only demanded from 1000 lines on. The upper bound also requires lines without it.
    if (lines >= 1000) {
        check(s.linesWithCustSup > 0 && s.linesWithCustSup < lines, label + "custSupID on some lines");
        check(s.linesWithVat > 0 && s.linesWithVat < lines, label + "vat on some lines");
        check(s.linesWithCurrency > 0 && s.linesWithCurrency < lines, label + "currency on some lines");
    }
}

} // namespace

int main()
{
    // The small counts sit at and just above the minimum of two lines; 1000 is the size at which
    // the optional parts are tested too.
    for (std::int64_t lines : { 2, 3, 7, 1000 })
        checkDocument(lines, 7);
    checkDocument(1000, 8);

    std::ostringstream ignored;
    // One line cannot hold both a debit and a credit, so 2 is the lowest count accepted and 1 is
    // the nearest value to be refused.
    for (std::int64_t lines : { -1, 0, 1 }) {
        auto result = generateXaf({ lines, 7 }, ignored);
        check(!result.ok() && result.error().kind == ErrorKind::Invalid, "refuses " + std::to_string(lines) + " lines");
    }

    // Serves as the reference for the repeat run and for the file written further down.
    const std::string first = generate(1000, 7);
    check(first == generate(1000, 7), "the same seed gives the same bytes");
    check(first != generate(1000, 8), "another seed gives other bytes");

    std::string folder = (std::filesystem::temp_directory_path() / "tallyrin-xafgen-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the folder, so it needs the string's own
    // writable buffer; afterwards folder holds the real name.
    if (!mkdtemp(folder.data())) {
        check(false, "temporary folder");
    } else {
        const std::string path = folder + "/generated.xaf";
        auto result = generateXafFile({ 1000, 7 }, path);
        check(result.ok(), "writing a file");
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        check(content.str() == first, "the file holds the same bytes as the stream");
        // xmllint is an optional second opinion: command -v returns 0 only when the shell finds
        // it, and without it the step is skipped and does not fail.
        if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
            check(std::system(("xmllint --noout '" + path + "'").c_str()) == 0, "xmllint reads the file");
        // The missing subfolder is never created, so opening the file must fail and be reported as
        // an Io error.
        auto bad = generateXafFile({ 1000, 7 }, folder + "/missing/generated.xaf");
        check(!bad.ok() && bad.error().kind == ErrorKind::Io, "a file that cannot be created is an error");
        std::filesystem::remove_all(folder);
    }

    if (g_failures > 0) {
        std::cerr << g_failures << " check(s) failed\n";
        return 1;
    }
    std::cout << "XAF generator: all checks passed\n";
    return 0;
}
