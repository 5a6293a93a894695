/*
 * Writes the journal lines of the working database to one or more Excel workbooks, each with a
 * sheet of lines and a sheet of general data. WriteXLSX makes the run and the writer; write()
 * opens the database, prepares the line statement, loads relations and info rows into memory, and
 * then has writePart step that one statement from book to book. The row already read when a part
 * is full passes to the next part through the flag more. Cells are placed by counting columns, so
 * the header and source tables must keep the same order. Members record where the export stands,
 * and reported() turns them into the block of a failure.
 */
#include "export/xlsx_export.h"

#include "core/amount_rule.h"
#include "core/error_report.h"
#include "core/job_context.h"
#include "core/utilities.h"
#include "export/export_run.h"
#include "export/export_values.h"
#include "export/joined_line_notes.h"
#include "export/line_query.h"
#include "export/ods_content.h"
#include "export/relation_table.h"
#include "export/spreadsheet_writer.h"
#include "export/xlsx_text_limit.h"
#include "platform/xlsx_book.h"

#include <algorithm>
#include <array>
#include <thread>
#include <unordered_map>

namespace tallyrin::exports {

namespace {
// Names of this writer alone, apart from those of the writers it is built with.
namespace xlsx_export {

// The order is the order in which writeLine puts its cells: 0 to 21 from kXlsxLeadColumns, 22 to
// 24 the two sides and the balance, then the middle columns and relation fields up to 51, and last
// company, year and company name. A column added here needs its cell at the same place there.
constexpr std::array<std::string_view, 55> kHeaderNames { "DagboekID", "DagboekNM", "DagboekST", "Periode", "TransNR",
    "TransOM", "TransDT", "Source", "UserID", "LijnNR", "GrootboekNR", "GrootboekNM", "GrootboekST", "GrootboekCL",
    "GrootboekRGS", "MutatieDT", "BoekstNR", "Kstplts", "ProjectCD", "ProductCD", "ProductQT", "RegelOM", "Debet",
    "Credit", "Saldo", "btwCD", "Valuta", "IBAN", "InvRef", "OrderRef", "ReceivingDocRef", "ShipDocRef", "RelatieNR",
    "RelatieST", "RelatieNM", "RelatieVAD", "RelatieVPC", "RelatieVPL", "RelatieVLD", "RelatiePAD", "RelatiePPC",
    "RelatiePPL", "RelatiePLD", "RelTelNR", "RelFaxNR", "RelMail", "Relwebsite", "Relcontact", "FiscNR", "KvKNR",
    "RelLIMdb", "RelLIMcr", "companyIdent", "fiscalYear", "companyName" };

using namespace line_query;

// Decides how cell() writes a text that is not empty. Number falls back to a text cell when the
// text is no whole number reading, and Date falls back to 1 January 1900.
enum class Kind { Number, Date, Text };

// The place in the array is the column of the sheet; source is the column of the line statement it
// is read from.
struct Column {
    int source;
    Kind kind;
};

// Columns 0 to 21 of a row.
constexpr std::array<Column, 22> kXlsxLeadColumns { { { cJrnID, Kind::Text }, { cJournalDesc, Kind::Text },
    { cJrnTp, Kind::Text }, { cPeriodNumber, Kind::Text }, { cTrnr, Kind::Text }, { cTrdesc, Kind::Text },
    { cTrDt, Kind::Date }, { cSourceID, Kind::Text }, { cUserID, Kind::Text }, { cNr, Kind::Text },
    { cAccID, Kind::Text }, { cAccDesc, Kind::Text }, { cAccTp, Kind::Text }, { cLeadCode, Kind::Text },
    { cLeadReference, Kind::Text }, { cEffDate, Kind::Date }, { cDocRef, Kind::Text }, { cCostID, Kind::Text },
    { cProjID, Kind::Text }, { cProdID, Kind::Text }, { cQntity, Kind::Number }, { cLineDesc, Kind::Text } } };

// The fields of the general data, with whether a NULL still gives its row.
struct InfoField {
    std::string_view name;
    // When false, a NULL leaves the row out of the info sheet; an empty text that is not NULL
    // still gives one.
    bool always;
};
// companyName must stay first: loadInfo takes entry 0 as the name it stores for the lines' last
// column.
constexpr std::array<InfoField, 10> kInfoFields { { { "companyName", true }, { "startDate", false },
    { "endDate", false }, { "curCode", false }, { "dateCreated", false }, { "softwareDesc", false },
    { "softwareVersion", false }, { "ADFtype", false }, { "taxRegistrationCountry", false },
    { "taxRegIdent", true } } };
// Also names the column of a cut cell in the info sheet, so a row of m_info may not have more than
// these four cells.
constexpr std::array<std::string_view, 4> kInfoHead { "companyIdent", "fiscalYear", "Veld", "Info" };
// Both the column names looked up in Adressen and the tails of the labels: city becomes STREETcity
// or POSTALcity.
constexpr std::array<std::string_view, 8> kAddressFields { "streetname", "number", "numberExtension", "property",
    "city", "postalCode", "region", "country" };

// A row of the info sheet from row 4 on; an empty list is an empty row.
using InfoRow = std::vector<std::string>;

// Handles from one book's addFormat; writePart fills them again for each book before a cell is
// written.
struct Formats {
    xlsx::Format plain;
    xlsx::Format bold;
    xlsx::Format date;
    xlsx::Format amount;
};

// The NUL between the parts keeps pairs apart that would otherwise join to the same text: company
// 1 with year 23 and company 12 with year 3. loadInfo and writeLine must both build their keys
// here, or the company names are not found.
void keyOf(std::string& out, std::string_view company, std::string_view year)
{
    out.assign(company);
    out += '\0';
    out += year;
}

// Serves one export: write() is called once, and reported() after it when it failed, as it reads
// the members write() left behind.
class XlsxExport {
public:
    XlsxExport(ExportRun& run, const ROZazude::WriteOptions& options, std::chrono::milliseconds pause)
        : m_run(run)
        , m_split(xlsxSplitRows(options.splitRows))
        , m_pause(pause)
    {
    }

    Status write()
    {
        m_run.phase("HEAD");
        // The text amounts of the lines and their columns the book leaves
        // out are found in the pass over the lines, as the CSV writer does;
        // with the cells' number scope and row-file check (xlsx_book.cpp),
        // 500,000 lines 34.95 to 33.02 s, CPU 33.3 to 32.3 s (medians of
        // five pairs on two cores).
        if (Status s = m_run.openDatabase(true); !s)
            return s;
        // From here on a failure gets the export's own block; an earlier one goes back from
        // reported() unchanged.
        m_opened = true;
        // What the book leaves out, named in the report; the lines' columns after the loop.
        if (Status s = m_notes.start(m_run); !s)
            return s;
        static constexpr NotCarried kGeneral[] = { { "Algemeen", "RGSVersion" }, { "Algemeen", "Commercenr" } };
        for (std::span<const NotCarried> list :
            { std::span<const NotCarried>(kGeneral), std::span<const NotCarried>(kNotCarriedByLineExports) }) {
            if (Status s = warnNotCarried(m_run, list, "XLSX", "kolom"); !s)
                return s;
        }

        // The statement is built to suit the columns the lines table has, yet must still bring
        // kNotedColumnCount columns, which is checked below before a column is read by its number.
        const std::string sql
            = notedStatement([this](std::string_view column) { return m_run.linesHaveColumn(column); });
        m_run.traceQuery(sql);
        m_run.job().status.set(std::string("SQL"));
        if (Status s = pause(); !s)
            return s;
        // The parts follow the exact number of rows only where that many may
        // not fit in one.
        auto total = m_run.storedLineCount();
        // The stored count is enough for a single book. From the split size on it decides the
        // number of parts, so the joined rows themselves are counted.
        if (total && *total >= m_split) {
            const std::string countSql = "SELECT COUNT(*)" + std::string(kJoin);
            m_run.traceQuery(countSql);
            total = m_run.count(countSql);
        }
        if (!total)
            return total.error();
        m_run.traceQuery(sql);
        auto lines = m_run.prepare(sql);
        if (!lines)
            return lines.error();
        if (lines->columnCount() != kNotedColumnCount)
            return Error::make(ErrorKind::Database, "De opvraag van de regels heeft niet de verwachte kolommen.");

        auto relations = loadRelationTable(m_run);
        if (!relations)
            return relations.error();
        m_relations = std::move(relations.value());
        m_run.setLineTotal(*total);
        m_run.phase("TRAN", *total);

        if (Status s = loadInfo(); !s)
            return s;

        // Parts of split lines each; at exactly a multiple the last part has no lines.
        const bool numbered = *total >= m_split;
        // With a split of 100, 99 lines give one book under the target's own name, 250 give three
        // parts of 100, 100 and 50, and 200 give 200 / 100 + 1 = 3 parts, the third with only its
        // header row.
        const std::int64_t parts = numbered ? *total / m_split + 1 : 1;
        m_run.traceQuery(sql);
        // The first row is read before the first part, as writePart expects a current row whenever
        // more is true. A failed step also gives false here; writePart finds it with lines.ok().
        bool more = lines->step();
        for (std::int64_t part = 1; part <= parts; ++part) {
            const bool last = part == parts;
            const std::filesystem::path file = numbered ? splitPartPath(m_run.target(), part, ".XLSX") : m_run.target();
            if (Status s = writePart(file, last, *lines, more); !s)
                return s;
            // The last part is not counted, so a failure while writing it reports the numbered
            // parts saved before it.
            if (numbered && !last)
                ++m_partsSaved;
        }
        // The notes and side counts are gathered while the lines are written, so they can be
        // reported only after the last part.
        m_notes.report(m_run);
        m_otherSides.report(m_run, kOtherSideInCredit);
        m_run.settleTotal();
        if (!m_cut.empty())
            m_run.report(cutCellReport(m_cut));
        return m_run.stopped();
    }

    // A failure after the working database was opened, with the export's own
    // block: the last query, row and column, line total, split size and parts
    // saved, and the status word at the failure.
    Error reported(Error error) const
    {
        // A cancelled export is no failure to explain, so it keeps its plain error.
        if (!m_opened || error.kind == ErrorKind::Cancelled)
            return error;
        namespace rows = ErrorModule::rows;
        const JobContext& job = m_run.job();
        std::vector<std::string>& out = error.reportBlock;
        out.emplace_back(rows::kWriteExcel);
        out.emplace_back();
        out.push_back(std::string(rows::kSql) + m_run.lastQuery().value_or(std::string()));
        // The row is counted within the current part, not over the whole export, until writePart
        // sets it to the total for the last save.
        out.push_back(std::string(rows::kLineColumn) + std::to_string(m_row) + std::string(rows::kLineColumnSeparator)
            + std::to_string(m_column));
        out.push_back(std::string(rows::kTotalRows) + std::to_string(job.total.load()));
        out.push_back(std::string(rows::kSplit) + std::to_string(m_split) + std::string(rows::kSplitSeparator)
            + std::to_string(m_partsSaved));
        out.push_back(std::string(rows::kStatus) + job.status.get());
        out.emplace_back();
        out.push_back(error.message.empty() ? std::string(rows::kUnknownError) : error.message);
        out.emplace_back();
        out.emplace_back(rows::kDashes);
        return error;
    }

private:
    Status pause()
    {
        // Sleeps in steps of at most 20 ms so that a cancel is noticed soon: a pause of 50 ms
        // takes about 20, 20 and 10. A pause of zero returns at once without asking for a cancel.
        // The steady clock keeps changes of the system time out of the wait.
        const auto until = std::chrono::steady_clock::now() + m_pause;
        while (std::chrono::steady_clock::now() < until) {
            if (m_run.cancelRequested())
                return Error::cancelled();
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
        }
        return Status::success();
    }

    // The rows of the info sheet from row 4 on, and the company names.
    Status loadInfo()
    {
        const std::string algemeen = "SELECT * FROM Algemeen";
        m_run.traceQuery(algemeen);
        auto rows = m_run.prepare(algemeen);
        if (!rows)
            return rows.error();
        // The columns are found by name because SELECT * leaves their order to the table; a
        // negative index means the column is missing and ends the export before a row is read.
        std::array<int, kInfoFields.size()> fields {};
        for (std::size_t i = 0; i < kInfoFields.size(); ++i)
            fields[i] = rows->columnIndex(kInfoFields[i].name);
        const int companyColumn = rows->columnIndex("companyIdent");
        const int yearColumn = rows->columnIndex("fiscalYear");
        const int sourceColumn = rows->columnIndex("sourceFileName");
        for (int index : fields)
            if (index < 0)
                return Error::make(ErrorKind::Database, "De tabel Algemeen mist een kolom.");
        if (companyColumn < 0 || yearColumn < 0 || sourceColumn < 0)
            return Error::make(ErrorKind::Database, "De tabel Algemeen mist een kolom.");

        // Prepared once and run again for each row of Algemeen with that row's company.
        const std::string ownSql = "SELECT * FROM Adressen WHERE custSupID = '****' AND companyIdent IS ?";
        auto own = m_run.prepare(ownSql);
        if (!own)
            return own.error();
        const int kindColumn = own->columnIndex("ADRESsoort");
        std::array<int, kAddressFields.size()> addressColumns {};
        for (std::size_t i = 0; i < kAddressFields.size(); ++i)
            addressColumns[i] = own->columnIndex(kAddressFields[i]);
        for (int index : addressColumns)
            if (index < 0 || kindColumn < 0)
                return Error::make(ErrorKind::Database, "De tabel Adressen mist een kolom.");

        std::string key;
        while (rows->step()) {
            const std::string company(rows->textView(companyColumn));
            const std::string year(rows->textView(yearColumn));
            // Puts the row's company and year before the label and value, giving the four cells of
            // kInfoHead.
            const auto add = [&](std::string label, std::string_view value) {
                m_info.push_back({ company, year, std::move(label), std::string(value) });
            };
            for (std::size_t i = 0; i < kInfoFields.size(); ++i) {
                if (kInfoFields[i].always || !rows->isNull(fields[i]))
                    add(std::string(kInfoFields[i].name), rows->textView(fields[i]));
                if (i == 0) {
                    keyOf(key, company, year);
                    // The first name stored for a company and year stays; a later row with the
                    // same key does not replace it.
                    m_companyNames.try_emplace(key, rows->textView(fields[0]));
                }
            }
            m_run.traceQuery(ownSql);
            own->reset();
            own->bind(1, company);
            while (own->step()) {
                const std::string_view kind = own->textView(kindColumn);
                // Anything but S or s, an empty kind included, is labelled as a postal address.
                const std::string prefix = kind == "S" || kind == "s" ? "STREET" : "POSTAL";
                for (std::size_t i = 0; i < kAddressFields.size(); ++i) {
                    const std::string_view value = own->textView(addressColumns[i]);
                    if (!value.empty())
                        add(prefix + std::string(kAddressFields[i]), value);
                }
            }
            if (!own->ok())
                return own->error();
            // The loop goes on with the Algemeen statement, so that one is traced again as the
            // latest query.
            m_run.traceQuery(algemeen);
            if (!rows->isNull(sourceColumn))
                add("sourceFileName", rows->textView(sourceColumn));
            // An empty list writes no cells but still takes a row in writeInfo, which leaves a
            // blank line after each row of Algemeen.
            m_info.emplace_back();
            if (m_run.cancelRequested())
                return Error::cancelled();
        }
        if (!rows->ok())
            return rows->error();

        // Totals of the database being exported; a key missing or stored twice gives an empty value.
        const std::string genericSql = "SELECT info FROM Generiek WHERE veld = ?";
        m_run.traceQuery(genericSql);
        auto generic = m_run.prepare(genericSql);
        if (!generic)
            return generic.error();
        m_info.push_back({ "****", "****", "GENERIEK", "-----------" });
        for (std::string_view name : { "linescount", "totaldebit", "totalcredit" }) {
            generic->reset();
            generic->bind(1, name);
            std::string value;
            int found = 0;
            while (generic->step()) {
                // Counting goes on past the first row so that a key stored twice is told apart
                // from one stored once.
                if (++found == 1)
                    value = generic->textView(0);
            }
            if (!generic->ok())
                return generic->error();
            m_info.push_back({ "", "", std::string(name), found == 1 ? value : std::string() });
        }
        return Status::success();
    }

    // A text cell, made valid UTF-8 and cut to the cell limit; a cut is recorded.
    Status textCell(xlsx::Sheet& sheet, bool info, std::uint32_t row, std::uint16_t column, std::string_view text,
        xlsx::Format format)
    {
        // An empty text writes no cell at all, so the place stays blank without a format.
        if (text.empty())
            return Status::success();
        // Printable ASCII (with tab, LF and CR) is valid UTF-8 that XML allows: it needs no copy.
        const bool plain = std::all_of(text.begin(), text.end(),
            [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r'; });
        std::string valid;
        // The bytes of a letter such as é fail the test above whether char is signed or not, so
        // such a text goes this way. The repaired copy lives in valid, which must outlast the
        // views whole and kept.
        if (!plain)
            valid = ROZazude::dropXMLforbidden(ROZazude::MakeValidUTF8(text, false));
        const std::string_view whole = plain ? text : std::string_view(valid);
        const std::string_view kept = cutToXlsxLimit(whole);
        // Row and column count from 0 in the book and from 1 in the report: a cut in row 1, column
        // 5 of the lines is named as row 2, column 6, TransOM.
        if (kept.size() < whole.size())
            m_cut.add({ m_file, info ? "Auditfile info" : "Mutaties", std::int64_t { row } + 1,
                std::int64_t { column } + 1, std::string(info ? kInfoHead[column] : kHeaderNames[column]) });
        return sheet.writeString(row, column, kept, format);
    }

    // Row 0 holds the title, row 3 the headers, and m_info follows from row 4. The rows stay in
    // memory because each part gets the same sheet.
    Status writeInfo(xlsx::Sheet& sheet)
    {
        if (Status s = sheet.setColumnWidth(0, 2, 35.0); !s)
            return s;
        if (Status s = sheet.setColumnWidth(3, 3, 100.0); !s)
            return s;
        if (Status s = sheet.writeString(0, 0, "Auditfile info", m_formats.bold); !s)
            return s;
        for (std::uint16_t c = 0; c < kInfoHead.size(); ++c)
            if (Status s = sheet.writeString(3, c, kInfoHead[c], m_formats.bold); !s)
                return s;
        std::uint32_t row = 4;
        for (const InfoRow& cells : m_info) {
            for (std::uint16_t c = 0; c < cells.size(); ++c)
                if (Status s = textCell(sheet, true, row, c, cells[c], m_formats.plain); !s)
                    return s;
            ++row;
        }
        return Status::success();
    }

    // Writes and saves one book. On entry more tells whether lines stands on a row not yet
    // written; on a successful return it tells the same for the next part. Any error returns
    // before save().
    Status writePart(const std::filesystem::path& file, bool last, sqlite::Statement& lines, bool& more)
    {
        xlsx::Book::Options options;
        options.constantMemory = true;
        options.zip64 = true;
        options.workFolder = m_run.workFolder();
        auto book = xlsx::Book::create(file, options);
        if (!book)
            return book.error();
        m_file = file.filename().string();
        using Align = xlsx::FormatSpec::Align;
        // A format belongs to the book it was added to, so the handles of the part before may not
        // be used again.
        m_formats.plain = (*book)->addFormat({ Align::Left, false, 0, {} });
        m_formats.bold = (*book)->addFormat({ Align::Left, true, 0, {} });
        m_formats.date = (*book)->addFormat({ Align::Left, false, 0, "yyyy-mm-dd" });
        m_formats.amount = (*book)->addFormat({ Align::Right, false, 4, {} });

        xlsx::Sheet* info = nullptr;
        xlsx::Sheet* mutations = nullptr;
        for (int i = 0; i < 2; ++i) {
            // Swaps the order for the last part: with last false the info sheet is added first,
            // with last true the lines sheet. A single book is its own last part and so opens with
            // the lines.
            const bool isInfo = (i == 0) != last;
            auto sheet = (*book)->addSheet(isInfo ? "Auditfile info" : "Mutaties");
            if (!sheet)
                return sheet.error();
            (isInfo ? info : mutations) = *sheet;
        }
        mutations->showGridlines(true);
        if (Status s = writeInfo(*info); !s)
            return s;

        // The header row, also on a sheet without lines.
        if (Status s = mutations->setColumnWidth(1, 52, 14.0); !s)
            return s;
        for (std::uint16_t c = 0; c < kHeaderNames.size(); ++c)
            if (Status s = mutations->writeString(0, c, kHeaderNames[c], m_formats.bold); !s)
                return s;
        // Row 0 is the header, so row is both the number of lines written in this part and the
        // sheet row of the latest one.
        std::uint32_t row = 0;
        // What the loop runs besides the cells is locale-free.
        const xlsx::NumberScope numbers;
        while (more && (last || row < m_split)) {
            m_row = row + 1;
            ++row;
            m_notes.note(m_run, lines);
            if (Status s = writeLine(*mutations, row, lines); !s)
                return s;
            m_run.advance();
            if (Status s = m_run.stopped(); !s)
                return s;
            // Steps only after the row's cells are written, as the text views in writeLine belong
            // to the current row.
            more = lines.step();
        }
        // step() gives false both at the end and on a failure; without this test a broken read
        // would be saved as a complete book.
        if (!lines.ok())
            return lines.error();
        if (Status s = m_run.stopped(); !s)
            return s;
        // A failure in the save below is then reported with the total instead of the row within
        // this part.
        if (last)
            m_row = m_run.job().total.load();
        return (*book)->save();
    }

    Status cell(xlsx::Sheet& sheet, std::uint32_t row, std::uint16_t column, Kind kind, std::string_view text)
    {
        // Set before the test for empty text, so the column moves on in the failure block even
        // where no cell is written.
        m_column = std::int64_t { column } + 1;
        if (text.empty())
            return Status::success();
        switch (kind) {
        case Kind::Number:
            // A stored text that is no number stays that text.
            if (const NumberReading number = readNumber(text); number.whole)
                return sheet.writeNumber(row, column, number.value, m_formats.amount);
            // Leaves the switch for the text cell at the end, so an unreadable number such as n/a
            // stays visible in the plain format.
            break;
        case Kind::Date: {
            // Only a text that is present but does not read as a date becomes 1900-01-01; an empty
            // one has already returned as a blank cell.
            const CalendarDate date = readDate(text).value_or(CalendarDate { 1900, 1, 1 });
            return sheet.writeDate(row, column, date.year, date.month, date.day, m_formats.date);
        }
        case Kind::Text:
            break;
        }
        return textCell(sheet, false, row, column, text, m_formats.plain);
    }

    Status writeLine(xlsx::Sheet& sheet, std::uint32_t row, const sqlite::Statement& line)
    {
        std::uint16_t column = 0;
        // Raises the column for empty texts too, which keeps the later cells under their headers.
        // Each call must therefore stand in header order.
        const auto put = [&](Kind kind, std::string_view text) { return cell(sheet, row, column++, kind, text); };
        for (const Column& c : kXlsxLeadColumns)
            if (Status s = put(c.kind, line.textView(c.source)); !s)
                return s;

        const std::string_view side = line.textView(cAmntTp);
        const bool debit = core::isDebitSide(side);
        const std::string_view amount = line.textView(cAmnt);
        m_otherSides.count(side, !line.isNull(cAmnt));
        // A line without an amount has no number on either side, nor a balance.
        const std::string_view zero = amount.empty() ? std::string_view() : std::string_view("0.00");
        // An amount of 12.50 on the debit side gives 12.50 and 0.00, and on any other side 0.00
        // and 12.50. An amount that is no number stands as text on its side, with 0.00 opposite.
        if (Status s = put(Kind::Number, debit ? amount : zero); !s)
            return s;
        if (Status s = put(Kind::Number, debit ? zero : amount); !s)
            return s;
        // The balance is written only for an amount that reads wholly as a number; otherwise its
        // cell stays blank.
        if (!amount.empty() && readNumber(amount).whole) {
            double balance = core::signedAmount(leadingNumber(amount), side);
            if (balance == 0)
                balance = 0; // no "-0"
            if (Status s = sheet.writeNumber(row, column, balance, m_formats.amount); !s)
                return s;
        }
        // The balance does not go through put, so its column is counted here, also when no cell
        // was written.
        ++column;
        for (int c : kMiddleColumns)
            if (Status t = put(Kind::Text, line.textView(c)); !t)
                return t;

        const std::string_view company = line.textView(cCompanyIdent);
        const std::string_view year = line.textView(cFiscalYear);
        RelationTable::key(m_key, line.textView(cCustSupID), company, year);
        if (const std::string* fields = m_relations.find(m_key)) {
            // Fields from 17 on are written as numbers, the credit limits under RelLIMdb and
            // RelLIMcr; those before it stay text, so codes keep their leading zeros.
            for (int i = 0; i < kRelationFields; ++i)
                if (Status t = put(i >= 17 ? Kind::Number : Kind::Text, fields[i]); !t)
                    return t;
        } else {
            // A line without a known relation skips as many columns as the fields would fill, or
            // the company and year would land under the relation's headers.
            column += kRelationFields;
        }
        if (Status t = put(Kind::Text, company); !t)
            return t;
        if (Status t = put(Kind::Text, year); !t)
            return t;
        // Reuses the buffer of the relation key, which is no longer needed once the lookup above
        // is done.
        keyOf(m_key, company, year);
        const auto name = m_companyNames.find(m_key);
        return put(Kind::Text, name == m_companyNames.end() ? std::string_view() : std::string_view(name->second));
    }

    ExportRun& m_run;
    // Lines per part, and also the count from which the files are numbered.
    const std::int64_t m_split;
    const std::chrono::milliseconds m_pause;
    RelationTable m_relations;
    // Filled once by loadInfo, before the first part, and only read after that.
    std::vector<InfoRow> m_info;
    std::unordered_map<std::string, std::string> m_companyNames;
    Formats m_formats;
    // Shared by the two lookups of writeLine, so that a key does not need a new string for each
    // line.
    std::string m_key;
    OtherSides m_otherSides;
    JoinedLineNotes m_notes { "XLSX", "kolom" };
    // Where the export stands, for its failure block and the cut cells.
    bool m_opened = false;
    std::int64_t m_row = 0; // row of the lines sheet being written
    std::int64_t m_column = 0; // one more than the column being written
    std::int64_t m_partsSaved = 0; // numbered parts saved
    std::string m_file; // name of the workbook being written
    CutCells m_cut;
};

} // namespace xlsx_export
} // namespace

std::string xlsxLineStatement()
{
    // Answers yes for each column asked about, so the statement comes out in its full form without
    // a database.
    return line_query::notedStatement([](std::string_view) { return true; });
}

Status WriteXLSX(
    ROZazude& engine, const ROZazude::WriteOptions& options, JobContext& job, std::chrono::milliseconds pause)
{
    ExportRun run(engine, "95", job);
    // The writer keeps a reference to run, so run must be made first and outlive it.
    xlsx_export::XlsxExport writer(run, options, pause);
    Status status = writer.write();
    // Adds the failure block before finish() gets the status; a success passes through untouched.
    if (!status)
        status = writer.reported(status.error());
    return run.finish(status);
}

} // namespace tallyrin::exports
