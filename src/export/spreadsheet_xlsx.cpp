/*
 * Turns a result table into one or more .xlsx workbooks, each with one sheet and a header row.
 * XLSXcreate walks the stored cells once, row after row, and hands each to writeCell, which picks
 * a string, number, date, time or boolean by the column's type. When a part has its share of rows
 * it is saved before the next one is created, so one workbook is open at a time. The parts share
 * one list of cut cells.
 */
#include "core/dataset.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/spreadsheet_writer.h"
#include "export/staged_output_file.h"
#include "export/xlsx_text_limit.h"
#include "platform/xlsx_book.h"

#include <cctype>

namespace tallyrin::exports {

namespace {

struct Formats {
    xlsx::Format base;
    xlsx::Format header;
    xlsx::Format date;
    xlsx::Format time;
    xlsx::Format amount;
    xlsx::Format integer;
};

// One workbook of the run: the sheet "Mutaties" with its formats, header and rows.
class XlsxPart {
public:
    // The part keeps references to `table` and `cutCells`, so both must outlive it.
    static Result<XlsxPart> create(const std::filesystem::path& target, const std::filesystem::path& workFolder,
        const Dataset& table, CutCells& cutCells)
    {
        const std::int64_t columns = table.colcount();
        xlsx::Book::Options options;
        options.constantMemory = true;
        options.zip64 = true;
        options.workFolder = workFolder;
        auto book = xlsx::Book::create(target, options);
        if (!book)
            return book.error();
        XlsxPart part(std::move(book.value()), target.filename().string(), table, cutCells);
        using Align = xlsx::FormatSpec::Align;
        part.m_formats.base = part.m_book->addFormat({ Align::Left, false, 0, {} });
        part.m_formats.header = part.m_book->addFormat({ Align::Left, true, 0, {} });
        part.m_formats.date = part.m_book->addFormat({ Align::Left, false, 0, "yyyy-mm-dd" });
        part.m_formats.time = part.m_book->addFormat({ Align::Left, false, 0, "hh:mm:ss" });
        part.m_formats.amount = part.m_book->addFormat({ Align::Right, false, 4, {} });
        part.m_formats.integer = part.m_book->addFormat({ Align::Right, false, 3, {} });
        auto sheet = part.m_book->addSheet("Mutaties");
        if (!sheet)
            return sheet.error();
        part.m_sheet = *sheet;
        part.m_sheet->showGridlines(true);
        if (columns > 0) {
            // Counted from 0 and held to the 16,384 columns of a sheet: 20 columns give 19, 20,000
            // give 16,383.
            const auto last = static_cast<std::uint16_t>(std::min<std::int64_t>(columns, 16'384) - 1);
            if (Status s = part.m_sheet->setColumnWidth(0, last, 14.0); !s)
                return s.error();
        }
        return part;
    }

    xlsx::Sheet& sheet() { return *m_sheet; }
    const Formats& formats() const { return m_formats; }
    Status save() { return m_book->save(); }

    // A text cell, made valid UTF-8 and cut to the cell limit; a cut is recorded.
    Status writeText(std::uint32_t row, std::uint16_t column, std::string_view text, xlsx::Format format)
    {
        // `kept` below is a view into `valid`, which must live until the string is written.
        const std::string valid = ROZazude::dropXMLforbidden(ROZazude::MakeValidUTF8(text, false));
        const std::string_view kept = cutToXlsxLimit(valid);
        // Only the cut counts here, not bytes lost in the cleaning above. Places are recorded from
        // 1: sheet row 0, column 2 becomes 1 and 3.
        if (kept.size() < valid.size())
            m_cutCells.add({ m_file, "Mutaties", std::int64_t { row } + 1, std::int64_t { column } + 1,
                m_table.GetHead(std::int64_t { column } + 1) });
        return m_sheet->writeString(row, column, kept, format);
    }

private:
    XlsxPart(std::unique_ptr<xlsx::Book> book, std::string file, const Dataset& table, CutCells& cutCells)
        : m_book(std::move(book))
        , m_file(std::move(file))
        , m_table(table)
        , m_cutCells(cutCells)
    {
    }
    std::unique_ptr<xlsx::Book> m_book;
    std::string m_file;
    const Dataset& m_table;
    CutCells& m_cutCells;
    // Not owned; null until create() has added the sheet.
    xlsx::Sheet* m_sheet = nullptr;
    Formats m_formats;
};

Status writeCell(XlsxPart& part, std::uint32_t row, std::uint16_t column, std::int64_t type, std::string_view text)
{
    // An empty text leaves no cell at all, instead of a zero, a false or the fallback date. The
    // Mixed case relies on this for front().
    if (text.empty())
        return Status::success();
    xlsx::Sheet& sheet = part.sheet();
    const Formats& f = part.formats();
    switch (type) {
    case Dataset::Text:
    case Dataset::Code:
        return part.writeText(row, column, text, f.base);
    case Dataset::Amount:
        return sheet.writeNumber(row, column, leadingNumber(text), f.amount);
    case Dataset::Whole:
        return sheet.writeNumber(row, column, leadingNumber(text), f.integer);
    case Dataset::Date: {
        // A column of dates may hold times of day: a fraction of a day.
        if (const auto time = readTimeOfDay(text, /*zoneToo=*/true))
            return sheet.writeNumber(row, column, dayFraction(*time), f.time);
        // Text that is neither a time nor a readable date becomes 1 January 1900.
        const CalendarDate date = readDate(text).value_or(CalendarDate { 1900, 1, 1 });
        return sheet.writeDate(row, column, date.year, date.month, date.day, f.date);
    }
    case Dataset::Boolean:
        return sheet.writeBoolean(row, column, tickedValue(text), f.base);
    case Dataset::Mixed: {
        // The first character, in either case, names the type of the rest: "r12.5" becomes the
        // number 12.5 in the amount format. Another character, or a tag without a value, writes
        // nothing.
        const char tag = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
        const std::string_view value = text.substr(1);
        if (value.empty())
            return Status::success();
        if (tag == 'S')
            return part.writeText(row, column, value, f.base);
        if (tag == 'R')
            return sheet.writeNumber(row, column, leadingNumber(value), f.amount);
        if (tag == 'I')
            return sheet.writeNumber(row, column, leadingNumber(value), f.integer);
        return Status::success();
    }
    default:
        return Status::success();
    }
}

} // namespace

Status ODSwrite::XLSXcreate()
{
    if (!datasetIN)
        return Error::make(ErrorKind::Invalid, "Er is geen tabel om te schrijven.");
    if (fODSfileOUT.empty())
        return Error::make(ErrorKind::Invalid, "Er is geen outputbestand opgegeven.");
    const Dataset& table = *datasetIN;
    const std::int64_t columns = table.colcount();
    const std::int64_t cells = table.storedCells();
    // The header takes one row: 1,048,575 data rows and the header fill the 1,048,576 rows of a
    // sheet.
    const std::int64_t split = xlsxSplitRows(splitRows);
    const std::int64_t rows = writtenRows(table);
    // With a split of 1,000, 2,500 rows make parts of 1,000, 1,000 and 500; 2,000 rows make two
    // full parts and a third with the header alone. 999 rows stay in one uncut file.
    const bool cut = rows >= split;
    cutCells = {};
    if (job) {
        job->status.set(std::string("HEAD"));
        job->current.store(0, std::memory_order_relaxed);
    }

    const std::vector<std::string> headings = spreadsheetHeadings(table);
    std::int64_t row = 0; // the next data row of the table, from 0
    std::int64_t partNumber = 0;
    do {
        ++partNumber;
        // "export.xlsx" becomes "export_001.XLSX" for the first part.
        const std::filesystem::path file = cut ? splitPartPath(fODSfileOUT, partNumber, ".XLSX") : fODSfileOUT;
        // Qualified, because the member `workFolder` hides the function of that name here.
        auto created = XlsxPart::create(file, exports::workFolder(workFolder), table, cutCells);
        if (!created)
            return created.error();
        XlsxPart& part = *created;
        const std::int64_t partEnd = cut ? std::min(rows, row + split) : rows;
        // The header row, also on a sheet without rows.
        for (std::int64_t c = 0; c < columns; ++c) {
            if (Status s = part.writeText(
                    0, static_cast<std::uint16_t>(c), headings[static_cast<std::size_t>(c)], part.formats().header);
                !s)
                return s;
        }
        for (std::uint32_t sheetRow = 1; row < partEnd; ++row, ++sheetRow) {
            if (job)
                job->current.store(sheetRow, std::memory_order_relaxed);
            for (std::int64_t c = 0; c < columns; ++c) {
                // Cells are numbered row by row. With 3 columns and 8 cells the last row holds 6
                // and 7, and the loop stops at 8.
                const std::int64_t k = row * columns + c;
                if (k >= cells)
                    break;
                if (Status s = writeCell(part, sheetRow, static_cast<std::uint16_t>(c),
                        table.stype()[static_cast<std::size_t>(c)], table.storedCell(k));
                    !s)
                    return s;
            }
            // Returning without save() drops the part in hand; parts saved earlier stay.
            if (job && job->cancelRequested())
                return Error::cancelled();
        }
        // Must come before save(): lost cells look like empty ones, so a part with holes would
        // otherwise be saved as complete.
        if (std::optional<Error> failure = table.lineFailure()) // cells of lines gone read empty
            return *failure;
        if (Status saved = part.save(); !saved)
            return saved;
    } while (cut && row >= partNumber * split);
    return Status::success();
}

} // namespace tallyrin::exports
