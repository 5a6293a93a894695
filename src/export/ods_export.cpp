/*
 * Steps the joined transaction lines out of the working database, turns each into a row of 53
 * cells and packs the result as an OpenDocument file. Before any content is made, write() opens
 * the database, creates the content file, loads the relations and prepares the line statement. The
 * rows then pass through OdsContent into the deflating content file, which must be flushed and
 * closed before ODSwrite can pack it. The writer owns that file, so it stays on disk until the
 * package is done.
 */
#include "export/ods_export.h"

#include "core/amount_rule.h"
#include "core/job_context.h"
#include "core/utilities.h"
#include "export/export_run.h"
#include "export/line_query.h"
#include "export/relation_table.h"
#include "export/spreadsheet_writer.h"
#include "export/staged_output_file.h"
#include "export/xlsx_export.h"

#include <array>

namespace tallyrin::exports {

namespace {
// Names of this writer alone, apart from those of the writers it is built with.
namespace ods_export {

// The order has to match the cells of writeRow, which are placed by position alone: 21 lead
// columns, 3 amounts, the middle columns, 19 relation fields, then company and year. That leaves
// eight for kMiddleColumns to make 53.
const std::array<std::string, 53> kHeaderNames { "DagboekID", "DagboekNM", "DagboekST", "Periode", "TransNR", "TransOM",
    "TransDT", "Source", "UserID", "LijnNR", "GrootboekNR", "GrootboekNM", "GrootboekST", "GrootboekCL", "MutatieDT",
    "BoekstNR", "Kstplts", "ProjectCD", "ProductCD", "ProductQT", "RegelOM", "Debet", "Credit", "Saldo", "btwCD",
    "Valuta", "IBAN", "InvRef", "OrderRef", "ReceivingDocRef", "ShipDocRef", "RelatieNR", "RelatieST", "RelatieNM",
    "RelatieVAD", "RelatieVPC", "RelatieVPL", "RelatieVLD", "RelatiePAD", "RelatiePPC", "RelatiePPL", "RelatiePLD",
    "RelTelNR", "RelFaxNR", "RelMail", "Relwebsite", "Relcontact", "FiscNR", "KvKNR", "RelLIMdb", "RelLIMcr",
    "companyIdent", "fiscalYear" };

// The shared line statement and its columns.
using namespace line_query;

enum class Kind { Number, Date, Text };

struct Column {
    int source;
    Kind kind;
};

// Columns 1 to 21 of a row.
constexpr std::array<Column, 21> kOdsLeadColumns { { { cJrnID, Kind::Text }, { cJournalDesc, Kind::Text },
    { cJrnTp, Kind::Text }, { cPeriodNumber, Kind::Text }, { cTrnr, Kind::Text }, { cTrdesc, Kind::Text },
    { cTrDt, Kind::Date }, { cSourceID, Kind::Text }, { cUserID, Kind::Text }, { cNr, Kind::Text },
    { cAccID, Kind::Text }, { cAccDesc, Kind::Text }, { cAccTp, Kind::Text }, { cLeadCode, Kind::Text },
    { cEffDate, Kind::Date }, { cDocRef, Kind::Text }, { cCostID, Kind::Text }, { cProjID, Kind::Text },
    { cProdID, Kind::Text }, { cQntity, Kind::Number }, { cLineDesc, Kind::Text } } };

class OdsExport {
public:
    OdsExport(ExportRun& run, const ROZazude::WriteOptions& options, const SheetLimits& limits)
        : m_run(run)
        , m_decimalSeparator(options.decimalSeparator)
        , m_limits(limits)
    {
    }

    Status write()
    {
        m_run.phase("HEAD");
        if (Status s = m_run.openDatabase(); !s)
            return s;
        if (Status s = checkTargetFolder(m_run.target()); !s)
            return s;
        // What the file leaves out, named in the report.
        static constexpr NotCarried kLeadReference[] = { { "Grootboek", "leadReference" } };
        for (std::span<const NotCarried> list : { std::span<const NotCarried>(line_query::kJoinedLinesNotCarried),
                 std::span<const NotCarried>(kLeadReference),
                 std::span<const NotCarried>(line_query::kJoinedLinesGeneralNotCarried),
                 std::span<const NotCarried>(kNotCarriedByLineExports) }) {
            if (Status s = warnNotCarried(m_run, list, "ODS", "kolom"); !s)
                return s;
        }
        auto file = ContentFile::create(m_run.workFolder(), m_run.target().filename().string());
        if (!file)
            return file.error();
        m_file.emplace(std::move(file.value()));
        auto relations = loadRelationTable(m_run);
        if (!relations)
            return relations.error();
        m_relations = std::move(relations.value());

        // The sheets follow the exact number of rows only where that many may
        // not fit on one sheet.
        auto total = m_run.storedLineCount();
        if (total && *total >= m_limits.fillerBase) {
            const std::string countSql = "SELECT COUNT(*)" + std::string(kJoin);
            m_run.traceQuery(countSql);
            total = m_run.count(countSql);
        }
        if (!total)
            return total.error();
        m_run.setLineTotal(*total);
        const std::string sql = odsLineStatement();
        m_run.traceQuery(sql);
        auto lines = m_run.prepare(sql);
        if (!lines)
            return lines.error();
        // Cells are read by column position, so a statement with another number of columns is
        // refused before the head is written.
        if (lines->columnCount() != cColumnCount)
            return Error::make(ErrorKind::Database, "De opvraag van de regels heeft niet de verwachte kolommen.");

        OdsContent content(&*m_file, m_decimalSeparator);
        content.head();
        // One sheet while the rows fit; otherwise sheets of rowsPerSheet rows.
        const std::int64_t perSheet = *total < m_limits.fillerBase ? *total + 1 : m_limits.rowsPerSheet;
        std::int64_t sheet = 1;
        std::int64_t sheetRows = 0;
        content.startSheet(sheet);
        content.headerRow(kHeaderNames, false);
        m_run.phase("TRAN", *total);
        while (lines->step()) {
            // Tested before a row is written, so a further sheet starts only when there is a row
            // for it: at 999,999 rows per sheet, 1,999,998 lines give two full sheets and no empty
            // third. In the one-sheet case the bound is the total plus one, which that many lines
            // never reach.
            if (sheetRows == perSheet) {
                // With the default limits of WriteODS, header, data and filler rows add up to
                // 1,048,576: here 1 + 999,999 + 48,576.
                content.endSheet(m_limits.fillerBase - sheetRows);
                content.startSheet(++sheet);
                content.headerRow(kHeaderNames, false);
                sheetRows = 0;
            }
            writeRow(*lines, content);
            ++sheetRows;
            m_run.advance();
            // ContentFile drops all bytes after its first failure, so going on would step the
            // remaining lines for nothing.
            if (m_file->failureNumber() != 0)
                return m_file->status();
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        if (!lines->ok())
            return lines->error();
        m_otherSides.report(m_run, kOtherSideInCredit);
        m_run.settleTotal();
        content.endSheet(m_limits.fillerBase - sheetRows);
        content.tail();
        // OdsContent may still hold buffered text, so it is flushed before the file is closed.
        // Closing ends the deflate stream, and only then are the CRC-32 and size complete that the
        // package needs.
        if (Status s = content.flush(); !s)
            return s;
        if (Status s = m_file->close(); !s)
            return s;
        if (Status s = m_run.stopped(); !s)
            return s;

        // The package gets no dataset, only the finished content; its raw deflate stream goes in
        // without being compressed again.
        ODSwrite package;
        package.CONTENTinFILE = true;
        package.deflatedContent = &*m_file;
        package.fODSfileOUT = m_run.target();
        package.job = &m_run.job();
        package.workFolder = m_run.workFolder();
        return package.maakODSbestand();
    }

private:
    // An empty text gives an empty cell whatever the kind. As a Number, "12.5" becomes an amount
    // while "12.5 kg" stays a text, because the reading has to cover the whole text.
    void cell(OdsContent& content, Kind kind, std::string_view text)
    {
        if (text.empty()) {
            content.emptyCell();
            return;
        }
        switch (kind) {
        case Kind::Number:
            // A stored text that is no number stays that text.
            if (const NumberReading number = readNumber(text); number.whole)
                content.amountCell(number.value);
            else
                content.stringCell(text);
            break;
        case Kind::Date:
            // A text that cannot be read as a date becomes 1900-01-01, so the cell is still a date
            // cell.
            content.dateCell(readDate(text).value_or(CalendarDate { 1900, 1, 1 }));
            break;
        case Kind::Text:
            content.stringCell(text);
            break;
        }
    }

    void writeRow(const sqlite::Statement& row, OdsContent& content)
    {
        content.startRow();
        for (const Column& column : kOdsLeadColumns)
            cell(content, column.kind, row.textView(column.source));

        const std::string_view side = row.textView(cAmntTp);
        // A side that isDebitSide does not accept puts the amount under credit. An amount of
        // 125.50 gives 125.50 and 0.00 on the debit side, and 0.00 and 125.50 on any other.
        const bool debit = core::isDebitSide(side);
        const std::string_view amount = row.textView(cAmnt);
        m_otherSides.count(side, !row.isNull(cAmnt));
        // A line without an amount has no number on either side, nor a balance.
        const std::string_view zero = amount.empty() ? std::string_view() : std::string_view("0.00");
        cell(content, Kind::Number, debit ? amount : zero);
        cell(content, Kind::Number, debit ? zero : amount);
        // For an amount that is no number, such as "n/a", the debit or credit cell keeps the text
        // but the balance stays empty.
        if (amount.empty() || !readNumber(amount).whole)
            content.emptyCell();
        else
            content.amountCell(core::signedAmount(leadingNumber(amount), side));
        for (int column : kMiddleColumns)
            cell(content, Kind::Text, row.textView(column));

        const std::string_view company = row.textView(cCompanyIdent);
        const std::string_view year = row.textView(cFiscalYear);
        // Folds the key the same way as at loading, so letter case cannot keep a line from its
        // relation. m_key is a member so that its storage is reused from row to row.
        RelationTable::key(m_key, row.textView(cCustSupID), company, year);
        if (const std::string* fields = m_relations.find(m_key)) {
            // Fields 17 and 18, the two limits, go out as numbers. The others stay text, so a
            // telephone or tax number keeps its leading zeros.
            for (int i = 0; i < kRelationFields; ++i)
                cell(content, i >= 17 ? Kind::Number : Kind::Text, fields[i]);
        } else {
            // The 19 cells are still needed without a relation; otherwise company and year would
            // move left under the relation headings.
            for (int i = 0; i < kRelationFields; ++i)
                content.emptyCell();
        }
        cell(content, Kind::Text, company);
        cell(content, Kind::Text, year);
        content.endRow(static_cast<std::int64_t>(kHeaderNames.size()));
    }

    ExportRun& m_run;
    const char m_decimalSeparator;
    const SheetLimits m_limits;
    std::optional<ContentFile> m_file;
    RelationTable m_relations;
    std::string m_key;
    OtherSides m_otherSides;
};

} // namespace ods_export
} // namespace

std::string odsLineStatement()
{
    return line_query::statement();
}

Status WriteODS(ROZazude& engine, const ROZazude::WriteOptions& options, JobContext& job, const SheetLimits& limits)
{
    // The run is declared first and so outlives the writer, which holds a reference to it.
    // finish() receives the outcome of write(), success or failure.
    ExportRun run(engine, "95", job);
    ods_export::OdsExport writer(run, options, limits);
    return run.finish(writer.write());
}

void registerOdsWriter()
{
    ROZazude::registerWriter("95", [](ROZazude& engine, const ROZazude::WriteRequest& request, JobContext& job) {
        if (!request.options.openDocument)
            return WriteXLSX(engine, request.options, job);
        return WriteODS(engine, request.options, job);
    });
}

} // namespace tallyrin::exports
