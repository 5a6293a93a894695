/*
 * Fills a spreadsheet from the working database: first the company head, then one block of
 * accounts of type B and one of type P. WriteVisionPlanner reads the head data, makes the book,
 * its formats and its sheet, and calls writeHead and writePart on them. The length of a block
 * depends on the data, so writePart hands back the next row and the second block is placed from
 * it. A failed read or write ends the run with its error, so save is reached only after the cells
 * are written.
 */
#include "app/planning_sheet.h"

#include "core/amount_rule.h"
#include "export/staged_output_file.h"
#include "platform/sqlite.h"
#include "platform/xlsx_book.h"

#include <optional>
#include <string>

namespace tallyrin::app {

namespace {

// One row per account of the type bound to the ?, its booked amounts summed with their sign.
// HAVING drops balances that round to 0.00, such as 0.004, so those accounts get no row and do not
// count in the total. writePart reads the columns by position: 0 accID, 1 accDesc, 4 Saldo.
const std::string kBalanceQuery
    = "SELECT Transactieregels.accID, Grootboek.accDesc, Grootboek.accTp, Grootboek.leadReference AS RGScode, "
      "SUM "
    + core::signedAmountSql("Transactieregels")
    + " AS Saldo FROM Transactieregels INNER JOIN Grootboek ON (Transactieregels.accID=Grootboek.accID) AND "
      "(Transactieregels.companyIdent=Grootboek.companyIdent) AND "
      "(Transactieregels.fiscalYear=Grootboek.fiscalYear)WHERE Grootboek.accTp = ? GROUP BY "
      "Transactieregels.accID HAVING abs(round(Saldo,2)) <> 0";

struct Formats {
    xlsx::Format plain, bold, amount, boldNumber;
};

// Writes the account rows of one part from `row` on and its total row; returns the row after the total row.
Result<std::uint32_t> writePart(
    sqlite::Database& db, xlsx::Sheet& sheet, const Formats& f, char kind, std::uint32_t row, const char* totalCaption)
{
    auto stmt = db.prepare(kBalanceQuery);
    if (!stmt)
        return stmt.error();
    stmt->bind(1, std::string_view(&kind, 1));
    double total = 0;
    Status status;
    // The status is tested before the step, so a failed write stops the reading without fetching
    // another row.
    while (status.ok() && stmt->step()) {
        const double balance = stmt->real(4);
        total += balance;
        if (!(status = sheet.writeString(row, 0, stmt->textView(0), f.plain)))
            break;
        if (!(status = sheet.writeString(row, 1, stmt->textView(1), f.plain)))
            break;
        if (!(status = sheet.writeNumber(row, 4, balance, f.amount)))
            break;
        // Column 16 is period 12 in the head, so the whole balance is put in the last period.
        status = sheet.writeNumber(row, 16, balance, f.amount);
        ++row;
    }
    if (!status)
        return status.error();
    // step gives false both at the end of the rows and on an error; this tells them apart.
    if (!stmt->ok())
        return stmt->error();
    if (auto s = sheet.writeString(row, 1, totalCaption, f.plain); !s)
        return s.error();
    if (auto s = sheet.writeNumber(row, 4, total, f.amount); !s)
        return s.error();
    // Columns 5 to 15 are periods 1 to 11; only the total row shows zeros there, the account rows
    // leave them blank.
    for (std::uint16_t column = 5; column <= 15; ++column) {
        if (auto s = sheet.writeNumber(row, column, 0, f.amount); !s)
            return s.error();
    }
    if (auto s = sheet.writeNumber(row, 16, total, f.amount); !s)
        return s.error();
    return row + 1;
}

Status writeHead(xlsx::Sheet& sheet, const Formats& f, const std::string& code, const std::string& name,
    std::optional<std::int64_t> year)
{
    struct Text {
        std::uint32_t row;
        std::uint16_t column;
        const char* text;
    };
    static constexpr Text kTexts[] = {
        { 0, 0, "Visionplanner" },
        { 0, 4,
            "Importsheet financi\xc3\xab"
            "le cijfers" },
        { 1, 0, "Administratiecode" },
        { 1, 4, "! Let op: creditwaarden moeten negatief ingevuld worden!" },
        { 2, 0, "Administratie naam" },
        { 4, 0, "Grootboekrekeningnr" },
        { 4, 1, "Omschrijving" },
        { 4, 2, "Kostenplaats" },
        { 4, 3, "Omschrijving" },
        { 4, 4, "Totaal" },
        { 5, 1, "BALANS" },
    };
    for (const auto& t : kTexts) {
        if (auto s = sheet.writeString(t.row, t.column, t.text, f.bold); !s)
            return s;
    }
    if (auto s = sheet.writeString(1, 1, code, f.plain); !s)
        return s;
    if (auto s = sheet.writeString(2, 1, name, f.plain); !s)
        return s;
    // A missing year leaves cell (3, 4) empty instead of writing 0.
    if (year) {
        if (auto s = sheet.writeNumber(3, 4, static_cast<double>(*year), f.boldNumber); !s)
            return s;
    }
    // Period 1 lands in column 5 and period 12 in column 16, the last column that writePart fills.
    for (std::uint16_t period = 1; period <= 12; ++period) {
        if (auto s = sheet.writeNumber(4, static_cast<std::uint16_t>(4 + period), period, f.boldNumber); !s)
            return s;
    }
    return Status::success();
}

} // namespace

Status WriteVisionPlanner(const std::filesystem::path& workingDatabase, const std::filesystem::path& target)
{
    auto db = sqlite::Database::openReadOnly(workingDatabase.string());
    if (!db)
        return db.error();

    std::string code, name;
    std::optional<std::int64_t> year;
    {
        auto head = db->prepare("SELECT * FROM Algemeen");
        if (!head)
            return head.error();
        // An empty table is not an error: code and name then stay empty and the year stays unset.
        if (head->step()) {
            auto codeText = head->text("companyIdent");
            auto nameText = head->text("companyName");
            auto yearIsNull = head->isNull("fiscalYear");
            if (!codeText)
                return codeText.error();
            if (!nameText)
                return nameText.error();
            if (!yearIsNull.ok())
                return yearIsNull.error();
            code = std::move(*codeText);
            name = std::move(*nameText);
            if (!*yearIsNull)
                year = head->int64("fiscalYear").value();
        } else if (!head->ok()) {
            return head->error();
        }
    }

    xlsx::Book::Options options;
    options.workFolder = exports::workFolder(workingDatabase.parent_path());
    auto book = xlsx::Book::create(target, options);
    if (!book)
        return book.error();
    Formats f;
    f.plain = (*book)->addFormat({ xlsx::FormatSpec::Align::Left, false, 0 });
    f.bold = (*book)->addFormat({ xlsx::FormatSpec::Align::Left, true, 0 });
    f.amount = (*book)->addFormat({ xlsx::FormatSpec::Align::Right, false, 4 });
    f.boldNumber = (*book)->addFormat({ xlsx::FormatSpec::Align::Right, true, 1 });
    auto sheet = (*book)->addSheet("Mutaties");
    if (!sheet)
        return sheet.error();
    (*sheet)->showGridlines(true);
    if (auto s = (*sheet)->setColumnWidth(1, 52, 14.0); !s)
        return s;
    if (auto s = writeHead(**sheet, f, code, name, year); !s)
        return s;

    auto afterBalance = writePart(*db, **sheet, f, 'B', 6, "Balanscontrole");
    if (!afterBalance)
        return afterBalance.error();
    // One blank row parts the blocks. With three balance accounts they take rows 6 to 8, the total
    // takes row 9, afterBalance is 10, the heading goes to row 11 and the second block starts at
    // row 12.
    const std::uint32_t heading = *afterBalance + 1;
    if (auto s = (*sheet)->writeString(heading, 1, "WINST & VERLIES", f.bold); !s)
        return s;
    auto afterResult = writePart(*db, **sheet, f, 'P', heading + 1, "Totaal Winst & Verlies");
    if (!afterResult)
        return afterResult.error();
    return (*book)->save();
}

} // namespace tallyrin::app
