/*
 * Formats amounts as grouped text and writes the closing facts of an import as key and text rows
 * of Generiek. writeImportSummary first gathers its facts, partly from the summary it is given and
 * partly by queries on the same database, and only then opens the transaction in which writeFact
 * stores them one by one. The ROZazude methods at the end open the import's database for writing,
 * fill an ImportSummary from their own fields and pass it on. When no line totals are given for a
 * financial import, its lines must already be in Transactieregels.
 */
#include "database/import_facts.h"

#include "core/amount_rule.h"
#include "core/generic_facts.h"
#include "database/conversion_engine.h"
#include "database/type_detection.h"
#include "database/write_access.h"
#include "platform/sqlite.h"

#include <charconv>
#include <cmath>
#include <locale>

namespace tallyrin::database {

namespace {

// Deletes before inserting, so a second import run replaces the value of a key without relying on
// a unique index. Both statements belong to the caller's transaction: if the insert fails, the
// deleted row comes back with the rollback.
Status writeFact(sqlite::Database& db, const std::string& key, const std::string& value)
{
    auto remove = db.cached("DELETE FROM Generiek WHERE veld = ?");
    if (!remove)
        return remove.error();
    (*remove)->bind(1, key);
    Status removed = (*remove)->run();
    if (!removed)
        return removed;
    return db.insertRecord("Generiek", { { "veld", key }, { "info", value } });
}

struct Fact {
    std::string key;
    std::string value;
};

// Debet and Credit by the amount rule: their difference is the signed total.
Status readLineTotals(sqlite::Database& db, AmountMarks marks, std::vector<Fact>& counts)
{
    // The columns are read below by position, so their order must stay count, debit, credit.
    // COUNT(amnt) passes over lines whose amnt is NULL.
    auto query = db.prepare("SELECT COUNT(amnt) AS LinesCount, SUM " + core::debitAmountSql() + " AS Debet, SUM "
        + core::creditAmountSql() + " AS Credit FROM Transactieregels");
    if (!query)
        return query.error();
    // An aggregate without GROUP BY gives one row even for an empty table. When there is none,
    // ok() tells a failed step from a query that merely ended.
    if (!query->step())
        return query->ok() ? Error::make(ErrorKind::Database, "Geen totalen uit Transactieregels") : query->error();
    counts.push_back({ "linescount", std::to_string(query->int64(0)) });
    counts.push_back({ "totaldebit", formatAmount(query->real(1), marks) });
    counts.push_back({ "totalcredit", formatAmount(query->real(2), marks) });
    return Status::success();
}

} // namespace

AmountMarks systemAmountMarks()
{
    AmountMarks marks;
    // The empty name asks for the locale of the environment, and the constructor throws when the
    // library does not know it. The default marks are used then.
    try {
        const std::locale system("");
        const auto& punct = std::use_facet<std::numpunct<char>>(system);
        marks.decimal = punct.decimal_point();
        marks.group = punct.thousands_sep();
    } catch (const std::exception&) {
        return AmountMarks {};
    }
    // The decimal mark is settled first, because the grouping mark is then chosen to differ from
    // it. With decimal "," and no usable grouping mark the group becomes ".", so 1234.5 reads
    // "1.234,50".
    if (marks.decimal != ',' && marks.decimal != '.')
        marks.decimal = '.';
    // Some locales have no grouping mark; the format groups all the same.
    if (marks.group == marks.decimal
        || (marks.group != '.' && marks.group != ',' && marks.group != ' ' && marks.group != '\''))
        marks.group = marks.decimal == ',' ? '.' : ',';
    return marks;
}

// Rounds through to_chars, then rebuilds the text with the marks: -1234567.891 becomes
// "-1234567.89" and, with the default marks, "-1,234,567.89".
std::string formatAmount(double value, AmountMarks marks)
{
    // The largest double has 309 digits before the point; with sign, point and two decimals that
    // is 313 characters.
    char buffer[400];
    // The digits with a "." whatever the process locale; the marks come after.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    const std::ptrdiff_t n = ec == std::errc() ? end - buffer : 0;
    // Infinity and NaN come out of to_chars as letters, which the grouping below would treat as
    // digits. They are given as zero instead.
    if (n <= 0 || !std::isfinite(value)) {
        std::string zero = "0";
        zero += marks.decimal;
        zero += "00";
        return zero;
    }
    std::string_view text(buffer, static_cast<std::size_t>(n));
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // -0.004 is written as "-0.00"; with nothing but zeros and the point left, the sign is
    // dropped.
    if (negative && text.find_first_not_of("0.") == std::string_view::npos)
        negative = false; // rounds to zero

    std::string out;
    out.reserve(text.size() + text.size() / 3 + 2);
    if (negative)
        out += '-';
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A mark goes before a digit when the digits left are a multiple of three: in "1234567" at
        // i = 1 (six left) and i = 4 (three left). The test on i keeps "123" from starting with a
        // mark.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += marks.group;
        out += whole[i];
    }
    if (!fraction.empty()) {
        out += marks.decimal;
        out += fraction;
    }
    return out;
}

Status writeImportSummary(sqlite::Database& db, std::string_view family, const ImportSummary& summary)
{
    std::vector<Fact> counts;
    std::string letter;
    if (family == kFamilyFinancial) {
        letter = "A";
        if (const std::optional<LineTotals>& totals = summary.lineTotals) {
            counts.push_back({ "linescount", std::to_string(totals->count) });
            counts.push_back({ "totaldebit", formatAmount(totals->debit, summary.marks) });
            counts.push_back({ "totalcredit", formatAmount(totals->credit, summary.marks) });
        } else if (Status read = readLineTotals(db, summary.marks, counts); !read) {
            return read;
        }
    } else if (family == kFamilyPayroll) {
        letter = "S";
        auto count = db.scalar("SELECT COUNT(Persnr) AS PersCount FROM werknemer");
        if (!count)
            return count.error();
        std::int64_t employees = 0;
        // Two layers are opened here: whether there was a row, and whether its value is an
        // integer. Otherwise the count stays 0.
        if (count->has_value())
            if (const auto* v = std::get_if<std::int64_t>(&**count))
                employees = *v;
        counts.push_back({ "werknemers", std::to_string(employees) });
    } else if (family == kFamilyCashRegister) {
        letter = "P";
    } else if (family == kFamilyTrip) {
        letter = "R";
    } else {
        // An unknown family is refused before the transaction begins, so nothing is written for
        // it.
        return Error::make(ErrorKind::Invalid, "Onbekende soort administratie: " + std::string(family));
    }

    std::vector<Fact> facts;
    facts.push_back({ "filecount", std::to_string(summary.files.size()) });
    // The file keys count from 1: the first path in the list gets sourceFileKey(1).
    for (std::size_t i = 0; i < summary.files.size(); ++i)
        facts.push_back({ fact_keys::sourceFileKey(static_cast<std::int64_t>(i + 1)), summary.files[i].string() });
    facts.insert(facts.end(), counts.begin(), counts.end());
    if (summary.importFileCount > 1)
        facts.push_back({ "Multiple", "true" });
    facts.push_back({ "Type", letter });
    facts.push_back({ "Progversion", summary.programVersion });

    sqlite::Transaction transaction(db);
    if (!transaction.beginStatus())
        return transaction.beginStatus();
    // A failed write returns without a commit, and the facts already written are rolled back with
    // it.
    for (const Fact& fact : facts) {
        Status written = writeFact(db, fact.key, fact.value);
        if (!written)
            return written;
    }
    return transaction.commit();
}

} // namespace tallyrin::database

namespace tallyrin {

Status ROZazude::addSummaryOfFamily(std::string_view family, const std::optional<database::LineTotals>& lineTotals)
{
    auto db
        = sqlite::Database::open(database::WriteAccessGrant::grant(), fDatabase.string(), sqlite::OpenMode::ReadWrite);
    if (!db)
        return db.error();
    database::ImportSummary summary;
    summary.files = filesRead;
    summary.importFileCount = importFileCount;
    summary.programVersion = programVersion;
    summary.lineTotals = lineTotals;
    // Stored the same on every machine; the window shows it in the user's marks.
    summary.marks = database::AmountMarks {};
    return database::writeImportSummary(db.value(), family, summary);
}

Status ROZazude::AddGenerikData()
{
    return addSummaryOfFamily(database::kFamilyFinancial);
}
// For this family writeImportSummary adds no counts, so the database is not queried for totals.
Status ROZazude::AddGenerikDataRIT()
{
    return addSummaryOfFamily(database::kFamilyTrip);
}

} // namespace tallyrin
