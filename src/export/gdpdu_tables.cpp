/*
 * Writes the six table files of the GDPdU export and returns their descriptions in the order of
 * writing. Five tables follow one generic path, driven by the layouts in kTables; the transactions
 * have a path of their own, as their amounts are spread over three columns. In both, a record is
 * gathered in m_line with appendField() and sent to the file by writeLine(), which empties the
 * buffer for the next one. A file is committed only after its query has ended without error, so an
 * early return leaves it uncommitted.
 */
#include "export/gdpdu_tables.h"

#include "core/amount_rule.h"
#include "core/job_context.h"
#include "export/export_run.h"
#include "export/export_values.h"
#include "export/line_query.h"
#include "export/staged_output_file.h"

#include <array>
#include <thread>

namespace tallyrin::exports {

// Works byte by byte, which is sound for UTF-8, since the bytes of a multi-byte character are all
// above 127 and match none of the tests. Quotes are dropped and the rest is replaced one for one:
// 5" buis; zwart becomes 5 buis, zwart, and CR LF becomes two blanks.
std::string sCSVcleanDATA(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '"')
            continue;
        out += c == ';' ? ',' : (c == '\r' || c == '\n') ? ' ' : c;
    }
    return out;
}

namespace {
// Names of this writer alone, apart from those of the writers it is built with.
namespace gdpdu_tables {

// Appends the cleaned, quoted field (and ";" unless it is the last); whether
// cleaning changed the value. The description's text encapsulator has no
// escape and a record ends at a line break: CR and LF become blanks.
bool appendField(std::string& line, std::string_view value, bool last)
{
    // Same rules as sCSVcleanDATA, through which generalinfo.csv goes. A change to one belongs in
    // the other too, or the files of one package would clean their values differently.
    line += '"';
    bool changed = false;
    for (char c : value) {
        if (c == '"') {
            changed = true;
            continue;
        }
        const bool lineBreak = c == '\r' || c == '\n';
        changed |= c == ';' || lineBreak;
        line += c == ';' ? ',' : lineBreak ? ' ' : c;
    }
    line += '"';
    if (!last)
        line += ';';
    return changed;
}

constexpr std::string_view kCleanedReason
    = "bevat \", ;, CR of LF; zonder \", met , voor ; en een spatie voor CR en LF geschreven";

// The name serves three ends: the lookup in the query result, the header cell and the column name
// in index.xml. Renaming one here therefore also changes which database column is read.
struct ColumnLayout {
    std::string_view name;
    std::string_view description;
    std::string_view type;
};

// One table file, from query to description. The views and the span point at constants, so a
// layout may be copied freely.
struct TableLayout {
    std::string_view file;
    std::string_view title;
    std::string_view sql;
    std::string_view table; // named in a missing-column error
    std::string_view phase; // empty: the phase stays
    std::span<const ColumnLayout> columns;
};

constexpr std::array<ColumnLayout, 5> kAccountColumns { { { "accID", "Kontonummer", "S" },
    { "accDesc", "Kontenbezeichnung", "S" }, { "accTp", "B = Bilanzkonto / P = Erfolgskonto", "S" },
    { "leadCode", "", "S" }, { "leadDescription", "", "S" } } };

constexpr std::array<ColumnLayout, 11> kRelationColumns { { { "custSupID", "", "S" }, { "custSupName", "Name", "S" },
    { "custSupTp", "C = Kunde / S = Lieferant / B = beide", "S" }, { "contact", "Kontaktperson", "S" },
    { "telephone", "", "S" }, { "fax", "", "S" }, { "eMail", "", "S" }, { "website", "", "S" },
    { "commerceNr", "", "S" }, { "taxRegistrationCountry", "", "S" }, { "taxRegIdent", "", "S" } } };

// Shared by the postal and the street address file, which differ only in the ADRESsoort they
// select.
constexpr std::array<ColumnLayout, 9> kAddressColumns { { { "custSupID", "", "S" },
    { "streetname", "Strassenname", "S" }, { "number", "Hausnummer", "S" }, { "numberExtension", "", "S" },
    { "property", "Immobilie", "S" }, { "city", "Stadt", "S" }, { "postalCode", "PLZ", "S" }, { "region", "", "S" },
    { "country", "", "S" } } };

constexpr std::array<ColumnLayout, 5> kJournalColumns { { { "jrnID", "", "S" }, { "desc", "Tagebuchname", "S" },
    { "jrnTp", "Tagebuchart", "S" }, { "offsetAccID", "Gegenkonto", "S" }, { "bankAccNr", "Kontonummer", "S" } } };

// The order here is the order of the files in the package and of the tables in index.xml. IS NOT
// keeps addresses whose custSupID is NULL; with <> the comparison would yield NULL and drop them.
// The general table and the transactions are not listed, as they are made elsewhere.
constexpr std::array<TableLayout, 5> kTables { {
    { "chartsofaccounts.csv", "Chart of accounts (Kontenplan)", "SELECT * FROM Grootboek ORDER BY accID ASC",
        "Grootboek", "", kAccountColumns },
    { "relationstable.csv", "Kunden- und Lieferantenbeziehungstabelle", "SELECT * FROM Relaties WHERE CUSTstatus='C'",
        "Relaties", "RELA", kRelationColumns },
    { "postaladres.csv", "Postanschrifttabelle",
        "SELECT * FROM Adressen WHERE ADRESstatus = 'C' AND ADRESsoort = 'P' AND custSupID IS NOT '****'", "Adressen",
        "DAGB", kAddressColumns },
    { "streetadres.csv", "Strassenadressetabelle",
        "SELECT * FROM Adressen WHERE ADRESstatus = 'C' AND ADRESsoort = 'S' AND custSupID IS NOT '****'", "Adressen",
        "DAGB", kAddressColumns },
    { "journal.csv", "Buchungsjournaltabelle", "SELECT * FROM Dagboek", "Dagboek", "DAGB", kJournalColumns },
} };

using namespace line_query;

// The 33 columns of the transactions table and where each value comes from:
// a column of the line statement, or one of the three amount fields.
enum : int { kDebit = -1, kCredit = -2, kSigned = -3 };
// A source of zero or more is a position in the line statement. The amount fields are negative, so
// they cannot clash with a position in the switch of writeLines().
struct LineColumn {
    std::string_view name;
    std::string_view type;
    int source;
};
// The order is that of the fields in the file. The header, the records, the description and the
// counts of cleaned values all run over this one array, so a column added here appears in each of
// them.
constexpr std::array<LineColumn, 33> kLineColumns { {
    { "jrnID", "S", cJrnID },
    { "jrnIDdesc", "S", cJournalDesc },
    { "jrnTp", "S", cJrnTp },
    { "periodNumber", "S", cPeriodNumber },
    { "Trnr", "S", cTrnr },
    { "Trdesc", "S", cTrdesc },
    { "trDt", "D", cTrDt },
    { "sourceID", "S", cSourceID },
    { "userID", "S", cUserID },
    { "nr", "S", cNr },
    { "accID", "S", cAccID },
    { "accDesc", "S", cAccDesc },
    { "accTp", "S", cAccTp },
    { "leadCode", "S", cLeadCode },
    { "leadReference", "S", cLeadReference },
    { "effDate", "D", cEffDate },
    { "docRef", "S", cDocRef },
    { "costID", "S", cCostID },
    { "projID", "S", cProjID },
    { "prodID", "S", cProdID },
    { "qntity", "N", cQntity },
    { "TRANOMSCHR", "S", cLineDesc },
    { "Debit", "N", kDebit },
    { "Credit", "N", kCredit },
    { "Amnt", "N", kSigned },
    { "vatID", "S", cVatID },
    { "curCode", "S", cCurCode },
    { "bankAccNr", "S", cBankAccNr },
    { "InvRef", "S", cInvRef },
    { "OrderRef", "S", cOrderRef },
    { "ReceivingDocRef", "S", cReceivingDocRef },
    { "ShipDocRef", "S", cShipDocRef },
    { "custSupID", "S", cCustSupID },
} };

void useDecimalSymbol(std::string& out)
{
    if (const std::size_t dot = out.find('.'); dot != std::string::npos)
        out[dot] = kGdpduDecimalSymbol;
}

// A stored number with the decimal symbol.
void numberText(std::string& out, const sqlite::Statement& row, int column)
{
    out.clear();
    appendNumberOf(out, row, column);
    useDecimalSymbol(out);
}

// The line's signed amount; nothing without an amount.
void signedText(std::string& out, const sqlite::Statement& row, std::string_view side)
{
    // Cleared first, as the caller passes a buffer that still holds an earlier field; the early
    // return below then leaves an empty field, not an old value.
    out.clear();
    // No number, so no balance either.
    if (row.isEmpty(cAmnt) || isStoredText(row, cAmnt))
        return;
    appendDecimal(out, core::signedAmount(row.real(cAmnt), side));
    useDecimalSymbol(out);
}

// Serves one export: write() hands over the collected descriptions and leaves the writer without
// them. It holds the run by reference, so the run must outlive it.
class TableWriter {
public:
    TableWriter(ExportRun& run, const std::filesystem::path& folder)
        : m_run(run)
        , m_folder(folder)
    {
    }

    // The transactions go last, which makes them the sixth file and the sixth description. The
    // first table that fails ends the loop, and the descriptions gathered so far are not returned.
    Result<std::vector<GdpduTable>> write(std::chrono::milliseconds pause)
    {
        for (const TableLayout& layout : kTables)
            if (Status s = writeTable(layout); !s)
                return s.error();
        if (Status s = writeLines(pause); !s)
            return s.error();
        return std::move(m_tables);
    }

private:
    // Creates the file (beside its name until it is complete) and registers the description.
    Result<StagedOutputFile> open(std::string_view file, std::string_view title, std::vector<GdpduColumn> columns)
    {
        auto out = StagedOutputFile::create(m_folder / file);
        if (!out)
            return out.error();
        // The 2 tells the reader of index.xml that the data starts at the second record, after the
        // header line that both callers write first.
        m_tables.push_back({ std::string(file), std::string(title), 2, std::move(columns) });
        return out;
    }

    Status writeLine(StagedOutputFile& out)
    {
        // Ends the record and empties the buffer even when the write failed. m_line is thus empty
        // at the start of every record, on which the appendField() calls rely; clear() usually
        // keeps the memory, so long tables need few allocations.
        m_line += kGdpduLineEnd;
        Status s = out.write(m_line);
        m_line.clear();
        return s;
    }

    // Writes the header before the query runs, so a table without rows still gives a file with its
    // column names.
    Status writeTable(const TableLayout& layout)
    {
        std::vector<GdpduColumn> columns;
        for (const ColumnLayout& c : layout.columns)
            columns.push_back({ std::string(c.name), std::string(c.description), std::string(c.type) });
        auto out = open(layout.file, layout.title, std::move(columns));
        if (!out)
            return out.error();
        for (std::size_t i = 0; i < layout.columns.size(); ++i)
            appendField(m_line, layout.columns[i].name, i + 1 == layout.columns.size());
        if (Status s = writeLine(*out); !s)
            return s;
        m_run.traceQuery(std::string(layout.sql));
        auto rows = m_run.prepare(layout.sql);
        if (!rows)
            return rows.error();
        std::vector<std::string_view> names;
        for (const ColumnLayout& c : layout.columns)
            names.push_back(c.name);
        // The queries select *, so the position of a column depends on the database. Looking the
        // names up once gives (*index)[i] as the position of layout column i, and a missing column
        // ends the export before any row is written.
        auto index = ColumnIndex::of(*rows, layout.table, names.data(), names.size());
        if (!index)
            return index.error();
        if (!layout.phase.empty())
            m_run.phase(layout.phase);
        // Counts rows per column, not characters: three rows with a ; in city give one warning of
        // "3 rijen", however many each value held. The warnings wait until the rows have ended, as
        // the numbers are only known then.
        std::vector<std::int64_t> cleaned(layout.columns.size());
        while (rows->step()) {
            for (std::size_t i = 0; i < layout.columns.size(); ++i) {
                if (appendField(m_line, textOf(*rows, (*index)[i]), i + 1 == layout.columns.size()))
                    ++cleaned[i];
            }
            if (Status s = writeLine(*out); !s)
                return s;
            if (m_run.cancelRequested())
                return Error::cancelled();
        }
        // The loop also ends when step() fails. Without this check a table cut short would be
        // committed as complete.
        if (!rows->ok())
            return rows->error();
        for (std::size_t i = 0; i < layout.columns.size(); ++i) {
            if (cleaned[i] > 0)
                m_run.warnValue(layout.table, std::to_string(cleaned[i]) + " rijen", layout.columns[i].name, "",
                    std::string(kCleanedReason));
        }
        return out->commit();
    }

    // Sleeps in slices of at most 20 ms, so a cancel is noticed soon even in a long pause. The
    // last slice is shortened to the time left: with 30 ms to wait it sleeps about 20 and then 10.
    // A pause of zero returns at once.
    Status waitPause(std::chrono::milliseconds pause)
    {
        const auto until = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < until) {
            if (m_run.cancelRequested())
                return Error::cancelled();
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
        }
        return Status::success();
    }

    // One forward pass over the joined lines; the total counts every joined line.
    Status writeLines(std::chrono::milliseconds pause)
    {
        std::vector<GdpduColumn> columns;
        for (const LineColumn& c : kLineColumns)
            columns.push_back({ std::string(c.name), std::string(), std::string(c.type) });
        auto out = open("transactions.csv", "Buchungstransaktionen", std::move(columns));
        if (!out)
            return out.error();
        for (std::size_t i = 0; i < kLineColumns.size(); ++i)
            appendField(m_line, kLineColumns[i].name, i + 1 == kLineColumns.size());
        if (Status s = writeLine(*out); !s)
            return s;

        m_run.phase("SQL");
        if (Status s = waitPause(pause); !s)
            return s;
        // Counted after the pause and before the first record, so that the phase "TRAN" starts
        // with its total known.
        auto total = m_run.storedLineCount();
        if (!total)
            return total.error();
        m_run.setLineTotal(*total);
        m_run.phase("TRAN", *total);

        const std::string sql = gdpduLineStatement();
        m_run.traceQuery(sql);
        auto lines = m_run.prepare(sql);
        if (!lines)
            return lines.error();
        // The c... constants are fixed positions in the statement, not looked up by name as in
        // writeTable(). A different number of columns would mean that the fields below read the
        // wrong values.
        if (lines->columnCount() != cColumnCount)
            return Error::make(ErrorKind::Database, "De opvraag van de regels heeft niet de verwachte kolommen.");
        std::string amount;
        std::int64_t cleaned[kLineColumns.size()] = {};
        OtherSides otherSides;
        while (lines->step()) {
            // Kept apart from m_field, because qntity comes before Debit and Credit in
            // kLineColumns and overwrites m_field while the amount is still needed.
            numberText(amount, *lines, cAmnt);
            const std::string_view side = textOf(*lines, cAmntTp);
            // The amount goes to one side and `zero` to the other: a debit line has its amount
            // under Debit and 0,00 under Credit. Any side that is not debit falls under Credit;
            // otherSides keeps count for the report after the loop.
            const bool debit = core::isDebitSide(side);
            // A line without an amount has no number on either side.
            const std::string_view zero = lines->isEmpty(cAmnt) ? std::string_view() : std::string_view("0,00");
            otherSides.count(side, !lines->isNull(cAmnt));
            for (std::size_t i = 0; i < kLineColumns.size(); ++i) {
                const bool last = i + 1 == kLineColumns.size();
                switch (kLineColumns[i].source) {
                case kDebit:
                    appendField(m_line, debit ? std::string_view(amount) : zero, last);
                    break;
                case kCredit:
                    appendField(m_line, debit ? zero : std::string_view(amount), last);
                    break;
                case kSigned:
                    signedText(m_field, *lines, side);
                    appendField(m_line, m_field, last);
                    break;
                // Handled apart from the text columns because a stored number has to get the
                // decimal symbol first.
                case cQntity:
                    numberText(m_field, *lines, cQntity);
                    appendField(m_line, m_field, last);
                    break;
                default:
                    // Only the plain text columns are counted as cleaned; the number fields above
                    // ignore the result.
                    if (appendField(m_line, textOf(*lines, kLineColumns[i].source), last))
                        ++cleaned[i];
                }
            }
            if (Status s = writeLine(*out); !s)
                return s;
            // The line is counted once it has been written, and only then is the run asked whether
            // to stop, so a stop falls between two records.
            m_run.advance();
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        if (!lines->ok())
            return lines->error();
        for (std::size_t i = 0; i < kLineColumns.size(); ++i) {
            if (cleaned[i] > 0)
                m_run.warnValue("Transactieregels", std::to_string(cleaned[i]) + " regels", kLineColumns[i].name, "",
                    std::string(kCleanedReason));
        }
        otherSides.report(m_run, kOtherSideInCredit);
        m_run.settleTotal();
        return out->commit();
    }

    ExportRun& m_run;
    std::filesystem::path m_folder;
    std::vector<GdpduTable> m_tables;
    // The record being built; empty between records.
    std::string m_line;
    // Scratch for a single number field, rewritten for each use.
    std::string m_field;
};

} // namespace gdpdu_tables
} // namespace

Result<std::vector<GdpduTable>> writeGdpduTables(
    ExportRun& run, const std::filesystem::path& folder, std::chrono::milliseconds pause)
{
    return gdpdu_tables::TableWriter(run, folder).write(pause);
}

// The same statement that writeLines() steps, taken unchanged from line_query, so a caller outside
// the writer gets exactly the query of the export.
std::string gdpduLineStatement()
{
    return line_query::statement();
}

} // namespace tallyrin::exports
