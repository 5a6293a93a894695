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
    const auto stopped = [&] { return cancelled() || (job && job->cancelRequested()); };
    CancelWatch watch(*this, *db);

    AnalysisOutput out;
    Dataset& table = *out.table;
    static constexpr std::array<std::pair<std::string_view, Dataset::Type>, 9> kHeads { {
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
    for (const auto& [head, type] : kHeads)
        table.AddHead(head, type);

    auto periods
        = readList(*db, "select DISTINCT loontijdvak.Prdnr from loontijdvak order by CAST(Prdnr as integer) ASC");
    if (!periods)
        return periods.error();
    std::unordered_map<std::string, std::int64_t> periodColumn; // the first column of a period text
    for (std::size_t i = 0; i < periods->size(); ++i) {
        table.AddHead((*periods)[i], Dataset::Mixed);
        periodColumn.emplace((*periods)[i], static_cast<std::int64_t>(10 + i));
    }
    table.AddHead("Totaal", Dataset::Mixed);
    const std::int64_t totalColumn = table.colcount();

    std::vector<Relationship> relationships;
    {
        auto stmt = db->prepare("select inkomstenverhoudingVast.Persnr, werknemer.SignNm, werknemer.Gebdat, "
                                "inkomstenverhoudingVast.inkVnr, inkomstenverhoudingVast.BrpOms from "
                                "inkomstenverhoudingVast inner join werknemer on "
                                "(werknemer.Persnr=inkomstenverhoudingVast.Persnr) ORDER by "
                                "inkomstenverhoudingVast.Persnr ASC");
        if (!stmt)
            return stopped() ? Error::cancelled() : statementError(stmt.error(), "inkomstenverhoudingen", file);
        while (stmt->step())
            relationships.push_back({ stmt->text(0), stmt->text(1), stmt->text(2), stmt->text(3), stmt->text(4) });
        if (!stmt->ok())
            return stopped() ? Error::cancelled() : statementError(stmt->error(), "inkomstenverhoudingen", file);
    }
    if (job) {
        job->total.store(static_cast<std::int64_t>(relationships.size()));
        job->current.store(0);
    }

    struct Prepared {
        std::string_view what;
        std::string_view sql;
        sqlite::Statement stmt;
    };
    std::array<Prepared, 5> queries { { { "variabele elementen", kVariable, {} }, { "looncomponenten", kOwnPeriod, {} },
        { "correcties", kCorrections, {} }, { "sv-dagen", kDays, {} }, { "premiegrondslagen", kPremiumBases, {} } } };
    for (Prepared& q : queries) {
        auto stmt = db->prepare(q.sql);
        if (!stmt)
            return stopped() ? Error::cancelled() : statementError(stmt.error(), q.what, file);
        q.stmt = std::move(*stmt);
    }
    Prepared& variable = queries[0];
    Prepared& ownPeriod = queries[1];
    Prepared& corrections = queries[2];
    Prepared& days = queries[3];
    Prepared& premiumBases = queries[4];

    analysis::PayrollExplanations explanations(resourcesFolder);
    std::set<std::string> unplaced; // period texts without a column
    std::int64_t row = 0;

    for (const Relationship& ir : relationships) {
        if (stopped())
            return Error::cancelled();
        const auto startRow = [&](std::string_view kind, std::string_view key, std::string_view explanation) {
            ++row;
            table.AddCell(ir.persnr, row, 1);
            table.AddCell(ir.signNm, row, 2);
            table.AddCell(ir.gebdat, row, 3);
            table.AddCell(ir.inkVnr, row, 4);
            table.AddCell(ir.brpOms, row, 5);
            table.AddCell(kind, row, 6);
            table.AddCell(key, row, 7);
            table.AddCell(explanation, row, 8);
        };
        // Writes a cell into the column of its period; a period without a
        // column is reported and its value counts in the total only.
        const auto place = [&](const std::string& period, std::string_view cell) {
            const auto found = periodColumn.find(period);
            if (found == periodColumn.end()) {
                unplaced.insert(period);
                return;
            }
            table.AddCell(cell, row, found->second);
        };

        // Rows grouped by the key of column 0 (case ignored); the period in
        // column 1, the value in column 2. letter: the cells' type; none: no total.
        enum class Group { Variable, Amounts };
        const auto fill
            = [&](Prepared& q, std::string_view kind, char letter, Group group, const std::string* paidIn) -> Status {
            sqlite::Statement& s = q.stmt;
            s.reset();
            s.bind(1, ir.persnr).bind(2, ir.inkVnr);
            if (paidIn)
                s.bind(3, *paidIn);
            bool open = false;
            std::string previous;
            double sum = 0;
            const auto writeTotal = [&] {
                table.AddCell(std::string(1, letter) + analysis::plainNumber(sum), row, totalColumn);
                sum = 0;
            };
            while (s.step()) {
                std::string key = s.text(0);
                if (!open || !equalsNoCase(key, previous)) {
                    if (open && group == Group::Amounts)
                        writeTotal();
                    std::string explanation;
                    if (&q == &variable)
                        explanation = explanations.explain(key, "**");
                    else if (&q == &premiumBases)
                        explanation = explanations.explain("IdGrPrLn", key);
                    else if (&q == &days)
                        explanation = "Aantal sv dagen";
                    else
                        explanation = s.text(1); // the component's description
                    startRow(kind, key, explanation);
                    if (paidIn)
                        table.AddCell(*paidIn, row, 9);
                    previous = std::move(key);
                    sum = 0;
                    open = true;
                }
                const int periodAt = (&q == &ownPeriod || &q == &corrections) ? 2 : 1;
                const int valueAt = periodAt + 1;
                place(s.text(periodAt), std::string(1, letter) + std::string(s.textView(valueAt)));
                sum += s.real(valueAt);
            }
            if (!s.ok())
                return stopped() ? Error::cancelled() : statementError(s.error(), q.what, file);
            if (open && group == Group::Amounts)
                writeTotal();
            s.reset();
            return {};
        };

        if (Status st = fill(variable, "VARD", 'S', Group::Variable, nullptr); !st)
            return st.error();
        if (Status st = fill(ownPeriod, "LNCP", 'R', Group::Amounts, nullptr); !st)
            return st.error();
        for (const std::string& paid : *periods) {
            if (Status st = fill(corrections, "LNCP", 'R', Group::Amounts, &paid); !st)
                return st.error();
        }
        if (Status st = fill(days, "SVDG", 'I', Group::Amounts, nullptr); !st)
            return st.error();
        if (Status st = fill(premiumBases, "PRGS", 'R', Group::Amounts, nullptr); !st)
            return st.error();
        if (job)
            job->current.fetch_add(1);
    }

    if (!unplaced.empty()) {
        std::string list;
        for (const std::string& p : unplaced)
            list += (list.empty() ? "" : ", ") + (p.empty() ? std::string("(leeg)") : p);
        out.sExtraInfo = "Periodes zonder eigen kolom (geen loontijdvak): " + list
            + ". Hun bedragen tellen alleen mee in het totaal van hun regel.";
    }
    return out;
}

} // namespace tallyrin
