#include "analysis/search_terms.h"

#include "analysis/analysis_engine.h"
#include "analysis/number_text.h"
#include "analysis/risk_classification.h"
#include "core/amount_rule.h"

#include <algorithm>

namespace tallyrin {

namespace analysis {

void foldAsciiInto(std::string& out, std::string_view text)
{
    for (char c : text)
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

namespace {
// Simple case folding of the two-byte characters handled.
char32_t foldCodePoint(char32_t c)
{
    if (c == 0xB5)
        return 0x3BC; // micro sign: mu
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c % 2 ? c + 1 : c;
    switch (c) {
    case 0x178:
        return 0xFF;
    case 0x17F:
        return U's';
    case 0x386:
        return 0x3AC;
    case 0x388:
    case 0x389:
    case 0x38A:
        return c + 0x25;
    case 0x38C:
        return 0x3CC;
    case 0x38E:
    case 0x38F:
        return c + 0x3F;
    case 0x3C2:
        return 0x3C3; // final sigma
    default:
        return c;
    }
}
} // namespace

void foldCaseInto(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : static_cast<char>(byte);
            continue;
        }
        // Every folded character is encoded in two bytes, lead C2 to D0.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0xC2 || byte > 0xD0 || (next & 0xC0) != 0x80) {
            out += static_cast<char>(byte);
            continue;
        }
        const char32_t folded = foldCodePoint(static_cast<char32_t>((byte & 0x1F) << 6 | (next & 0x3F)));
        if (folded < 0x80) {
            out += static_cast<char>(folded);
        } else {
            out += static_cast<char>(0xC0 | folded >> 6);
            out += static_cast<char>(0x80 | (folded & 0x3F));
        }
        ++i;
    }
}

ContainsLike::ContainsLike(std::string_view term)
{
    foldAsciiInto(m_term, term);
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
        if (mode == Mode::Literal)
            foldCaseInto(folded, term);
        else
            foldAsciiInto(folded, term);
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
    if (!m_haveFolded) {
        m_folded.clear();
        if (m_mode == Mode::Literal)
            foldCaseInto(m_folded, text);
        else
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
        progress->term.set(std::to_string(sZoektermen.size()) + " termen");
    }
    auto stmt = db->prepare(sql);
    if (!stmt)
        return statementError(stmt.error(), *db, sql, cancelled());
    std::int64_t lines = 0;
    {
        CancelWatch watch(*this, *db);
        while (stmt->step()) {
            if (++lines % kProgressLines == 0) {
                if (cancelled())
                    break;
                if (progress)
                    progress->context.current.store(stmt->int64(0), std::memory_order_relaxed);
            }
            // A NULL description contains no term.
            if (!stmt->isNull(1)) {
                matcher.newSet();
                matcher.scan(stmt->textView(1), [&](std::size_t term) { ++inTrdesc[term]; });
            }
            if (!stmt->isNull(2)) {
                matcher.newSet();
                matcher.scan(stmt->textView(2), [&](std::size_t term) { ++inDesc[term]; });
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

AnalysisResult ADFanalyse::DSzoektermdetailsFIN(TermProgress* progress)
{
    auto db = connect();
    if (!db)
        return workingDatabaseError(db.error());
    AnalysisOutput out;
    Dataset& table = *out.table;
    const std::pair<std::string_view, char> columns[] = { { "Zoekterm", 'S' }, { "MatchIn", 'C' }, { "jrnID", 'C' },
        { "periodNumber", 'C' }, { "trDt", 'D' }, { "Trnr", 'C' }, { "accID", 'C' }, { "accDesc", 'S' },
        { "Debet", 'R' }, { "Credit", 'R' }, { "Saldo", 'R' }, { "vatID", 'C' }, { "Trdesc", 'S' }, { "effDate", 'D' },
        { "custSupID", 'C' }, { "docRef", 'C' }, { "desc", 'S' }, { "sourceID", 'C' }, { "userID", 'C' },
        { "companyIdent", 'C' }, { "fiscalYear", 'C' } };
    for (const auto& [name, letter] : columns)
        table.AddHead(name, Dataset::typeFromLetter(std::string_view(&letter, 1)));

    // Terms in byte order, the order of the result.
    std::vector<std::string> terms = sZoektermen;
    std::sort(terms.begin(), terms.end());
    if (progress) {
        progress->context.current.store(0, std::memory_order_relaxed);
        progress->context.total.store(static_cast<std::int64_t>(terms.size()), std::memory_order_relaxed);
    }
    // One term per run of the statement, so that the count and the term shown
    // move while the lines are searched.
    const std::string sql
        = "WITH Terms(term) AS (VALUES (?)) SELECT t.term AS Zoekterm, CASE WHEN (tr.Trdesc "
          "LIKE '%' || t.term || '%') AND (tr.desc LIKE '%' || t.term || '%') THEN 'BEIDE' WHEN (tr.Trdesc LIKE '%' || "
          "t.term || '%') THEN 'Trdesc' ELSE 'desc' END "
          "AS MatchIn, tr.jrnID, CAST(COALESCE(tr.periodNumber, 0) AS INTEGER), tr.trDt, tr.Trnr, tr.accID, "
          "gb.accDesc, CASE WHEN tr.amntTp='D' THEN tr.amnt ELSE 0 END AS Debet, CASE WHEN tr.amntTp='C' THEN "
          "tr.amnt ELSE 0 END AS Credit, "
        + core::signedAmountSql("tr")
        + " AS Saldo, "
          "tr.vatID, tr.Trdesc, tr.effDate, tr.custSupID, tr.docRef, tr.desc, tr.sourceID, tr.userID, "
          "tr.companyIdent, tr.fiscalYear FROM Terms t JOIN Transactieregels tr ON (tr.Trdesc LIKE '%' || "
          "t.term || '%' OR tr.desc LIKE '%' || t.term || '%') LEFT JOIN Grootboek gb ON gb.accID = tr.accID "
          "AND gb.companyIdent = tr.companyIdent AND gb.fiscalYear = tr.fiscalYear ORDER BY tr.trDt, tr.jrnID";
    auto stmt = db->prepare(sql);
    if (!stmt)
        return statementError(stmt.error(), *db, sql, cancelled());
    CancelWatch watch(*this, *db);
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (progress) {
            progress->term.set(terms[i]);
            progress->context.current.store(static_cast<std::int64_t>(i), std::memory_order_relaxed);
        }
        stmt->reset();
        stmt->bind(1, terms[i]);
        while (stmt->step()) {
            for (int c = 0; c < 21; ++c) {
                if (c >= 8 && c <= 10)
                    table.appendCell(stmt->isNull(c) ? std::string() : analysis::plainNumber(stmt->real(c)));
                else
                    table.appendCell(stmt->textView(c));
            }
        }
        if (cancelled())
            return Error::cancelled();
        if (!stmt->ok())
            return statementError(stmt->error(), *db, sql, false);
    }
    table.setRowcount(table.storedCells() / table.colcount());
    if (progress)
        progress->context.current.store(static_cast<std::int64_t>(terms.size()), std::memory_order_relaxed);
    return out;
}

} // namespace tallyrin
