/*
 * Keeps copies of the working database as files in the swap folder, with a Swap row for each in
 * the settings database, and puts them back on request. File and row share no transaction, so the
 * order of the steps keeps them in line: parking copies first and inserts last, deleting removes
 * the file first and the rows last. Restoring and deleting check the code before it becomes a
 * path. buildParkedFilter supplies the WHERE text and the values for the listing, and parkProposal
 * reads the working database to suggest name, year and kind.
 */
#include "database/parked_store.h"

#include "core/string_helpers.h"
#include "database/unique_code.h"

#include <ctime>
#include <system_error>

namespace tallyrin::database {

namespace {

// The order ties each column to the filter cell with the same index, so there must be as many
// names here as there are cells.
constexpr std::array<const char*, 5> kColumns { "Code", "Naam", "Jaar", "Datum", "Soort" };

Error fileError(std::string message, const std::filesystem::path& file)
{
    return Error::make(ErrorKind::Io, std::move(message), file.string());
}

} // namespace

SqlFilter buildParkedFilter(const std::array<std::string, 5>& cells)
{
    SqlFilter filter;
    // Only the fixed column names enter the SQL text; what was typed is bound. With Naam "jans",
    // Jaar "2023" and the other cells empty, the result is "WHERE Naam LIKE ? AND Jaar LIKE ?"
    // with the values "%jans%" and "%2023%".
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].empty())
            continue;
        // An empty list of values marks the first condition, so the value may be added only after
        // this line.
        filter.sql += filter.values.empty() ? "WHERE " : " AND ";
        filter.sql += kColumns[i];
        filter.sql += " LIKE ?";
        filter.values.push_back("%" + cells[i] + "%");
    }
    return filter;
}

Result<std::vector<ParkedCopy>> listParkedCopies(sqlite::Database& settings, const SqlFilter& filter)
{
    auto select = settings.prepare("SELECT Code, Naam, Jaar, Datum, Soort FROM Swap " + filter.sql);
    if (!select)
        return select.error();
    for (std::size_t i = 0; i < filter.values.size(); ++i)
        select->bind(static_cast<int>(i + 1), filter.values[i]);
    std::vector<ParkedCopy> rows;
    while (select->step())
        rows.push_back({ select->text(0), select->text(1), select->text(2), select->text(3), select->text(4) });
    // step() returns false at the end of the rows and on an error alike; without this test a
    // partial list would pass for a full one.
    if (!select->ok())
        return select->error();
    return rows;
}

bool isPlainParkedCode(std::string_view code)
{
    if (code.empty() || code == "." || code == "..")
        return false;
    for (char c : code) {
        // Unsigned, because a byte of a UTF-8 sequence can be negative as a char and would then
        // count as a control character below 0x20.
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

Result<std::string> newParkedCode(
    sqlite::Database& settings, const std::filesystem::path& swapFolder, std::string_view name)
{
    // The callback answers whether a code is taken. A failed file check counts as taken too, so a
    // code whose file cannot be checked is not used.
    return sUniekID(settings, "Swap", name, [&swapFolder](const std::string& code) {
        std::error_code ec;
        return std::filesystem::exists(swapFolder / (code + ".swap"), ec) || ec;
    });
}

std::filesystem::path parkedFile(const ParkedFiles& files, std::string_view code)
{
    return files.swapFolder / (std::string(code) + ".swap");
}

ParkProposal parkProposal(const std::filesystem::path& workingDatabase, std::string_view family)
{
    ParkProposal proposal;
    std::error_code ec;
    if (!std::filesystem::exists(workingDatabase, ec)) {
        proposal.naam = "geen auditfile geopend";
        return proposal;
    }
    auto db = sqlite::Database::openReadOnly(workingDatabase.string());
    if (!db)
        return proposal;
    // A family outside the groups below leaves sql null; nothing is read then and only soort is
    // filled.
    const char* sql = nullptr;
    const char* year = nullptr;
    const char* name = nullptr;
    const char* suffix = nullptr;
    if (family == "FIN" || family == "POS") {
        sql = "SELECT * FROM Algemeen";
        year = "fiscalYear", name = "companyName", suffix = "companyIdent";
    } else if (family == "RIT") {
        sql = "SELECT * FROM Algemeen";
        year = "reportingStartDateTime", name = "employerName", suffix = "registrationNr";
    } else if (family == "SAL") {
        sql = "SELECT Algemeen.Bljr, Inhoudingsplichtige.Nm, Inhoudingsplichtige.TwDlNm "
              "FROM Algemeen, Inhoudingsplichtige";
        year = "Bljr", name = "Nm";
    }
    if (sql) {
        auto select = db->prepare(sql);
        if (!select || !select->step())
            return proposal;
        // A NULL leaves the field as it was; a missing column ends the reading.
        auto take = [&](const char* column, std::string& field) {
            auto null = select->isNull(column);
            if (!null.ok())
                return false;
            if (!null.value())
                field = *select->text(column);
            return true;
        };
        if (!take(year, proposal.jaar) || !take(name, proposal.naam))
            return proposal;
        if (family == "SAL") {
            std::string rest;
            if (!take("TwDlNm", rest))
                return proposal;
            proposal.naam += rest;
        } else {
            // A companyName "Alfa" with companyIdent "12" gives "Alfa (12)"; SAL joins its two
            // name parts without anything between them.
            std::string tail;
            if (!take(suffix, tail))
                return proposal;
            // Set only after the fields have been read, so soort stays empty when the file, its
            // row or a column could not be read.
            proposal.soort = std::string(family);
            if (!tail.empty())
                proposal.naam += " (" + tail + ")";
            return proposal;
        }
    }
    proposal.soort = std::string(family);
    return proposal;
}

std::string todaySqlDate()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // The date takes ten characters and the terminator.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

Result<std::string> parkWorkingDatabase(sqlite::Database& settings, const ParkedFiles& files, std::string_view naam,
    std::string_view jaar, std::string_view soort, std::string_view datum)
{
    std::error_code ec;
    // A folder or other non-regular file at this path counts as no working database too.
    if (!std::filesystem::is_regular_file(files.workingDatabase, ec))
        return std::string();
    auto code = newParkedCode(settings, files.swapFolder, naam);
    if (!code)
        return code.error();
    const auto target = parkedFile(files, *code);
    if (auto copied = files.copyOut(files.workingDatabase, target); !copied)
        return copied.error();
    auto inserted = settings.insertRecord("Swap",
        { { "Code", *code }, { "Naam", std::string(naam) }, { "Jaar", std::string(jaar) },
            { "Soort", std::string(soort) }, { "Datum", std::string(datum) } });
    // Without its row the copy would not appear in the list, so it is taken away again. The caller
    // gets the error of the insert, whatever becomes of the removal.
    if (!inserted) {
        std::filesystem::remove(target, ec);
        return inserted.error();
    }
    return *code;
}

static Status deleteSwapRows(sqlite::Database& settings, std::string_view code)
{
    // Having no row with this code is a success too, so the delete can be repeated.
    auto remove = settings.prepare("DELETE FROM Swap WHERE Code = ?");
    if (!remove)
        return remove.error();
    remove->bind(1, code);
    return remove->run();
}

Result<RestoreOutcome> restoreParkedCopy(
    sqlite::Database& settings, const ParkedFiles& files, std::string_view code, std::string_view soort)
{
    // Checked before the path is built: "../x" holds a separator and must not lead out of the
    // folder.
    if (!isPlainParkedCode(code))
        return Error::make(ErrorKind::Invalid, "Ongeldige code: \"" + std::string(code) + "\"");
    const auto source = parkedFile(files, code);
    std::error_code ec;
    RestoreOutcome outcome;
    // A row without its file can no longer be restored, so it is removed and the working database
    // is left alone.
    if (!std::filesystem::is_regular_file(source, ec)) {
        if (auto removed = deleteSwapRows(settings, code); !removed)
            return removed.error();
        outcome.missing = true;
        return outcome;
    }
    if (auto copied = files.copyIn(source, files.workingDatabase); !copied)
        return copied.error();
    if (equalsNoCase(soort, "ONB"))
        outcome.shareCode = std::string(code);
    return outcome;
}

Status deleteParkedCopy(sqlite::Database& settings, const ParkedFiles& files, std::string_view code)
{
    if (!isPlainParkedCode(code))
        return Error::make(ErrorKind::Invalid, "Ongeldige code: \"" + std::string(code) + "\"");
    const auto file = parkedFile(files, code);
    std::error_code ec;
    // A file that is already gone is no error, so a delete that stopped after the file can be run
    // again to remove the rows. The test of ec below catches a failed existence check, for which
    // exists() returns false.
    if (std::filesystem::exists(file, ec) && !std::filesystem::remove(file, ec))
        return fileError("Kan het bestand niet verwijderen: " + ec.message(), file);
    if (ec)
        return fileError("Kan het bestand niet verwijderen: " + ec.message(), file);
    return deleteSwapRows(settings, code);
}

} // namespace tallyrin::database
