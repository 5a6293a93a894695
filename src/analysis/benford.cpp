#include "analysis/benford.h"

#include "analysis/analysis_engine.h"
#include "analysis/number_text.h"
#include "core/chi_square.h"
#include "platform/sqlite.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tallyrin::analysis {

namespace {

// The first character of an amount in cents, as the database writes it. The
// digit is taken once per line in the inner query; LIMIT keeps that query
// apart, so the nine sums read it instead of repeating the expression.
constexpr const char* kDigitOfLine = "substr(cast(abs(amnt * 100) as text),1,1)";

std::string digitSums()
{
    std::string sql;
    for (char k = '1'; k <= '9'; ++k) {
        sql += ", SUM(CASE WHEN f AND d = '";
        sql += k;
        sql += "' THEN 1 ELSE 0 END)";
    }
    return sql;
}

Error queryError(const sqlite::Database& db, const Error& cause, std::string_view query)
{
    Error error = cause;
    error.kind = ErrorKind::Database;
    error.message = "Benford analyse: de transactieregels konden niet worden geteld: " + cause.message;
    error.file = db.path();
    error.query = std::string(query);
    return error;
}

double benfordShare(int k) { return std::log(1.0 + 1.0 / k) / std::log(10.0); }

} // namespace

int inputCellDigit(std::string_view cell)
{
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
        table.appendCell(plainNumber(std::round(expected)));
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
    if (statistic.hasAmounts)
        statistic.pValue = Chisquare::Pvalue(8, statistic.chi2);
    return statistic;
}

std::string benfordExplanation(const BenfordStatistic& statistic, char decimalSeparator)
{
    if (!statistic.hasAmounts)
        return "Er zijn geen bedragen om te toetsen: zonder bedragen zijn er geen chi-kwadraatwaarde, "
               "geen p value en geen oordeel over de Benfordlaw verdeling.";
    char value[64];
    std::snprintf(value, sizeof value, "%.2f", statistic.chi2);
    std::string chi2 = value;
    for (char& c : chi2)
        if (c == '.')
            c = decimalSeparator;
    std::string text = "Chi-kwadraat: de waarde hiervan is " + chi2 + " en de p value hierbij is "
        + plainNumber(statistic.pValue) + ". ";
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

    // One pass: per journal (or for all lines at once) the lines with an amount
    // within the filter and the lines per first digit. Without journal columns
    // the filter restricts the scan; with them every journal of the database
    // gets its column, so the filter moves into the sums.
    std::string sql;
    if (perJournal) {
        sql = "SELECT jrnID, SUM(CASE WHEN f AND amnt IS NOT NULL THEN 1 ELSE 0 END)" + digitSums()
            + " FROM (SELECT jrnID, amnt, " + kDigitOfLine + " AS d, (1" + conditions.sql
            + ") AS f FROM Transactieregels LIMIT -1) GROUP BY jrnID";
    } else {
        sql = std::string("SELECT NULL, COUNT(*)") + digitSums() + " FROM (SELECT " + kDigitOfLine
            + " AS d, 1 AS f FROM Transactieregels WHERE amnt <> 0" + conditions.sql + " LIMIT -1)";
    }
    Result<sqlite::Statement> statement = db.prepare(sql);
    if (!statement)
        return queryError(db, statement.error(), sql);
    conditions.bind(*statement, 1);

    struct JournalCounts {
        std::string heading;
        std::int64_t lines = 0;
        std::array<std::int64_t, 10> digits {};
    };
    std::vector<JournalCounts> journals;
    BenfordCounts counts;
    while (statement->step()) {
        JournalCounts journal;
        journal.heading = "%DB " + statement->text(0);
        journal.lines = statement->int64(1);
        for (std::size_t k = 1; k <= 9; ++k) {
            journal.digits[k] = statement->int64(static_cast<int>(k) + 1);
            counts.digits[k] += journal.digits[k];
        }
        if (perJournal)
            journals.push_back(std::move(journal));
    }
    if (!statement->ok())
        return queryError(db, statement->error(), sql);
    for (std::size_t k = 1; k <= 9; ++k)
        counts.total += counts.digits[k];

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
    const std::lconv* conventions = std::localeconv();
    return conventions && conventions->decimal_point && *conventions->decimal_point ? *conventions->decimal_point
                                                                                      : '.';
}

} // namespace

AnalysisResult ADFanalyse::DSbenfordLaw(bool perJournal, bool fromInput)
{
    if (cancelled())
        return Error::make(ErrorKind::Cancelled, "Geannuleerd");
    Result<sqlite::Database> db = connect();
    if (!db)
        return db.error();
    AnalysisOutput out;
    if (fromInput) {
        analysis::BenfordTable test = analysis::benfordFromInput(DsInput ? *DsInput : Dataset(), userDecimalSeparator());
        *out.table = std::move(test.table);
        out.sExtraInfo = std::move(test.explanation);
        return out;
    }
    const auto run = [&]() {
        CancelWatch watch(*this, *db);
        return analysis::benfordFromDatabase(*db, filter, perJournal, userDecimalSeparator());
    };
    Result<analysis::BenfordTable> test = run();
    if (cancelled())
        return Error::make(ErrorKind::Cancelled, "Geannuleerd");
    if (!test)
        return test.error();
    *out.table = std::move(test->table);
    out.sExtraInfo = std::move(test->explanation);
    return out;
}

} // namespace tallyrin
