#include "analysis/risk_classification.h"

#include "analysis/holiday_calendar.h"
#include "analysis/risk_settings.h"
#include "analysis/search_terms.h"
#include "analysis/sql_sum.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tallyrin::analysis {

namespace {

struct AccountStats {
    std::int64_t n = 0;
    double mean = 0;
    double std = 0;
};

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
        out += row.isNull(c) ? '\0' : '\1';
        const auto size = static_cast<std::uint32_t>(part.size());
        out.append(reinterpret_cast<const char*>(&size), sizeof size);
        out += part;
    }
}

void addValue(SqlSum& sum, const sqlite::Statement& row, int column)
{
    if (sqlite3_column_type(row.handle(), column) == SQLITE_INTEGER)
        sum.addWhole(row.int64(column));
    else
        sum.addReal(row.real(column));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

void appendFolded(std::string& out, std::string_view s, char (*fold)(char))
{
    for (char c : s)
        out += fold(c);
}

// Uppercase(Trim(accID)) | Uppercase(Trim(companyIdent)) | Trim(fiscalYear), into `out`.
void accountKey(std::string& out, std::string_view acc, std::string_view company, std::string_view year)
{
    out.clear();
    appendFolded(out, trim(acc), upperAscii);
    out += '|';
    appendFolded(out, trim(company), upperAscii);
    out += '|';
    out += trim(year);
}

void journalKey(std::string& out, std::string_view a, std::string_view b, std::string_view c)
{
    out.clear();
    appendFolded(out, trim(a), lowerAscii);
    out += '|';
    appendFolded(out, trim(b), lowerAscii);
    out += '|';
    appendFolded(out, trim(c), lowerAscii);
}

int digits(std::string_view s, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// yyyymmdd of a text of exactly the form "yyyy-mm-dd"; -1 otherwise.
int exactDate(std::string_view s)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return -1;
    const int y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return -1;
    return y * 10000 + m * 100 + d;
}

// Saturday or Sunday, for a text that begins with a valid "yyyy-mm-dd".
bool isWeekendDay(std::string_view s)
{
    if (s.size() < 10)
        return false;
    const int date = exactDate(s.substr(0, 10));
    if (date < 0)
        return false;
    const std::chrono::year_month_day ymd { std::chrono::year(date / 10000),
        std::chrono::month(static_cast<unsigned>(date / 100 % 100)),
        std::chrono::day(static_cast<unsigned>(date % 100)) };
    if (!ymd.ok())
        return false;
    const unsigned weekday = std::chrono::weekday(std::chrono::sys_days(ymd)).c_encoding();
    return weekday == 0 || weekday == 6;
}

int roundScore(double a)
{
    if (!(a < 9.2e18))
        return 0;
    const auto whole = static_cast<std::int64_t>(a);
    if (a >= 100000 && whole % 100000 == 0)
        return 4;
    if (a >= 10000 && whole % 10000 == 0)
        return 3;
    if (a >= 5000 && whole % 5000 == 0)
        return 2;
    if (a >= 1000 && whole % 1000 == 0)
        return 1;
    return 0;
}

Error databaseError(const Error& cause, std::string_view what, const std::filesystem::path& file)
{
    Error e = cause;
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
        context.setInterrupter([&db] { db.interrupt(); });
    }
    ~InterruptScope() { context.clearInterrupter(); }
};

} // namespace

int holidayYear(std::string_view s)
{
    s = s.substr(0, s.find('\0'));
    if (s.size() != 10 || s[0] != '2' || s[1] != '0' || s[2] < '0' || s[2] > '3' || s[5] > '1' || s[8] > '3')
        return -1;
    const int date = exactDate(s);
    if (date < 0)
        return -1;
    const int month = date / 100 % 100, day = date % 100;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return -1;
    return date / 10000;
}

std::string sKeycombination(std::string_view a, std::string_view b, std::string_view c)
{
    std::string key;
    journalKey(key, a, b, c);
    return key;
}

Result<std::vector<std::string>> loadActiveSearchTerms(const core::SettingsLocation& settings)
{
    const std::filesystem::path settingsFile(settings.file);
    if (settingsFile.empty() || !std::filesystem::exists(settingsFile))
        return Error::make(ErrorKind::Io, "Kan geen verbinding maken met de database.", settings.file);
    auto db = core::openSettings(settings, sqlite::OpenMode::ReadOnly);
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
    if (settings.on(Zterm)) {
        auto loaded = loadActiveSearchTerms(input.settingsLocation);
        if (!loaded)
            return loaded.error();
        terms = std::move(*loaded);
    }
    // Terms are plain substrings here, case ignored beyond ASCII too.
    TermMatcher matcher(terms, TermMatcher::Mode::Literal);
    std::vector<std::size_t> found;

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
    auto fail = [&](const Error& cause, std::string_view what) -> Status {
        if (context.cancelRequested())
            return Error::cancelled();
        return databaseError(cause, what, input.database);
    };

    auto hasTable = db->tableExists("RisicoclassificatieTR");
    if (!hasTable.ok())
        return fail(hasTable.error(), "Werkdatabase niet leesbaar");
    if (!*hasTable)
        return Error::make(ErrorKind::Invalid,
            "De werkdatabase heeft geen tabel RisicoclassificatieTR; werk de database bij (Forceer database update).",
            input.database.string());

    // Account statistics, as "SELECT COUNT(*), AVG(ABS(amnt)), AVG(ABS(amnt)*ABS(amnt)) - AVG(ABS(amnt)) *
    // AVG(ABS(amnt)) ... WHERE amnt IS NOT NULL GROUP BY accID, companyIdent, fiscalYear" gives them, and the
    // years of trDt for the holidays, in one read of the lines.
    std::unordered_map<std::string, AccountStats> stats;
    std::string key;
    std::int64_t total = 0; // the lines with an amount
    std::unordered_set<int> holidays;
    {
        auto stmt = db->prepare("SELECT accID, companyIdent, fiscalYear, ABS(amnt), ABS(amnt) * ABS(amnt), trDt FROM "
                                "Transactieregels");
        if (!stmt)
            return fail(stmt.error(), "Rekeningstatistiek mislukt");
        std::unordered_map<std::string, AccountGroup> groups;
        bool seen[40] = {};
        while (stmt->step()) {
            if (const int year = holidayYear(stmt->textView(5)); year >= 0)
                seen[year - 2000] = true;
            if (stmt->isNull(3))
                continue;
            groupKey(key, *stmt);
            auto it = groups.find(key);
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
            return fail(stmt->error(), "Rekeningstatistiek mislukt");
        // In the order of GROUP BY: where keys meet after trimming and case, the last group counts.
        std::vector<const AccountGroup*> ordered;
        ordered.reserve(groups.size());
        for (const auto& [k, group] : groups)
            ordered.push_back(&group);
        std::sort(ordered.begin(), ordered.end(),
            [](const AccountGroup* a, const AccountGroup* b) { return a->parts < b->parts; });
        for (const AccountGroup* group : ordered) {
            const auto part = [group](std::size_t i) {
                return group->parts[i] ? std::string_view(*group->parts[i]) : std::string_view();
            };
            accountKey(key, part(0), part(1), part(2));
            const double mean = std::get<double>(group->abs.average());
            const double var = std::get<double>(group->squares.average()) - (mean * mean);
            stats[key] = AccountStats { group->abs.count(), mean, var > 0 ? std::sqrt(var) : 0.0 };
            total += group->abs.count();
        }
        for (int year = 2000; year < 2040; ++year) {
            if (!seen[year - 2000])
                continue;
            for (const Holiday& h : FeestdagenNL(year)) {
                if (const int d = exactDate(h.date); d >= 0)
                    holidays.insert(d);
            }
        }
    }
    context.total.store(total, std::memory_order_relaxed);

    // Journal types.
    std::unordered_map<std::string, std::string> journals;
    {
        auto stmt = db->prepare("SELECT jrnID, jrnTp, companyIdent, fiscalYear FROM Dagboek");
        if (!stmt)
            return fail(stmt.error(), "Dagboeken lezen mislukt");
        while (stmt->step()) {
            journalKey(key, stmt->textView(0), stmt->textView(2), stmt->textView(3));
            std::string type;
            appendFolded(type, trim(stmt->textView(1)), upperAscii);
            journals[key] = std::move(type);
        }
        if (!stmt->ok())
            return fail(stmt->error(), "Dagboeken lezen mislukt");
    }

    if (context.cancelRequested())
        return Error::cancelled();

    // Everything below is one transaction: the old classification stays until
    // the new one is complete.
    sqlite::Transaction tx(*db, true);
    if (!tx.beginStatus().ok())
        return fail(tx.beginStatus().error(), "Transactie starten mislukt");
    if (Status s = db->exec("DELETE FROM RisicoclassificatieTR"); !s.ok())
        return fail(s.error(), "Oude risicoclassificatie verwijderen mislukt");
    auto insert = db->prepare(
        "INSERT INTO RisicoclassificatieTR (trRowID, z2_abs, flag_Z2, flag_Round, roundScore, flag_jrnID, flag_sign, "
        "flag_words, Words, amnt, flag_weekend, flag_holiday, flag_error, flag_amnt, flag_rare, RiskScore) VALUES "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert)
        return fail(insert.error(), "Risicoclassificatie schrijven mislukt");
    auto lines = db->prepare("SELECT rowid AS trRowID, accID, amnt, jrnID, amntOriginalSign, companyIdent, "
                             "fiscalYear, Trdesc, desc, trDt, effDate FROM Transactieregels WHERE amnt IS NOT NULL "
                             "ORDER BY rowid");
    if (!lines)
        return fail(lines.error(), "Regels lezen mislukt");

    std::string words;
    std::int64_t position = 0;
    while (lines->step()) {
        if (context.cancelRequested())
            return Error::cancelled();
        context.current.store(++position, std::memory_order_relaxed);
        const std::int64_t rowId = lines->int64(0);
        const double amount = lines->real(2);
        const double a = std::fabs(amount);

        int flagAmnt = 0, flagRound = 0, score = 0, flagZ2 = 0, flagRare = 0, flagJournal = 0, flagSign = 0;
        int flagWords = 0, flagWeekend = 0, flagHoliday = 0;
        double z2 = 0;
        std::int64_t w = 0;
        words.clear();

        if (settings.on(Amnt) && a >= settings.threshold)
            flagAmnt = 1;
        if (settings.on(Round)) {
            score = roundScore(a);
            flagRound = score > 0 ? 1 : 0;
        }
        if (settings.on(Z2)) {
            accountKey(key, lines->textView(1), lines->textView(5), lines->textView(6));
            if (auto it = stats.find(key); it != stats.end()) {
                const AccountStats& s = it->second;
                if (s.n < 10 && settings.on(Rare))
                    flagRare = 1;
                if (s.n >= 10 && s.std > 0) {
                    const double z = (a - s.mean) / s.std;
                    z2 = z * z;
                    // W: z² with its fraction dropped.
                    w = z2 < 9.2e18 ? static_cast<std::int64_t>(z2) : INT64_MAX;
                    flagZ2 = w >= 9 ? 1 : 0;
                }
            }
        }
        if (settings.on(Dagb)) {
            journalKey(key, lines->textView(3), lines->textView(5), lines->textView(6));
            if (auto it = journals.find(key); it != journals.end()) {
                if ((it->second == "M" && settings.on(DagbTpM)) || (it->second == "Z" && settings.on(DagbTpZ)))
                    flagJournal = 1;
            }
        }
        if (settings.on(Sign)) {
            const std::string_view sign = lines->textView(4);
            flagSign = sign.size() == 1 && upperAscii(sign[0]) == 'N' ? 1 : 0;
        }
        if (settings.on(Zterm) && !terms.empty()) {
            found.clear();
            matcher.newSet();
            const auto hit = [&found](std::size_t term) { found.push_back(term); };
            matcher.scan(lines->textView(7), hit);
            matcher.scan(lines->textView(8), hit);
            // In the order of the terms.
            std::sort(found.begin(), found.end());
            for (std::size_t term : found) {
                if (!words.empty())
                    words += '|';
                words += terms[term];
            }
            flagWords = found.empty() ? 0 : 1;
        }
        if (settings.on(Weekend) || settings.on(Feestdag)) {
            for (int column : { 9, 10 }) {
                if ((column == 9 && !settings.trDt) || (column == 10 && !settings.effDate))
                    continue;
                const std::string_view date = lines->textView(column);
                if (settings.on(Weekend) && isWeekendDay(date))
                    flagWeekend = 1;
                if (settings.on(Feestdag) && holidays.contains(exactDate(date)))
                    flagHoliday = 1;
            }
        }

        std::int64_t risk = 0;
        if (flagZ2)
            risk += w >= 25 ? settings.weight(FctZscore3)
                : w >= 16   ? settings.weight(FctZscore2)
                            : settings.weight(FctZscore1);
        risk += settings.weight(FctRound) * flagRound + settings.weight(FctDagb) * flagJournal
            + settings.weight(FctSign) * flagSign + settings.weight(FctZterm) * flagWords
            + settings.weight(FctWeekend) * flagWeekend + settings.weight(FctFeestdag) * flagHoliday
            + settings.weight(FctAmnt) * flagAmnt + settings.weight(FctRare) * flagRare;

        insert->reset();
        insert->bind(1, rowId)
            .bind(2, z2)
            .bind(3, flagZ2)
            .bind(4, flagRound)
            .bind(5, score)
            .bind(6, flagJournal)
            .bind(7, flagSign)
            .bind(8, flagWords)
            .bind(9, std::string_view(words))
            .bind(10, amount)
            .bind(11, flagWeekend)
            .bind(12, flagHoliday)
            .bind(13, 0)
            .bind(14, flagAmnt)
            .bind(15, flagRare)
            .bind(16, risk);
        if (Status s = insert->run(); !s.ok())
            return fail(s.error(), "Risicoclassificatie schrijven mislukt");
    }
    if (!lines->ok())
        return fail(lines->error(), "Regels lezen mislukt");
    if (context.cancelRequested())
        return Error::cancelled();
    if (Status s = tx.commit(); !s.ok())
        return fail(s.error(), "Risicoclassificatie opslaan mislukt");
    return Status::success();
}

} // namespace tallyrin::analysis
