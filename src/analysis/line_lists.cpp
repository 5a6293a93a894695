#include "analysis/ledger_queries.h"
#include "analysis/search_terms.h"
#include "platform/sqlite.h"

#include <memory>

#include <sqlite3.h>

namespace tallyrin::analysis {

namespace {

using Clause = EntityYearFilter::Clause;
using LineIndex = ADFanalyse::LineIndex;

// jrnID … fiscalYear of a line with its account's description, as type 9 and
// the mapping selection show them; `t` and `g` are the aliases of the line and
// account tables.
std::string selectorColumns(std::string_view t, std::string_view g)
{
    const std::string l(t);
    return "SELECT " + l + ".rowid, " + l + ".jrnID, " + l + ".periodNumber, " + l + ".Trnr, " + l + ".trDt, " + l
        + ".accID, " + std::string(g) + ".accDesc, " + core::debitAmountSql(l) + " AS Debet, "
        + core::creditAmountSql(l) + " AS Credit, " + core::signedAmountSql(l) + " AS Saldo, " + l + ".vatID, " + l
        + ".Trdesc, " + l + ".effDate, " + l + ".custSupID, " + l + ".docRef, " + l + ".desc, " + l + ".sourceID, " + l
        + ".userID, " + l + ".companyIdent, " + l + ".fiscalYear";
}

constexpr std::string_view kSelectorLetters = "CCCDCSRRRCSDCCSCCCC";

// Each line once; the account text is empty where the line's entity and year
// have no row for its account.
constexpr std::string_view kFullAccountJoin = " FROM Transactieregels LEFT JOIN Grootboek "
                                              "ON (Transactieregels.accID=Grootboek.accID) "
                                              "AND (Transactieregels.companyIdent=Grootboek.companyIdent) "
                                              "AND (Transactieregels.fiscalYear=Grootboek.fiscalYear)";
// Only the lines whose entity and year have a row for their account.
constexpr std::string_view kLedgerAccountJoin = " FROM Transactieregels INNER JOIN Grootboek "
                                                "ON (Transactieregels.accID=Grootboek.accID) "
                                                "AND (Transactieregels.companyIdent=Grootboek.companyIdent) "
                                                "AND (Transactieregels.fiscalYear=Grootboek.fiscalYear)";

AnalysisQuery amountsByFirstDigit(const ADFanalyse& engine)
{
    AnalysisQuery q;
    q.sql = "SELECT amnt, COUNT(amnt) AS LinesCount FROM Transactieregels "
            "WHERE substr(CAST(ABS(amnt * 100) AS TEXT),1,1) = ?";
    q.params.emplace_back(std::to_string(engine.getal));
    q.add(engine.filterClause(Clause::And));
    q.sql += " GROUP BY amnt ORDER BY LinesCount DESC";
    q.letters = "SI";
    return q;
}

AnalysisQuery mappingSelection(const ADFanalyse& engine)
{
    AnalysisQuery q;
    // The trial balance leads (CROSS JOIN keeps it the outer loop): its few
    // rows of the mapping find their lines through the account index.
    q.sql = selectorColumns("t", "g")
        + " FROM Kolommenbalans k CROSS JOIN Transactieregels t ON t.accID = k.accID "
          "AND t.companyIdent = k.companyIdent AND t.fiscalYear = k.fiscalYear LEFT JOIN Grootboek g "
          "ON t.accID = g.accID AND t.companyIdent = g.companyIdent AND t.fiscalYear = g.fiscalYear";
    q.readLinesBy(selectorColumns("t", "g")
            + " FROM Transactieregels t LEFT JOIN Grootboek g "
              "ON t.accID = g.accID AND t.companyIdent = g.companyIdent AND t.fiscalYear = g.fiscalYear",
        "t");
    const SqlFilter filter = engine.filterClause(Clause::Where, "k");
    q.add(filter);
    q.sql += filter.empty() ? " WHERE " : " AND ";
    if (engine.sMappingnr == "[ONGEMAPT]") {
        q.sql += "(k.CUSTOMmap1 IS NULL OR TRIM(k.CUSTOMmap1) = '')";
    } else if (engine.sMappingnr == "[ONBEKEND]") {
        q.sql += "(k.CUSTOMmap1 IS NOT NULL AND TRIM(k.CUSTOMmap1) <> '' AND NOT EXISTS (SELECT 1 FROM alg.Mappings m "
                 "WHERE m.Mappinggroep='CasewareWP' AND m.Mappingnr = k.CUSTOMmap1))";
        q.attachSettings = true;
    } else {
        // The code is a prefix: "%" and "_" in it are its own characters.
        std::string prefix;
        for (char ch : engine.sMappingnr) {
            if (ch == '%' || ch == '_' || ch == '\\')
                prefix += '\\';
            prefix += ch;
        }
        q.sql += "k.CUSTOMmap1 LIKE ? ESCAPE '\\'";
        q.params.emplace_back(prefix + "%");
    }
    q.sql += " ORDER BY t.trDt, t.Trnr";
    q.letters = kSelectorLetters;
    q.rowTag = true;
    return q;
}

// The lines of one amount, relation, date condition or RGS code; each line
// once, with the account of its own entity and year.
AnalysisQuery linesBySelector(QueryInput& in)
{
    const ADFanalyse& e = in.engine;
    if (!e.sMappingnr.empty()) {
        // The lines of a mapping's few accounts are found through the index,
        // not by a scan of every line per code.
        in.engine.ensureLineIndex(in.db, LineIndex::Account);
        return mappingSelection(e);
    }
    AnalysisQuery q;
    // The lines of an RGS code are those the RGS statement sums for it: of an
    // account of their own entity and year whose code is exactly that code.
    const bool rgs = e.amnt.empty() && e.custSupID.empty() && e.dayofweek.empty() && !e.rgsCode.empty();
    const std::string selectFrom
        = selectorColumns("Transactieregels", "Grootboek") + std::string(rgs ? kLedgerAccountJoin : kFullAccountJoin);
    q.readLinesBy(selectFrom, "Transactieregels");
    q.sql = selectFrom + " WHERE ";
    if (!e.amnt.empty()) {
        in.engine.ensureLineIndex(in.db, LineIndex::Amount);
        q.sql += "Transactieregels.amnt = ?";
        q.params.emplace_back(e.amnt);
    } else if (!e.custSupID.empty()) {
        in.engine.ensureLineIndex(in.db, LineIndex::Relation);
        q.sql += "Transactieregels.custSupID = ?";
        q.params.emplace_back(e.custSupID);
    } else if (!e.dayofweek.empty()) {
        const std::string column = "Transactieregels." + std::string(e.dayofweek.columnName());
        q.sql += e.dayofweek.match == DayCondition::Match::Weekday ? "strftime('%w', " + column + ") = ?"
                                                                   : column + " = ?";
        q.params.emplace_back(e.dayofweek.value);
    } else if (rgs) {
        if (e.rgsCode == "E") {
            q.sql += "(Grootboek.leadReference IS NULL OR Grootboek.leadReference = '')";
        } else {
            q.sql += "Grootboek.leadReference = ?";
            q.params.emplace_back(e.rgsCode);
        }
    } else {
        return {};
    }
    q.add(e.filterClause(Clause::And));
    q.letters = kSelectorLetters;
    q.rowTag = true;
    return q;
}

AnalysisQuery journalLines(QueryInput& in)
{
    in.engine.ensureLineIndex(in.db, LineIndex::Journal);
    AnalysisQuery q;
    const std::string columns = "SELECT Transactieregels.rowid, Transactieregels.accID, "
                                "Transactieregels.periodNumber, Transactieregels.trDt, Transactieregels.Trnr, "
        + lineAmountColumns()
        + ", Transactieregels.vatID, Transactieregels.Trdesc, Transactieregels.effDate, Transactieregels.custSupID, "
          "Transactieregels.docRef, Transactieregels.desc, Transactieregels.sourceID, Transactieregels.userID, "
          "Transactieregels.companyIdent, Transactieregels.fiscalYear FROM Transactieregels";
    q.sql = columns + " WHERE Transactieregels.jrnID = ?";
    q.readLinesBy(columns, "Transactieregels");
    q.params.emplace_back(in.engine.jrnID);
    q.add(in.engine.filterClause(Clause::And));
    q.letters = "CCDCRRRCSDCCSCCCC";
    q.rowTag = true;
    return q;
}

// Whether the text holds the term of the connection's search-term list, by
// the matcher of the search-term overview (ICU case folding, "%" and "_").
void holdsSearchTerm(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0); // a NULL description contains no term
        return;
    }
    const auto* like = static_cast<const ContainsLike*>(sqlite3_user_data(context));
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string_view text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    thread_local std::string folded;
    folded.clear();
    if (isAscii(text))
        foldAsciiInto(folded, text);
    else
        foldCaseInto(folded, text);
    sqlite3_result_int(context, (*like)(folded) ? 1 : 0);
}

Status registerSearchTerm(sqlite::Database& db, const std::string& term)
{
    auto like = std::make_unique<ContainsLike>(term);
    const int code = sqlite3_create_function_v2(db.handle(), "tallyrin_holds_search_term", 1,
        SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, like.get(), holdsSearchTerm, nullptr, nullptr,
        [](void* p) { delete static_cast<ContainsLike*>(p); });
    like.release(); // SQLite owns it now, also when the call failed
    if (code == SQLITE_OK)
        return Status::success();
    Error error = Error::make(ErrorKind::Database, db.lastErrorMessage(), db.path());
    error.code = code;
    return error;
}

// Lines whose description holds the term; each line once. The term is matched
// as the search-term overview matches it, so the list shows the lines that
// overview counts.
Result<AnalysisQuery> searchTermLines(QueryInput& in)
{
    const ADFanalyse& e = in.engine;
    if (e.Zoekterm.empty())
        return AnalysisQuery {};
    if (Status s = registerSearchTerm(in.db, e.Zoekterm); !s)
        return s.error();
    AnalysisQuery q;
    const std::string columns = "SELECT Transactieregels.rowid, Transactieregels.jrnID, "
                                "Transactieregels.periodNumber, Transactieregels.trDt, Transactieregels.Trnr, "
                                "Transactieregels.accID, Grootboek.accDesc, "
        + lineAmountColumns()
        + ", Transactieregels.vatID, Transactieregels.Trdesc, Transactieregels.effDate, Transactieregels.custSupID, "
          "Transactieregels.docRef, Transactieregels.desc, Transactieregels.sourceID, Transactieregels.userID, "
          "Transactieregels.companyIdent, Transactieregels.fiscalYear"
        + std::string(kFullAccountJoin);
    q.sql = columns
        + " WHERE (tallyrin_holds_search_term(Transactieregels.Trdesc) "
          "OR tallyrin_holds_search_term(Transactieregels.desc))";
    q.readLinesBy(columns, "Transactieregels");
    q.add(e.filterClause(Clause::And));
    q.letters = "CCDCCSRRRCSDCCSCCCC";
    q.rowTag = true;
    return q;
}

// The lines a trial-balance row counts, and no others: a line is in the trial
// balance only where its own entity and year have a ledger row for its
// account, so this list joins the ledger the same way (inner, on the full
// key) and its Saldo sums to the row's Saldo.
AnalysisQuery accountsLines(QueryInput& in)
{
    in.engine.ensureLineIndex(in.db, LineIndex::Account);
    std::vector<std::string> accounts;
    std::string_view rest = in.engine.accID;
    while (true) {
        const auto bar = rest.find('|');
        accounts.emplace_back(rest.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    AnalysisQuery q;
    const std::string columns = "SELECT Transactieregels.rowid, Transactieregels.accID, Grootboek.accDesc, "
                                "Transactieregels.jrnID, Transactieregels.periodNumber, Transactieregels.trDt, "
                                "Transactieregels.Trnr, "
        + lineAmountColumns()
        + ", Transactieregels.vatID, Transactieregels.Trdesc, Transactieregels.effDate, Transactieregels.custSupID, "
          "Transactieregels.docRef, Transactieregels.desc, Transactieregels.sourceID, Transactieregels.userID, "
          "Transactieregels.companyIdent, Transactieregels.fiscalYear"
        + std::string(kLedgerAccountJoin);
    q.sql = columns + " WHERE Transactieregels.accID IN (" + sqlite::placeholders(accounts.size()) + ")";
    q.readLinesBy(columns, "Transactieregels");
    for (std::string& account : accounts)
        q.params.emplace_back(std::move(account));
    q.add(in.engine.filterClause(Clause::And));
    q.letters = "CCCCDCRRRCSDCCSCCCC";
    q.rowTag = true;
    return q;
}

} // namespace

Result<AnalysisQuery> lineListQuery(std::int64_t type, QueryInput& in)
{
    switch (type) {
    case 8:
        return amountsByFirstDigit(in.engine);
    case 9:
        return linesBySelector(in);
    case 13:
        return journalLines(in);
    case 20:
        return searchTermLines(in);
    case 25:
        return accountsLines(in);
    default:
        return unknownAnalysisType(type);
    }
}

} // namespace tallyrin::analysis
