/*
 * Counts transaction lines per weekday and per Dutch holiday, and lists the lines with round
 * amounts. The two counts first try tallyDates, which collects the distinct date texts in one
 * scan, and then let DateReader ask SQLite about each text once. When there are too many distinct
 * texts they fall back to the InSql variants, which must produce the same table. The engine
 * methods at the end go through runOnWorkingDatabase, which opens the connection, registers it for
 * cancelling and turns the table into an AnalysisResult.
 */
#include "analysis/calendar_analyses.h"

#include "analysis/analysis_engine.h"
#include "analysis/holiday_calendar.h"
#include "analysis/ledger_queries.h"
#include "analysis/number_text.h"
#include "analysis/sql_values.h"
#include "platform/sqlite.h"

#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tallyrin::analysis {

namespace {

std::string linesQueryFailed(std::string_view analysis)
{
    return std::string(analysis) + ": de query op de transactieregels is mislukt";
}

// A null pointer means that the caller offers no way to cancel.
bool isCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// The weekday of each line is read once per line in the inner query (LIMIT
// keeps it apart), the seven sums per date column compare that text.
std::string weekdaySums(const char* column)
{
    // For column t this gives SUM(CASE WHEN t = '0' THEN 1 ELSE 0 END) and so on up to '6'. A NULL
    // weekday equals none of them and adds 0 to each sum.
    std::string sql;
    for (char day = '0'; day <= '6'; ++day) {
        sql += sql.empty() ? "" : ", ";
        sql += "SUM(CASE WHEN ";
        sql += column;
        sql += " = '";
        sql += day;
        sql += "' THEN 1 ELSE 0 END)";
    }
    return sql;
}

} // namespace

namespace {

// Indexed by SQLite's %w number, in which Sunday is 0, so the order may not change.
constexpr const char* kWeekdayLabels[]
    = { "0 Zondag", "1 Maandag", "2 Dinsdag", "3 Woensdag", "4 Donderdag", "5 Vrijdag", "6 Zaterdag" };

// Used by both the tally and the SQL route, which keeps their headings alike.
Dataset weekdayTable()
{
    Dataset table;
    table.AddHead("Weekdag", Dataset::Code);
    table.AddHead("trDt", Dataset::Whole);
    table.AddHead("effDate", Dataset::Whole);
    return table;
}

Dataset holidayTable()
{
    Dataset table;
    table.AddHead("Feestdag", Dataset::Text);
    table.AddHead("Datum", Dataset::Text);
    table.AddHead("trDt", Dataset::Whole);
    table.AddHead("effDate", Dataset::Whole);
    return table;
}

// The weekdays in SQL: strftime on every line.
Result<Dataset> weekdayCountsInSql(sqlite::Database& db, const EntityYearFilter& filter)
{
    Dataset table = weekdayTable();

    const SqlFilter where = filter.clause(EntityYearFilter::Clause::Where, "Transactieregels");
    // Result columns 0 to 6 are the sums for trDt and 7 to 13 those for effDate. LIMIT -1 means no
    // limit in SQLite, so it drops no line.
    const std::string sql = "SELECT " + weekdaySums("t") + ", " + weekdaySums("e")
        + " FROM (SELECT strftime('%w', trDt) AS t, strftime('%w', effDate) AS e FROM Transactieregels" + where.sql
        + " LIMIT -1)";
    Result<sqlite::Statement> statement = db.prepare(sql);
    if (!statement)
        return queryError(statement.error(), db, sql, linesQueryFailed("Transacties per weekdag"));
    where.bind(*statement, 1);
    // An aggregate without GROUP BY gives one row even over no lines, so a missing row means that
    // the query failed.
    if (!statement->step())
        return queryError(statement->error(), db, sql, linesQueryFailed("Transacties per weekdag"));
    for (int day = 0; day < 7; ++day)
        table.appendRow({ kWeekdayLabels[day], statement->textView(day), statement->textView(day + 7) });
    return table;
}

// The holidays in SQL: the years from every line, one pass per year.
Result<Dataset> holidayCountsInSql(
    sqlite::Database& db, const EntityYearFilter& filter, const std::atomic<bool>* cancel)
{
    Dataset table = holidayTable();

    const SqlFilter conditions = filter.clause(EntityYearFilter::Clause::And, "Transactieregels");
    // The pattern checks only the shape: 2023-19-39 passes it, but strftime then gives NULL. Years
    // are taken from trDt alone, so a year that occurs only in effDate adds no holidays.
    const std::string yearSql = "SELECT DISTINCT strftime('%Y', trDt) AS Jaar FROM Transactieregels WHERE trDt GLOB "
                                "'20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]' AND trDt IS NOT NULL"
        + conditions.sql + " ORDER BY Jaar";
    Result<sqlite::Statement> years = db.prepare(yearSql);
    if (!years)
        return queryError(years.error(), db, yearSql, linesQueryFailed("Transacties per feestdag"));
    conditions.bind(*years, 1);
    std::vector<std::int64_t> yearList;
    while (years->step()) {
        // A date of the right shape that is no calendar date gives no year.
        const std::string_view text = years->textView(0);
        std::int64_t year = 0;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), year);
        // The whole text must be read as a number; a NULL year or trailing characters skip the
        // row.
        if (years->isNull(0) || read.ec != std::errc() || read.ptr != text.data() + text.size())
            continue;
        yearList.push_back(year);
    }
    if (!years->ok())
        return queryError(years->error(), db, yearSql, linesQueryFailed("Transacties per feestdag"));

    // One pass per year: the lines on any of its holidays, grouped by both dates.
    for (const std::int64_t year : yearList) {
        if (isCancelled(cancel))
            return Error::cancelled();
        const std::vector<Holiday> holidays = FeestdagenNL(year);
        // A set, so that two holidays on the same date take up one placeholder.
        std::set<std::string> dates;
        for (const Holiday& holiday : holidays)
            dates.insert(holiday.date);
        const std::string list = sqlite::placeholders(dates.size());
        // The brackets around the OR are needed because AND binds tighter; without them the filter
        // would apply to the effDate half only.
        const std::string sql = "SELECT trDt, effDate, COUNT(*) FROM Transactieregels WHERE (trDt IN (" + list
            + ") OR effDate IN (" + list + "))" + conditions.sql + " GROUP BY trDt, effDate";
        Result<sqlite::Statement> counts = db.prepare(sql);
        if (!counts)
            return queryError(counts.error(), db, sql, linesQueryFailed("Transacties per feestdag"));
        // The parameters follow the text of the query: the dates for trDt, the same dates for
        // effDate, then the filter. With ten dates these are 1 to 10, 11 to 20 and from 21.
        int index = 1;
        for (int twice = 0; twice < 2; ++twice)
            for (const std::string& date : dates)
                counts->bind(index++, date);
        conditions.bind(*counts, index);
        // Holds lines by trDt in first and by effDate in second. Four lines with trDt 2023-12-25
        // and effDate 2023-12-26 add 4 to first of the 25th and 4 to second of the 26th. Dates
        // that are no holiday can get an entry too, but are not looked up below.
        std::map<std::string, std::pair<std::int64_t, std::int64_t>, std::less<>> perDate;
        while (counts->step()) {
            const std::int64_t n = counts->int64(2);
            if (!counts->isNull(0))
                perDate[std::string(counts->textView(0))].first += n;
            if (!counts->isNull(1))
                perDate[std::string(counts->textView(1))].second += n;
        }
        if (!counts->ok())
            return queryError(counts->error(), db, sql, linesQueryFailed("Transacties per feestdag"));
        for (const Holiday& holiday : holidays) {
            const auto found = perDate.find(holiday.date);
            // A holiday without lines still gets its row, with two zeros.
            const auto [onTrDt, onEffDate]
                = found == perDate.end() ? std::pair<std::int64_t, std::int64_t> {} : found->second;
            table.appendRow({ holiday.name, holiday.date, std::to_string(onTrDt), std::to_string(onEffDate) });
        }
    }
    return table;
}

// The lines within the filter counted per text of trDt and of effDate, in one
// pass; SQL's date functions then run once per distinct text instead of once
// per line. Nothing when there are more than `limit` distinct texts.
using TextCounts = std::unordered_map<std::string, std::int64_t, KeyHash, std::equal_to<>>;

// lines counts each line read, also those where both dates are NULL, so that weekdayCounts can
// tell an empty selection from one without usable dates.
struct DateTally {
    std::int64_t lines = 0;
    TextCounts trDt;
    TextCounts effDate;
};

// A NULL date is left out, which matches SQL, where strftime of NULL gives no weekday or year. The
// lookup by string_view builds a string only for a text seen for the first time.
void countText(TextCounts& counts, const sqlite::Statement& statement, int column)
{
    if (statement.isNull(column))
        return;
    const std::string_view text = statement.textView(column);
    if (const auto found = counts.find(text); found != counts.end())
        ++found->second;
    else
        counts.emplace(std::string(text), 1);
}

// Has three outcomes: an error, an empty optional when a column passes the limit, or the full
// tally. Exactly `limit` distinct texts is still accepted. The caller has to test both the Result
// and the optional before using the tally.
Result<std::optional<DateTally>> tallyDates(sqlite::Database& db, const EntityYearFilter& filter, std::size_t limit,
    std::string_view analysis, const std::atomic<bool>* cancel)
{
    if (isCancelled(cancel))
        return Error::cancelled();
    const SqlFilter where = filter.clause(EntityYearFilter::Clause::Where, "Transactieregels");
    const std::string sql = "SELECT trDt, effDate FROM Transactieregels" + where.sql;
    Result<sqlite::Statement> statement = db.prepare(sql);
    if (!statement)
        return queryError(statement.error(), db, sql, linesQueryFailed(analysis));
    where.bind(*statement, 1);
    DateTally tally;
    while (statement->step()) {
        // The flag is polled once in 65536 lines, to keep the check out of the cost of the loop.
        if ((++tally.lines & 0xFFFF) == 0 && isCancelled(cancel))
            return Error::cancelled();
        countText(tally.trDt, *statement, 0);
        countText(tally.effDate, *statement, 1);
        // Tested on each line, so the scan stops as soon as the limit is passed and the maps stay
        // bounded in size.
        if (tally.trDt.size() > limit || tally.effDate.size() > limit)
            return std::optional<DateTally>();
    }
    if (!statement->ok())
        return queryError(statement->error(), db, sql, linesQueryFailed(analysis));
    return std::optional<DateTally>(std::move(tally));
}

// What SQL makes of one date text: its weekday ("%w") and year ("%Y") or NULL,
// and whether it has the shape of a date from 2000 to 2039.
struct DateReading {
    std::optional<int> weekday;
    std::optional<std::int64_t> year;
    bool datedLine = false;
};

// Keeps one prepared statement for all texts. Leaving the reading to SQLite makes its outcome
// equal to that of the InSql queries, whose GLOB pattern is repeated here; a change to one pattern
// has to be made in the other.
class DateReader {
public:
    // Preparing can fail, which a constructor could not report through Result, so open is the only
    // way to get a reader.
    static Result<DateReader> open(sqlite::Database& db, std::string_view analysis)
    {
        static const std::string sql
            = "SELECT strftime('%w', ?1), strftime('%Y', ?1), ?1 GLOB '20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]'";
        Result<sqlite::Statement> statement = db.prepare(sql);
        if (!statement)
            return queryError(statement.error(), db, sql, linesQueryFailed(analysis));
        return DateReader(std::move(*statement));
    }

    Result<DateReading> read(const sqlite::Database& db, std::string_view analysis, std::string_view text)
    {
        // SQLite accepts no new binding on a statement that has been stepped until it is reset.
        m_statement.reset();
        m_statement.bind(1, text);
        // A SELECT without FROM always gives one row, so no row means an error.
        if (!m_statement.step())
            return queryError(m_statement.error(), db, "strftime", linesQueryFailed(analysis));
        DateReading reading;
        if (!m_statement.isNull(0))
            reading.weekday = static_cast<int>(m_statement.int64(0));
        const std::string_view year = m_statement.textView(1);
        std::int64_t number = 0;
        const auto parsed = std::from_chars(year.data(), year.data() + year.size(), number);
        // year stays unset when strftime gave NULL or the text is not a number from start to end.
        if (!m_statement.isNull(1) && parsed.ec == std::errc() && parsed.ptr == year.data() + year.size())
            reading.year = number;
        reading.datedLine = m_statement.int64(2) != 0;
        return reading;
    }

private:
    explicit DateReader(sqlite::Statement statement)
        : m_statement(std::move(statement))
    {
    }
    sqlite::Statement m_statement;
};

} // namespace

Result<Dataset> weekdayCounts(sqlite::Database& db, const EntityYearFilter& filter, std::size_t distinctLimit)
{
    constexpr std::string_view analysis = "Transacties per weekdag";
    // No cancel flag is passed, so this scan does not poll one; DSdayoftheweek relies on the
    // connection that runOnWorkingDatabase registers.
    Result<std::optional<DateTally>> tally = tallyDates(db, filter, distinctLimit, analysis, nullptr);
    if (!tally)
        return tally.error();
    if (!tally->has_value())
        return weekdayCountsInSql(db, filter);
    Result<DateReader> reader = DateReader::open(db, analysis);
    if (!reader)
        return reader.error();
    // The first index is the date column, 0 for trDt and 1 for effDate; the second is the weekday.
    std::int64_t counts[2][7] {};
    const TextCounts* columns[2] = { &(*tally)->trDt, &(*tally)->effDate };
    for (int c = 0; c < 2; ++c) {
        for (const auto& [text, lines] : *columns[c]) {
            Result<DateReading> reading = reader->read(db, analysis, text);
            if (!reading)
                return reading.error();
            // Each distinct text is read once and weighs as many lines as carry it: 2024-01-01 on
            // 40 lines of trDt adds 40 to counts[0][1], Monday. Texts that SQLite cannot read as a
            // date have no weekday and are passed over.
            if (reading->weekday && *reading->weekday >= 0 && *reading->weekday <= 6)
                counts[c][*reading->weekday] += lines;
        }
    }
    // Sums over no line are NULL: empty cells.
    const bool anyLine = (*tally)->lines > 0;
    Dataset table = weekdayTable();
    for (int day = 0; day < 7; ++day)
        table.appendRow({ kWeekdayLabels[day], anyLine ? std::to_string(counts[0][day]) : std::string(),
            anyLine ? std::to_string(counts[1][day]) : std::string() });
    return table;
}

Result<Dataset> holidayCounts(
    sqlite::Database& db, const EntityYearFilter& filter, const std::atomic<bool>* cancel, std::size_t distinctLimit)
{
    constexpr std::string_view analysis = "Transacties per feestdag";
    Result<std::optional<DateTally>> tally = tallyDates(db, filter, distinctLimit, analysis, cancel);
    if (!tally)
        return tally.error();
    if (!tally->has_value())
        return holidayCountsInSql(db, filter, cancel);
    Result<DateReader> reader = DateReader::open(db, analysis);
    if (!reader)
        return reader.error();
    // The set gives each year once and in ascending order, as DISTINCT and ORDER BY do in
    // holidayCountsInSql.
    std::set<std::int64_t> years;
    for (const auto& entry : (*tally)->trDt) {
        Result<DateReading> reading = reader->read(db, analysis, entry.first);
        if (!reading)
            return reading.error();
        // Both tests are needed: the shape limits the years to 2000 up to 2039, and the year is
        // missing for a text that only looks like a date.
        if (reading->datedLine && reading->year)
            years.insert(*reading->year);
    }
    // Compares the whole text, like IN in the SQL route, and gives 0 for a date that no line has.
    const auto countOf = [](const TextCounts& counts, const std::string& date) {
        const auto found = counts.find(date);
        return found == counts.end() ? std::int64_t { 0 } : found->second;
    };
    Dataset table = holidayTable();
    for (const std::int64_t year : years) {
        for (const Holiday& holiday : FeestdagenNL(year))
            table.appendRow({ holiday.name, holiday.date, std::to_string(countOf((*tally)->trDt, holiday.date)),
                std::to_string(countOf((*tally)->effDate, holiday.date)) });
    }
    return table;
}

// Lists the lines whose amount is a multiple of `unit`. With unit 100 the divisor is 10000 cents:
// 1500.00 is 150000 cents with remainder 0 and is listed, 1550.00 leaves 5000 and is not. Amounts
// below 1 are excluded, otherwise 0 would count as round. A unit of 0 lists nothing, because a
// remainder by zero is NULL in SQLite.
Result<Dataset> roundAmountLines(
    sqlite::Database& db, const EntityYearFilter& filter, std::int64_t unit, const std::atomic<bool>* cancel)
{
    Dataset table;
    table.AddHead("jrnID", Dataset::Code);
    table.AddHead("Trnr", Dataset::Code);
    table.AddHead("trDt", Dataset::Date);
    table.AddHead("accID", Dataset::Code);
    table.AddHead("amnt", Dataset::Amount);
    table.AddHead("desc", Dataset::Text);
    table.AddHead("docRef", Dataset::Code);
    table.AddHead("userID", Dataset::Code);
    table.AddHead("companyIdent", Dataset::Code);
    table.AddHead("fiscalYear", Dataset::Code);
    table.bRowtag = true;

    // SQLite's % works on whole numbers: the amount in cents loses its
    // fraction, so an amount is judged by its whole cents.
    const SqlFilter conditions = filter.clause(EntityYearFilter::Clause::And, "Transactieregels");
    const std::string sql = "SELECT rowid, jrnID, Trnr, trDt, accID, amnt, desc, docRef, userID, companyIdent, "
                            "fiscalYear FROM Transactieregels WHERE abs((amnt * 100) % (?1 * 100)) = 0 AND "
                            "abs(amnt) >= 1"
        + conditions.sql;
    Result<sqlite::Statement> statement = db.prepare(sql);
    if (!statement)
        return queryError(statement.error(), db, sql, linesQueryFailed("Ronde bedragen"));
    // The unit is ?1, so the parameters of the filter start at 2.
    statement->bind(1, unit);
    conditions.bind(*statement, 2);
    std::int64_t rows = 0;
    while (statement->step()) {
        // Polled once in 1024 rows that match; between matches the flag is not looked at here.
        if ((++rows & 0x3FF) == 0 && isCancelled(cancel))
            return Error::cancelled();
        // Column 0 is the rowid, which becomes the row's tag and not a cell; columns 1 to 10
        // follow the headings above. Only amnt, column 5, is read as a number and formatted.
        for (int column = 1; column <= 10; ++column) {
            if (column == 5)
                table.appendCell(plainNumber(statement->real(column)));
            else
                table.appendCell(statement->textView(column));
        }
        table.appendRowTag(statement->textView(0));
    }
    if (!statement->ok())
        return queryError(statement->error(), db, sql, linesQueryFailed("Ronde bedragen"));
    return table;
}

} // namespace tallyrin::analysis

namespace tallyrin {

namespace {

// Runs one of the analyses above on the engine's database with its filter,
// the connection registered for cancel().
template <typename Work> AnalysisResult runOnWorkingDatabase(ADFanalyse& engine, Work&& work)
{
    if (engine.cancelled())
        return Error::cancelled();
    Result<sqlite::Database> db = engine.connect();
    if (!db)
        return db.error();
    // The watch exists only while the work runs and is gone before the connection is closed.
    const auto run = [&]() {
        CancelWatch watch(engine, *db);
        return work(*db);
    };
    Result<Dataset> table = run();
    // Cancelling takes precedence over the result: an interrupted query may come back as an error,
    // and a table finished just after the cancel is dropped.
    if (engine.cancelled())
        return Error::cancelled();
    if (!table)
        return table.error();
    AnalysisOutput out;
    *out.table = std::move(*table);
    return out;
}

} // namespace

AnalysisResult ADFanalyse::DSdayoftheweek()
{
    return runOnWorkingDatabase(*this, [&](sqlite::Database& db) { return analysis::weekdayCounts(db, filter); });
}

AnalysisResult ADFanalyse::DSfeestdagen()
{
    // Besides the registered connection this passes the flag itself, so that the loops over lines
    // and years can stop between queries too.
    return runOnWorkingDatabase(
        *this, [&](sqlite::Database& db) { return analysis::holidayCounts(db, filter, &m_cancel); });
}

AnalysisResult ADFanalyse::DSrondeBedragen(std::int64_t unit)
{
    return runOnWorkingDatabase(
        *this, [&](sqlite::Database& db) { return analysis::roundAmountLines(db, filter, unit, &m_cancel); });
}

} // namespace tallyrin
