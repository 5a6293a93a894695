#include "analysis/search_terms.h"

#include "analysis/analysis_engine.h"
#include "analysis/line_reader.h"
#include "analysis/number_text.h"
#include "analysis/risk_classification.h"
#include "core/amount_rule.h"
#include "platform/case_fold.h"

#include <sqlite3.h>

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace tallyrin {

namespace analysis {

void foldAsciiInto(std::string& out, std::string_view text)
{
    for (char c : text)
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

void foldCaseInto(std::string& out, std::string_view text)
{
    casefold::foldInto(out, text);
}

ContainsLike::ContainsLike(std::string_view term)
{
    foldCaseInto(m_term, term);
    m_plain = m_term.find_first_of("%_") == std::string::npos;
}

namespace {
std::size_t charLength(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}
} // namespace

bool ContainsLike::operator()(std::string_view text) const
{
    if (m_plain)
        return text.find(m_term) != std::string_view::npos;
    // "%" term "%", with the usual backtracking to the last "%".
    const std::string_view p = m_term;
    std::size_t pi = 0, ti = 0;
    std::size_t starP = 0, starT = 0; // the leading "%" is the first star
    auto advance = [&text](std::size_t at) {
        return std::min(text.size(), at + charLength(static_cast<unsigned char>(text[at])));
    };
    while (true) {
        if (pi == p.size())
            return true; // the trailing "%" takes the rest
        if (p[pi] == '%') {
            ++pi;
            starP = pi;
            starT = ti;
            continue;
        }
        if (ti < text.size() && p[pi] == '_') {
            ++pi;
            ti = advance(ti);
            continue;
        }
        if (ti < text.size() && p[pi] == text[ti]) {
            ++pi;
            ++ti;
            continue;
        }
        if (starT >= text.size())
            return false;
        starT = advance(starT);
        pi = starP;
        ti = starT;
    }
}

TermMatcher::TermMatcher(const std::vector<std::string>& terms, Mode mode, std::size_t maxTableEntries)
    : m_mode(mode)
    , m_seen(terms.size(), 0)
{
    m_terms.reserve(terms.size());
    for (const std::string& term : terms) {
        std::string folded;
        foldCaseInto(folded, term);
        m_terms.push_back(std::move(folded));
    }
    if (mode == Mode::Like) {
        m_like.reserve(terms.size());
        for (const std::string& term : terms) {
            m_like.emplace_back(term);
            m_wild.push_back(term.find_first_of("%_") != std::string::npos);
        }
    }

    // The literal run each term is looked for by.
    std::vector<std::string_view> keys(m_terms.size());
    for (std::size_t t = 0; t < m_terms.size(); ++t) {
        std::string_view term = m_terms[t];
        if (mode == Mode::Like && m_wild[t]) {
            std::string_view longest;
            while (!term.empty()) {
                const std::size_t end = std::min(term.find_first_of("%_"), term.size());
                if (end > longest.size())
                    longest = term.substr(0, end);
                term.remove_prefix(std::min(end + 1, term.size()));
            }
            term = longest;
        }
        keys[t] = term;
    }

    // Byte classes: one per byte that occurs in a key, the rest share class 0.
    for (std::string_view key : keys) {
        for (unsigned char byte : key) {
            if (!m_class[byte])
                m_class[byte] = static_cast<std::uint16_t>(m_classes++);
        }
    }
    for (int upper = 'A'; upper <= 'Z'; ++upper)
        m_class[upper] = m_class[upper + 32];

    // The trie of the keys.
    std::vector<std::uint32_t> trie(m_classes, UINT32_MAX);
    std::vector<std::vector<std::uint32_t>> ends(1);
    std::size_t states = 1;
    for (std::size_t t = 0; t < keys.size(); ++t) {
        if (keys[t].empty()) {
            m_always.push_back(static_cast<std::uint32_t>(t));
            continue;
        }
        std::uint32_t state = 0;
        for (unsigned char byte : keys[t]) {
            std::uint32_t& to = trie[state * m_classes + m_class[byte]];
            if (to == UINT32_MAX) {
                to = static_cast<std::uint32_t>(states++);
                trie.resize(states * m_classes, UINT32_MAX);
                ends.emplace_back();
            }
            state = trie[state * m_classes + m_class[byte]];
        }
        ends[state].push_back(static_cast<std::uint32_t>(t));
        if (states * m_classes > maxTableEntries || states * m_classes >= kOutput)
            break;
    }
    if (states * m_classes > maxTableEntries || states * m_classes >= kOutput) {
        m_always.clear();
        return; // one term after the other
    }

    // Failure links breadth first; the trie becomes the full transition table.
    m_ownFirst.resize(states);
    m_ownCount.resize(states);
    for (std::size_t s = 0; s < states; ++s) {
        m_ownFirst[s] = static_cast<std::uint32_t>(m_own.size());
        m_ownCount[s] = static_cast<std::uint32_t>(ends[s].size());
        m_own.insert(m_own.end(), ends[s].begin(), ends[s].end());
    }
    m_dict.assign(states, UINT32_MAX);
    std::vector<std::uint32_t> fail(states, 0), queue;
    queue.reserve(states);
    for (std::uint32_t c = 0; c < m_classes; ++c) {
        std::uint32_t& to = trie[c];
        if (to == UINT32_MAX)
            to = 0;
        else
            queue.push_back(to);
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t s = queue[head];
        const std::uint32_t f = fail[s];
        m_dict[s] = m_ownCount[f] ? f : m_dict[f];
        for (std::uint32_t c = 0; c < m_classes; ++c) {
            std::uint32_t& to = trie[s * m_classes + c];
            if (to == UINT32_MAX) {
                to = trie[f * m_classes + c];
            } else {
                fail[to] = trie[f * m_classes + c];
                queue.push_back(to);
            }
        }
    }
    m_next.resize(trie.size());
    for (std::size_t i = 0; i < trie.size(); ++i) {
        const std::uint32_t to = trie[i];
        m_next[i] = to * m_classes | (m_ownCount[to] || m_dict[to] != UINT32_MAX ? kOutput : 0);
    }
    m_automaton = true;
}

void TermMatcher::newSet()
{
    if (++m_set == 0) {
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_set = 1;
    }
}

bool TermMatcher::verified(std::size_t term, std::string_view text)
{
    if (!m_haveFolded) { // an ASCII text: scan folds the others
        m_folded.clear();
        foldAsciiInto(m_folded, text);
        m_haveFolded = true;
    }
    if (m_mode == Mode::Like)
        return m_like[term](m_folded);
    return m_folded.find(m_terms[term]) != std::string::npos;
}

} // namespace analysis

namespace {

constexpr std::int64_t kProgressLines = 4096;

// The term the progress shows while every term is looked for at once: the one
// found last, put out at the progress steps.
class TermShown {
public:
    TermShown(TermProgress* progress, const std::vector<std::string>& terms)
        : m_progress(progress)
        , m_terms(terms)
    {
    }
    void found(std::size_t term) { m_last = term; }
    void update()
    {
        if (m_progress && m_last != m_shown && m_last < m_terms.size()) {
            m_shown = m_last;
            m_progress->term.set(m_terms[m_last]);
        }
    }

private:
    TermProgress* m_progress;
    const std::vector<std::string>& m_terms;
    std::size_t m_last = 0;
    std::size_t m_shown = 0;
};

Error workingDatabaseError(const Error& cause)
{
    Error e = cause;
    e.kind = ErrorKind::Database;
    e.message = "Verbinding met database mislukt: " + cause.message;
    return e;
}

Error statementError(const Error& cause, const sqlite::Database& db, std::string_view sql, bool cancelled)
{
    if (cancelled)
        return Error::cancelled();
    Error e = cause;
    e.kind = ErrorKind::Database;
    e.message = "Zoektermen zoeken mislukt: " + cause.message;
    e.file = db.path();
    e.query = std::string(sql);
    return e;
}

} // namespace

Status ADFanalyse::LaadZoektermenFraude()
{
    sZoektermen.clear();
    auto terms = analysis::loadActiveSearchTerms(settingsLocation);
    if (!terms)
        return terms.error();
    sZoektermen = std::move(*terms);
    return Status::success();
}

AnalysisResult ADFanalyse::DSzoektermenFIN(TermProgress* progress)
{
    auto db = connect();
    if (!db)
        return workingDatabaseError(db.error());
    AnalysisOutput out;
    Dataset& table = *out.table;
    table.AddHead("Zoekterm", Dataset::Text);
    table.AddHead("CountInTrdesc", Dataset::Whole);
    table.AddHead("CountInDesc", Dataset::Whole);
    if (sZoektermen.empty())
        return out;

    analysis::TermMatcher matcher(sZoektermen, analysis::TermMatcher::Mode::Like);
    std::vector<std::int64_t> inTrdesc(sZoektermen.size()), inDesc(sZoektermen.size());

    const std::string sql = "SELECT rowid, Trdesc, desc FROM Transactieregels";
    if (progress) {
        auto last = db->prepare("SELECT MAX(rowid) FROM Transactieregels");
        progress->context.total.store(last && last->step() ? last->int64(0) : 0, std::memory_order_relaxed);
        progress->term.set(sZoektermen.front());
    }
    auto stmt = db->prepare(sql);
    if (!stmt)
        return statementError(stmt.error(), *db, sql, cancelled());
    std::int64_t lines = 0;
    {
        CancelWatch watch(*this, *db);
        // Every term is looked for at once: the one shown is the last found.
        TermShown shown(progress, sZoektermen);
        while (stmt->step()) {
            if (++lines % kProgressLines == 0) {
                if (cancelled())
                    break;
                if (progress)
                    progress->context.current.store(stmt->int64(0), std::memory_order_relaxed);
                shown.update();
            }
            // A NULL description contains no term.
            if (!stmt->isNull(1)) {
                matcher.newSet();
                matcher.scan(stmt->textView(1), [&](std::size_t term) {
                    ++inTrdesc[term];
                    shown.found(term);
                });
            }
            if (!stmt->isNull(2)) {
                matcher.newSet();
                matcher.scan(stmt->textView(2), [&](std::size_t term) {
                    ++inDesc[term];
                    shown.found(term);
                });
            }
        }
    }
    if (cancelled())
        return Error::cancelled();
    if (!stmt->ok())
        return statementError(stmt->error(), *db, sql, false);
    if (progress)
        progress->context.current.store(progress->context.total.load(), std::memory_order_relaxed);
    for (std::size_t i = 0; i < sZoektermen.size(); ++i) {
        if (inTrdesc[i] > 0 || inDesc[i] > 0)
            table.appendRow({ sZoektermen[i], std::to_string(inTrdesc[i]), std::to_string(inDesc[i]) });
    }
    return out;
}

namespace {

// The distinct texts of one column of the lines found, each with an id in the
// order first read; a NULL and an empty text are two. A date or a journal is
// looked up alone, so that the few of each stay in the cache, and the lines
// are put in order by the two ranks: instead of a map of the pairs, 0.90x the
// time for ten common words over 1 M lines (median of six interleaved pairs
// on two cores).
struct TextIds {
    struct Text {
        std::string text;
        bool null = false;
    };
    std::vector<Text> texts;
    std::unordered_map<std::string, std::uint32_t> idOf;
    std::uint32_t nullId = UINT32_MAX;
    std::string text; // the text at hand
    std::uint32_t lastId = UINT32_MAX; // that of the line before: lines of one transaction come together

    std::uint32_t idFor(bool null, std::string_view value)
    {
        if (null) {
            if (nullId == UINT32_MAX) {
                nullId = static_cast<std::uint32_t>(texts.size());
                texts.push_back({ {}, true });
            }
            return nullId;
        }
        if (lastId != UINT32_MAX && texts[lastId].text == value)
            return lastId;
        text.assign(value);
        const auto [at, added] = idOf.try_emplace(text, static_cast<std::uint32_t>(texts.size()));
        if (added)
            texts.push_back({ text, false });
        lastId = at->second;
        return lastId;
    }

    // The rank of each id in "ORDER BY" of the column: NULL first, then by bytes.
    std::vector<std::uint32_t> ranks() const
    {
        std::vector<std::uint32_t> byText(texts.size());
        for (std::size_t k = 0; k < byText.size(); ++k)
            byText[k] = static_cast<std::uint32_t>(k);
        std::sort(byText.begin(), byText.end(), [this](std::uint32_t a, std::uint32_t b) {
            const Text &ta = texts[a], &tb = texts[b];
            if (ta.null != tb.null)
                return ta.null;
            return ta.text < tb.text;
        });
        std::vector<std::uint32_t> rank(texts.size());
        for (std::size_t r = 0; r < byText.size(); ++r)
            rank[byText[r]] = static_cast<std::uint32_t>(r);
        return rank;
    }
};

// A term found in a line: the term from bit 2 on, and where: bit 0 the
// transaction description, bit 1 the line description (a row's code).
using TermHit = std::uint32_t;

// The pass's test of a line, called by SQLite on its two descriptions before
// it reads the line's other columns, so that only lines with a term are read
// whole. The terms found are left for the row the statement returns.
struct LineTest {
    analysis::TermMatcher& matcher;
    std::vector<std::uint8_t>& whereFound;
    std::vector<std::uint32_t>& foundTerms;
    TermProgress* progress;
    TermShown& shown;
    std::int64_t read = 0;
};

void lineHasTerm(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto& test = *static_cast<LineTest*>(sqlite3_user_data(context));
    if (++test.read % kProgressLines == 0 && test.progress) {
        test.progress->context.current.store(sqlite3_value_int64(argv[2]), std::memory_order_relaxed);
        test.shown.update();
    }
    test.foundTerms.clear();
    for (int column : { 0, 1 }) {
        if (sqlite3_value_type(argv[column]) == SQLITE_NULL) // a NULL description contains no term
            continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[column]));
        const std::string_view description(
            text ? text : "", text ? static_cast<std::size_t>(sqlite3_value_bytes(argv[column])) : 0);
        const auto bit = static_cast<std::uint8_t>(column + 1);
        test.matcher.newSet();
        test.matcher.scan(description, [&](std::size_t term) {
            test.shown.found(term);
            if (!test.whereFound[term])
                test.foundTerms.push_back(static_cast<std::uint32_t>(term));
            test.whereFound[term] |= bit;
        });
    }
    sqlite3_result_int(context, test.foundTerms.empty() ? 0 : 1);
}

// The statement that reads the detail rows' line cells by row id: the
// line's columns, its ledger row's description (its key unique) and the
// amount rule's Debet, Credit and Saldo.
std::string detailCellsSql()
{
    return "SELECT tr.rowid, tr.jrnID, CAST(COALESCE(tr.periodNumber, 0) AS INTEGER), tr.trDt, tr.Trnr, tr.accID, "
           "gb.accDesc, tallyrin_detail_amount(tr.amnt, tr.amntTp, 0), tallyrin_detail_amount(tr.amnt, tr.amntTp, 1), "
           "tallyrin_detail_amount(tr.amnt, tr.amntTp, 2), tr.vatID, tr.Trdesc, tr.effDate, tr.custSupID, tr.docRef, "
           "tr.desc, tr.sourceID, tr.userID, "
           "tr.companyIdent, tr.fiscalYear FROM Transactieregels tr LEFT JOIN Grootboek gb ON gb.accID = tr.accID "
           "AND gb.companyIdent = tr.companyIdent AND gb.fiscalYear = tr.fiscalYear "
           "WHERE tr.rowid IN (SELECT value FROM json_each(?1))";
}

// Debet (0), Credit (1) or Saldo (2) of a line's amount and side, as the
// amount rule's SQL forms give them: the amount read as a number and
// written as text once, and "-amnt" as SQLite works it out, 0 - amnt, so
// that a zero is never "-0".
void detailAmount(sqlite3_context* context, int, sqlite3_value** argv)
{
    const bool debit = sqlite3_value_type(argv[1]) == SQLITE_TEXT
        && core::isDebitSide(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
            static_cast<std::size_t>(sqlite3_value_bytes(argv[1]))));
    const int which = sqlite3_value_int(argv[2]);
    std::string text;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        text = which == 0 ? (debit ? "" : "0") : which == 1 ? (debit ? "0" : "") : "";
    } else {
        const double value = sqlite3_value_double(argv[0]);
        if (which == 0)
            text = debit ? analysis::plainNumber(value) : "0";
        else if (which == 1)
            text = debit ? "0" : analysis::plainNumber(value);
        else
            text = analysis::plainNumber(debit ? value : 0.0 - value);
    }
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

Status registerDetailAmount(sqlite::Database& db)
{
    if (sqlite3_create_function_v2(db.handle(), "tallyrin_detail_amount", 3,
            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr, detailAmount, nullptr, nullptr, nullptr)
        == SQLITE_OK)
        return Status::success();
    return Error::make(ErrorKind::Database, sqlite3_errmsg(db.handle()), db.path());
}

// The heads of the detail lines' table: two of the row's own, then the line's.
constexpr std::pair<std::string_view, char> kOwnHeads[] = { { "Zoekterm", 'S' }, { "MatchIn", 'C' } };
constexpr std::pair<std::string_view, char> kLineHeads[] = { { "jrnID", 'C' }, { "periodNumber", 'C' }, { "trDt", 'D' },
    { "Trnr", 'C' }, { "accID", 'C' }, { "accDesc", 'S' }, { "Debet", 'R' }, { "Credit", 'R' }, { "Saldo", 'R' },
    { "vatID", 'C' }, { "Trdesc", 'S' }, { "effDate", 'D' }, { "custSupID", 'C' }, { "docRef", 'C' }, { "desc", 'S' },
    { "sourceID", 'C' }, { "userID", 'C' }, { "companyIdent", 'C' }, { "fiscalYear", 'C' } };

std::int64_t typeOf(char letter)
{
    return Dataset::typeFromLetter(std::string_view(&letter, 1));
}

void addDetailHeads(Dataset& table)
{
    for (const auto& [name, letter] : kOwnHeads)
        table.AddHead(name, typeOf(letter));
    for (const auto& [name, letter] : kLineHeads)
        table.AddHead(name, typeOf(letter));
}

// Terms in byte order, the order of the result, each once.
std::vector<std::string> sortedTerms(std::vector<std::string> terms)
{
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    return terms;
}

// A row for each term found in a line, in the order read: its line's row
// id, its code (the term from bit 2 on, where it was found in bits 0 and 1)
// and the line's pair of date and journal. Grown by realloc, not copied at
// each doubling: at 10 M lines they hold millions. 16 bytes a row, instead
// of 24 a line and 4 a row with the lines kept apart, then ordered into a
// copy; over 10 M lines, as the median of three interleaved pairs on two
// cores: ten terms of real density (5.35 M rows) at a peak of 101 instead of
// 222 MiB, 2.60x instead of 2.76x the scan; ten common words (17.6 M rows) at
// 290 instead of 540 MiB, 4.19x instead of 4.14x.
struct FoundLines {
    detail::GrowingBlock<std::int64_t> ids;
    detail::GrowingBlock<TermHit> codes;
    detail::GrowingBlock<std::uint32_t> pairs; // see pairOf
    TextIds dates, journals;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairTexts; // date and journal id of each pair
    std::unordered_map<std::uint64_t, std::uint32_t> pairIds;
    std::uint32_t lastPair = UINT32_MAX;

    std::uint32_t pairOf(std::uint32_t date, std::uint32_t journal)
    {
        if (lastPair != UINT32_MAX && pairTexts[lastPair] == std::pair { date, journal })
            return lastPair;
        const auto [at, added]
            = pairIds.try_emplace(std::uint64_t { date } << 32 | journal, static_cast<std::uint32_t>(pairTexts.size()));
        if (added)
            pairTexts.emplace_back(date, journal);
        lastPair = at->second;
        return lastPair;
    }
};

// The pass over the lines. The date and the journal, which put the rows in
// order, are read only for the lines the test lets through.
std::string detailLinesSql()
{
    return "SELECT rowid, trDt, jrnID FROM Transactieregels WHERE tallyrin_line_has_term(Trdesc, desc, rowid)";
}

void startProgress(sqlite::Database& db, TermProgress* progress, const std::vector<std::string>& terms)
{
    if (!progress)
        return;
    auto last = db.prepare("SELECT MAX(rowid) FROM Transactieregels");
    progress->context.current.store(0, std::memory_order_relaxed);
    progress->context.total.store(last && last->step() ? last->int64(0) : 0, std::memory_order_relaxed);
    progress->term.set(terms.empty() ? std::string() : terms.front());
}

// Keeps the line the statement stands on, which the test let through: a row
// for each term it found, with its row id and its pair of date and journal.
void keepLine(sqlite::Statement& stmt, LineTest& test, FoundLines& found)
{
    const std::int64_t id = stmt.int64(0);
    const std::uint32_t date = found.dates.idFor(stmt.isNull(1), stmt.textView(1));
    const std::uint32_t pair = found.pairOf(date, found.journals.idFor(stmt.isNull(2), stmt.textView(2)));
    for (std::uint32_t term : test.foundTerms) {
        found.ids.push_back(id);
        found.codes.push_back(term << 2 | (test.whereFound[term] & 3u));
        found.pairs.push_back(pair);
        test.whereFound[term] = 0;
    }
}

// One pass over the lines: every term looked for in both descriptions at
// once; the cells of a line with a term kept for its rows.
Status scanLines(ADFanalyse& engine, sqlite::Database& db, const std::vector<std::string>& terms,
    TermProgress* progress, FoundLines& found)
{
    analysis::TermMatcher matcher(terms, analysis::TermMatcher::Mode::Like);
    std::vector<std::uint8_t> whereFound(terms.size(), 0);
    std::vector<std::uint32_t> foundTerms;
    const std::string sql = detailLinesSql();
    TermShown shown(progress, terms);
    LineTest test { matcher, whereFound, foundTerms, progress, shown };
    if (sqlite3_create_function_v2(db.handle(), "tallyrin_line_has_term", 3, SQLITE_UTF8 | SQLITE_DIRECTONLY, &test,
            lineHasTerm, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return statementError(Error::make(ErrorKind::Io, sqlite3_errmsg(db.handle())), db, sql, false);
    startProgress(db, progress, terms);
    auto stmt = db.prepare(sql);
    if (!stmt)
        return statementError(stmt.error(), db, sql, engine.cancelled());
    {
        CancelWatch watch(engine, db);
        std::int64_t lines = 0;
        while (stmt->step()) {
            if (++lines % kProgressLines == 0 && engine.cancelled())
                break;
            keepLine(*stmt, test, found);
        }
    }
    if (engine.cancelled())
        return Error::cancelled();
    if (!stmt->ok())
        return statementError(stmt->error(), db, sql, false);
    if (progress)
        progress->context.current.store(progress->context.total.load(), std::memory_order_relaxed);
    return Status::success();
}

// The rank of each pair of date and journal in "ORDER BY trDt, jrnID".
std::vector<std::uint32_t> pairRanks(const FoundLines& found)
{
    const std::vector<std::uint32_t> dateRank = found.dates.ranks(), journalRank = found.journals.ranks();
    std::vector<std::uint64_t> byRank(found.pairTexts.size()); // date rank, journal rank, pair
    for (std::size_t k = 0; k < byRank.size(); ++k) {
        const auto [date, journal] = found.pairTexts[k];
        byRank[k] = (std::uint64_t { dateRank[date] } << 22 | journalRank[journal]) << 22 | k;
    }
    const bool packed = byRank.size() < (1u << 20);
    if (packed) {
        std::sort(byRank.begin(), byRank.end());
    } else { // too many to pack: compared one by one
        for (std::size_t k = 0; k < byRank.size(); ++k)
            byRank[k] = k;
        std::sort(byRank.begin(), byRank.end(), [&](std::uint64_t a, std::uint64_t b) {
            const auto &pa = found.pairTexts[a], &pb = found.pairTexts[b];
            return std::pair { dateRank[pa.first], journalRank[pa.second] }
            < std::pair { dateRank[pb.first], journalRank[pb.second] };
        });
    }
    std::vector<std::uint32_t> rank(byRank.size());
    for (std::size_t r = 0; r < byRank.size(); ++r)
        rank[byRank[r] & (packed ? (1u << 22) - 1 : ~std::uint64_t { 0 })] = static_cast<std::uint32_t>(r);
    return rank;
}

unsigned bitsFor(std::uint64_t most)
{
    unsigned bits = 0;
    while (bits < 64 && (most >> bits) != 0)
        ++bits;
    return bits;
}

// The rows in the order of the result: by term, within a term by "ORDER BY
// trDt, jrnID" (null first) of their lines, equal ones in the order read,
// which is that of their row ids. Where they fit, term, pair rank, row id
// and where it was found are packed into one integer a row, in place of the
// row id, and sorted there: no row is copied.
void orderRows(FoundLines& found, std::size_t terms)
{
    const std::vector<std::uint32_t> rank = pairRanks(found);
    detail::GrowingBlock<std::int64_t>& ids = found.ids;
    detail::GrowingBlock<TermHit>& codes = found.codes;
    const std::size_t n = ids.size();
    std::int64_t least = 0, most = 0;
    for (std::size_t i = 0; i < n; ++i) {
        least = std::min(least, ids[i]);
        most = std::max(most, ids[i]);
    }
    const unsigned idBits = bitsFor(static_cast<std::uint64_t>(most)), rankBits = bitsFor(rank.size());
    const unsigned termBits = bitsFor(terms);
    if (least >= 0 && idBits + rankBits + termBits + 2 <= 64) {
        const unsigned idShift = 2, rankShift = idShift + idBits, termShift = rankShift + rankBits;
        auto* keys = reinterpret_cast<std::uint64_t*>(ids.data());
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = std::uint64_t { codes[i] >> 2 } << termShift | std::uint64_t { rank[found.pairs[i]] } << rankShift
                | static_cast<std::uint64_t>(ids[i]) << idShift | (codes[i] & 3u);
        found.pairs = {};
        std::sort(keys, keys + n);
        const std::uint64_t idMask = idBits == 64 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << idBits) - 1;
        for (std::size_t i = 0; i < n; ++i) {
            codes[i] = static_cast<TermHit>(keys[i] >> termShift << 2 | (keys[i] & 3u));
            ids[i] = static_cast<std::int64_t>(keys[i] >> idShift & idMask);
        }
        return;
    }
    // Row ids too large to pack: an order of the rows, compared one by one.
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::tuple { codes[a] >> 2, rank[found.pairs[a]], ids[a] }
        < std::tuple { codes[b] >> 2, rank[found.pairs[b]], ids[b] };
    });
    detail::GrowingBlock<std::int64_t> orderedIds;
    detail::GrowingBlock<TermHit> orderedCodes;
    orderedIds.reserve(n);
    orderedCodes.reserve(n);
    for (const std::uint32_t i : order) {
        orderedIds.push_back(ids[i]);
        orderedCodes.push_back(codes[i]);
    }
    ids = std::move(orderedIds);
    codes = std::move(orderedCodes);
}

// A row for each hit: the term and where it was found, told by the row's
// code, and the line it was found in, whose cells `reader` reads when they
// are asked for. Against the texts of the two held as cells that repeat
// each other's bytes: 12 instead of 24 bytes a row.
Dataset detailRows(FoundLines rows, const std::vector<std::string>& terms, std::shared_ptr<LineReader> reader)
{
    std::vector<LineCells::CodedColumn> coded(2);
    coded[0].head = { std::string(kOwnHeads[0].first), typeOf(kOwnHeads[0].second) };
    coded[0].texts = terms;
    coded[0].shift = 2;
    coded[0].mask = 0x3FFFFFFF;
    coded[1].head = { std::string(kOwnHeads[1].first), typeOf(kOwnHeads[1].second) };
    coded[1].texts = { "", "Trdesc", "desc", "BEIDE" };
    coded[1].mask = 3;
    std::vector<LineCells::Head> heads;
    for (const auto& [name, letter] : kLineHeads)
        heads.push_back({ std::string(name), typeOf(letter) });
    auto lines = std::make_shared<const LineCells>(
        std::move(coded), std::move(heads), std::move(reader), std::move(rows.ids), std::move(rows.codes));
    lines->readAhead(LineCells::kFirstRows);
    return Dataset::ofLines(std::move(lines));
}

} // namespace

AnalysisResult ADFanalyse::DSzoektermdetailsFIN(TermProgress* progress)
{
    auto db = connect();
    if (!db)
        return workingDatabaseError(db.error());
    AnalysisOutput out;
    Dataset& table = *out.table;
    addDetailHeads(table);
    const std::vector<std::string> terms = sortedTerms(sZoektermen);
    if (terms.empty())
        return out;
    // The reader sees the database before the lines are found in it.
    const std::string cellsSql = detailCellsSql();
    auto reader = analysis::SqlLineReader::open(db->path(), cellsSql, registerDetailAmount);
    if (!reader)
        return statementError(reader.error(), *db, cellsSql, cancelled());
    FoundLines found;
    if (Status s = scanLines(*this, *db, terms, progress, found); !s)
        return s.error();
    orderRows(found, terms.size());
    if (cancelled())
        return Error::cancelled();
    if (progress && !found.codes.empty()) // the term of the last row, as the rows are listed
        progress->term.set(terms[found.codes[found.codes.size() - 1] >> 2]);
    table = detailRows(std::move(found), terms, std::move(*reader));
    return out;
}

} // namespace tallyrin
