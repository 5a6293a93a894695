/*
 * Generates a complete XAF 3.2 auditfile whose content follows from the options alone. Relations
 * and a calendar are built in memory first; the transactions are not kept but drawn again on each
 * walk. The first walk sums lines, debit and credit, which the file needs ahead of the
 * transactions, and the second writes them. Both walks must make the same draws, which is why
 * every transaction has its own generator, seeded from its index. Text passes through a buffer
 * that remembers a failed write, and that is checked once at the end.
 */
#include "xaf_generator.h"

#include "generator_output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string_view>
#include <vector>

namespace tallyrin::bench {

namespace {

constexpr std::string_view kNamespace = "http://www.auditfiles.nl/XAF/3.2";
constexpr int kDaysInYear = 365; // the generated fiscal year is 2023

using generator::Random;

// Gives each index its own random stream under one seed, so a transaction can be drawn without
// those before it. Transactions count up from 0, while the master data takes ~0 and ~1 at the far
// end of the range.
std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t index)
{
    Random r(seed * 0xD1B54A32D192ED03ull + index);
    return r.next();
}

// Master data. Texts are written as they stand, so they are already escaped.
struct Account {
    std::string_view id;
    std::string_view desc;
    std::string_view type; // B balance, P profit and loss
};

// Other tables refer to accounts by position here: AccountIndex, kExpenseAccounts, kMemoAccounts
// and the literal 28 in buildTransaction. Inserting or moving a row means adjusting all of them.
constexpr std::array<Account, 36> kAccounts = { {
    { "0100", "Bedrijfsgebouwen", "B" },
    { "0200", "Inventaris", "B" },
    { "0300", "Vervoermiddelen", "B" },
    { "0500", "Eigen vermogen", "B" },
    { "0600", "Priv\xC3\xA9-opnamen", "B" },
    { "0800", "Lening o/g", "B" },
    { "1000", "Kas", "B" },
    { "1100", "Bank", "B" },
    { "1300", "Debiteuren", "B" },
    { "1500", "Te betalen btw hoog", "B" },
    { "1510", "Te betalen btw laag", "B" },
    { "1520", "Te vorderen btw", "B" },
    { "1600", "Crediteuren", "B" },
    { "1700", "Af te dragen loonheffing", "B" },
    { "2000", "Tussenrekening", "B" },
    { "3000", "Voorraad goederen", "B" },
    { "4000", "Lonen en salarissen", "P" },
    { "4100", "Sociale lasten", "P" },
    { "4200", "Huur bedrijfsruimte", "P" },
    { "4210", "Energie en water", "P" },
    { "4300", "Brandstof en onderhoud auto's", "P" },
    { "4400", "Reclame en advertenties", "P" },
    { "4500", "Kantoorbenodigdheden", "P" },
    { "4510", "Telefoon en internet", "P" },
    { "4520", "Accountants- en advieskosten", "P" },
    { "4600", "Afschrijving inventaris", "P" },
    { "4700", "Representatie &amp; relatiegeschenken", "P" },
    { "4800", "Bankkosten", "P" },
    { "7000", "Inkoopwaarde van de omzet", "P" },
    { "8000", "Omzet hoog tarief", "P" },
    { "8100", "Omzet laag tarief", "P" },
    { "8200", "Omzet verlegd", "P" },
    { "8300", "Omzet export buiten de EU", "P" },
    { "9000", "Rentebaten", "P" },
    { "9100", "Rentelasten", "P" },
    { "9900", "Diverse baten en lasten", "P" },
} };

// Positions in kAccounts, not account numbers: kCash = 6 is the row with id "1000".
enum AccountIndex : std::uint8_t {
    kCash = 6,
    kBank = 7,
    kDebtors = 8,
    kCreditors = 12,
    kWages = 16,
    kBankCosts = 27,
    kRevenueHigh = 29,
    kRevenueLow = 30,
    kRevenueReverse = 31,
    kRevenueExport = 32,
};
// Positions 16 to 28 in kAccounts, the accounts "4000" to "7000".
constexpr std::array<std::uint8_t, 13> kExpenseAccounts = { 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28 };
// Also positions in kAccounts, such as 1 for "0200" and 35 for "9900".
constexpr std::array<std::uint8_t, 9> kMemoAccounts = { 1, 2, 4, 13, 14, 15, 16, 25, 35 };

struct VatCode {
    std::string_view id;
    std::string_view desc;
    // Ids of the accounts in kAccounts for VAT to pay and to claim; when empty, writeLedger leaves
    // the element out.
    std::string_view toPay;
    std::string_view toClaim;
    // The rate twice: percentText goes into the file as it stands and percent is calculated with,
    // so the two must agree.
    std::string_view percentText;
    int percent;
};

constexpr std::array<VatCode, 4> kVatCodes = { {
    { "1", "BTW hoog 21%", "1500", "1520", "21.00", 21 },
    { "2", "BTW laag 9%", "1510", "1520", "9.00", 9 },
    { "0", "Vrijgesteld van BTW", "", "", "0.00", 0 },
    { "V", "BTW verlegd", "1500", "1520", "0.00", 0 },
} };
// Positions in kVatCodes, which differ from the ids: kVatNone = 2 is the code with id "0". kNoVat
// means a line without a VAT block.
enum VatIndex : std::int8_t { kNoVat = -1, kVatHigh = 0, kVatLow = 1, kVatNone = 2, kVatReverse = 3 };

constexpr std::array<std::string_view, 12> kMonthNames = { "Januari", "Februari", "Maart", "April", "Mei", "Juni",
    "Juli", "Augustus", "September", "Oktober", "November", "December" };
// Adds up to kDaysInYear; makeMasterData fills arrays of that size from this table without
// checking bounds.
constexpr std::array<int, 12> kMonthDays = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

// The "Crèche" literal is split because the "c" after \xA8 would be read as part of the hex
// escape.
constexpr std::array<std::string_view, 12> kNameFirst = { "Bakkerij", "Caf\xC3\xA9", "Garage", "Co\xC3\xB6peratie",
    "Brasserie", "Hoveniersbedrijf", "Installatiebureau", "Drukkerij", "Bouwbedrijf",
    "Cr\xC3\xA8"
    "che",
    "Transportbedrijf", "Groothandel" };
// These texts go into the file unescaped, hence &amp; in the literal.
constexpr std::array<std::string_view, 14> kNameSecond = { "de Vries", "Jansen &amp; Zn.", "Van 't Hof",
    "M\xC3\xBCller", "No\xC3\xABl", "Bakker", "Visser", "Smit", "De Boer", "Meijer", "\xC3\x98stergaard",
    "\xC3\x87"
    "elik",
    "Dijkstra", "Mulder" };
// Words almost all of whose letters take two or three bytes in UTF-8.
constexpr std::array<std::string_view, 10> kAccentedWords = { "Ærøskøbing", "Ølçüéàè", "Ångström", "Šťastný", "Żółćęśź",
    "Ñandú", "Œuvreçà", "Ĳsselmeerǆ", "Ōōūūīī", "Ëïöüÿâê" };
// The leading space is part of the form, so the empty form leaves no trailing space behind the
// name.
constexpr std::array<std::string_view, 4> kNameForm = { " B.V.", " V.O.F.", "", " Holding B.V." };
constexpr std::array<std::string_view, 11> kCities = { "Amsterdam", "Rotterdam", "Utrecht", "Den Haag", "Eindhoven",
    "Groningen", "Tilburg", "Zwolle", "Maastricht", "Leeuwarden", "'s-Hertogenbosch" };
constexpr std::array<std::string_view, 8> kStreets = { "Kerkstraat", "Dorpsstraat", "Stationsweg", "Molenweg",
    "Schoolstraat", "Hoofdstraat", "Julianalaan", "Brinkweg" };
constexpr std::array<std::string_view, 4> kBanks = { "INGB", "RABO", "ABNA", "TRIO" };

enum class JournalKind { Memo, Purchase, Sales, Bank, Cash };

struct Journal {
    std::string_view id;
    std::string_view desc;
    std::string_view type;
    // Share of the lines in percent. The shares add up to 100, but the last journal's is not read:
    // it gets what the others leave.
    int sharePercent;
    JournalKind kind;
};

constexpr std::array<Journal, 5> kJournals = { {
    { "MEM", "Memoriaal", "G", 15, JournalKind::Memo },
    { "INK", "Inkoopboek", "P", 25, JournalKind::Purchase },
    { "VRK", "Verkoopboek", "S", 30, JournalKind::Sales },
    { "BNK", "Bank", "B", 25, JournalKind::Bank },
    { "KAS", "Kas", "C", 5, JournalKind::Cash },
} };
constexpr std::string_view kCompanyIban = "NL91ABNA0417164300";

// The name is already in escaped form, since it is pieced together from the tables above.
struct Relation {
    std::string id;
    std::string name;
    // 'C' for a customer, 'S' for a supplier, or 'B', which chance can give to a relation of
    // either half.
    char type;
};

struct MasterData {
    std::vector<Relation> relations;
    std::int64_t customers = 0; // relations [0, customers) sell to us, the rest supply
    // Dates as ten characters without a closing NUL, indexed by day from 0 for 1 January; read
    // them through a view of length 10.
    std::array<std::array<char, 10>, kDaysInYear> dates {};
    std::array<std::uint8_t, kDaysInYear> months {}; // 1..12
};

// Builds what both walks share. The const result is what lets the second walk repeat the first.
MasterData makeMasterData(const XafGeneratorOptions& options)
{
    MasterData m;
    // Without a given count there is one relation per 200 lines, from 10 up to 20,000: 100,000
    // lines give 500.
    const std::int64_t count = options.relationCount > 0 ? options.relationCount
                                                         : std::clamp<std::int64_t>(options.lineCount / 200, 10, 20000);
    // Six in ten are customers, so 500 relations have 300. The transactions draw from both halves,
    // so each needs at least one relation; a count of 2 gives one of each.
    m.customers = count * 6 / 10;
    Random rng(mixSeed(options.seed, ~0ull));
    m.relations.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        Relation r;
        const bool customer = i < m.customers;
        r.id.assign(1, customer ? 'D' : 'C');
        // The number runs on through both halves: with 500 relations, D10000 to D10299 are
        // followed by C10300 to C10499.
        r.id.append(std::to_string(10000 + i));
        if (options.accentedNames) {
            // Eight words of multi-byte letters make the name long in bytes for its length in
            // characters.
            r.name.clear();
            for (int w = 0; w < 8; ++w) {
                if (w > 0)
                    r.name.push_back(' ');
                r.name.append(kAccentedWords[rng.below(kAccentedWords.size())]);
            }
        } else {
            r.name.assign(kNameFirst[rng.below(kNameFirst.size())]);
            r.name.append(" ");
            r.name.append(kNameSecond[rng.below(kNameSecond.size())]);
            r.name.append(kNameForm[rng.below(kNameForm.size())]);
        }
        r.type = rng.chance(10) ? 'B' : (customer ? 'C' : 'S');
        m.relations.push_back(std::move(r));
    }
    // Counts on through the months, so index 31 is 1 February.
    int day = 0;
    for (int month = 0; month < 12; ++month) {
        for (int d = 1; d <= kMonthDays[static_cast<std::size_t>(month)]; ++d, ++day) {
            auto& text = m.dates[static_cast<std::size_t>(day)];
            // The template supplies the year and dashes; the four digits at 5, 6, 8 and 9 are then
            // overwritten.
            std::memcpy(text.data(), "2023-00-00", 10);
            text[5] = static_cast<char>('0' + (month + 1) / 10);
            text[6] = static_cast<char>('0' + (month + 1) % 10);
            text[8] = static_cast<char>('0' + d / 10);
            text[9] = static_cast<char>('0' + d % 10);
            m.months[static_cast<std::size_t>(day)] = static_cast<std::uint8_t>(month + 1);
        }
    }
    return m;
}

// One generated transaction: the first line carries the total, the others the
// opposite side, so debit equals credit.
constexpr int kMaxLines = 6;

struct Line {
    std::int64_t cents = 0;
    // Index in the master data's relations, or -1 for a line that carries none.
    std::int32_t relation = -1;
    // Position in kAccounts.
    std::uint8_t account = 0;
    char side = 'D';
    std::int8_t vat = kNoVat;
    std::int8_t currency = -1; // 0 USD, 1 GBP
};

// One object is reused for the whole walk. Only the first lineCount entries of `lines` belong to
// the current transaction; those after it may hold lines of an earlier one.
struct Transaction {
    int lineCount = 0;
    int day = 0;
    // The other party of the whole transaction, or -1. It can be set while the first line carries
    // no relation, as in the bank journal.
    std::int32_t relation = -1;
    std::array<Line, kMaxLines> lines;
};

// Amounts in cents, mostly small: 700 in 1000 draws fall between 1.00 and 500.00, 250 between
// 500.00 and 5,000.00 and 50 between 5,000.00 and 50,000.00.
std::int64_t drawAmount(Random& rng)
{
    const std::uint32_t r = rng.below(1000);
    if (r < 700)
        return rng.between(100, 50000);
    if (r < 950)
        return rng.between(50000, 500000);
    return rng.between(500000, 5000000);
}

// Fills lines [0, lineCount) of `t`. The caller sets lineCount, from 2 to kMaxLines, beforehand.
// The draws from `rng` depend on the journal kind and on earlier draws, so changing one changes
// the rest of the transaction but not the next one, which has its own generator.
void buildTransaction(JournalKind kind, const MasterData& master, Random& rng, Transaction& t)
{
    const auto customer
        = [&] { return static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(master.customers))); };
    const auto supplier = [&] {
        const auto suppliers
            = static_cast<std::uint32_t>(master.relations.size() - static_cast<std::size_t>(master.customers));
        // Suppliers follow the customers in the vector, so the draw is shifted by their number.
        return static_cast<std::int32_t>(master.customers + rng.below(suppliers));
    };
    const auto expense = [&] { return kExpenseAccounts[rng.below(kExpenseAccounts.size())]; };

    Line& first = t.lines[0];
    // Clears what the previous transaction left here, such as a relation that a cash booking does
    // not set.
    first = Line {};
    switch (kind) {
    case JournalKind::Sales:
        t.relation = customer();
        first.account = kDebtors;
        first.side = 'D';
        first.relation = t.relation;
        break;
    case JournalKind::Purchase:
        t.relation = supplier();
        first.account = kCreditors;
        first.side = 'C';
        first.relation = t.relation;
        break;
    case JournalKind::Bank:
        // Money in ('D') comes from a customer, money out ('C') goes to a supplier. The relation
        // goes on the opposite lines, not on the bank line itself.
        first.account = kBank;
        first.side = rng.chance(50) ? 'D' : 'C';
        t.relation = first.side == 'D' ? customer() : supplier();
        break;
    case JournalKind::Cash:
        first.account = kCash;
        // 'C' is cash paid out, booked against an expense below; 'D' is cash received, booked
        // against revenue.
        first.side = rng.chance(70) ? 'C' : 'D';
        t.relation = -1;
        break;
    case JournalKind::Memo:
        first.account = kMemoAccounts[rng.below(kMemoAccounts.size())];
        first.side = rng.chance(50) ? 'D' : 'C';
        t.relation = -1;
        break;
    }

    std::int64_t total = 0;
    for (int i = 1; i < t.lineCount; ++i) {
        Line& line = t.lines[static_cast<std::size_t>(i)];
        line = Line {};
        // All lines but the first stand on the side opposite to it, and their sum becomes its
        // amount.
        line.side = first.side == 'D' ? 'C' : 'D';
        line.cents = drawAmount(rng);
        switch (kind) {
        case JournalKind::Sales: {
            const std::uint32_t r = rng.below(100);
            // Of the values 0 to 99, 0-59 go to high-rate revenue, 60-84 to low, 85-94 to reverse
            // charge and 95-99 to export. The VAT code then follows from the account.
            line.account = r < 60 ? kRevenueHigh : r < 85 ? kRevenueLow : r < 95 ? kRevenueReverse : kRevenueExport;
            if (line.account == kRevenueHigh)
                line.vat = rng.chance(90) ? kVatHigh : kNoVat;
            else if (line.account == kRevenueLow)
                line.vat = kVatLow;
            else if (line.account == kRevenueReverse)
                line.vat = kVatReverse;
            else
                line.vat = rng.chance(50) ? kVatNone : kNoVat;
            break;
        }
        case JournalKind::Purchase:
            // 28 is the position of account "7000", the cost of goods sold.
            line.account = rng.chance(40) ? std::uint8_t { 28 } : expense();
            if (rng.chance(60))
                line.vat = rng.chance(80) ? kVatHigh : kVatLow;
            break;
        case JournalKind::Bank:
            // On money in the draw is skipped and each line settles a debtor. On money out most
            // lines settle the supplier; the others are bank costs or wages and carry no relation.
            if (first.side == 'D' || rng.chance(85)) {
                line.account = first.side == 'D' ? kDebtors : kCreditors;
                line.relation = t.relation;
            } else {
                line.account = rng.chance(50) ? kBankCosts : kWages;
            }
            break;
        case JournalKind::Cash:
            line.account = first.side == 'C' ? expense() : std::uint8_t { kRevenueHigh };
            if (rng.chance(50))
                line.vat = kVatHigh;
            break;
        case JournalKind::Memo:
            line.account = kMemoAccounts[rng.below(kMemoAccounts.size())];
            break;
        }
        // The currency is independent of the journal kind; the line's own amount stays in euros.
        if (rng.chance(3))
            line.currency = static_cast<std::int8_t>(rng.below(2));
        total += line.cents;
    }
    // Known just after the loop. Opposite lines of 12.00 and 30.00 put 42.00 on the first line, so
    // debit and credit match.
    first.cents = total;
}

// Walks every transaction of every journal in file order. The walk depends only on
// the options, so a first walk can sum what the header of the transactions needs.
template <typename Visit>
void forEachTransaction(const XafGeneratorOptions& options, const MasterData& master, Visit&& visit)
{
    // Lines per journal. After the corrections below a budget is 0 or at least 2, as a transaction
    // cannot have a single line, and together they equal lineCount when that is 2 or more.
    std::array<std::int64_t, kJournals.size()> budget {};
    std::int64_t assigned = 0;
    for (std::size_t j = 0; j + 1 < kJournals.size(); ++j) {
        budget[j] = options.lineCount * kJournals[j].sharePercent / 100;
        // A single line would make no transaction, so it falls to the last journal through the
        // remainder.
        if (budget[j] == 1)
            budget[j] = 0;
        assigned += budget[j];
    }
    std::int64_t& last = budget[kJournals.size() - 1];
    // The last journal also takes up the rounding: 7 lines give 0, 0, 2, 0 and 5.
    last = options.lineCount - assigned;
    if (last == 1) { // a transaction needs two lines: take one from, or all of, another journal
        // With 20 lines the shares are 3, 5, 6 and 5, which leaves 1. The first journal gives up a
        // line, and the budgets become 2, 5, 6, 5 and 2. A budget of 2 cannot spare one line,
        // hence the test on 3.
        for (std::size_t j = 0; j + 1 < kJournals.size() && last == 1; ++j) {
            if (budget[j] >= 3) {
                --budget[j];
                ++last;
            }
        }
        for (std::size_t j = 0; j + 1 < kJournals.size() && last == 1; ++j) {
            if (budget[j] == 2) {
                budget[j] = 0;
                last += 2;
            }
        }
    }

    // Runs on over all journals, so no two transactions share a seed index.
    std::uint64_t index = 0;
    Transaction t;
    for (std::size_t j = 0; j < kJournals.size(); ++j) {
        // Called for an empty journal too; the visitor decides what to do with it. Calls come as
        // journalStart, the journal's transactions, then journalEnd.
        visit.journalStart(j, budget[j]);
        std::int64_t done = 0;
        std::int64_t number = 0;
        while (done < budget[j]) {
            Random rng(mixSeed(options.seed, index++));
            const std::int64_t remaining = budget[j] - done;
            // Two to five lines, cut to what is left. If that would leave one line over, it joins
            // this transaction: with 6 left and k = 5, k becomes 6, which is where kMaxLines comes
            // from. So at least 2 lines remain whenever the loop goes on.
            std::int64_t k = 2 + rng.below(4);
            k = std::min(k, remaining);
            if (remaining - k == 1)
                ++k;
            t.lineCount = static_cast<int>(k);
            // Spreads each journal evenly over the year, with dates that never go back: with a
            // budget of 150, the transaction that starts after 75 lines falls on day 182, 2 July.
            // As done is below the budget, the day is at most 364.
            t.day = static_cast<int>(done * kDaysInYear / budget[j]);
            buildTransaction(kJournals[j].kind, master, rng, t);
            // The visitor may go on drawing from this transaction's generator; the next one is
            // seeded anew, so visitors that draw different amounts still see the same
            // transactions.
            visit.transaction(j, ++number, t, rng);
            done += k;
        }
        visit.journalEnd(j);
    }
}

// Collects XML text in a 1 MiB buffer and passes it to the stream in large blocks. Errors are not
// reported per call: the caller flushes at the end and then asks failed(). Text is written as
// given, so escaping is up to the caller.
class Output {
public:
    explicit Output(std::ostream& out)
        : m_out(out)
        , m_buffer(kBufferSize)
    {
    }

    void put(std::string_view text)
    {
        // Compares with the room left rather than adding sizes. What is buffered goes out first,
        // so a text too large for the whole buffer still lands in the right order.
        if (text.size() > kBufferSize - m_used) {
            flush();
            if (text.size() > kBufferSize) {
                write(text.data(), text.size());
                return;
            }
        }
        std::memcpy(m_buffer.data() + m_used, text.data(), text.size());
        m_used += text.size();
    }
    void put(char c)
    {
        if (m_used == kBufferSize)
            flush();
        m_buffer[m_used++] = c;
    }
    void putInt(std::int64_t value)
    {
        // The longest 64-bit integer takes 20 characters with its sign, so to_chars cannot run out
        // of room.
        reserve(24);
        char* begin = m_buffer.data() + m_used;
        m_used = static_cast<std::size_t>(std::to_chars(begin, begin + 24, value).ptr - m_buffer.data());
    }
    // Cents as a decimal amount with two fraction digits: 123456 -> "1234.56".
    void putAmount(std::int64_t cents)
    {
        // The sign goes first, as dividing -50 by 100 gives 0 and would drop it.
        if (cents < 0) {
            put('-');
            cents = -cents;
        }
        putInt(cents / 100);
        // putInt may have filled the buffer, so the point and both digits get room of their own.
        reserve(3);
        m_buffer[m_used++] = '.';
        m_buffer[m_used++] = static_cast<char>('0' + cents % 100 / 10);
        m_buffer[m_used++] = static_cast<char>('0' + cents % 10);
    }

    void open(int depth, std::string_view tag)
    {
        indent(depth);
        put('<');
        put(tag);
        put(">\n");
    }
    void close(int depth, std::string_view tag)
    {
        indent(depth);
        put("</");
        put(tag);
        put(">\n");
    }
    void field(int depth, std::string_view tag, std::string_view value)
    {
        fieldStart(depth, tag);
        put(value);
        fieldEnd(tag);
    }
    void intField(int depth, std::string_view tag, std::int64_t value)
    {
        fieldStart(depth, tag);
        putInt(value);
        fieldEnd(tag);
    }
    void amountField(int depth, std::string_view tag, std::int64_t cents)
    {
        fieldStart(depth, tag);
        putAmount(cents);
        fieldEnd(tag);
    }
    // Starts an element whose value is put together by several calls; fieldEnd must follow with
    // the same tag.
    void fieldStart(int depth, std::string_view tag)
    {
        indent(depth);
        put('<');
        put(tag);
        put('>');
    }
    void fieldEnd(std::string_view tag)
    {
        put("</");
        put(tag);
        put(">\n");
    }

    // Empties the buffer into the stream; it does not flush the stream itself.
    void flush()
    {
        if (m_used > 0)
            write(m_buffer.data(), m_used);
        m_used = 0;
    }
    bool failed() const { return m_failed; }
    // Includes what is still buffered, so the count is right before a flush as well as after it.
    std::int64_t bytes() const { return m_written + static_cast<std::int64_t>(m_used); }

private:
    static constexpr std::size_t kBufferSize = std::size_t { 1 } << 20;

    // The literal holds eight tabs, so depth must stay from 0 to 8; the deepest element written
    // here is at 7.
    void indent(int depth) { put(std::string_view("\t\t\t\t\t\t\t\t", static_cast<std::size_t>(depth))); }
    // Makes room for n direct writes into the buffer; n must not exceed kBufferSize.
    void reserve(std::size_t n)
    {
        if (kBufferSize - m_used < n)
            flush();
    }
    void write(const char* data, std::size_t size)
    {
        // After a failure output is dropped, while flush still empties the buffer, so generation
        // runs on to the end without overrunning it.
        if (m_failed)
            return;
        m_out.write(data, static_cast<std::streamsize>(size));
        if (!m_out)
            m_failed = true;
        m_written += static_cast<std::int64_t>(size);
    }

    std::ostream& m_out;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    std::int64_t m_written = 0;
    bool m_failed = false;
};

// Leaves the auditfile element open; generateXaf closes it as its last output.
void writeHeader(Output& out)
{
    out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile xmlns=\"");
    out.put(kNamespace);
    out.put("\">\n");
    out.open(1, "header");
    out.field(2, "fiscalYear", "2023");
    out.field(2, "startDate", "2023-01-01");
    out.field(2, "endDate", "2023-12-31");
    out.field(2, "curCode", "EUR");
    out.field(2, "dateCreated", "2024-02-15");
    out.field(2, "softwareDesc", "Tallyrin XAF-generator");
    out.field(2, "softwareVersion", "1.0");
    out.close(1, "header");
}

void writeAddress(Output& out, int depth, std::string_view street, std::int64_t number, std::string_view city,
    std::string_view postalCode, std::string_view country)
{
    out.open(depth, "streetAddress");
    out.field(depth + 1, "streetname", street);
    out.intField(depth + 1, "number", number);
    out.field(depth + 1, "city", city);
    out.field(depth + 1, "postalCode", postalCode);
    out.field(depth + 1, "country", country);
    out.close(depth, "streetAddress");
}

void writeRelations(
    Output& out, const MasterData& master, const XafGeneratorOptions& options, XafGeneratorSummary& summary)
{
    // A stream of its own, so drawing more or less here leaves the names and the transactions as
    // they are.
    Random rng(mixSeed(options.seed, ~1ull));
    out.open(2, "customersSuppliers");
    char digits[16];
    for (const Relation& r : master.relations) {
        out.open(3, "customerSupplier");
        out.field(4, "custSupID", r.id);
        out.field(4, "custSupName", r.name);
        if (rng.chance(40))
            out.field(4, "contact", rng.chance(50) ? "J. de Groot" : "A. \xC3\x96zt\xC3\xBCrk");
        out.fieldStart(4, "telephone");
        out.put("0");
        out.putInt(rng.between(100000000, 999999999));
        out.fieldEnd("telephone");
        if (rng.chance(50))
            out.field(4, "eMail", "info@example.nl");
        out.intField(4, "commerceNr", rng.between(10000000, 99999999));
        out.field(4, "taxRegistrationCountry", "NL");
        if (rng.chance(70)) {
            out.fieldStart(4, "taxRegIdent");
            out.put("NL");
            out.putInt(rng.between(100000000, 999999999));
            out.put("B01");
            out.fieldEnd("taxRegIdent");
        }
        // A view of one character of the relation itself, which outlives the call.
        out.field(4, "custSupTp", std::string_view(&r.type, 1));
        const auto postal = rng.between(1000, 9999);
        // One number for both letters of the postal code: 27 gives 27 / 26 = 1 and 27 % 26 = 1, so
        // "BB".
        const auto letters = rng.below(26 * 26);
        // Four digits, a space and two letters make seven characters, well within the array.
        const std::size_t n = static_cast<std::size_t>(std::to_chars(digits, digits + 8, postal).ptr - digits);
        digits[n] = ' ';
        digits[n + 1] = static_cast<char>('A' + letters / 26);
        digits[n + 2] = static_cast<char>('A' + letters % 26);
        // 0 gives Belgium, 1 Germany and the other 18 values the Netherlands; the postal code
        // keeps its Dutch form throughout.
        const std::uint32_t country = rng.below(20);
        writeAddress(out, 4, kStreets[rng.below(kStreets.size())], rng.between(1, 250),
            kCities[rng.below(kCities.size())], std::string_view(digits, n + 3),
            country == 0       ? "BE"
                : country == 1 ? "DE"
                               : "NL");
        if (rng.chance(80)) {
            // Drawn once, as the account number and the bank's code must name the same bank.
            const std::string_view bank = kBanks[rng.below(kBanks.size())];
            out.open(4, "bankAccount");
            out.fieldStart(5, "bankAccNr");
            out.put("NL");
            out.putInt(rng.between(10, 99));
            out.put(bank);
            out.putInt(rng.between(1000000000, 9999999999));
            out.fieldEnd("bankAccNr");
            out.fieldStart(5, "bankIdCd");
            out.put(bank);
            out.put("NL2A");
            out.fieldEnd("bankIdCd");
            out.close(4, "bankAccount");
        }
        out.close(3, "customerSupplier");
    }
    out.close(2, "customersSuppliers");
    summary.customersSuppliers = static_cast<std::int64_t>(master.relations.size());
}

// Writes the tables that no option influences: accounts, VAT codes and the twelve periods.
void writeLedger(Output& out, XafGeneratorSummary& summary)
{
    out.open(2, "generalLedger");
    for (const Account& a : kAccounts) {
        out.open(3, "ledgerAccount");
        out.field(4, "accID", a.id);
        out.field(4, "accDesc", a.desc);
        out.field(4, "accTp", a.type);
        out.close(3, "ledgerAccount");
    }
    out.close(2, "generalLedger");
    summary.ledgerAccounts = kAccounts.size();

    out.open(2, "vatCodes");
    for (const VatCode& v : kVatCodes) {
        out.open(3, "vatCode");
        out.field(4, "vatID", v.id);
        out.field(4, "vatDesc", v.desc);
        if (!v.toPay.empty())
            out.field(4, "vatToPayAccID", v.toPay);
        if (!v.toClaim.empty())
            out.field(4, "vatToClaimAccID", v.toClaim);
        out.close(3, "vatCode");
    }
    out.close(2, "vatCodes");
    summary.vatCodes = kVatCodes.size();

    out.open(2, "periods");
    for (int month = 1; month <= 12; ++month) {
        // Exactly ten characters without a NUL, so both are passed on below as views of length 10.
        char start[10];
        char end[10];
        std::memcpy(start, "2023-00-01", 10);
        std::memcpy(end, "2023-00-00", 10);
        start[5] = end[5] = static_cast<char>('0' + month / 10);
        start[6] = end[6] = static_cast<char>('0' + month % 10);
        // The start day is fixed at 01 in the template; the end day comes from the month table, so
        // February ends on 28.
        const int last = kMonthDays[static_cast<std::size_t>(month - 1)];
        end[8] = static_cast<char>('0' + last / 10);
        end[9] = static_cast<char>('0' + last % 10);
        out.open(3, "period");
        out.intField(4, "periodNumber", month);
        out.fieldStart(4, "periodDesc");
        out.put(kMonthNames[static_cast<std::size_t>(month - 1)]);
        out.put(" 2023");
        out.fieldEnd("periodDesc");
        out.field(4, "startDatePeriod", std::string_view(start, 10));
        out.field(4, "startTimePeriod", "00:00:00");
        out.field(4, "endDatePeriod", std::string_view(end, 10));
        out.field(4, "endTimePeriod", "23:59:59");
        out.close(3, "period");
    }
    out.close(2, "periods");
    summary.periods = 12;
}

// Visitor of the first walk. It only adds up and leaves the generator alone.
struct Totals {
    std::int64_t lines = 0;
    std::int64_t debitCents = 0;
    std::int64_t creditCents = 0;

    void journalStart(std::size_t, std::int64_t) { }
    void journalEnd(std::size_t) { }
    void transaction(std::size_t, std::int64_t, const Transaction& t, Random&)
    {
        lines += t.lineCount;
        // As the first line equals the sum of the opposite ones, each transaction adds the same
        // amount to both totals.
        for (int i = 0; i < t.lineCount; ++i) {
            const Line& line = t.lines[static_cast<std::size_t>(i)];
            (line.side == 'D' ? debitCents : creditCents) += line.cents;
        }
    }
};

// Visitor of the second walk: writes each transaction as it is drawn and counts in the summary
// what went out. It holds references, so the output, master data and summary must outlive it.
struct TransactionWriter {
    Output& out;
    const MasterData& master;
    XafGeneratorSummary& summary;
    // Whether the current journal's element was opened, kept for journalEnd.
    bool open = false;

    void journalStart(std::size_t j, std::int64_t budget)
    {
        // A journal without lines is left out of the file and of the count.
        open = budget > 0;
        if (!open)
            return;
        const Journal& journal = kJournals[j];
        out.open(3, "journal");
        out.field(4, "jrnID", journal.id);
        out.field(4, "desc", journal.desc);
        out.field(4, "jrnTp", journal.type);
        if (journal.kind == JournalKind::Cash)
            out.field(4, "offsetAccID", kAccounts[kCash].id);
        if (journal.kind == JournalKind::Bank)
            out.field(4, "bankAccNr", kCompanyIban);
        ++summary.journals;
    }
    void journalEnd(std::size_t)
    {
        if (open)
            out.close(3, "journal");
    }

    // The values from `t` equal those of the first walk. The draws from `rng` here come after
    // those of buildTransaction and decide just the description and the source code.
    void transaction(std::size_t j, std::int64_t number, const Transaction& t, Random& rng)
    {
        const Journal& journal = kJournals[j];
        const std::string_view date(master.dates[static_cast<std::size_t>(t.day)].data(), 10);
        const std::string_view relationName
            = t.relation >= 0 ? master.relations[static_cast<std::size_t>(t.relation)].name : std::string_view();
        const Line& first = t.lines[0];

        out.open(4, "transaction");
        out.intField(5, "nr", number);
        out.fieldStart(5, "desc");
        switch (journal.kind) {
        case JournalKind::Sales:
            out.put("Verkoopfactuur ");
            out.putInt(number);
            break;
        case JournalKind::Purchase:
            out.put("Inkoopfactuur ");
            out.put(relationName);
            break;
        case JournalKind::Bank:
            out.put("Bankafschrift ");
            // The statement number is the day of the year, from 1 to 365.
            out.putInt(t.day + 1);
            break;
        case JournalKind::Cash:
            out.put("Kasboeking");
            break;
        case JournalKind::Memo:
            out.put(rng.chance(50) ? "Memoriaalboeking" : "Correctie boekjaar 2023");
            break;
        }
        out.fieldEnd("desc");
        out.intField(5, "periodNumber", master.months[static_cast<std::size_t>(t.day)]);
        out.field(5, "trDt", date);
        // The transaction's amount and side are those of its first line, which holds the total.
        out.amountField(5, "amnt", first.cents);
        out.field(5, "amntTp", std::string_view(&first.side, 1));
        out.field(5, "sourceID", rng.chance(80) ? "ADM" : "JDV");

        for (int i = 0; i < t.lineCount; ++i) {
            const Line& line = t.lines[static_cast<std::size_t>(i)];
            out.open(5, "trLine");
            out.intField(6, "nr", i + 1);
            out.field(6, "accID", kAccounts[line.account].id);
            // Journal and number together, such as "INK-12", since numbers start again at 1 in
            // every journal.
            out.fieldStart(6, "docRef");
            out.put(journal.id);
            out.put('-');
            out.putInt(number);
            out.fieldEnd("docRef");
            out.field(6, "effDate", date);
            // Lines with a relation carry its name, the others the description of their account.
            out.field(6, "desc",
                line.relation >= 0 ? std::string_view(master.relations[static_cast<std::size_t>(line.relation)].name)
                                   : kAccounts[line.account].desc);
            out.amountField(6, "amnt", line.cents);
            out.field(6, "amntTp", std::string_view(&line.side, 1));
            if (line.relation >= 0) {
                out.field(6, "custSupID", master.relations[static_cast<std::size_t>(line.relation)].id);
                ++summary.linesWithCustSup;
            }
            if (line.vat != kNoVat) {
                const VatCode& vat = kVatCodes[static_cast<std::size_t>(line.vat)];
                out.open(6, "vat");
                out.field(7, "vatID", vat.id);
                out.field(7, "vatPerc", vat.percentText);
                // The line amount excludes VAT; adding 50 rounds to the nearest cent, halves up:
                // 250 cents at 21% give (5250 + 50) / 100 = 53. A rate of 0 gives 0.00.
                out.amountField(7, "vatAmnt", (line.cents * vat.percent + 50) / 100);
                out.field(7, "vatAmntTp", std::string_view(&line.side, 1));
                out.close(6, "vat");
                ++summary.linesWithVat;
            }
            if (line.currency >= 0) {
                out.open(6, "currency");
                out.field(7, "curCode", line.currency == 0 ? "USD" : "GBP");
                // Fixed rates in ten-thousandths, rounded down: 100.00 euros become 108.32 dollars
                // or 86.91 pounds.
                out.amountField(7, "curAmnt", line.cents * (line.currency == 0 ? 10832 : 8691) / 10000);
                out.close(6, "currency");
                ++summary.linesWithCurrency;
            }
            out.close(5, "trLine");
        }
        out.close(4, "transaction");
        ++summary.transactions;
        summary.transactionLines += t.lineCount;
    }
};

} // namespace

Result<XafGeneratorSummary> generateXaf(const XafGeneratorOptions& options, std::ostream& stream)
{
    // Two lines are the smallest transaction; below that the budgets could not be filled.
    if (options.lineCount < 2)
        return Error::make(ErrorKind::Invalid, "an auditfile needs at least 2 transaction lines");

    const MasterData master = makeMasterData(options);
    Totals totals;
    // The line count and totals stand before the transactions in the file, and the stream is not
    // rewound, so they have to be known first.
    forEachTransaction(options, master, totals);

    XafGeneratorSummary summary;
    Output out(stream);
    writeHeader(out);
    out.open(1, "company");
    out.field(2, "companyIdent", "12345678");
    out.field(2, "companyName", "Proefbedrijf Noorderlicht B.V.");
    out.field(2, "taxRegistrationCountry", "NL");
    out.field(2, "taxRegIdent", "NL001234567B01");
    writeAddress(out, 2, "Stationsplein", 12, "Utrecht", "3511 CE", "NL");
    writeRelations(out, master, options, summary);
    writeLedger(out, summary);

    out.open(2, "transactions");
    out.intField(3, "linesCount", totals.lines);
    out.amountField(3, "totalDebit", totals.debitCents);
    out.amountField(3, "totalCredit", totals.creditCents);
    // The initializers follow the order of the members: output, master data, summary.
    TransactionWriter writer { out, master, summary };
    forEachTransaction(options, master, writer);
    out.close(2, "transactions");
    out.close(1, "company");
    out.put("</auditfile>\n");
    // failed() says nothing about text still in the buffer, so the flush comes first.
    out.flush();
    if (out.failed())
        return Error::make(ErrorKind::Io, "cannot write the generated auditfile");

    summary.bytes = out.bytes();
    summary.totalDebitCents = totals.debitCents;
    summary.totalCreditCents = totals.creditCents;
    return summary;
}

Result<XafGeneratorSummary> generateXafFile(const XafGeneratorOptions& options, const std::string& path)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return Error::make(ErrorKind::Io, "cannot create the file", path);
    // The stream version cannot know the path, so the file name is added to its error below.
    auto result = generateXaf(options, file);
    // Closing writes out what the file stream still holds and marks the stream if that fails,
    // hence the second check of `file`.
    file.close();
    if (!result.ok()) {
        Error error = result.error();
        error.file = path;
        return error;
    }
    if (!file)
        return Error::make(ErrorKind::Io, "cannot write the file", path);
    return result;
}

} // namespace tallyrin::bench
