/*
 * Reads and edits the trial balance rows of one company and year in Kolommenbalans, and reads the
 * mapping scheme lines from a second database. The query functions prepare their own SQL, bind the
 * caller's values by position and return a database error as their result; readTrialBalance
 * instead puts the error beside the rows it already has. Nothing is kept between calls. amountCell
 * turns a double into text with a decimal comma, isBalanced judges that same text, and parseAmount
 * goes from typed text back to a number. For the tree, mappingChildLines lets SQL preselect lines
 * and IsDirectChild make the final choice.
 */
#include "reference/trial_balance.h"

#include "core/string_helpers.h"
#include "core/utilities.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tallyrin::reference {

namespace {

// Collects column 0 of a query without parameters, in the order the query gives. Rows read before
// an error are dropped, so the caller gets the full list or the error.
Result<std::vector<std::string>> distinctTexts(sqlite::Database& db, std::string_view sql)
{
    auto statement = db.prepare(sql);
    if (!statement)
        return statement.error();
    std::vector<std::string> values;
    while (statement->step())
        values.push_back(statement->isNull(0) ? std::string() : statement->text(0));
    // step() is false both at the end of the rows and on a failure; ok() tells the two apart.
    if (!statement->ok())
        return statement->error();
    return values;
}

std::string trimmedText(std::string_view text)
{
    return std::string(trimmed(text));
}

// "%", "_" and the escape itself taken literally in a LIKE pattern.
std::string likeLiteral(std::string_view text)
{
    // Example: "A_1" becomes "A\_1". Unescaped, the "_" would match any character, so the lines of
    // "AB1" would be found too. The query must name the backslash in its ESCAPE clause.
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Expects a statement that is already bound and selects number, description and level in that
// order. The texts are copied before the next step(), because SQLite may reuse the memory behind a
// column's text once the statement moves on.
Result<std::vector<MappingTreeLine>> treeLines(sqlite::Statement& statement)
{
    std::vector<MappingTreeLine> lines;
    while (statement.step())
        lines.push_back({ trimmedText(statement.textView(0)), trimmedText(statement.textView(1)),
            static_cast<int>(statement.int64(2)) });
    if (!statement.ok())
        return statement.error();
    return lines;
}

} // namespace

// Adds up both totals while reading, so they always cover exactly the rows in the result. On a
// failed prepare the result has no rows and readError is set.
TrialBalance readTrialBalance(sqlite::Database& db, std::string_view company, std::string_view year)
{
    TrialBalance result;
    auto statement = db.prepare("SELECT accID, accDesc, CUSTOMmap1, AmtCurrent, AmtPrevious FROM Kolommenbalans "
                                "WHERE companyIdent = ? AND fiscalYear = ? ORDER BY accID");
    if (!statement) {
        result.readError = statement.error();
        return result;
    }
    statement->bind(1, company).bind(2, year);
    while (statement->step()) {
        TrialBalanceRow row;
        row.accID = statement->isNull(0) ? std::string() : statement->text(0);
        row.description = statement->isNull(1) ? std::string() : statement->text(1);
        row.mapping = statement->isNull(2) ? std::string() : statement->text(2);
        // A NULL amount counts as zero in the totals. The difference between NULL and 0 is lost
        // here, although addTrialBalanceRow keeps it in the table.
        row.current = statement->isNull(3) ? 0.0 : statement->real(3);
        row.previous = statement->isNull(4) ? 0.0 : statement->real(4);
        result.totalCurrent += row.current;
        result.totalPrevious += row.previous;
        result.rows.push_back(std::move(row));
    }
    // A failure halfway keeps the rows read so far, so callers must look at readError before
    // relying on the totals.
    if (!statement->ok())
        result.readError = statement->error();
    return result;
}

Result<std::vector<std::string>> ledgerCompanies(sqlite::Database& db)
{
    return distinctTexts(db, "SELECT DISTINCT companyIdent FROM Grootboek ORDER BY companyIdent");
}

Result<std::vector<std::string>> ledgerYears(sqlite::Database& db)
{
    return distinctTexts(db, "SELECT DISTINCT fiscalYear FROM Grootboek ORDER BY fiscalYear");
}

std::string amountCell(double amount)
{
    // Large enough for any double: the largest has 309 digits before the point, plus a sign, the
    // point and two decimals.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, 2);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // A small negative amount such as -0.004 rounds to "-0.00"; the sign is dropped so that it
    // shows as plain zero. This must come before the point becomes a comma, since the comparison
    // uses the point.
    if (text == "-0.00")
        text = "0.00";
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text;
}

// Comparing the rounded text absorbs the small remainders that adding doubles leaves. A total of
// 0.014 shows as "0,01" and balances; 0.016 shows as "0,02" and does not.
bool isBalanced(double total)
{
    // The total as shown, to the cent.
    const std::string shown = amountCell(total);
    return shown == "0,00" || shown == "0,01" || shown == "-0,01";
}

Status padAccountIds(sqlite::Database& db, std::string_view company, std::string_view year, int length)
{
    // The check comes before the length is cast to an unsigned size below, where a negative value
    // would turn into a huge string length.
    if (length < 1 || length > kMaxAccountIdLength)
        return Error::make(ErrorKind::Invalid,
            "De lengte van AccID moet tussen 1 en " + std::to_string(kMaxAccountIdLength) + " liggen.");
    // Puts `length` zeros before the accID and keeps the last `length` characters: with length 6,
    // "1234" becomes "0000001234" and then "001234". The length(accID) condition matters, as
    // substr would cut the front off a longer ID.
    auto statement = db.prepare("UPDATE Kolommenbalans SET accID = substr(? || accID, -?) "
                                "WHERE companyIdent = ? AND fiscalYear = ? AND length(accID) < ?");
    if (!statement)
        return statement.error();
    // The length is bound positive; the minus sign in the SQL makes substr count from the end.
    statement->bind(1, std::string(static_cast<std::size_t>(length), '0'))
        .bind(2, length)
        .bind(3, company)
        .bind(4, year)
        .bind(5, length);
    return statement->run();
}

// NULL amounts stay NULL, as NULL times 1000 is NULL in SQL. The factor applies on every call, so
// running it twice multiplies by a million.
Status multiplyAmountsBy1000(sqlite::Database& db, std::string_view company, std::string_view year)
{
    auto statement = db.prepare("UPDATE Kolommenbalans SET AmtCurrent = AmtCurrent * 1000, "
                                "AmtPrevious = AmtPrevious * 1000 WHERE companyIdent = ? AND fiscalYear = ?");
    if (!statement)
        return statement.error();
    statement->bind(1, company).bind(2, year);
    return statement->run();
}

Status mapAccounts(sqlite::Database& db, std::string_view company, std::string_view year,
    const std::vector<std::string>& accIDs, std::string_view mappingNumber)
{
    sqlite::Transaction transaction(db, true);
    if (!transaction.active())
        return transaction.beginStatus();
    auto statement = db.prepare(
        "UPDATE Kolommenbalans SET CUSTOMmap1 = ? WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?");
    if (!statement)
        return statement.error();
    // Mapping number, company and year are the same for all accounts and are bound once; the loop
    // counts on reset() leaving them bound and replaces just the accID.
    statement->bind(1, mappingNumber).bind(3, company).bind(4, year);
    for (const auto& accID : accIDs) {
        statement->reset();
        statement->bind(2, accID);
        if (auto status = statement->run(); !status)
            return status;
    }
    // Reached only when every update succeeded; a failing account returns earlier, without a
    // commit.
    return transaction.commit();
}

// An empty or blank text is a success that holds no number, which is different from an error and
// from 0. The error message quotes the text without its surrounding spaces.
Result<std::optional<double>> parseAmount(std::string_view text)
{
    const std::string_view bare = trimmed(text);
    if (bare.empty())
        return std::optional<double>();
    // The manual import reads its amount cells the same way.
    const NumberReading reading = readNumber(manualNumberText(bare));
    // Text that is a number only in part is refused rather than read up to the first odd
    // character.
    if (!reading.whole)
        return Error::make(ErrorKind::Invalid, "\"" + std::string(bare) + "\" is geen geldig bedrag.");
    return std::optional<double>(reading.value);
}

Result<NewRowOutcome> addTrialBalanceRow(
    sqlite::Database& db, std::string_view company, std::string_view year, const NewTrialBalanceRow& row)
{
    auto present
        = db.prepare("SELECT count(*) FROM Kolommenbalans WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?");
    if (!present)
        return present.error();
    present->bind(1, row.accID).bind(2, company).bind(3, year);
    // count(*) gives one row even when nothing matches, so no row here means the query failed.
    if (!present->step())
        return present->error();
    if (present->int64(0) != 0)
        return NewRowOutcome::AccountExists;
    auto insert = db.prepare("INSERT INTO Kolommenbalans (accID, accDesc, CUSTOMmap1, AmtCurrent, AmtPrevious, "
                             "companyIdent, fiscalYear) VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!insert)
        return insert.error();
    insert->bind(1, row.accID).bind(2, row.description).bind(3, row.mapping);
    // An amount that was left open is stored as NULL, not as 0.
    if (row.current)
        insert->bind(4, *row.current);
    else
        insert->bind(4, nullptr);
    if (row.previous)
        insert->bind(5, *row.previous);
    else
        insert->bind(5, nullptr);
    insert->bind(6, company).bind(7, year);
    if (auto status = insert->run(); !status)
        return status.error();
    return NewRowOutcome::Added;
}

// Checks and updates inside one transaction, so the count still holds when the new ID is written.
// Passing the current accID as the new one gives AccountExists, because the count then finds the
// row itself. A successful change is reported as Added.
Result<NewRowOutcome> changeTrialBalanceAccountId(sqlite::Database& db, std::string_view company, std::string_view year,
    std::string_view accID, std::string_view newAccID)
{
    sqlite::Transaction transaction(db, true);
    if (!transaction.active())
        return transaction.beginStatus().error();
    auto present
        = db.prepare("SELECT count(*) FROM Kolommenbalans WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?");
    if (!present)
        return present.error();
    present->bind(1, newAccID).bind(2, company).bind(3, year);
    if (!present->step())
        return present->error();
    if (present->int64(0) != 0)
        return NewRowOutcome::AccountExists;
    auto update
        = db.prepare("UPDATE Kolommenbalans SET accID = ? WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?");
    if (!update)
        return update.error();
    update->bind(1, newAccID).bind(2, accID).bind(3, company).bind(4, year);
    if (auto status = update->run(); !status)
        return status.error();
    if (auto status = transaction.commit(); !status)
        return status.error();
    return NewRowOutcome::Added;
}

namespace {

// The SQL must have its placeholders in the order value, accID, company, year. The arguments here
// come in another order, with accID last.
Status changeColumn(sqlite::Database& db, std::string_view sql, std::string_view value, std::string_view company,
    std::string_view year, std::string_view accID)
{
    auto statement = db.prepare(sql);
    if (!statement)
        return statement.error();
    statement->bind(1, value).bind(2, accID).bind(3, company).bind(4, year);
    return statement->run();
}

} // namespace

Status changeTrialBalanceDescription(sqlite::Database& db, std::string_view company, std::string_view year,
    std::string_view accID, std::string_view description)
{
    return changeColumn(db,
        "UPDATE Kolommenbalans SET accDesc = ? WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?", description,
        company, year, accID);
}

Status changeTrialBalanceMapping(sqlite::Database& db, std::string_view company, std::string_view year,
    std::string_view accID, std::string_view mapping)
{
    return changeColumn(db,
        "UPDATE Kolommenbalans SET CUSTOMmap1 = ? WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?", mapping,
        company, year, accID);
}

Status deleteTrialBalanceRow(
    sqlite::Database& db, std::string_view company, std::string_view year, std::string_view accID)
{
    auto statement = db.prepare("DELETE FROM Kolommenbalans WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?");
    if (!statement)
        return statement.error();
    statement->bind(1, accID).bind(2, company).bind(3, year);
    return statement->run();
}

bool IsDirectChild(std::string_view parent, std::string_view child, int level)
{
    // The length check also guarantees that child[parent.size()] below exists.
    if (parent.empty() || child.empty() || child.size() < parent.size() + 1)
        return false;
    if (!equalsNoCase(child.substr(0, parent.size()), parent) || child[parent.size()] != '.')
        return false;
    // The number of parts is one more than the number of dots.
    int parts = 1;
    for (char c : child)
        parts += c == '.' ? 1 : 0;
    return parts == level;
}

Result<std::vector<MappingTreeLine>> mappingTopLines(sqlite::Database& settings, std::string_view group)
{
    auto statement = settings.prepare("SELECT Mappingnr, Omschrijving, Niveau FROM Mappings "
                                      "WHERE Mappinggroep = ? AND Niveau = '1' ORDER BY Mappingnr");
    if (!statement)
        return statement.error();
    statement->bind(1, group);
    return treeLines(*statement);
}

Result<std::vector<MappingTreeLine>> mappingChildLines(
    sqlite::Database& settings, std::string_view group, std::string_view parent, int level)
{
    std::vector<MappingTreeLine> lines;
    // A level outside 2 to 4 gives an empty list without a query, not an error.
    if (level < 2 || level > 4)
        return lines;
    auto statement = settings.prepare("SELECT Mappingnr, Omschrijving, Niveau FROM Mappings WHERE Mappinggroep = ? "
                                      "AND Niveau = ? AND Mappingnr LIKE ? ESCAPE '\\' ORDER BY Mappingnr");
    if (!statement)
        return statement.error();
    // Niveau is compared as text, so the level is bound as a string. For parent "1.2" the pattern
    // is "1.2.%".
    statement->bind(1, group).bind(2, std::to_string(level)).bind(3, likeLiteral(parent) + ".%");
    auto found = treeLines(*statement);
    if (!found)
        return found.error();
    // The stored level and the prefix alone do not prove a direct child, so the dots in the
    // trimmed number are counted as well. The order of the query is kept.
    for (auto& line : found.value())
        if (IsDirectChild(parent, line.number, level))
            lines.push_back(std::move(line));
    return lines;
}

} // namespace tallyrin::reference
