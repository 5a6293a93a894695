/*
 * Produces the overviews of cash registers, trips, the employer's data and premiums. Each public
 * method opens a connection, sets how many digits reals get as text, runs its SQL through execute
 * and returns the table in an AnalysisOutput; the first error ends the method. The cash-register
 * and trip methods take their query from a builder chosen by number and pass the result on
 * unchanged. The other two build a new table from the rows and add explanations looked up in the
 * resources folder.
 */
#include "analysis/analysis_engine.h"
#include "analysis/number_text.h"
#include "core/reference_lookups.h"
#include "platform/folders.h"

#include <array>

namespace tallyrin {

namespace {

// The columns of the cash-register lines, one type letter each.
constexpr std::string_view kCashLineColumns
    = "Trnr, transID, transType, lineDate, lineTime, nr, lineID, lineType, artGroupID, artID, qnt, lineAmntIn, "
      "lineAmntEx, totLineDscAmnt, totLineRaiseAmnt, amntTp, ppu, costPrice, costID, costObjID, projID, empID, "
      "lineAmntInAccID, stockAccID, costPriceAccID, cashTransLineDescr, jrnID, RGSRefExt, periodNumber, "
      "transDate, transTime, bookDate, bookTime, invoiceID, refID, desc, custSupID, vatID, vatPerc, vatAmnt, "
      "vatAmntTp, vatBasAmnt, locationName, registerID, companyIdent, fiscalYear";
constexpr std::string_view kCashLineLetters = "CCCDDCCCCCRRRRRCRRCCCCCCCSCCIDDDDCCSCCCRCRCCCC";
// Checks the number of letters only, not the names above. A new column needs its name, a letter at
// the same position and a higher count here.
static_assert(kCashLineLetters.size() == 46);

constexpr std::string_view kQuantityAndTurnover
    = "COALESCE(SUM(K.qnt), 0) AS aantalItems,\nCOALESCE(SUM(K.lineAmntEx), 0) AS omzetExclBTW";

// Six columns for a query that names the trips r, with the letters IRRRRR. For a driver or vehicle
// without trips the count is 0 and the plain sums are NULL, while the last sum is 0 through its
// ELSE.
std::string tripTotals()
{
    return "COUNT(r.tripID) AS AantalRitten, SUM(r.tripDistance) AS TotaalKilometers, "
           "SUM(r.privateDistance) AS TotaalPrivé, SUM(r.businessDistance) AS TotaalZakelijk, "
           "SUM(r.commuteDistance) AS TotaalWoonWerk, "
           "SUM(CASE WHEN r.deviantIndicator = 1 THEN r.deviantDistance ELSE 0 END) AS TotaalAfwijkend";
}

// The address of a trip's "start" or "end" point as the file holds it:
// street, number and extension, then postal code and city, each part only when
// given, so a point without a street still shows its postal code and city.
std::string pointAddress(const std::string& point, std::string_view name)
{
    // The point is a column prefix: "start" reads startStreetname, startNumber and so on. COALESCE
    // is needed because joining NULL to a text gives NULL for the whole. Street "Kade", number 12
    // and extension "a" give "Kade 12a"; without a street, TRIM removes the space left in front.
    const std::string street = "TRIM(COALESCE(" + point + "Streetname, '') || ' ' || COALESCE(" + point
        + "Number, '') || COALESCE(" + point + "NumberExtension, ''))";
    const std::string place = "TRIM(COALESCE(" + point + "PostalCode, '') || ' ' || COALESCE(" + point + "City, ''))";
    // A point with neither street nor place shows its address text, if any.
    const std::string description = "TRIM(COALESCE(" + point + "LocationDescription, ''))";
    // The case with both parts empty has to come first, otherwise the test for an empty street
    // would catch it and return the empty place instead of the description. The comma appears only
    // when both parts are filled.
    return "CASE WHEN " + street + " = '' AND " + place + " = '' THEN " + description + " WHEN " + street
        + " = '' THEN " + place + " WHEN " + place + " = '' THEN " + street + " ELSE " + street + " || ', ' || " + place
        + " END AS " + std::string(name);
}

// Overviews 1 to 5 join the lines of the same administration and year only,
// so a database of several files counts each line once; each row shows its
// administration, which its drill-down to the lines (type 10) filters on.
Result<AnalysisQuery> cashRegisterQuery(std::int64_t type, const ADFanalyse& e)
{
    AnalysisQuery q;
    const std::string sums(kQuantityAndTurnover);
    switch (type) {
    case 1:
        // IS also matches NULL with NULL, so lines without a company or year still join an
        // employee who lacks them too; with = they would be lost. The left join keeps employees
        // without lines, at quantity and turnover 0.
        q.sql = "SELECT\nM.empID,\nM.dateOfEntry,\nM.timeOfEntry,\nM.firstName,\nM.surname,\nM.roleType,\n" + sums
            + ",\nM.companyIdent,\nM.fiscalYear\nFROM\nMedewerkers M\nLEFT JOIN\n"
              "Kassatransactieregels K ON M.empID = K.empID"
              " AND K.companyIdent IS M.companyIdent AND K.fiscalYear IS M.fiscalYear\nGROUP BY\nM.empID, "
              "M.dateOfEntry, M.timeOfEntry, "
              "M.firstName, M.surname, M.roleType, M.companyIdent, M.fiscalYear\nORDER BY\nM.empID";
        q.letters = "CDDSSCIRCC";
        break;
    case 2:
        // Shows the totals stored with the register beside the turnover summed from its lines, so
        // the two can be compared.
        q.sql = "SELECT\nR.registerID,\nR.regDesc,\nR.locationName,\nR.totTransAmntIn,\nR.totTransAmntEx,\n" + sums
            + ",\nR.companyIdent,\nR.fiscalYear\nFROM\nKassaregisters R\nLEFT JOIN\n"
              "Kassatransactieregels K ON R.registerID = K.registerID"
              " AND K.companyIdent IS R.companyIdent AND K.fiscalYear IS R.fiscalYear\nGROUP BY\nR.registerID, "
              "R.regDesc, "
              "R.locationName, R.totTransAmntIn, R.totTransAmntEx, R.companyIdent, R.fiscalYear\nORDER BY\n"
              "R.registerID";
        q.letters = "CSSRRIRCC";
        break;
    case 3:
        // The lines refer to a location by name, and NOCASE lets "Winkel a" match "WINKEL A"; it
        // ignores case for the letters A to Z only.
        q.sql = "SELECT\nL.name,\nL.streetname,\nL.number,\nL.numberExtension,\nL.property,\nL.city,\n"
                "L.postalCode,\nL.region,\nL.country,\n"
            + sums
            + ",\nL.companyIdent,\nL.fiscalYear\nFROM\nLocaties L\nLEFT JOIN\n"
              "Kassatransactieregels K ON L.name = K.locationName COLLATE NOCASE"
              " AND K.companyIdent IS L.companyIdent AND K.fiscalYear IS L.fiscalYear\nGROUP BY\nL.name, "
              "L.streetname, L.number, L.numberExtension, L.property, L.city, L.postalCode, L.region, "
              "L.country, L.companyIdent, L.fiscalYear\nORDER BY\nL.name";
        q.letters = "CSCCCCCCCIRCC";
        break;
    case 4:
        // The sign of the amount, not of the quantity, decides the side. A line of 3 items for
        // 30.00 and one of -1 item for -10.00 give aantalBij 3, aantalAf 1 and totaalAantal 2. A
        // line with amount 0 counts on neither side, though its lineAmntIn still adds to
        // omzetInclBTW.
        q.sql = "SELECT\nA.artID,\nA.artDesc,\nA.dateOfEntry,\nA.artGroupID,\n"
                "COALESCE(SUM(CASE WHEN K.lineAmntEx > 0 THEN K.qnt ELSE 0 END), 0) AS aantalBij,\n"
                "COALESCE(SUM(CASE WHEN K.lineAmntEx < 0 THEN ABS(K.qnt) ELSE 0 END), 0) AS aantalAf,\n"
                "COALESCE(SUM(CASE WHEN K.lineAmntEx > 0 THEN K.qnt ELSE 0 END), 0) -\n"
                "COALESCE(SUM(CASE WHEN K.lineAmntEx < 0 THEN ABS(K.qnt) ELSE 0 END), 0) AS totaalAantal,\n"
                "COALESCE(SUM(K.lineAmntEx), 0) AS omzetExclBTW,\n"
                "COALESCE(SUM(K.lineAmntIn), 0) AS omzetInclBTW,\nA.companyIdent,\nA.fiscalYear\nFROM\nArtikelen A\n"
                "LEFT JOIN\nKassatransactieregels K ON A.artID = K.artID"
                " AND K.companyIdent IS A.companyIdent AND K.fiscalYear IS A.fiscalYear\nGROUP BY\n"
                "A.artID, A.dateOfEntry, A.artGroupID, A.artDesc, A.companyIdent, A.fiscalYear\nORDER BY\nA.artID";
        q.letters = "CSDCIIIRRCC";
        break;
    case 5:
        // CUSTstatus is grouped on but not shown, so records that differ only in that column stay
        // separate rows.
        q.sql = "SELECT\nR.custSupID,\nR.custSupTp,\nR.custSupName,\nR.contact,\nR.telephone,\nR.fax,\n"
                "R.eMail,\nR.website,\nR.commerceNr,\nR.taxRegistrationCountry,\nR.taxRegIdent,\n"
            + sums
            + ",\nR.companyIdent,\nR.fiscalYear\nFROM\nRelaties R\nLEFT JOIN\n"
              "Kassatransactieregels K ON R.custSupID = K.custSupID"
              " AND K.companyIdent IS R.companyIdent AND K.fiscalYear IS R.fiscalYear\nGROUP BY\nR.custSupID, "
              "R.CUSTstatus, "
              "R.custSupName, R.contact, R.telephone, R.fax, R.eMail, R.website, R.commerceNr, "
              "R.taxRegistrationCountry, R.taxRegIdent, R.custSupTp, R.companyIdent, R.fiscalYear\n"
              "ORDER BY\nR.custSupName";
        q.letters = "CCSSCCSSCCCIRCC";
        break;
    case 10: {
        // The last property given, in this order, is the one filter.
        const std::array<std::pair<std::string_view, const std::string*>, 6> filters { {
            { "Trnr", &e.Trnr },
            { "empID", &e.empID },
            { "registerID", &e.registerID },
            { "artGroupID", &e.artGroupID },
            { "artID", &e.artID },
            { "SUBSTR(lineTime, 1, 2)", &e.uur },
        } };
        std::string where;
        const std::string* value = nullptr;
        // Runs through the whole list without stopping, so a later match replaces an earlier one:
        // with both empID and artID given, only artID filters.
        for (const auto& [column, property] : filters) {
            if (!property->empty()) {
                where = std::string(column) + " = ?";
                value = property;
            }
        }
        // The value is bound before the company and year because its question mark stands first in
        // the text.
        if (value)
            q.params.emplace_back(*value);
        // Without an administration the lines of all companies and years are listed.
        if (e.administration) {
            // A row shows a missing company or year as an empty cell.
            where += std::string(where.empty() ? "" : " AND ")
                + "COALESCE(companyIdent, '') = ? AND COALESCE(fiscalYear, '') = ?";
            q.params.emplace_back(e.administration->companyIdent);
            q.params.emplace_back(e.administration->fiscalYear);
        }
        // With neither a property nor an administration the condition is empty and the WHERE is
        // left out, since a bare WHERE would not parse.
        q.sql = "SELECT\n" + std::string(kCashLineColumns) + "\nFROM\nKassatransactieregels"
            + (where.empty() ? std::string() : "\nWHERE\n" + where) + "\nORDER BY\nlineDate, lineTime";
        q.letters = kCashLineLetters;
        break;
    }
    case 20:
        // The hour is the first two characters of the time, "14:35:00" giving "14". It is the same
        // expression that type 10 compares with uur, so the value of a row here selects its lines
        // there. DISTINCT is needed because a transaction can have several lines.
        q.sql = "SELECT\nSUBSTR(lineTime, 1, 2) AS uur,\nCOUNT(DISTINCT transID) AS aantalTransacties,\n"
                "SUM(lineAmntEx) AS omzetExclBTW\nFROM\nKassatransactieregels\nGROUP BY\n"
                "SUBSTR(lineTime, 1, 2)\nORDER BY\nuur";
        q.letters = "CIR";
        break;
    default:
        return unknownAnalysisType(type);
    }
    return q;
}

// Distances are amounts, not whole numbers: a file gives them with decimals.
Result<AnalysisQuery> tripQuery(std::int64_t kind)
{
    AnalysisQuery q;
    switch (kind) {
    case 1:
        // The left join keeps drivers without trips. The eight driver columns are followed by the
        // six totals, which is the order the letters follow.
        q.sql = "SELECT b.driverID, b.initials, b.prefix, b.familyName, b.fiscalStatusCode, b.bsn, b.city, "
                "b.country, "
            + tripTotals()
            + " FROM Bestuurders b LEFT JOIN Ritten r ON b.driverID = r.driverID GROUP BY b.driverID, "
              "b.initials, b.prefix, b.familyName, b.fiscalStatusCode, b.bsn, b.city, b.country";
        q.letters = "CCCSCCCCIRRRRR";
        break;
    case 2:
        // Works as for the drivers, with seven vehicle columns in front of the totals.
        q.sql = "SELECT v.vehicleID, v.vehicleRegistrationNr, v.VIN, v.vehicleName, v.vehicleMake, "
                "v.vehicleModel, v.country, "
            + tripTotals()
            + " FROM Voertuigen v LEFT JOIN Ritten r ON v.vehicleID = r.vehicleID GROUP BY v.vehicleID, "
              "v.vehicleRegistrationNr, v.VIN, v.vehicleName, v.vehicleMake, v.vehicleModel, v.country";
        q.letters = "CCSSCCCIRRRRR";
        break;
    case 3:
        // Reads the trips table alone, so a trip whose driver or vehicle has no record of its own
        // still shows here, while the totals of kinds 1 and 2 miss it.
        q.sql = "SELECT tripID, driverID, vehicleID, tripType, " + pointAddress("start", "beginpunt") + ", "
            + pointAddress("end", "eindpunt")
            + ", tripDescription, vehicleOdoMeterCountStart AS OdoMtrStart, vehicleOdoMeterCountEnd AS OdoMtrEnd, "
              "tripDistance, privateDistance , businessDistance, commuteDistance FROM Ritten";
        q.letters = "CCCCSSSIIRRRR";
        break;
    default:
        return unknownAnalysisType(kind);
    }
    return q;
}

} // namespace

// Answers the cash-register types. The connection is opened before the type is looked at, so a
// failing connection is reported even for an unknown type.
AnalysisResult ADFanalyse::DSanalyseXAA(std::int64_t type)
{
    auto db = connect();
    if (!db)
        return db.error();
    // A setting of the connection, so it is repeated after every connect() and comes before the
    // query runs.
    db->setRealTextDigits(analysis::kSqliteTextDigits);
    auto query = cashRegisterQuery(type, *this);
    if (!query)
        return query.error();
    auto table = execute(*db, *query);
    if (!table)
        return table.error();
    AnalysisOutput out;
    out.table = std::move(*table);
    return out;
}

// Follows the same path for trips, with a numbering of its own: 1 means drivers here and employees
// in DSanalyseXAA.
AnalysisResult ADFanalyse::DSanalyseXAR(std::int64_t kind)
{
    auto db = connect();
    if (!db)
        return db.error();
    db->setRealTextDigits(analysis::kSqliteTextDigits);
    auto query = tripQuery(kind);
    if (!query)
        return query.error();
    auto table = execute(*db, *query);
    if (!table)
        return table.error();
    AnalysisOutput out;
    out.table = std::move(*table);
    return out;
}

// Turns the one wide employer row into a row per filled field, then adds a row per levy. Both
// queries run before the table is built, so a failure in either returns an error and no
// half-filled table.
AnalysisResult ADFanalyse::DSxasInhoudingsplichtige()
{
    // This order is the order of the output rows. The fields are looked up by name, so the column
    // order in the database does not matter.
    static constexpr std::array<std::string_view, 20> kFields { "Nm", "TwDlNm", "Lhnr", "KlntnrLsb", "ValCd", "RelNr",
        "NmAppl", "VerAppl", "IndERDWGA", "IngdatERDWGA", "EnddatERDWGA", "IndERDZW", "IngdatERDZW", "EnddatERDZW",
        "streetname", "number", "numberExtension", "city", "postalCode", "country" };
    auto db = connect();
    if (!db)
        return db.error();
    db->setRealTextDigits(analysis::kSqliteTextDigits);
    // The first employer row in storage order; an empty table gives no rows.
    auto employer = execute(*db, { .sql = "SELECT * FROM Inhoudingsplichtige LIMIT 1" });
    if (!employer)
        return employer.error();
    auto levies = execute(*db, { .sql = "SELECT SoortHeffing, InhAmt FROM InhoudingsplichtigeHeffing" });
    if (!levies)
        return levies.error();

    const auto& resources = resourcesFolder;
    AnalysisOutput out;
    Dataset& table = *out.table;
    table.AddHead("Element", Dataset::Text);
    table.AddHead("Inhoud", Dataset::Text);
    table.AddHead("Uitleg", Dataset::Text);
    if ((*employer)->rowcount() > 0) {
        for (std::string_view field : kFields) {
            // SearchCol counts columns from 0 and GetCell from 1, hence the + 1. A column found at
            // 0 becomes 1, while -1 becomes 0 and is skipped below.
            const std::int64_t column = (*employer)->SearchCol(field) + 1; // counted from 0
            if (column <= 0)
                continue;
            const std::string value = (*employer)->GetCell(1, column);
            // A field without content gets no row at all.
            if (value.empty())
                continue;
            // Only this field is explained from its value; the others get an empty third cell, so
            // each row fills all three columns.
            const std::string explanation
                = field == "IngdatERDZW" ? codes::sXASinfo(resources, field, value) : std::string();
            table.appendRow({ field, value, explanation });
        }
    }
    const Dataset& levyRows = **levies;
    // An empty row sets the levies apart from the employer's fields, and is left out when there
    // are no levies.
    if (levyRows.rowcount() > 0)
        table.appendRow({ "", "", "" });
    // Rows count from 1, so the last one is rowcount() itself.
    for (std::int64_t r = 1; r <= levyRows.rowcount(); ++r) {
        const std::string kind = levyRows.GetCell(r, 1);
        // The levy kind takes the place of the field name in the lookup, with the fixed text "**"
        // where the employer field passes its value.
        table.appendRow({ kind, levyRows.GetCell(r, 2), codes::sXASinfo(resources, kind, "**") });
    }
    return out;
}

// Sums the values per element whose code starts with "Pr", over the whole table, and puts the
// explanation of the code between code and sum. SQLite's LIKE ignores case for A to Z by default,
// so a code starting with "pr" is selected too, but GROUP BY does not merge different spellings
// unless the column's collation does.
AnalysisResult ADFanalyse::DSxasPremies()
{
    auto db = connect();
    if (!db)
        return db.error();
    db->setRealTextDigits(analysis::kSqliteTextDigits);
    auto sums = execute(*db,
        { .sql = "SELECT VariabelDetailElement.Element, sum(VariabelDetailElement.Waarde) as Saldo FROM "
                 "VariabelDetailElement WHERE VariabelDetailElement.Element like 'Pr%' GROUP BY "
                 "VariabelDetailElement.Element" });
    if (!sums)
        return sums.error();
    const auto& resources = resourcesFolder;
    AnalysisOutput out;
    Dataset& table = *out.table;
    table.AddHead("Element", Dataset::Text);
    table.AddHead("Uitleg", Dataset::Text);
    table.AddHead("Waarde", Dataset::Amount);
    for (std::int64_t r = 1; r <= (*sums)->rowcount(); ++r) {
        const std::string code = (*sums)->GetCell(r, 1);
        // The query returns the code and the sum as columns 1 and 2; the sum moves to the third
        // place, under the Amount heading.
        table.appendRow({ code, codes::sXASinfo(resources, code, "**"), (*sums)->GetCell(r, 2) });
    }
    return out;
}

} // namespace tallyrin
