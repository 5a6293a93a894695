#include "analysis/search_terms.h"

#include "analysis/analysis_engine.h"
#include "analysis/number_text.h"
#include "analysis/risk_classification.h"

#include <algorithm>

namespace tallyrin {

namespace analysis {

    void foldAsciiInto(std::string& out, std::string_view text)
    {
        for (char c : text)
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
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
        auto advance = [&text](std::size_t at) { return std::min(text.size(), at + charLength(static_cast<unsigned char>(text[at]))); };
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

} // namespace analysis

namespace {

    constexpr std::int64_t kProgressLines = 4096;
    // Bound terms per detail statement, well under SQLite's parameter limit.
    constexpr std::size_t kTermsPerStatement = 500;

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
            return Error::make(ErrorKind::Cancelled, "Geannuleerd");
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
    auto terms = analysis::loadActiveSearchTerms(settingsFile, settingsKey);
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

    std::vector<analysis::ContainsLike> matchers;
    matchers.reserve(sZoektermen.size());
    for (const std::string& term : sZoektermen)
        matchers.emplace_back(term);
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
    std::string trdesc, desc;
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
            const bool hasTrdesc = !stmt->isNull(1), hasDesc = !stmt->isNull(2);
            trdesc.clear();
            desc.clear();
            if (hasTrdesc)
                analysis::foldAsciiInto(trdesc, stmt->textView(1));
            if (hasDesc)
                analysis::foldAsciiInto(desc, stmt->textView(2));
            for (std::size_t i = 0; i < matchers.size(); ++i) {
                if (hasTrdesc && matchers[i](trdesc))
                    ++inTrdesc[i];
                if (hasDesc && matchers[i](desc))
                    ++inDesc[i];
            }
        }
    }
    if (cancelled())
        return Error::make(ErrorKind::Cancelled, "Geannuleerd");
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
        { "Debet", 'R' }, { "Credit", 'R' }, { "Saldo", 'R' }, { "vatID", 'C' }, { "Trdesc", 'S' },
        { "effDate", 'D' }, { "custSupID", 'C' }, { "docRef", 'C' }, { "desc", 'S' }, { "sourceID", 'C' },
        { "userID", 'C' }, { "companyIdent", 'C' }, { "fiscalYear", 'C' } };
    for (const auto& [name, letter] : columns)
        table.AddHead(name, Dataset::typeFromLetter(std::string_view(&letter, 1)));

    // Terms in byte order, so the batches follow one another in the order of
    // the whole list.
    std::vector<std::string> terms = sZoektermen;
    std::sort(terms.begin(), terms.end());
    if (progress) {
        progress->context.current.store(0, std::memory_order_relaxed);
        progress->context.total.store(static_cast<std::int64_t>(terms.size()), std::memory_order_relaxed);
    }
    std::int64_t done = 0;
    for (std::size_t first = 0; first < terms.size(); first += kTermsPerStatement) {
        const std::size_t count = std::min(kTermsPerStatement, terms.size() - first);
        std::string values;
        for (std::size_t i = 0; i < count; ++i)
            values += i ? ",(?)" : "(?)";
        const std::string sql = "WITH Terms(term) AS (VALUES " + values
            + ") SELECT t.term AS Zoekterm, CASE WHEN (tr.Trdesc LIKE '%' || t.term || '%') AND (tr.desc LIKE '%' || "
              "t.term || '%') THEN 'BEIDE' WHEN (tr.Trdesc LIKE '%' || t.term || '%') THEN 'Trdesc' ELSE 'desc' END "
              "AS MatchIn, tr.jrnID, CAST(COALESCE(tr.periodNumber, 0) AS INTEGER), tr.trDt, tr.Trnr, tr.accID, "
              "gb.accDesc, CASE WHEN tr.amntTp='D' THEN tr.amnt ELSE 0 END AS Debet, CASE WHEN tr.amntTp='C' THEN "
              "tr.amnt ELSE 0 END AS Credit, CASE WHEN tr.amntTp='D' THEN tr.amnt ELSE tr.amnt * -1 END AS Saldo, "
              "tr.vatID, tr.Trdesc, tr.effDate, tr.custSupID, tr.docRef, tr.desc, tr.sourceID, tr.userID, "
              "tr.companyIdent, tr.fiscalYear FROM Terms t JOIN Transactieregels tr ON (tr.Trdesc LIKE '%' || "
              "t.term || '%' OR tr.desc LIKE '%' || t.term || '%') JOIN Grootboek gb ON gb.accID = tr.accID AND "
              "gb.companyIdent IS tr.companyIdent AND gb.fiscalYear IS tr.fiscalYear ORDER BY t.term, tr.trDt, "
              "tr.jrnID";
        auto stmt = db->prepare(sql);
        if (!stmt)
            return statementError(stmt.error(), *db, sql, cancelled());
        for (std::size_t i = 0; i < count; ++i)
            stmt->bind(static_cast<int>(i + 1), terms[first + i]);
        CancelWatch watch(*this, *db);
        std::string lastTerm;
        while (stmt->step()) {
            for (int c = 0; c < 21; ++c) {
                if (c >= 8 && c <= 10)
                    table.appendCell(stmt->isNull(c) ? std::string() : analysis::plainNumber(stmt->real(c)));
                else
                    table.appendCell(stmt->textView(c));
            }
            if (progress && stmt->textView(0) != lastTerm) {
                lastTerm = std::string(stmt->textView(0));
                progress->term.set(lastTerm);
                ++done;
                progress->context.current.store(done, std::memory_order_relaxed);
            }
        }
        if (cancelled())
            return Error::make(ErrorKind::Cancelled, "Geannuleerd");
        if (!stmt->ok())
            return statementError(stmt->error(), *db, sql, false);
    }
    table.setRowcount(table.storedCells() / table.colcount());
    if (progress)
        progress->context.current.store(static_cast<std::int64_t>(terms.size()), std::memory_order_relaxed);
    return out;
}

} // namespace tallyrin
