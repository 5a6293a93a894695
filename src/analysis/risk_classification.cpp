/*
 * Scores the transaction lines on risk and replaces the contents of RisicoclassificatieTR. The
 * lines are read twice: a first pass gathers count, mean and deviation of the absolute amounts per
 * account and the years that need holidays, and a second lets a LineClassifier judge each line
 * against them. BuildRiskClassification sets the order: search terms, connection, statistics,
 * journal types and finally the writing, which happens in one transaction. JobContext carries
 * progress out and the cancel request in, and a cancel can also interrupt a statement that is
 * still running.
 */
#include "analysis/risk_classification.h"

#include "analysis/risk_line_flags.h"
#include "analysis/risk_settings.h"
#include "analysis/sql_sum.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tallyrin::analysis {

namespace {

// The lines of one account key as stored (NULL apart from empty), with the
// sums of their absolute amounts and of their squares.
struct AccountGroup {
    std::array<std::optional<std::string>, 3> parts; // NULL sorts first, as in GROUP BY
    SqlSum abs;
    SqlSum squares;
};

// The stored account, company and year of the row, NULL kept apart, into `out`.
void groupKey(std::string& out, const sqlite::Statement& row)
{
    out.clear();
    for (int c = 0; c < 3; ++c) {
        const std::string_view part = row.textView(c);
        // Each part is written as a NULL marker, its length and its bytes, so parts cannot run
        // into each other: ("ab", "c") and ("a", "bc") give different keys, and NULL differs from
        // an empty text. The length is in the machine's byte order, which is enough for a key that
        // lives only in memory.
        out += row.isNull(c) ? '\0' : '\1';
        const auto size = static_cast<std::uint32_t>(part.size());
        out.append(reinterpret_cast<const char*>(&size), sizeof size);
        out += part;
    }
}

void addValue(SqlSum& sum, const sqlite::Statement& row, int column)
{
    // Whole numbers are passed on as int64, as a double would round them beyond 2^53. The type is
    // asked before the value is read, because SQLite leaves it undefined once a value has been
    // converted.
    if (sqlite3_column_type(row.handle(), column) == SQLITE_INTEGER)
        sum.addWhole(row.int64(column));
    else
        sum.addReal(row.real(column));
}

Error databaseError(const Error& cause, std::string_view what, const std::filesystem::path& file)
{
    Error e = cause;
    // A cancel keeps its kind and its message, so that callers can still tell it from a failure;
    // only the file is filled in.
    if (e.kind != ErrorKind::Cancelled) {
        e.kind = ErrorKind::Database;
        e.message = std::string(what) + ": " + cause.message;
    }
    e.file = file.string();
    return e;
}

// Clears the interrupter when the run ends, however it ends.
struct InterruptScope {
    JobContext& context;
    InterruptScope(JobContext& c, sqlite::Database& db)
        : context(c)
    {
        // The callback holds a reference to the connection, so the scope has to end before the
        // connection does. BuildRiskClassification sees to that by declaring it after `db`.
        context.setInterrupter([&db] { db.interrupt(); });
    }
    ~InterruptScope() { context.clearInterrupter(); }
};

// A failure of the run: a cancel when one was asked for, else `what` and its
// cause.
Error runFailure(
    const JobContext& context, const Error& cause, std::string_view what, const std::filesystem::path& file)
{
    // An interrupted statement reports an error of its own, so the request is looked at first;
    // otherwise a cancel would appear as a database failure.
    if (context.cancelRequested())
        return Error::cancelled();
    return databaseError(cause, what, file);
}

using AccountGroups = std::unordered_map<std::string, AccountGroup>;

// The statistics per account key, in the order of GROUP BY: where keys meet
// after trimming and case, the last group counts.
void addAccountStats(const AccountGroups& groups, LineFigures& figures)
{
    // The map has no fixed order, so without the sort it would be chance which group survives when
    // two fold to one key. For the accounts " 1000" and "1000" the space sorts first, so the
    // figures of "1000" remain.
    std::vector<const AccountGroup*> ordered;
    ordered.reserve(groups.size());
    for (const auto& [k, group] : groups)
        ordered.push_back(&group);
    std::sort(ordered.begin(), ordered.end(),
        [](const AccountGroup* a, const AccountGroup* b) { return a->parts < b->parts; });
    std::string key;
    for (const AccountGroup* group : ordered) {
        const auto part = [group](std::size_t i) {
            return group->parts[i] ? std::string_view(*group->parts[i]) : std::string_view();
        };
        accountKey(key, part(0), part(1), part(2));
        // readLineFigures creates a group only for a line with an amount, so both sums hold at
        // least one value. std::get would throw if the average were not a double.
        const double mean = std::get<double>(group->abs.average());
        const double var = std::get<double>(group->squares.average()) - (mean * mean);
        // The variance is the mean of the squares minus the square of the mean. Amounts 2 and 4
        // give mean 3 and mean square 10, so variance 1 and deviation 1. Rounding can push it just
        // below zero for equal amounts; that becomes 0, for which accountFlags computes no z².
        figures.stats[key] = AccountStats { group->abs.count(), mean, var > 0 ? std::sqrt(var) : 0.0 };
        // Groups whose statistics are overwritten still count here, because the total is the
        // number of lines with an amount, used for progress.
        figures.total += group->abs.count();
    }
}

// Account statistics, as "SELECT COUNT(*), AVG(ABS(amnt)), AVG(ABS(amnt)*ABS(amnt)) - AVG(ABS(amnt)) *
// AVG(ABS(amnt)) ... WHERE amnt IS NOT NULL GROUP BY accID, companyIdent, fiscalYear" gives them, and the
// years of trDt for the holidays, in one read of the lines.
Result<LineFigures> readLineFigures(sqlite::Database& db)
{
    auto stmt = db.prepare("SELECT accID, companyIdent, fiscalYear, ABS(amnt), ABS(amnt) * ABS(amnt), trDt FROM "
                           "Transactieregels");
    if (!stmt)
        return stmt.error();
    AccountGroups groups;
    // Index 0 stands for 2000 and 39 for 2039, exactly the years holidayYear can return, so the
    // subtraction below stays within the array.
    std::array<bool, 40> seen {};
    std::string key;
    while (stmt->step()) {
        // The year is noted before lines without an amount are skipped, so such a line still
        // brings in its holidays but does not touch the statistics.
        if (const int year = holidayYear(stmt->textView(5)); year >= 0)
            seen[static_cast<std::size_t>(year - 2000)] = true;
        if (stmt->isNull(3))
            continue;
        groupKey(key, *stmt);
        auto it = groups.find(key);
        // The stored parts are kept only when a group is new; they are needed later for sorting,
        // as the packed key does not sort like the columns.
        if (it == groups.end()) {
            it = groups.emplace(key, AccountGroup {}).first;
            for (int c = 0; c < 3; ++c) {
                if (!stmt->isNull(c))
                    it->second.parts[static_cast<std::size_t>(c)] = std::string(stmt->textView(c));
            }
        }
        addValue(it->second.abs, *stmt, 3);
        addValue(it->second.squares, *stmt, 4);
    }
    if (!stmt->ok())
        return stmt->error();
    LineFigures figures;
    addAccountStats(groups, figures);
    figures.holidays = holidayDates(seen);
    return figures;
}

// Each journal's type by its key.
Result<JournalTypes> readJournalTypes(sqlite::Database& db)
{
    auto stmt = db.prepare("SELECT jrnID, jrnTp, companyIdent, fiscalYear FROM Dagboek");
    if (!stmt)
        return stmt.error();
    JournalTypes journals;
    std::string key;
    while (stmt->step()) {
        journalKey(key, stmt->textView(0), stmt->textView(2), stmt->textView(3));
        // When two journals fold to the same key, the one read last determines the type.
        journals[key] = journalType(stmt->textView(1));
    }
    if (!stmt->ok())
        return stmt->error();
    return journals;
}

// Replaces the classification by that of every line with an amount, in one
// transaction: the old classification stays until the new one is complete.
Status writeClassification(
    sqlite::Database& db, LineClassifier& classifier, JobContext& context, const std::filesystem::path& file)
{
    // Every early return below leaves the transaction without a commit, including the one on a
    // cancel, so the DELETE takes effect only together with the new rows.
    sqlite::Transaction tx(db, true);
    if (!tx.beginStatus().ok())
        return runFailure(context, tx.beginStatus().error(), "Transactie starten mislukt", file);
    if (Status s = db.exec("DELETE FROM RisicoclassificatieTR"); !s.ok())
        return runFailure(context, s.error(), "Oude risicoclassificatie verwijderen mislukt", file);
    auto insert = db.prepare(
        "INSERT INTO RisicoclassificatieTR (trRowID, z2_abs, flag_Z2, flag_Round, roundScore, flag_jrnID, flag_sign, "
        "flag_words, Words, amnt, flag_weekend, flag_holiday, flag_error, flag_amnt, flag_rare, RiskScore) VALUES "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert)
        return runFailure(context, insert.error(), "Risicoclassificatie schrijven mislukt", file);
    auto lines = db.prepare(std::string(kRiskLinesSql));
    if (!lines)
        return runFailure(context, lines.error(), "Regels lezen mislukt", file);

    std::string words;
    std::int64_t position = 0;
    while (lines->step()) {
        if (context.cancelRequested())
            return Error::cancelled();
        // Relaxed order is enough: the number only shows progress and no other data is published
        // through it.
        context.current.store(++position, std::memory_order_relaxed);
        const std::int64_t rowId = lines->int64(0);
        const double amount = lines->real(2);
        // The classifier gets the absolute amount, matching the statistics, while the amount with
        // its sign is what is stored. It also refills `words`, so the row must be inserted before
        // the next line is classified.
        const LineFlags f = classifier.classify(*lines, std::fabs(amount), words);
        // SQLite refuses new values on a statement that has run and was not reset.
        insert->reset();
        insert->bind(1, rowId)
            .bind(2, f.z2)
            .bind(3, f.flagZ2)
            .bind(4, f.flagRound)
            .bind(5, f.score)
            .bind(6, f.flagJournal)
            .bind(7, f.flagSign)
            .bind(8, f.flagWords)
            .bind(9, std::string_view(words))
            .bind(10, amount)
            .bind(11, f.flagWeekend)
            .bind(12, f.flagHoliday)
            .bind(13, 0)
            .bind(14, f.flagAmnt)
            .bind(15, f.flagRare)
            .bind(16, classifier.riskScore(f));
        if (Status s = insert->run(); !s.ok())
            return runFailure(context, s.error(), "Risicoclassificatie schrijven mislukt", file);
    }
    if (!lines->ok())
        return runFailure(context, lines->error(), "Regels lezen mislukt", file);
    // This is the last moment at which a cancel still keeps the old classification; after the
    // commit the new one stands.
    if (context.cancelRequested())
        return Error::cancelled();
    if (Status s = tx.commit(); !s.ok())
        return runFailure(context, s.error(), "Risicoclassificatie opslaan mislukt", file);
    return Status::success();
}

} // namespace

Result<std::vector<std::string>> loadActiveSearchTerms(const core::SettingsLocation& settings)
{
    const std::filesystem::path settingsFile(settings.file);
    if (settingsFile.empty() || !std::filesystem::exists(settingsFile))
        return Error::make(ErrorKind::Io, "Kan geen verbinding maken met de database.", settings.file);
    auto db = core::openSettingsToRead(settings);
    if (!db)
        return Error::make(ErrorKind::Io, "Kan geen verbinding maken met de database.", settings.file);
    auto stmt = db->prepare("SELECT DISTINCT Zoekterm FROM Zoektermen WHERE Zoekgroep IN (SELECT Zoektgroep FROM "
                            "Zoekgroep WHERE GroepAanUit = 'aan') ORDER BY Zoekterm");
    if (!stmt)
        return databaseError(stmt.error(), "Fout bij ophalen van zoektermen", settingsFile);
    std::vector<std::string> terms;
    while (stmt->step())
        terms.push_back(stmt->text(0));
    if (!stmt->ok())
        return databaseError(stmt->error(), "Fout bij ophalen van zoektermen", settingsFile);
    return terms;
}

Status BuildRiskClassification(const RiskRunInput& input, JobContext& context)
{
    const RiskRunSettings settings = parseRiskRunSettings(input.settings);

    std::vector<std::string> terms;
    // The settings database is opened only when the search-term test is on, so without that test a
    // missing settings file does not stop the run.
    if (settings.on(Zterm)) {
        auto loaded = loadActiveSearchTerms(input.settingsLocation);
        if (!loaded)
            return loaded.error();
        terms = std::move(*loaded);
    }

    if (input.database.empty() || !std::filesystem::exists(input.database))
        return Error::make(ErrorKind::Io, "Database connectie mislukt.", input.database.string());
    // Its writes hold the drill-down index build off while the connection is open.
    auto db = database::openWorking(input.database, database::Access::Maintenance);
    if (!db)
        return databaseError(db.error(), "Database connectie mislukt.", input.database);
    // The lines are read in one pass: a rewrite's large page cache only costs memory here.
    if (Status s = db->exec("PRAGMA cache_size=-2000"); !s.ok())
        return databaseError(s.error(), "Database connectie mislukt.", input.database);
    InterruptScope interrupt(context, *db);

    // Checked before the lines are read, so that a working database without the table fails at
    // once and not after the statistics.
    auto hasTable = db->tableExists("RisicoclassificatieTR");
    if (!hasTable.ok())
        return runFailure(context, hasTable.error(), "Werkdatabase niet leesbaar", input.database);
    if (!*hasTable)
        return Error::make(ErrorKind::Invalid,
            "De werkdatabase heeft geen tabel RisicoclassificatieTR; werk de database bij (Forceer database update).",
            input.database.string());

    auto figures = readLineFigures(*db);
    if (!figures)
        return runFailure(context, figures.error(), "Rekeningstatistiek mislukt", input.database);
    // writeClassification counts its lines up towards this total, so it is set before the writing
    // starts.
    context.total.store(figures->total, std::memory_order_relaxed);
    auto journals = readJournalTypes(*db);
    if (!journals)
        return runFailure(context, journals.error(), "Dagboeken lezen mislukt", input.database);
    if (context.cancelRequested())
        return Error::cancelled();

    LineClassifier classifier(settings, std::move(terms), *figures, *journals);
    return writeClassification(*db, classifier, context, input.database);
}

} // namespace tallyrin::analysis
