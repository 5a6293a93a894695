/*
 * One grouped query yields the net movement per date in cents, and a loop over its rows turns
 * these into either movements or a running total. Only the date column's name is put into the
 * statement as text, taken from two fixed spellings; the account and the filter values are bound.
 * Any bad date or failed step abandons the whole series, so a caller gets a complete table or an
 * error.
 */
#include "views/balance_over_time.h"

#include "core/amount_rule.h"
#include "core/string_helpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tallyrin::views {

namespace {

// An empty text is refused as well, so a caller need not test for it.
bool digits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

// A valid "yyyy-mm-dd" date.
bool isDate(std::string_view text)
{
    // The length is tested first, because the fixed positions after it are read without further
    // bounds checks.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(text.substr(0, 4))
        || !digits(text.substr(5, 2)) || !digits(text.substr(8, 2)))
        return false;
    const int year = std::atoi(std::string(text.substr(0, 4)).c_str());
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // The month must be checked before it serves as an index into kDays.
    if (month < 1 || month > 12 || day < 1)
        return false;
    // Century years are leap years only when divisible by 400: 2000 has a 29 February, 1900 has
    // not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Cents as "-1234.56".
std::string centsText(std::int64_t cents)
{
    const bool negative = cents < 0;
    // Adding 1 before negating keeps the lowest 64-bit value from overflowing; the 1 is added back
    // after the conversion to unsigned. For -5 the magnitude is 5 and the text "-0.05".
    const std::uint64_t magnitude
        = negative ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "",
        static_cast<unsigned long long>(magnitude / 100), static_cast<unsigned long long>(magnitude % 100));
    return text;
}

Error chartError(std::string message, const sqlite::Database& db)
{
    return Error::make(ErrorKind::Database, std::move(message), db.path());
}

} // namespace

Result<sqlite::Database> openChartDatabase(const std::filesystem::path& file)
{
    return sqlite::Database::openReadOnly(file.string());
}

Result<std::shared_ptr<Dataset>> balanceOverTime(
    sqlite::Database& db, const std::string& account, const EntityYearFilter& filter, const BalanceChartChoice& choice)
{
    std::string column;
    if (equalsNoCase(choice.dateColumn, "trDt"))
        column = "trDt";
    else if (equalsNoCase(choice.dateColumn, "effDate"))
        column = "effDate";
    else
        return chartError("Onbekende datumkolom: " + choice.dateColumn, db);

    // Sums in whole cents, so that the running total stays exact.
    const std::string qualified = "Transactieregels." + column;
    // The filter's conditions follow the account condition in the statement, so its parameters are
    // bound from number 2 on.
    const SqlFilter where = filter.clause(EntityYearFilter::Clause::And, "Transactieregels");
    const std::string sql = "SELECT " + qualified + ", SUM("
        + core::signedAmountSql("ROUND(Transactieregels.amnt * 100)", "Transactieregels.amntTp")
        + ") AS Saldo FROM Transactieregels "
          "WHERE Transactieregels.accID = ?"
        + where.sql + " GROUP BY " + qualified + " ORDER BY " + qualified;
    auto statement = db.prepare(sql);
    if (!statement)
        return statement.error();
    statement->bind(1, account);
    where.bind(*statement, 2);

    auto table = std::make_shared<Dataset>();
    table->AddHead("Date", Dataset::Date);
    table->AddHead("Data", Dataset::Amount);
    const std::int64_t sign = choice.flipSign ? -1 : 1;
    std::int64_t running = 0;
    std::string date;
    // Rows must arrive in ascending date order for the running total. Movements of 1250 and -300
    // cents give 12.50 and 9.50 when cumulative, else 12.50 and -3.00.
    while (statement->step()) {
        date = statement->text(0);
        // Lines without a date form a group of their own in the query, and that group ends the
        // call here.
        if (!isDate(date))
            return chartError("Geen datum in " + column + ": '" + date + "'", db);
        const std::int64_t movement = std::llround(statement->real(1)) * sign;
        running = choice.cumulative ? running + movement : movement;
        table->appendRow({ std::string_view(date), std::string_view(centsText(running)) });
    }
    // step() also returns false on a failure, so only this check tells a finished query from a
    // broken one.
    if (!statement->ok())
        return statement->error();
    // `date` and `running` still hold the only row's values: 2023-05-04 gets a second point at
    // 2023-12-31.
    if (table->rowcount() == 1) {
        const std::string yearEnd = date.substr(0, 4) + "-12-31";
        table->appendRow({ std::string_view(yearEnd), std::string_view(centsText(running)) });
    }
    return table;
}

} // namespace tallyrin::views
