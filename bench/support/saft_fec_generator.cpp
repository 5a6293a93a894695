/*
 * Writes two kinds of made-up audit file, SAF-T and FEC in XML form, as text built up tag by tag.
 * Both generators derive a pool of relations from the line count, then walk five journals and draw
 * transactions until each journal's share of the lines is used up. One random generator feeds the
 * draws in a fixed order, so adding, dropping or moving a draw changes the rest of the file for a
 * given seed. The SAF-T journals are generated twice, first for the totals that stand ahead of
 * them.
 */
#include "saft_fec_generator.h"

#include "generator_output.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace tallyrin::bench {

namespace {

using generator::Random;

class Out : public generator::BufferedOut {
public:
    using BufferedOut::BufferedOut;

    // Cents as an amount with two decimals and the given separator.
    void amount(std::int64_t cents, char separator)
    {
        // The cents must not be negative, as % would give the second half a sign of its own. 12305
        // gives 123 and 5, padded to 123.05. The array fits the longest 64-bit amount.
        char digits[32];
        const int n = std::snprintf(digits, sizeof digits, "%lld%c%02lld", static_cast<long long>(cents / 100),
            separator, static_cast<long long>(cents % 100));
        *this << std::string_view(digits, static_cast<std::size_t>(n));
    }
    void date(int month, int day)
    {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, "2023-%02d-%02d", month, day);
        *this << std::string_view(digits, static_cast<std::size_t>(n));
    }
};

struct Account {
    std::string_view id;
    std::string_view desc;
};

// The first digit decides the account type in the master files, with ids below 4 on the balance
// sheet. 1300 and 1600 must stay: customers and suppliers refer to them.
constexpr std::array<Account, 12> kSaftAccounts = { {
    { "0100", "Bedrijfsgebouwen" },
    { "1000", "Kas" },
    { "1100", "Bank" },
    { "1300", "Debiteuren" },
    { "1600", "Crediteuren" },
    { "1800", "Te betalen btw" },
    { "4000", "Lonen en salarissen" },
    { "4300", "Huisvestingskosten" },
    { "4500", "Reclame en représentatie" },
    { "7000", "Inkoopwaarde omzet" },
    { "8000", "Omzet crème en gebak" },
    { "8100", "Omzet brood" },
} };

constexpr std::array<Account, 12> kFecAccounts = { {
    { "101000", "Capital" },
    { "401000", "Fournisseurs" },
    { "411000", "Clients" },
    { "445710", "TVA collectée" },
    { "512000", "Banque" },
    { "530000", "Caisse" },
    { "601000", "Achats de matières premières" },
    { "606000", "Achats non stockés" },
    { "613200", "Locations immobilières" },
    { "641000", "Rémunérations du personnel" },
    { "706000", "Prestations de services" },
    { "707000", "Ventes de marchandises" },
} };

// Codes and names are paired by index. The journal loops divide by a literal 5, so another journal
// needs that divisor changed too, here and for the FEC tables.
constexpr std::array<std::string_view, 5> kSaftJournals = { "VK", "IK", "BK", "KS", "MM" };
constexpr std::array<std::string_view, 5> kSaftJournalNames
    = { "Verkoopboek", "Inkoopboek", "Bankboek", "Kasboek", "Memoriaal" };
constexpr std::array<std::string_view, 5> kFecJournals = { "VT", "AC", "BQ", "CA", "OD" };
constexpr std::array<std::string_view, 5> kFecJournalNames
    = { "Journal des ventes", "Journal des achats", "Banque", "Caisse", "Opérations diverses" };

// The text goes into the XML as it stands, so an ampersand has to be escaped here already.
constexpr std::array<std::string_view, 6> kNames = { "Café", "Boulangerie Émile", "Brasserie Noël", "Crème &amp; Co",
    "Müller Bäckerei", "Société Générale d'Épicerie" };

// The lines of one balanced transaction: `count` amounts, the last one the
// sum of the others on the other side.
struct Lines {
    int count = 0;
    std::array<std::int64_t, 4> cents {};
};

// Needs a remaining of at least 1, since the last slot is at count - 1. The count never exceeds
// remaining, so a journal ends exactly on its share.
Lines transactionLines(Random& r, std::int64_t remaining)
{
    Lines lines;
    // Draws 2 to 4, then avoids leaving a single line over. With 5 remaining, a draw of 4 becomes
    // 3 and leaves 2; with 4 remaining, a draw of 3 becomes 4 and finishes the journal.
    lines.count = static_cast<int>(2 + r.below(3));
    if (lines.count >= remaining)
        lines.count = static_cast<int>(remaining);
    else if (remaining - lines.count == 1) // no transaction of one line
        lines.count += lines.count < 4 ? 1 : -1;
    std::int64_t sum = 0;
    for (int i = 0; i + 1 < lines.count; ++i) {
        lines.cents[static_cast<std::size_t>(i)] = 100 + static_cast<std::int64_t>(r.below(2'000'000));
        sum += lines.cents[static_cast<std::size_t>(i)];
    }
    // Drawn amounts of 150, 250 and 300 cents give a last one of 700, which keeps the two sides
    // equal.
    lines.cents[static_cast<std::size_t>(lines.count - 1)] = sum;
    return lines;
}

Status closeOutput(Out& out, std::ofstream& file, const std::string& path)
{
    // The order matters: flush hands the last buffered text to the stream, close writes out the
    // stream's own buffer, and only then is the state tested. The failure flag sticks, so earlier
    // failed writes show here too.
    out.flush();
    file.close();
    if (!file)
        return Error::make(ErrorKind::Io, "writing " + path + " failed", path);
    return Status::success();
}

// The journals of the general ledger entries, with the totals of their
// lines' two sides.
struct SaftTotals {
    std::int64_t debitCents = 0;
    std::int64_t creditCents = 0;
};

// Transaction ids come from summary.transactions, so that count must start at zero in both the
// counting and the writing run.
SaftTotals writeSaftJournals(
    Out& out, Random& r, std::int64_t lineCount, std::int64_t customers, SaftFecGeneratorSummary& summary)
{
    SaftTotals totals;
    std::int64_t written = 0;
    for (std::size_t j = 0; j < kSaftJournals.size(); ++j) {
        // A running end instead of a size per journal, so rounding loses no lines: 1003 lines give
        // ends at 200, 401, 601, 802 and 1003.
        const std::int64_t journalEnd = lineCount * static_cast<std::int64_t>(j + 1) / 5;
        // A small file can leave a journal without lines: 4 lines give ends at 0, 1, 2, 3 and 4,
        // so the first journal is neither written nor counted.
        if (written >= journalEnd)
            continue;
        out << "<n1:Journal><n1:JournalID>" << kSaftJournals[j] << "</n1:JournalID><n1:Description>"
            << kSaftJournalNames[j] << "</n1:Description><n1:Type>" << kSaftJournals[j] << "</n1:Type>\n";
        ++summary.journals;
        while (written < journalEnd) {
            const Lines lines = transactionLines(r, journalEnd - written);
            // Separate statements fix the order of the two draws, and a day of at most 28 exists
            // in every month.
            const int month = static_cast<int>(1 + r.below(12));
            const int day = static_cast<int>(1 + r.below(28));
            ++summary.transactions;
            out << "<n1:Transaction><n1:TransactionID>" << kSaftJournals[j] << summary.transactions
                << "</n1:TransactionID><n1:Period>" << month << "</n1:Period><n1:TransactionDate>";
            out.date(month, day);
            out << "</n1:TransactionDate><n1:SourceID>IMP</n1:SourceID><n1:Description>Levering crème brûlée "
                << summary.transactions << "</n1:Description>\n";
            for (int i = 0; i < lines.count; ++i) {
                const Account& account = kSaftAccounts[r.below(kSaftAccounts.size())];
                const bool credit = i + 1 == lines.count;
                (credit ? totals.creditCents : totals.debitCents) += lines.cents[static_cast<std::size_t>(i)];
                out << "<n1:Line><n1:RecordID>" << (i + 1) << "</n1:RecordID><n1:AccountID>" << account.id
                    << "</n1:AccountID><n1:ValueDate>";
                out.date(month, day);
                out << "</n1:ValueDate><n1:SourceDocumentID>F-" << summary.transactions << "</n1:SourceDocumentID>";
                // The id is drawn only when the chance hits, so lines differ in their number of
                // draws; the counting run takes the same branches and stays in step. Ids below
                // customers are all listed in the master files.
                if (r.chance(30))
                    out << "<n1:CustomerID>K"
                        << static_cast<std::int64_t>(r.below(static_cast<std::uint32_t>(customers)))
                        << "</n1:CustomerID>";
                out << "<n1:Description>" << account.desc << "</n1:Description>";
                const std::string_view side = credit ? "CreditAmount" : "DebitAmount";
                out << "<n1:" << side << "><n1:Amount>";
                out.amount(lines.cents[static_cast<std::size_t>(i)], '.');
                out << "</n1:Amount></n1:" << side << ">";
                if (r.chance(25)) {
                    out << "<n1:TaxInformation><n1:TaxType>BTW</n1:TaxType><n1:TaxCode>H</n1:TaxCode>"
                           "<n1:TaxPercentage>21</n1:TaxPercentage><n1:TaxAmount><n1:Amount>";
                    // The tax inside an amount that includes 21 percent: 12100 cents give 2100.
                    // Multiplying first keeps the precision; the remainder is cut off.
                    out.amount(lines.cents[static_cast<std::size_t>(i)] * 21 / 121, '.');
                    out << "</n1:Amount></n1:TaxAmount></n1:TaxInformation>";
                }
                out << "</n1:Line>\n";
            }
            written += lines.count;
            summary.lines += lines.count;
            out << "</n1:Transaction>\n";
        }
        out << "</n1:Journal>\n";
    }
    return totals;
}

} // namespace

Result<SaftFecGeneratorSummary> generateSaftFile(const SaftFecGeneratorOptions& options, const std::string& path)
{
    // Replaces an existing file. Binary mode keeps a newline one byte, so the output does not
    // depend on the platform's line ends.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return Error::make(ErrorKind::Io, "cannot write " + path, path);
    Out out(file);
    Random r(options.seed);
    SaftFecGeneratorSummary summary;
    const std::int64_t lineCount = std::max<std::int64_t>(options.lineCount, 2);
    // One customer per 200 lines within limits: 1000 lines would give 5 and get 10, a million give
    // 5000, and from 4 million on it stays at 20000. Halving it still leaves at least 5 suppliers.
    const std::int64_t customers = std::clamp<std::int64_t>(lineCount / 200, 10, 20'000);
    const std::int64_t suppliers = customers / 2;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<n1:AuditFile xmlns:n1=\"urn:OECD:StandardAuditFile-Tax:2.00\">\n<n1:Header>\n"
           "<n1:AuditFileVersion>2.00</n1:AuditFileVersion><n1:AuditFileCountry>NL</n1:AuditFileCountry>\n"
           "<n1:AuditFileDateCreated>2024-02-01</n1:AuditFileDateCreated>\n"
           "<n1:SoftwareCompanyName>Softwarehuis</n1:SoftwareCompanyName><n1:SoftwareID>Boekhouding</n1:SoftwareID>"
           "<n1:SoftwareVersion>5.2</n1:SoftwareVersion>\n"
           "<n1:Company><n1:RegistrationNumber>30123456</n1:RegistrationNumber><n1:Name>Bakkerij Één</n1:Name>"
           "<n1:Address><n1:StreetName>Dorpsstraat</n1:StreetName><n1:Number>1</n1:Number><n1:City>Ede</n1:City>"
           "<n1:PostalCode>6711 AA</n1:PostalCode><n1:Country>NL</n1:Country></n1:Address></n1:Company>\n"
           "<n1:DefaultCurrencyCode>EUR</n1:DefaultCurrencyCode>\n"
           "<n1:SelectionCriteria><n1:SelectionStartDate>2023-01-01</n1:SelectionStartDate>"
           "<n1:SelectionEndDate>2023-12-31</n1:SelectionEndDate></n1:SelectionCriteria>\n</n1:Header>\n"
           "<n1:MasterFiles>\n<n1:GeneralLedgerAccounts>\n";
    for (const Account& a : kSaftAccounts) {
        // A comparison of text, not numbers: 1800 sorts before 4, and 4000 after it because it is
        // longer.
        out << "<n1:Account><n1:AccountID>" << a.id << "</n1:AccountID><n1:AccountDescription>" << a.desc
            << "</n1:AccountDescription><n1:AccountType>" << (a.id < std::string_view("4") ? "Balans" : "W&amp;V")
            << "</n1:AccountType></n1:Account>\n";
        ++summary.accounts;
    }
    out << "</n1:GeneralLedgerAccounts>\n<n1:Customers>\n";
    // One count runs through both groups: 10 customers and 5 suppliers get the ids K0 to K9 and
    // L10 to L14.
    for (std::int64_t i = 0; i < customers + suppliers; ++i) {
        const bool customer = i < customers;
        const std::string_view kind = customer ? "Customer" : "Supplier";
        out << "<n1:" << kind << "><n1:Name>" << kNames[static_cast<std::size_t>(i) % kNames.size()] << ' ' << i
            << "</n1:Name><n1:Address><n1:StreetName>Rue de l'Église</n1:StreetName><n1:Number>" << (i % 200 + 1)
            << "</n1:Number><n1:City>Zwolle</n1:City><n1:AddressType>StreetAddress</n1:AddressType></n1:Address>"
            << "<n1:Contact><n1:ContactPerson><n1:FirstName>Anna</n1:FirstName><n1:LastName>Visser</n1:LastName>"
            << "</n1:ContactPerson><n1:Telephone>038-1234567</n1:Telephone></n1:Contact>"
            << "<n1:BankAccount><n1:IBANNumber>NL91ABNA" << (417164300 + i) << "</n1:IBANNumber></n1:BankAccount>"
            << "<n1:" << kind << "ID>" << (customer ? "K" : "L") << i << "</n1:" << kind << "ID>"
            << "<n1:AccountID>" << (customer ? "1300" : "1600") << "</n1:AccountID></n1:" << kind << ">\n";
        if (i + 1 == customers)
            out << "</n1:Customers>\n<n1:Suppliers>\n";
        ++summary.relations;
    }
    out << "</n1:Suppliers>\n<n1:TaxTable><n1:TaxTableEntry><n1:TaxType>BTW</n1:TaxType>"
           "<n1:TaxCodeDetails><n1:TaxCode>H</n1:TaxCode><n1:Description>Hoog tarief</n1:Description>"
           "<n1:TaxPercentage>21</n1:TaxPercentage></n1:TaxCodeDetails>"
           "<n1:TaxCodeDetails><n1:TaxCode>L</n1:TaxCode><n1:Description>Laag tarief</n1:Description>"
           "<n1:TaxPercentage>9</n1:TaxPercentage></n1:TaxCodeDetails></n1:TaxTableEntry></n1:TaxTable>\n"
           "</n1:MasterFiles>\n<n1:GeneralLedgerEntries>\n";

    // NumberOfEntries counts the transactions and the totals sum each side: a
    // first run of the same draws, written nowhere, finds them.
    std::ofstream nowhere;
    // A stream that was never opened drops what it is given, so the totals are found without
    // holding the journals in memory.
    Out uncounted(nowhere);
    // Copied before either run draws, so both start from the same state; r itself is not advanced
    // by the counting.
    Random again = r;
    SaftFecGeneratorSummary counted;
    const SaftTotals totals = writeSaftJournals(uncounted, again, lineCount, customers, counted);
    out << "<n1:NumberOfEntries>" << counted.transactions << "</n1:NumberOfEntries>\n<n1:TotalDebit>";
    out.amount(totals.debitCents, '.');
    out << "</n1:TotalDebit>\n<n1:TotalCredit>";
    out.amount(totals.creditCents, '.');
    out << "</n1:TotalCredit>\n";
    // Takes the same lineCount and customers as the counting run; with other values the totals
    // above would not match these entries.
    writeSaftJournals(out, r, lineCount, customers, summary);
    out << "</n1:GeneralLedgerEntries>\n</n1:AuditFile>\n";
    if (Status closed = closeOutput(out, file, path); !closed)
        return closed.error();
    summary.bytes = out.bytes();
    return summary;
}

// One pass is enough, as nothing ahead of the entries tells their number or totals.
Result<SaftFecGeneratorSummary> generateFecXmlFile(const SaftFecGeneratorOptions& options, const std::string& path)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return Error::make(ErrorKind::Io, "cannot write " + path, path);
    Out out(file);
    Random r(options.seed);
    SaftFecGeneratorSummary summary;
    const std::int64_t lineCount = std::max<std::int64_t>(options.lineCount, 2);
    const std::int64_t auxiliaries = std::clamp<std::int64_t>(lineCount / 200, 10, 20'000);
    // No master lists are written, so these are the sizes of the pools the lines draw from; a
    // short file may name fewer.
    summary.accounts = static_cast<std::int64_t>(kFecAccounts.size());
    summary.relations = auxiliaries;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<comptabilite>\n<exercice>\n"
           "<DateCloture>2023-12-31</DateCloture>\n";
    std::int64_t written = 0;
    for (std::size_t j = 0; j < kFecJournals.size(); ++j) {
        const std::int64_t journalEnd = lineCount * static_cast<std::int64_t>(j + 1) / 5;
        if (written >= journalEnd)
            continue;
        out << "<journal>\n<JournalCode>" << kFecJournals[j] << "</JournalCode><JournalLib>" << kFecJournalNames[j]
            << "</JournalLib>\n";
        ++summary.journals;
        while (written < journalEnd) {
            const Lines lines = transactionLines(r, journalEnd - written);
            const int month = static_cast<int>(1 + r.below(12));
            const int day = static_cast<int>(1 + r.below(28));
            ++summary.transactions;
            out << "<ecriture>\n<EcritureNum>" << kFecJournals[j] << summary.transactions
                << "</EcritureNum><EcritureDate>";
            out.date(month, day);
            out << "</EcritureDate><EcritureLib>Facture crème brûlée " << summary.transactions
                << "</EcritureLib><PieceRef>F-" << summary.transactions << "</PieceRef><ValidDate>";
            out.date(month, day);
            out << "</ValidDate>\n";
            for (int i = 0; i < lines.count; ++i) {
                const Account& account = kFecAccounts[r.below(kFecAccounts.size())];
                const bool credit = i + 1 == lines.count;
                out << "<ligne><CompteNum>" << account.id << "</CompteNum><CompteLib>" << account.desc
                    << "</CompteLib>";
                if (r.chance(30)) {
                    // The name follows from the number, so an auxiliary account has one name
                    // throughout: 13 modulo 6 is 1, giving Boulangerie Émile 13.
                    const auto aux = static_cast<std::int64_t>(r.below(static_cast<std::uint32_t>(auxiliaries)));
                    out << "<CompteAuxNum>C" << aux << "</CompteAuxNum><CompteAuxLib>"
                        << kNames[static_cast<std::size_t>(aux) % kNames.size()] << ' ' << aux << "</CompteAuxLib>";
                }
                out << "<Debit>";
                // Each line carries both sides, with 0,00 on the unused one.
                out.amount(credit ? 0 : lines.cents[static_cast<std::size_t>(i)], ',');
                out << "</Debit><Credit>";
                out.amount(credit ? lines.cents[static_cast<std::size_t>(i)] : 0, ',');
                out << "</Credit></ligne>\n";
            }
            written += lines.count;
            summary.lines += lines.count;
            out << "</ecriture>\n";
        }
        out << "</journal>\n";
    }
    out << "</exercice>\n</comptabilite>\n";
    if (Status closed = closeOutput(out, file, path); !closed)
        return closed.error();
    summary.bytes = out.bytes();
    return summary;
}

} // namespace tallyrin::bench
