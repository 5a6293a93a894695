// The payroll overviews and the employee card.

#include "analysis/analysis_engine.h"
#include "analysis/number_text.h"
#include "analysis/payroll_explanations.h"
#include "core/reference_lookups.h"
#include "core/string_helpers.h"

#include <string>
#include <vector>

namespace tallyrin {

namespace analysis {

// Answers payroll questions as tables: DSanalyseXAS turns a type number into one query over many
// employees, and DSxasWerknemer builds a card of label, value and explanation for one employee.
// The first collects SQL, bound values and a string of column letters in an AnalysisQuery and
// passes it to execute. The second runs one query per source table and appends rows through shared
// lambdas, asking PayrollExplanations what the stored codes mean. Both connect first and set the
// digits of real numbers before running a query. A failure returns an error in place of the table,
// so a half-filled card is not handed out.
PayrollExplanations::PayrollExplanations(const std::filesystem::path& resourcesFolder)
{
    const std::filesystem::path file = resourcesFolder / "XASuitleg.sqlite";
    // With an error_code a file system failure counts as an absent file instead of throwing. Each
    // early return leaves the three statements default-made, and explain then answers with empty
    // text.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return;
    auto db = sqlite::Database::openReadOnly(file.string());
    if (!db)
        return;
    // The connection gets its lasting place before a statement is prepared on it. m_db is declared
    // ahead of the statements, so they are destroyed before it; keep that order of members.
    m_db.emplace(std::move(*db));
    // Each statement is prepared on its own: if one table is absent, only its kind of explanation
    // stays empty and the other two still work.
    if (auto s = m_db->prepare("SELECT Omschrijving FROM XASnat WHERE Code = ?"))
        m_nationality = std::move(*s);
    if (auto s = m_db->prepare("SELECT CAOnm FROM CAOcdLIJST WHERE CaoNR = ?"))
        m_agreement = std::move(*s);
    if (auto s = m_db->prepare("SELECT Toelichting FROM uitleg WHERE Tag = ? AND Antwoord = ?"))
        m_element = std::move(*s);
}

// Picks one of the three statements by kind and runs it for a single answer. For example, "nat"
// binds only the code, while "Gesl" with "1" falls through to the element statement and binds Tag
// "Gesl" and Antwoord "1". The statements are shared by successive calls, so every lookup starts
// and ends with a reset.
std::string PayrollExplanations::explain(std::string_view kind, std::string_view code)
{
    sqlite::Statement* stmt = &m_element;
    if (equalsNoCase(kind, "nat"))
        stmt = &m_nationality;
    else if (equalsNoCase(kind, "CAOCd"))
        stmt = &m_agreement;
    if (!stmt->valid())
        return {};
    stmt->reset();
    if (stmt == &m_element)
        stmt->bind(1, kind).bind(2, code);
    else
        stmt->bind(1, code);
    // Only the first record counts, and no record or a failed step both give empty text. The text
    // is taken into a string before the reset, which ends the statement's current row.
    std::string text = stmt->step() ? stmt->text(0) : std::string();
    stmt->reset();
    return text;
}

} // namespace analysis

namespace {

// Keeps what the cause carries but makes its kind Database and puts the card and the unread part
// before its message. The database path is filled in only when the cause names no file of its own.
Error cardError(const Error& cause, std::string_view what, const std::string& file)
{
    Error e = cause;
    e.kind = ErrorKind::Database;
    e.message = "Werknemerkaart: " + std::string(what) + " niet te lezen: " + cause.message;
    if (e.file.empty())
        e.file = file;
    return e;
}

// The joins of the wage lines with their component and their period row of
// the same income relationship.
constexpr std::string_view kLinesWithPeriod
    = " FROM wknrLooncomponent INNER JOIN looncomponent ON (wknrLooncomponent.IdLncmp=looncomponent.IdLncmp) "
      "INNER JOIN loontijdvak ON (wknrLooncomponent.Prdnr=loontijdvak.Prdnr and wknrLooncomponent.Persnr = "
      "loontijdvak.Persnr and wknrLooncomponent.inkVnr = loontijdvak.inkVnr)";
// Starts with a space and refers to wknrLooncomponent, so it can only follow a FROM clause that
// already has that table. Being an inner join, it drops wage lines whose employee has no werknemer
// row.
constexpr std::string_view kWithEmployee = " INNER JOIN werknemer ON (werknemer.Persnr = wknrLooncomponent.Persnr)";

// "00": at least two digits.
std::string twoDigits(std::int64_t n)
{
    // 7 gives "07", 12 gives "12" and 123 stays "123"; a negative number is written without
    // padding.
    return n < 10 && n >= 0 ? "0" + std::to_string(n) : std::to_string(n);
}

} // namespace

// The letters describe the selected columns from left to right, one letter each, so a column added
// to a SELECT needs its letter at the same place. Values in params are bound in the order of the
// question marks, so a condition and its value must be appended together.
AnalysisResult ADFanalyse::DSanalyseXAS(std::int64_t type)
{
    auto db = connect();
    if (!db)
        return db.error();
    db->setRealTextDigits(analysis::kSqliteTextDigits);
    AnalysisQuery query;
    // The inner join with loontijdvak drops a wage line without a period row for the same
    // employee, period and income relationship, and repeats a line that matches several. Type 1
    // does not use this join, so its sums can differ from those of the other types.
    const std::string lines(kLinesWithPeriod);
    const std::string employee(kWithEmployee);
    switch (type) {
    // Two passes: the first reads the wage codes in use, the second gives each code its own sum
    // column. With codes "01" and "52" the query has two question marks, two parameters in that
    // order and the letters "CCCRR". An employee without lines for a code gets 0 there through the
    // ELSE.
    case 1: {
        auto codes = readList(*db,
            "select DISTINCT looncomponent.LncmpCd FROM wknrLooncomponent INNER JOIN looncomponent ON "
            "(wknrLooncomponent.IdLncmp=looncomponent.IdLncmp) ORDER BY LncmpCd ASC");
        if (!codes)
            return codes.error();
        query.sql = "select werknemer.Persnr, werknemer.SignNm, werknemer.Voorl";
        query.letters = "CCC";
        for (const std::string& code : *codes) {
            // The code is bound as a value in the comparison, but a column name cannot be bound,
            // so the heading goes into the SQL as a quoted identifier.
            query.sql += ", SUM(CASE WHEN looncomponent.LncmpCd = ? THEN wknrLooncomponent.Bdr ELSE 0 END) AS "
                + sqlite::quoteIdentifier(code + " - " + codes::sXASlooncomponent(code));
            query.params.emplace_back(code);
            query.letters += 'R';
        }
        query.sql += " FROM wknrLooncomponent INNER JOIN looncomponent ON "
                     "(wknrLooncomponent.IdLncmp=looncomponent.IdLncmp) INNER JOIN werknemer ON "
                     "(wknrLooncomponent.Persnr = werknemer.Persnr) GROUP BY wknrLooncomponent.Persnr";
        break;
    }
    // The cast sorts periods as numbers, since as text "10" would come before "2". Ingdat and
    // Enddat are neither grouped nor aggregated, so SQLite takes them from one row of the period's
    // group.
    case 2:
        query.sql = "select wknrLooncomponent.Prdnr, loontijdvak.Ingdat, loontijdvak.Enddat, "
                    "sum(wknrLooncomponent.Bdr) as Nettoloon"
            + lines
            + " WHERE looncomponent.LncmpCd = '52' group by wknrLooncomponent.Prdnr ORDER by CAST( "
              "wknrLooncomponent.Prdnr as integer) ASC";
        query.letters = "CCCR";
        break;
    case 21:
        query.sql = "select wknrLooncomponent.Persnr, werknemer.SignNm, sum(wknrLooncomponent.Bdr) as Nettoloon, "
                    "wknrLooncomponent.IbanRknr"
            + lines + employee
            + " WHERE looncomponent.LncmpCd = '52' group by wknrLooncomponent.Persnr ORDER by "
              "wknrLooncomponent.Persnr ASC";
        query.letters = "CSRS";
        break;
    // Lists the single lines instead of a sum. Each filter applies only when its member is not
    // empty: employee "12" and period "3" add two conditions and the parameters "12" and "3", in
    // that order.
    case 29:
        query.sql = "select wknrLooncomponent.Persnr, werknemer.SignNm, wknrLooncomponent.Prdnr, "
                    "wknrLooncomponent.LnOverPrdnr, loontijdvak.Ingdat, loontijdvak.Enddat, wknrLooncomponent.Bdr, "
                    "wknrLooncomponent.IbanRknr, looncomponent.LncmpTypeCd, looncomponent.OmsLncmp"
            + lines + employee + " WHERE looncomponent.LncmpCd = '52'";
        if (!XASwknrNR.empty()) {
            query.sql += " AND wknrLooncomponent.Persnr = ?";
            query.params.emplace_back(XASwknrNR);
        }
        if (!period.empty()) {
            query.sql += " AND wknrLooncomponent.Prdnr = ?";
            query.params.emplace_back(period);
        }
        query.sql += " ORDER by wknrLooncomponent.Persnr ASC, CAST( wknrLooncomponent.Prdnr as integer) ASC";
        query.letters = "CSCCDDRSCS";
        break;
    case 3:
        query.sql = "select werknemer.Persnr, werknemer.SignNm, werknemer.Voorl, wknrLooncomponent.Prdnr, "
                    "wknrLooncomponent.LnOverPrdnr, wknrLooncomponent.IdLncmp, looncomponent.OmsLncmp, "
                    "wknrLooncomponent.Bdr, wknrLooncomponent.IbanRknr"
            + lines + employee + " WHERE looncomponent.LncmpCd = ?";
        query.params.emplace_back(XASlooncomp);
        if (!XASwknrNR.empty()) {
            query.sql += " AND werknemer.Persnr = ?";
            query.params.emplace_back(XASwknrNR);
        }
        query.letters = "CSCCCCSRC";
        break;
    // The join with werknemer gives no column here but still decides which lines are counted and
    // summed.
    case 4:
        query.sql = "select wknrLooncomponent.IdLncmp, looncomponent.OmsLncmp, count(wknrLooncomponent.Bdr) as "
                    "LinesCount, sum(wknrLooncomponent.Bdr) as Saldo, looncomponent.WzBlCd, looncomponent.BrutoNetto, "
                    "looncomponent.LncmpTypeCd"
            + lines + employee + " GROUP BY wknrLooncomponent.IdLncmp";
        query.letters = "CSIRCCC";
        break;
    // XASlooncomp is compared with IdLncmp here but with LncmpCd in type 3, so the caller must set
    // it to suit the type. The employee and period filters play no part.
    case 5:
        query.sql = "select werknemer.Persnr, werknemer.SignNm, werknemer.Voorl, wknrLooncomponent.Prdnr, "
                    "wknrLooncomponent.LnOverPrdnr, wknrLooncomponent.IdLncmp, looncomponent.OmsLncmp, "
                    "wknrLooncomponent.Bdr, looncomponent.WzBlCd, looncomponent.BrutoNetto, "
                    "looncomponent.LncmpTypeCd, wknrLooncomponent.IbanRknr"
            + lines + employee + " WHERE looncomponent.IdLncmp = ?";
        query.params.emplace_back(XASlooncomp);
        query.letters = "CSCCCCSRCCCC";
        break;
    // One row per income relationship: an employee with two appears twice, and one with none is
    // left out.
    case 6:
        query.sql = "SELECT werknemer.Persnr, werknemer.SofiNr, werknemer.SignNm, werknemer.Voorl, werknemer.Voorv, "
                    "werknemer.Gebdat, werknemer.Gesl, werknemer.Nat, inkomstenverhoudingVast.inkVnr as inkVastnr, "
                    "inkomstenverhoudingVast.BrpOms, inkomstenverhoudingVast.Ingdat, inkomstenverhoudingVast.Enddat, "
                    "inkomstenverhoudingVast.RdEndDnstvbndOm, inkomstenverhoudingVast.CdRdnEindArbov, "
                    "inkomstenverhoudingVast.SrtInkCd, inkomstenverhoudingVast.CAOCd, "
                    "inkomstenverhoudingVast.CdCaoInl, inkomstenverhoudingVast.JrlnTbBzBel, "
                    "inkomstenverhoudingVast.AanslnrUWV FROM werknemer INNER JOIN inkomstenverhoudingVast ON "
                    "(werknemer.Persnr = inkomstenverhoudingVast.Persnr) ORDER BY werknemer.Persnr ASC";
        query.letters = "CCSCCCCCCSDDSCCCCRC";
        break;
    case 7:
        query.sql = "SELECT loontijdvak.Persnr, werknemer.SignNm, sum(loontijdvak.AantSV) as SVdagen FROM "
                    "loontijdvak INNER JOIN werknemer on (werknemer.Persnr=loontijdvak.Persnr) Group by "
                    "loontijdvak.Persnr";
        query.letters = "CSI";
        break;
    // If the latest period starts in 2023, a car ended in 2023 or with a NULL end date gives JA
    // and one ended in 2022 gives NEE. An empty end date is not NULL and gives NEE. The test
    // relies on dates that begin with a four-digit year.
    case 9:
        // The current year is the payroll's own: that of its latest period.
        query.sql = "SELECT auto.Persnr, werknemer.SignNm, auto.Ingdat, auto.Enddat, CASE WHEN auto.Enddat IS NULL "
                    "THEN 'JA' WHEN substr(auto.Enddat, 1, 4) = (SELECT substr(MAX(Ingdat), 1, 4) FROM loontijdvak) "
                    "THEN 'JA' ELSE 'NEE' END AS InCurYear, auto.Kenteken, auto.GebrAuto, auto.CatprijsAuto, "
                    "auto.Bijtelperc, auto.WrdPrGebrAut, auto.WrknBijdrAut, auto.CdRdnGnBijt, auto.LandCd FROM auto "
                    "INNER JOIN werknemer ON (werknemer.Persnr = auto.Persnr)";
        query.letters = "CSCCCCCRRRRCC";
        break;
    default:
        return unknownAnalysisType(type);
    }
    auto table = execute(*db, query);
    if (!table)
        return table.error();
    AnalysisOutput out;
    out.table = std::move(*table);
    return out;
}

// Fills the card table by table in a fixed order, which is also the order of the rows. An unknown
// employee number is no error: the queries find nothing and the card has only its headings.
AnalysisResult ADFanalyse::DSxasWerknemer(const std::string& persnr)
{
    auto db = connect();
    if (!db)
        return db.error();
    db->setRealTextDigits(analysis::kSqliteTextDigits);
    const std::string file = fDatabase.string();
    AnalysisOutput out;
    Dataset& card = *out.table;
    card.AddHead("Element", Dataset::Text);
    card.AddHead("Inhoud", Dataset::Text);
    card.AddHead("Uitleg", Dataset::Text);
    analysis::PayrollExplanations explanations(resourcesFolder);
    // Declared after db, so it is destroyed before the connection is.
    CancelWatch watch(*this, *db);

    // The next free row, counted from 1 and shared by the lambdas below. Besides write, only the
    // steps that leave an empty row move it on.
    std::int64_t row = 1;
    // A row only for a value that is not empty.
    const auto write = [&](std::string_view label, const std::string& value, const std::string* explanation) {
        if (value.empty())
            return;
        card.AddCell(label, row, 1);
        card.AddCell(value, row, 2);
        // A null pointer leaves the third cell unwritten, while a lookup that found nothing still
        // writes an empty one.
        if (explanation)
            card.AddCell(*explanation, row, 3);
        ++row;
    };
    const auto explained = [&](std::string_view label, const std::string& value, std::string_view kind) {
        if (value.empty())
            return;
        const std::string text = explanations.explain(kind, value);
        write(label, value, &text);
    };
    // Runs `sql` for the employee and calls `each` per record; false stops with the error.
    Error failure;
    // Each query must have exactly one question mark, which takes the employee number. The step
    // loop ends alike after the last record and after an error, so ok() has to tell them apart. A
    // cancel can itself make a statement fail, so cancelled() is asked first and the user sees a
    // cancel, not a database error.
    const auto forEach = [&](std::string_view what, const std::string& sql, const auto& each) -> bool {
        auto stmt = db->prepare(sql);
        if (!stmt) {
            failure = cancelled() ? Error::cancelled() : cardError(stmt.error(), what, file);
            return false;
        }
        stmt->bind(1, persnr);
        while (stmt->step()) {
            each(*stmt);
            if (cancelled()) {
                failure = Error::cancelled();
                return false;
            }
        }
        if (!stmt->ok()) {
            failure = cancelled() ? Error::cancelled() : cardError(stmt->error(), what, file);
            return false;
        }
        return true;
    };

    // The person: the first record only; none writes no rows.
    bool first = true;
    if (!forEach("werknemer",
            "SELECT Persnr, SofiNr, Gebdat, SignNm, Voorl, Voorv, Gesl, Nat FROM werknemer WHERE Persnr = ?",
            [&](sqlite::Statement& s) {
                // Later records are still stepped through but write nothing.
                if (!first)
                    return;
                first = false;
                write("Persnr", s.text(0), nullptr);
                write("SofiNr", s.text(1), nullptr);
                write("Gebdatum", s.text(2), nullptr);
                write("Achternaam", s.text(3), nullptr);
                write("Voorletters", s.text(4), nullptr);
                write("Voorvoegsels", s.text(5), nullptr);
                // The sex code gets an explanation from the lookup, whereas the nationality below
                // is written only as it is stored.
                explained("Geslacht", s.text(6), "Gesl");
                write("Nationaliteit", s.text(7), nullptr);
            }))
        return failure;

    if (!forEach("adressen",
            "SELECT SoortAdres, Ingdat, Enddat, Locoms, Straat, Huisnr, HuisToev, Pc, Wnpl, RegBtl, LandCd, Landnm "
            "FROM adressen WHERE Persnr = ?",
            [&](sqlite::Statement& s) {
                const std::string kind = s.text(0);
                // This explanation comes from the code itself, not from the database: "NL" in any
                // case is inside the country, every other value outside. An empty kind writes no
                // row at all.
                const std::string where = equalsNoCase(kind, "NL") ? "Binnen Nederland" : "Buiten Nederland";
                write("SoortAdres", kind, &where);
                static constexpr std::string_view kLabels[] = { "Ingangsdatum", "Einddatum", "Locatieomschrijving",
                    "Straat", "Huisnr", "HuisToev", "Postcode", "Woonplaats", "Regio", "Land", "Landnaam" };
                // Column 0 is the kind, so labels lag one behind: column 1 takes kLabels[0] and
                // column 11 takes kLabels[10]. The SELECT and the labels must change together.
                for (int c = 1; c <= 11; ++c)
                    write(kLabels[c - 1], s.text(c), nullptr);
            }))
        return failure;

    std::int64_t document = 0;
    if (!forEach("legitimatiebewijs",
            "SELECT SrtLegbCd, NrLegb, DatAfg, DatGtm, PltsAfg FROM legitimatiebewijs WHERE Persnr = ?",
            [&](sqlite::Statement& s) {
                if (document == 0)
                    ++row; // one empty row above the documents
                // The number goes up per record, even when its values are empty and write no rows,
                // so the numbers on the card can skip one.
                const std::string nn = twoDigits(++document);
                explained("SoortID bewijs " + nn, s.text(0), "SrtLegbCd");
                write("Nr leg bewijs " + nn, s.text(1), nullptr);
                write("Datum afgifte " + nn, s.text(2), nullptr);
                write("Datum geldig tot " + nn, s.text(3), nullptr);
                write("Plaats van afgifte " + nn, s.text(4), nullptr);
            }))
        return failure;

    if (!forEach("inkomstenverhoudingVast",
            "SELECT inkVnr, NumIV, BrpOms, Ingdat, Enddat, RdEndDnstvbndOm, CdRdnEindArbov, RdBeeindCd, RdnEindFlx, "
            "SrtInkCd, CAOCd, CdCaoInl, AanslnrUWV, JrlnTbBzBel FROM inkomstenverhoudingVast WHERE Persnr = ?",
            [&](sqlite::Statement& s) {
                ++row; // one empty row above every income relationship
                write("Inkomstenverhoudingnr.", s.text(0), nullptr);
                write("Unieke nummer IV.", s.text(1), nullptr);
                write("Beroepsomschr.", s.text(2), nullptr);
                write("Ingangsdatum", s.text(3), nullptr);
                write("Einddatum", s.text(4), nullptr);
                write("Reden einde dienst", s.text(5), nullptr);
                static constexpr std::string_view kCodes[] = { "CdRdnEindArbov", "RdBeeindCd", "RdnEindFlx", "SrtInkCd",
                    "CAOCd", "CdCaoInl", "AanslnrUWV", "JrlnTbBzBel" };
                // Columns 6 to 13 match kCodes[0] to kCodes[7], and the name serves as both label
                // and kind. Column 10 thus passes "CAOCd", which sends explain to the collective
                // agreements; the other seven are looked up as elements.
                for (int c = 6; c < 14; ++c)
                    explained(kCodes[c - 6], s.text(c), kCodes[c - 6]);
            }))
        return failure;

    std::int64_t car = 0;
    if (!forEach("auto",
            "SELECT Kenteken, Ingdat, Enddat, LandCd, GebrAuto, CdRdnGnBijt, CatprijsAuto, Bijtelperc, WrdPrGebrAut, "
            "WrknBijdrAut FROM auto WHERE Persnr = ?",
            [&](sqlite::Statement& s) {
                const std::string nn = twoDigits(++car);
                write("Kenteken" + nn, s.text(0), nullptr);
                write("Start datum " + nn, s.text(1), nullptr);
                write("Einddatum " + nn, s.text(2), nullptr);
                write("Land " + nn, s.text(3), nullptr);
                // The number belongs to the label only; the kind stays bare because explain
                // matches it against the stored Tag.
                explained("GebrAuto " + nn, s.text(4), "GebrAuto");
                explained("CdRdnGnBijt " + nn, s.text(5), "CdRdnGnBijt");
                write("CatprijsAuto " + nn, s.text(6), nullptr);
                write("Bijtelperc " + nn, s.text(7), nullptr);
                write("WrdPrGebrAut " + nn, s.text(8), nullptr);
                write("WrknBijdrAut " + nn, s.text(9), nullptr);
            }))
        return failure;
    return out;
}

} // namespace tallyrin
