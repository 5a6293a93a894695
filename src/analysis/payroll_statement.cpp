// The payroll statement: every income relationship's variable elements, wage
// components, corrections, social-insurance days and premium bases per period.

#include "analysis/analysis_engine.h"
#include "analysis/number_text.h"
#include "analysis/payroll_explanations.h"
#include "core/string_helpers.h"

#include <array>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tallyrin {

namespace {

Error statementError(const Error& cause, std::string_view what, const std::string& file)
{
    Error e = cause;
    e.kind = ErrorKind::Database;
    e.message = "Loondetails: " + std::string(what) + " niet te lezen: " + cause.message;
    if (e.file.empty())
        e.file = file;
    return e;
}

struct Relationship {
    std::string persnr;
    std::string signNm;
    std::string gebdat;
    std::string inkVnr;
    std::string brpOms;
};

// The lookups per income relationship, each on (Persnr, inkVnr[, Prdnr]).
constexpr std::array<std::string_view, 4> kIndexes {
    "CREATE INDEX IF NOT EXISTS idx_wknrLooncomponent_ink ON wknrLooncomponent (Persnr, inkVnr, Prdnr)",
    "CREATE INDEX IF NOT EXISTS idx_VariabelDetailElement_ink ON VariabelDetailElement (Persnr, inkVnr, Prdnr)",
    "CREATE INDEX IF NOT EXISTS idx_wknrGrondslagPremieloon_ink ON wknrGrondslagPremieloon (Persnr, inkVnr, Prdnr)",
    "CREATE INDEX IF NOT EXISTS idx_loontijdvak_ink ON loontijdvak (Persnr, inkVnr, Prdnr)",
};

constexpr std::string_view kVariable = "SELECT Element, Prdnr, Waarde FROM VariabelDetailElement "
                                       "WHERE Persnr = ? AND inkVnr = ? ORDER BY Element, CAST(Prdnr AS INTEGER)";
constexpr std::string_view kOwnPeriod
    = "SELECT w.IdLncmp, l.OmsLncmp, w.Prdnr, w.Bdr FROM wknrLooncomponent w INNER JOIN looncomponent l "
      "ON l.IdLncmp = w.IdLncmp WHERE w.Persnr = ? AND w.inkVnr = ? "
      "AND (w.LnOverPrdnr IS NULL OR w.LnOverPrdnr = '' OR w.LnOverPrdnr = w.Prdnr) ORDER BY w.IdLncmp";
constexpr std::string_view kCorrections
    = "SELECT w.IdLncmp, l.OmsLncmp, w.LnOverPrdnr, w.Bdr FROM wknrLooncomponent w INNER JOIN looncomponent l "
      "ON l.IdLncmp = w.IdLncmp WHERE w.Persnr = ? AND w.inkVnr = ? AND w.Prdnr = ? "
      "AND w.LnOverPrdnr IS NOT NULL AND w.LnOverPrdnr <> '' AND w.LnOverPrdnr <> w.Prdnr ORDER BY w.IdLncmp";
constexpr std::string_view kDays = "SELECT 'AantSV', Prdnr, AantSV FROM loontijdvak WHERE Persnr = ? AND inkVnr = ?";
constexpr std::string_view kPremiumBases
    = "SELECT IdGrPrLn, Prdnr, Bdr FROM wknrGrondslagPremieloon WHERE Persnr = ? AND inkVnr = ? ORDER BY IdGrPrLn";

// The heads of the columns before the periods'.
constexpr std::array<std::pair<std::string_view, Dataset::Type>, 9> kHeads { {
    { "Persnr", Dataset::Code },
    { "SignNm", Dataset::Code },
    { "Gebdat", Dataset::Date },
    { "inkVnr", Dataset::Code },
    { "BrpOms", Dataset::Code },
    { "Soort", Dataset::Code },
    { "Element", Dataset::Code },
    { "Uitleg", Dataset::Text },
    { "Corr in Periode", Dataset::Code },
} };

// The statement's columns of its periods and of their total.
struct PeriodColumns {
    std::unordered_map<std::string, std::int64_t> period; // the first column of a period text
    std::int64_t total = 0;
};

// The heads of the table: kHeads, a column per period, "Totaal".
PeriodColumns addHeads(Dataset& table, const std::vector<std::string>& periods)
{
    for (const auto& [head, type] : kHeads)
        table.AddHead(head, type);
    PeriodColumns columns;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        table.AddHead(periods[i], Dataset::Mixed);
        columns.period.emplace(periods[i], static_cast<std::int64_t>(10 + i));
    }
    table.AddHead("Totaal", Dataset::Mixed);
    columns.total = table.colcount();
    return columns;
}

// Whether the run stops: the engine or the job was cancelled.
bool stopped(const ADFanalyse& engine, const JobContext* job)
{
    return engine.cancelled() || (job && job->cancelRequested());
}

// The income relationships with their employee, by Persnr.
Result<std::vector<Relationship>> readRelationships(sqlite::Database& db)
{
    auto stmt = db.prepare("select inkomstenverhoudingVast.Persnr, werknemer.SignNm, werknemer.Gebdat, "
                           "inkomstenverhoudingVast.inkVnr, inkomstenverhoudingVast.BrpOms from "
                           "inkomstenverhoudingVast inner join werknemer on "
                           "(werknemer.Persnr=inkomstenverhoudingVast.Persnr) ORDER by "
                           "inkomstenverhoudingVast.Persnr ASC");
    if (!stmt)
        return stmt.error();
    std::vector<Relationship> relationships;
    while (stmt->step())
        relationships.push_back({ stmt->text(0), stmt->text(1), stmt->text(2), stmt->text(3), stmt->text(4) });
    if (!stmt->ok())
        return stmt->error();
    return relationships;
}

struct Prepared {
    std::string_view what;
    std::string_view sql;
    sqlite::Statement stmt;
};

// The queries of one income relationship, prepared once for all.
struct RelationshipQueries {
    Prepared variable { "variabele elementen", kVariable, {} };
    Prepared ownPeriod { "looncomponenten", kOwnPeriod, {} };
    Prepared corrections { "correcties", kCorrections, {} };
    Prepared days { "sv-dagen", kDays, {} };
    Prepared premiumBases { "premiegrondslagen", kPremiumBases, {} };

    std::array<Prepared*, 5> all() { return { &variable, &ownPeriod, &corrections, &days, &premiumBases }; }
};

// Writes the rows of the income relationships into the statement's table.
class StatementRows {
public:
    StatementRows(Dataset& table, const PeriodColumns& columns, RelationshipQueries& queries,
        analysis::PayrollExplanations& explanations, const ADFanalyse& engine, const JobContext* job,
        const std::string& file)
        : m_table(table)
        , m_columns(columns)
        , m_queries(queries)
        , m_explanations(explanations)
        , m_engine(engine)
        , m_job(job)
        , m_file(file)
    {
    }

    // The rows of `ir`: its variable elements, its components of their own
    // period, those paid in each of `periods` for another, its
    // social-insurance days and its premium bases.
    Status write(const Relationship& ir, const std::vector<std::string>& periods)
    {
        RelationshipQueries& q = m_queries;
        if (Status st = fill(ir, q.variable, "VARD", 'S', Group::Variable, nullptr); !st)
            return st.error();
        if (Status st = fill(ir, q.ownPeriod, "LNCP", 'R', Group::Amounts, nullptr); !st)
            return st.error();
        for (const std::string& paid : periods) {
            if (Status st = fill(ir, q.corrections, "LNCP", 'R', Group::Amounts, &paid); !st)
                return st.error();
        }
        if (Status st = fill(ir, q.days, "SVDG", 'I', Group::Amounts, nullptr); !st)
            return st.error();
        if (Status st = fill(ir, q.premiumBases, "PRGS", 'R', Group::Amounts, nullptr); !st)
            return st.error();
        return {};
    }
    // The period texts met without a column.
    const std::set<std::string>& unplaced() const { return m_unplaced; }

private:
    enum class Group { Variable, Amounts };

    void startRow(const Relationship& ir, std::string_view kind, std::string_view key, std::string_view explanation)
    {
        ++m_row;
        m_table.AddCell(ir.persnr, m_row, 1);
        m_table.AddCell(ir.signNm, m_row, 2);
        m_table.AddCell(ir.gebdat, m_row, 3);
        m_table.AddCell(ir.inkVnr, m_row, 4);
        m_table.AddCell(ir.brpOms, m_row, 5);
        m_table.AddCell(kind, m_row, 6);
        m_table.AddCell(key, m_row, 7);
        m_table.AddCell(explanation, m_row, 8);
    }
    // Writes a cell into the column of its period; a period without a
    // column is reported and its value counts in the total only.
    void place(const std::string& period, std::string_view cell)
    {
        const auto found = m_columns.period.find(period);
        if (found == m_columns.period.end()) {
            m_unplaced.insert(period);
            return;
        }
        m_table.AddCell(cell, m_row, found->second);
    }
    // The explanation of a row of `q` whose key is `key`.
    std::string explanationOf(const Prepared& q, const std::string& key)
    {
        if (&q == &m_queries.variable)
            return m_explanations.explain(key, "**");
        if (&q == &m_queries.premiumBases)
            return m_explanations.explain("IdGrPrLn", key);
        if (&q == &m_queries.days)
            return "Aantal sv dagen";
        return q.stmt.text(1); // the component's description
    }
    // Rows grouped by the key of column 0 (case ignored); the period in
    // column 1, the value in column 2. letter: the cells' type; Variable: no total.
    Status fill(
        const Relationship& ir, Prepared& q, std::string_view kind, char letter, Group group, const std::string* paidIn)
    {
        sqlite::Statement& s = q.stmt;
        s.reset();
        s.bind(1, ir.persnr).bind(2, ir.inkVnr);
        if (paidIn)
            s.bind(3, *paidIn);
        bool open = false;
        std::string previous;
        double sum = 0;
        const auto writeTotal = [&] {
            m_table.AddCell(std::string(1, letter) + analysis::plainNumber(sum), m_row, m_columns.total);
            sum = 0;
        };
        while (s.step()) {
            std::string key = s.text(0);
            if (!open || !equalsNoCase(key, previous)) {
                if (open && group == Group::Amounts)
                    writeTotal();
                startRow(ir, kind, key, explanationOf(q, key));
                if (paidIn)
                    m_table.AddCell(*paidIn, m_row, 9);
                previous = std::move(key);
                sum = 0;
                open = true;
            }
            const int periodAt = (&q == &m_queries.ownPeriod || &q == &m_queries.corrections) ? 2 : 1;
            const int valueAt = periodAt + 1;
            place(s.text(periodAt), std::string(1, letter) + std::string(s.textView(valueAt)));
            sum += s.real(valueAt);
        }
        if (!s.ok())
            return stopped(m_engine, m_job) ? Error::cancelled() : statementError(s.error(), q.what, m_file);
        if (open && group == Group::Amounts)
            writeTotal();
        s.reset();
        return {};
    }

    Dataset& m_table;
    const PeriodColumns& m_columns;
    RelationshipQueries& m_queries;
    analysis::PayrollExplanations& m_explanations;
    const ADFanalyse& m_engine;
    const JobContext* m_job;
    const std::string& m_file;
    std::set<std::string> m_unplaced;
    std::int64_t m_row = 0;
};

// The note on the periods without a column, or the empty text.
std::string unplacedNote(const std::set<std::string>& unplaced)
{
    if (unplaced.empty())
        return {};
    std::string list;
    for (const std::string& p : unplaced)
        list += (list.empty() ? "" : ", ") + (p.empty() ? std::string("(leeg)") : p);
    return "Periodes zonder eigen kolom (geen loontijdvak): " + list
        + ". Hun bedragen tellen alleen mee in het totaal van hun regel.";
}

} // namespace

AnalysisResult ADFanalyse::DSxasDetails(JobContext* job)
{
    auto db = connect();
    if (!db)
        return db.error();
    const std::string file = fDatabase.string();
    // A read-only database is read without them, only slower.
    for (std::string_view index : kIndexes)
        (void)db->exec(std::string(index));

    // A cancel of the job stops the running statement too.
    struct JobCancel {
        JobContext* job;
        ~JobCancel()
        {
            if (job)
                job->clearInterrupter();
        }
    } jobCancel { job };
    if (job)
        job->setInterrupter([this] { cancel(); });
    CancelWatch watch(*this, *db);

    AnalysisOutput out;
    Dataset& table = *out.table;
    auto periods
        = readList(*db, "select DISTINCT loontijdvak.Prdnr from loontijdvak order by CAST(Prdnr as integer) ASC");
    if (!periods)
        return periods.error();
    const PeriodColumns columns = addHeads(table, *periods);

    auto relationships = readRelationships(*db);
    if (!relationships)
        return stopped(*this, job) ? Error::cancelled()
                                   : statementError(relationships.error(), "inkomstenverhoudingen", file);
    if (job) {
        job->total.store(static_cast<std::int64_t>(relationships->size()));
        job->current.store(0);
    }

    RelationshipQueries queries;
    for (Prepared* q : queries.all()) {
        auto stmt = db->prepare(q->sql);
        if (!stmt)
            return stopped(*this, job) ? Error::cancelled() : statementError(stmt.error(), q->what, file);
        q->stmt = std::move(*stmt);
    }

    analysis::PayrollExplanations explanations(resourcesFolder);
    StatementRows rows(table, columns, queries, explanations, *this, job, file);
    for (const Relationship& ir : *relationships) {
        if (stopped(*this, job))
            return Error::cancelled();
        if (Status st = rows.write(ir, *periods); !st)
            return st.error();
        if (job)
            job->current.fetch_add(1);
    }
    out.sExtraInfo = unplacedNote(rows.unplaced());
    return out;
}

} // namespace tallyrin
