/*
 * Tests how often amounts begin with each digit 1 to 9 against the Benford distribution and words
 * the outcome in Dutch. The amounts come either from the cells of an input table or from the
 * transaction lines, where an SQL aggregate counts in a single scan. Both sources end in
 * BenfordCounts, from which addBenfordRows builds the nine rows and the chi-square statistic that
 * benfordExplanation turns into text. The aggregate writes straight into a local JournalTallies,
 * so its registration is tied to the life of that object. DSbenfordLaw chooses the source and
 * handles cancellation.
 */
#include "analysis/benford.h"

#include "analysis/analysis_engine.h"
#include "analysis/ledger_queries.h"
#include "analysis/number_text.h"
#include "analysis/sql_values.h"
#include "core/chi_square.h"
#include "platform/sqlite.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

namespace tallyrin::analysis {

namespace {

// The aggregate "tallyrin_first_digits"(journal, cents) tallies into a
// JournalTallies given to it: per journal (NULL apart) the number of non-NULL
// cents and, per digit 1 to 9, how many of them the database writes as a text
// beginning with that digit. The text is that of CAST(cents AS TEXT), so the
// counts equal those of substr(cast(... as text),1,1), while each line is
// written out once, no sum is repeated per digit and no grouping sorts the lines.
struct DigitTally {
    std::int64_t lines = 0;
    std::array<std::int64_t, 10> digits {};
};

// The transparent equal_to lets a journal be looked up by string_view, so a std::string is built
// only for a journal not met before.
struct JournalTallies {
    DigitTally withoutJournal;
    std::unordered_map<std::string, DigitTally, KeyHash, std::equal_to<>> journals;
    bool anyWithoutJournal = false;
};

// Runs once per line and keeps nothing in SQLite's aggregate context; the counts go directly into
// the JournalTallies passed as user data. The journal's entry is made before the cents are looked
// at, so a journal whose cents are all NULL still exists, with zero lines.
void tallyStep(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto* tallies = static_cast<JournalTallies*>(sqlite3_user_data(context));
    DigitTally* tally = nullptr;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        tallies->anyWithoutJournal = true;
        tally = &tallies->withoutJournal;
    } else {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const std::string_view key(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
        auto found = tallies->journals.find(key);
        if (found == tallies->journals.end())
            found = tallies->journals.emplace(std::string(key), DigitTally {}).first;
        tally = &found->second;
    }
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    ++tally->lines;
    const unsigned char* text = sqlite3_value_text(argv[1]);
    // Cents of 150.0 raise digit 1. Half a cent is written as 0.5 and raises no digit, although it
    // has already been counted in lines.
    if (text && *text >= '1' && *text <= '9')
        ++tally->digits[static_cast<std::size_t>(*text - '0')];
}

// The SQL result carries nothing, since the caller reads the tallies instead, but SQLite requires
// a final function for an aggregate.
void tallyFinal(sqlite3_context* context)
{
    sqlite3_result_null(context);
}

// Registering the same name and argument count again replaces the earlier registration, which is
// how benfordFromDatabase detaches its tallies with a null pointer.
Status registerTally(sqlite::Database& db, JournalTallies* tallies)
{
    const int code = sqlite3_create_function_v2(
        db.handle(), "tallyrin_first_digits", 2, SQLITE_UTF8, tallies, nullptr, tallyStep, tallyFinal, nullptr);
    if (code == SQLITE_OK)
        return {};
    Error error = Error::make(ErrorKind::Database, db.lastErrorMessage(), db.path());
    error.code = code;
    return error;
}

constexpr std::string_view kCountFailed = "Benford analyse: de transactieregels konden niet worden geteld";

// The expected share is log10(1 + 1/k): about 30.1% for 1 and 4.6% for 9. The nine shares add up
// to 1.
double benfordShare(int k)
{
    return std::log(1.0 + 1.0 / k) / std::log(10.0);
}

} // namespace

int inputCellDigit(std::string_view cell)
{
    // The factor 1000 moves small amounts past the decimal point: 0.25 becomes 250 and gives 2,
    // and -37 becomes 37000 and gives 3. Text without a leading number is treated as zero.
    const double scaled = std::fabs(leadingNumber(cell).value_or(0.0)) * 1000.0;
    if (scaled == 0)
        return -1;
    const std::string text = plainNumber(scaled);
    return (text[0] >= '1' && text[0] <= '9') ? text[0] - '0' : 0;
}

void addBenfordHeadings(Dataset& table)
{
    table.AddHead("Getal", Dataset::Code);
    table.AddHead("Freq. IST", Dataset::Whole);
    table.AddHead("Freq. SOLL", Dataset::Whole);
    table.AddHead("% IST", Dataset::Amount);
    table.AddHead("% SOLL", Dataset::Amount);
}

// Each row compares the observed count with total × share. With 1000 amounts, digit 1 is expected
// 301.03 times and shown as 301; 340 observed gives a term of 38.97² / 301.03, about 5.04. The
// unrounded expectation goes into the term, and it is above zero whenever there are amounts, so
// the division holds.
BenfordStatistic addBenfordRows(Dataset& table, const BenfordCounts& counts)
{
    BenfordStatistic statistic;
    statistic.hasAmounts = counts.total > 0;
    const auto d = static_cast<double>(counts.total);
    double largest = 0;
    for (int k = 1; k <= 9; ++k) {
        const double p = benfordShare(k);
        const double expected = d * p;
        const auto observed = static_cast<double>(counts.digits[static_cast<std::size_t>(k)]);
        table.appendCell(std::to_string(k));
        table.appendCell(std::to_string(counts.digits[static_cast<std::size_t>(k)]));
        table.appendCell(std::to_string(std::llround(expected)));
        table.appendCell(statistic.hasAmounts ? plainNumber(observed / d * 100.0) : std::string());
        table.appendCell(plainNumber(p * 100.0));
        if (!statistic.hasAmounts)
            continue;
        const double term = (observed - expected) * (observed - expected) / expected;
        statistic.chi2 += term;
        if (term > largest) {
            largest = term;
            statistic.largestDigit = k;
        }
    }
    // Nine digits whose shares add up to 1 leave eight degrees of freedom.
    if (statistic.hasAmounts)
        statistic.pValue = Chisquare::Pvalue(8, statistic.chi2);
    return statistic;
}

std::string benfordExplanation(const BenfordStatistic& statistic, char decimalSeparator)
{
    if (!statistic.hasAmounts)
        return "Er zijn geen bedragen om te toetsen: zonder bedragen zijn er geen chi-kwadraatwaarde, "
               "geen p value en geen oordeel over de Benfordlaw verdeling.";
    // Large enough for the longest double in fixed notation with two decimals, which needs 309
    // digits before the point. to_chars ignores the locale and writes a point, which the loop
    // below replaces.
    char value[400];
    const auto [end, ec] = std::to_chars(value, value + sizeof value, statistic.chi2, std::chars_format::fixed, 2);
    std::string chi2(value, ec == std::errc() ? end : value);
    for (char& c : chi2)
        if (c == '.')
            c = decimalSeparator;
    std::string text = "Chi-kwadraat: de waarde hiervan is " + chi2 + " en de p value hierbij is "
        + plainNumber(statistic.pValue) + ". ";
    // 15.51 is the 95% critical value of chi-square at eight degrees of freedom. Above it at least
    // one term was positive, so largestDigit is a real digit here and not its initial 0.
    if (statistic.chi2 > 15.51)
        text += "Op basis van 95% betrouwbaarheid zal de nulhypothese dat deze administratie samenhangt met de "
                "Benfordlaw verdeling moeten worden verworpen. Er kunnen valide redenen zijn dat de nulhypothese "
                "wordt verworpen. Bijvoorbeeld omdat er vasteprijzen zijn etc. Dit zal nader onderzocht moeten "
                "worden. De grootste afwijking zit bij getal: "
            + std::to_string(statistic.largestDigit) + ".";
    else
        text += " Op basis van 95% betrouwbaarheid kan de nulhypothese dat er samenhang is tussen de verdeling van "
                "de administratie en de Benfordlaw verdeling worden geaccepteerd.";
    return text;
}

BenfordTable benfordFromInput(const Dataset& input, char decimalSeparator)
{
    BenfordCounts counts;
    for (std::int64_t i = 0; i < input.storedCells(); ++i) {
        const int digit = inputCellDigit(input.storedCell(i));
        if (digit < 0)
            continue;
        ++counts.digits[static_cast<std::size_t>(digit)];
        // Digit 0 counts in the total as well, so the nine shares in the table can add up to less
        // than 100%.
        ++counts.total;
    }
    BenfordTable out;
    addBenfordHeadings(out.table);
    out.explanation = benfordExplanation(addBenfordRows(out.table, counts), decimalSeparator);
    return out;
}

Result<BenfordTable> benfordFromDatabase(
    sqlite::Database& db, const EntityYearFilter& filter, bool perJournal, char decimalSeparator)
{
    BenfordTable out;
    addBenfordHeadings(out.table);
    const SqlFilter conditions = filter.clause(EntityYearFilter::Clause::And, "Transactieregels");

    // One pass over the lines. Without journal columns the filter restricts
    // the scan; with them every journal of the database gets its column, so
    // the filter moves into the argument (NULL outside it).
    JournalTallies tallies;
    if (Status registered = registerTally(db, &tallies); !registered.ok())
        return queryError(registered.error(), db, "tallyrin_first_digits", kCountFailed);
    // The constant 1 gives the AND conditions something to follow, also when the filter is empty.
    // Zero amounts are left out only in the second form; in the first they raise a journal's lines
    // but no digit, so the digit totals are the same either way.
    const std::string sql = perJournal
        ? "SELECT tallyrin_first_digits(jrnID, CASE WHEN 1" + conditions.sql
            + " THEN abs(amnt * 100) END) FROM Transactieregels"
        : "SELECT tallyrin_first_digits(NULL, abs(amnt * 100)) FROM Transactieregels WHERE amnt <> 0" + conditions.sql;
    // The statement lives only inside this lambda, so it is gone on every path before the function
    // is registered again. SQLite refuses to replace a function while a statement is running.
    Status ran = [&]() -> Status {
        Result<sqlite::Statement> statement = db.prepare(sql);
        if (!statement)
            return statement.error();
        conditions.bind(*statement, 1);
        // The rows themselves are of no use; stepping is what drives tallyStep over the lines.
        while (statement->step()) { }
        if (!statement->ok())
            return statement->error();
        return {};
    }();
    // The function must not outlive the tallies it writes to.
    (void)registerTally(db, nullptr);
    if (!ran.ok())
        return queryError(ran.error(), db, sql, kCountFailed);

    struct JournalCounts {
        std::string heading;
        std::int64_t lines = 0;
        std::array<std::int64_t, 10> digits {};
    };
    // In the order of the database's grouping: no journal first, then by bytes.
    std::vector<JournalCounts> journals;
    if (tallies.anyWithoutJournal)
        journals.push_back({ "%DB ", tallies.withoutJournal.lines, tallies.withoutJournal.digits });
    std::vector<const std::pair<const std::string, DigitTally>*> named;
    for (const auto& entry : tallies.journals)
        named.push_back(&entry);
    std::sort(named.begin(), named.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : named)
        journals.push_back({ "%DB " + entry->first, entry->second.lines, entry->second.digits });
    BenfordCounts counts;
    for (const JournalCounts& journal : journals)
        for (std::size_t k = 1; k <= 9; ++k)
            counts.digits[k] += journal.digits[k];
    // The overall shares are taken of the lines with a digit 1 to 9, whereas a journal's cells
    // further down are divided by its lines, including those that begin with 0.
    for (std::size_t k = 1; k <= 9; ++k)
        counts.total += counts.digits[k];
    // Without journal columns the SQL passed NULL as the journal, so everything sat in the entry
    // without a journal. It may be dropped only now that its digits are in counts.
    if (!perJournal)
        journals.clear();

    for (const JournalCounts& journal : journals)
        out.table.AddHead(journal.heading, Dataset::Amount);
    if (journals.empty()) {
        out.explanation = benfordExplanation(addBenfordRows(out.table, counts), decimalSeparator);
        return out;
    }
    // Rows with the journal cells after the five digit cells.
    Dataset digitRows;
    addBenfordHeadings(digitRows);
    out.explanation = benfordExplanation(addBenfordRows(digitRows, counts), decimalSeparator);
    for (std::int64_t row = 1; row <= 9; ++row) {
        for (std::int64_t column = 1; column <= 5; ++column)
            out.table.appendCell(digitRows.cellView(row, column));
        for (const JournalCounts& journal : journals) {
            out.table.appendCell(journal.lines > 0
                    ? plainNumber(static_cast<double>(journal.digits[static_cast<std::size_t>(row)])
                        / static_cast<double>(journal.lines) * 100.0)
                    : std::string());
        }
    }
    return out;
}

} // namespace tallyrin::analysis

namespace tallyrin {

namespace {

// The decimal separator of the user's number settings.
char userDecimalSeparator()
{
    // Takes the first byte of the C locale's decimal point, or a point when the locale gives none.
    const std::lconv* conventions = std::localeconv();
    return conventions && conventions->decimal_point && *conventions->decimal_point ? *conventions->decimal_point : '.';
}

} // namespace

AnalysisResult ADFanalyse::DSbenfordLaw(bool perJournal, bool fromInput)
{
    if (cancelled())
        return Error::cancelled();
    Result<sqlite::Database> db = connect();
    if (!db)
        return db.error();
    AnalysisOutput out;
    if (fromInput) {
        // Without an input table an empty one is tested, which leads to the explanation that there
        // are no amounts.
        analysis::BenfordTable test
            = analysis::benfordFromInput(DsInput ? *DsInput : Dataset(), userDecimalSeparator());
        *out.table = std::move(test.table);
        out.sExtraInfo = std::move(test.explanation);
        return out;
    }
    const auto run = [&]() {
        CancelWatch watch(*this, *db);
        return analysis::benfordFromDatabase(*db, filter, perJournal, userDecimalSeparator());
    };
    Result<analysis::BenfordTable> test = run();
    // Looked at before the error in test, so that a query broken off by cancelling is reported as
    // cancelled and not as a database failure.
    if (cancelled())
        return Error::cancelled();
    if (!test)
        return test.error();
    *out.table = std::move(test->table);
    out.sExtraInfo = std::move(test->explanation);
    return out;
}

} // namespace tallyrin
