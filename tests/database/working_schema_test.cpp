#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::database;
using tallyrin::sqlite::Database;
using tallyrin::sqlite::OpenMode;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;

namespace {

// A table as written in the design: columns are TEXT unless a type follows the
// name; "-" stands for a column declared without a type.
struct ExpectedTable {
    // The position of a table in its list counts too: expectSchema compares the names in creation
    // order.
    std::string name;
    // Columns are separated by exactly a comma and one space, because expand splits on that pair.
    // A column with a constraint must spell out its type, as in "driverID TEXT NOT NULL", since
    // TEXT is added only to a bare name.
    std::string columns;
    // One string per UNIQUE constraint, with its columns in index order. A primary key does not
    // belong here; it is written in the columns instead. Left out, it means that the table must
    // have no UNIQUE constraint.
    std::vector<std::string> uniqueKeys = {};
};

// Turns the short notation into the form describeColumns returns. For example "veld, amnt REAL,
// invRef -" becomes "veld TEXT, amnt REAL, invRef": the bare name gets TEXT, the typed one passes
// unchanged and the dash is cut off. An empty input gives an empty string.
std::string expand(const std::string& columns)
{
    std::string out;
    std::size_t start = 0;
    while (start < columns.size()) {
        std::size_t end = columns.find(", ", start);
        std::string column = columns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The dash has to be tested before the search for a space, because "invRef -" contains a
        // space and would otherwise pass through with its dash still attached.
        if (column.size() > 2 && column.ends_with(" -"))
            column.resize(column.size() - 2);
        else if (column.find(' ') == std::string::npos)
            column += " TEXT";
        if (!out.empty())
            out += ", ";
        out += column;
        // The last column has no separator after it. Without this break, adding 2 to npos would
        // wrap around to 1 and the loop would start over near the beginning of the string.
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return out;
}

// Opens an existing database for the checks and hands ownership to the caller. EXPECT is used
// because the ASSERT macros return without a value and do not compile in a function that returns
// one.
Database openDb(const std::filesystem::path& path)
{
    auto db = tallyrin::testing::openWritable(path.string(), OpenMode::ReadWrite);
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().message);
    return std::move(db.value());
}

// Lists the tables in the order they were created, which is the rowid order of sqlite_master in a
// fresh file. sqlite_sequence is left out because SQLite adds it by itself once a table uses
// AUTOINCREMENT. Views are not listed either, which the failure test relies on.
std::vector<std::string> tableNames(Database& db)
{
    std::vector<std::string> names;
    auto stmt = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                           "ORDER BY rowid");
    while (stmt->step())
        names.push_back(stmt->text(0));
    return names;
}

// "name TYPE [NOT NULL] [PRIMARY KEY]" per column, as PRAGMA table_info reports them.
std::string describeColumns(Database& db, const std::string& table)
{
    std::string out;
    auto stmt = db.prepare("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid");
    stmt->bind(1, table);
    while (stmt->step()) {
        if (!out.empty())
            out += ", ";
        out += stmt->text(0);
        // A column declared without a type reports an empty one. Skipping it avoids a trailing
        // space that would not match what expand makes of a "-" column.
        if (!stmt->text(1).empty())
            out += " " + stmt->text(1);
        if (stmt->int64(2))
            out += " NOT NULL";
        // pk is 0 for a column outside the primary key and otherwise its position in the key,
        // counted from 1. SQLite does not report NOT NULL for a key column unless that was
        // declared as well, so "tripID TEXT PRIMARY KEY" comes back without it.
        if (stmt->int64(3))
            out += " PRIMARY KEY";
    }
    return out;
}

// Gives the columns of each UNIQUE constraint as one joined string, such as "jrnID, companyIdent,
// fiscalYear" for Dagboek. SQLite backs such a constraint with an automatic index, and origin 'u'
// selects just those: indexes behind a primary key have 'pk' and those from CREATE INDEX have 'c'.
std::vector<std::string> uniqueKeys(Database& db, const std::string& table)
{
    std::vector<std::string> keys;
    auto list = db.prepare("SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1 AND origin = 'u' ORDER BY name");
    list->bind(1, table);
    while (list->step()) {
        std::string key;
        // A second statement runs while the outer one is still being stepped. seqno is the place
        // of a column within the index, so a key with the same columns in another order counts as
        // different.
        auto info = db.prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        info->bind(1, list->text(0));
        while (info->step())
            key += (key.empty() ? "" : ", ") + info->text(0);
        keys.push_back(key);
    }
    return keys;
}

// Compares a whole database with its list. The names are compared as one ordered list, so an extra
// table, a missing one or a changed order fails. Checks continue after a mismatch, and the table
// name is added to the message so that one run shows all differences.
void expectSchema(const std::filesystem::path& file, const std::vector<ExpectedTable>& expected)
{
    Database db = openDb(file);
    std::vector<std::string> names;
    for (const ExpectedTable& t : expected)
        names.push_back(t.name);
    EXPECT_EQ(tableNames(db), names);
    for (const ExpectedTable& t : expected) {
        EXPECT_EQ(describeColumns(db, t.name), expand(t.columns)) << t.name;
        EXPECT_EQ(uniqueKeys(db, t.name), t.uniqueKeys) << t.name;
    }
}

// The order here is both the creation order and a set of indexes:
// AddsOnlyMissingTablesAndKeepsRows uses entry 16 for Kolommenbalans and entry 17 for
// RisicoclassificatieTR, and its table count starts from these 18 tables. Adding or moving a table
// means adjusting that test. A missing type is meaningful: vatPerc is REAL in Transactieregels but
// TEXT in BTWdetails.
const std::vector<ExpectedTable> kFinancial = {
    { "Generiek", "veld, info" },
    { "Algemeen",
        "fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, softwareVersion, RGSVersion, "
        "ADFtype, companyIdent, Commercenr, companyName, taxRegistrationCountry, taxRegIdent, sourceFileName" },
    { "Adressen",
        "custSupID, ADRESsoort, ADRESstatus, streetname, number, numberExtension, property, city, postalCode, region, "
        "country, companyIdent, fiscalYear",
        { "custSupID, companyIdent, fiscalYear, ADRESsoort" } },
    { "Relaties",
        "custSupID, CUSTstatus, custSupName, contact, telephone, fax, eMail, website, commerceNr, "
        "taxRegistrationCountry, taxRegIdent, relationshipID, custSupTp, opBalDesc REAL, opBalTp, clBalDesc REAL, "
        "clBalTp, custSupGrpID, custCreditLimit REAL, supplierLimit REAL, companyIdent, fiscalYear",
        { "custSupID, companyIdent, fiscalYear" } },
    { "Bankrekeningen", "custSupID, BANKstatus, bankAccNr, bankIdCd, companyIdent, fiscalYear",
        { "custSupID, companyIdent, fiscalYear, bankAccNr, BANKstatus" } },
    { "Logboek", "ID, LOGsoort, userID, changeDateTime, changeDescription, companyIdent, fiscalYear" },
    { "Grootboek",
        "accID, accDesc, accTp, leadCode, leadDescription, leadReference, leadCrossRef, CUSTOMmap1, companyIdent, "
        "fiscalYear",
        { "accID, companyIdent, fiscalYear" } },
    { "Basics", "basicType, basicID, basicDesc, companyIdent, fiscalYear" },
    { "BTWcodes", "vatID, vatDesc, vatToPayAccID, vatToClaimAccID, companyIdent, fiscalYear" },
    { "Perioden",
        "periodNumber, periodDesc, startDatePeriod, startTimePeriod, endDatePeriod, endTimePeriod, "
        "companyIdent, fiscalYear" },
    { "Subadministratie",
        "sbType, sbSoort, sbDesc, linesCount INTEGER, totalDebit REAL, totalCredit REAL, companyIdent, fiscalYear" },
    { "Subadmregel",
        "sbType, nr, jrnID, trNr, trLineNr, desc, amnt REAL, amntTp, docRef, recRef, matchKeyID, custSupID, invRef -, "
        "invPurSalTp -, invTp, invDt, invDueDt, mutTp, costID, prodID, projID, artGrpID, qntityID, qntity REAL, "
        "curCode, "
        "curAmnt REAL, vatID, vatPerc REAL, vatAmnt REAL, vatAmntTp, companyIdent, fiscalYear, "
        "subledgerRowID INTEGER" },
    { "Dagboek", "jrnID, desc, jrnTp, offsetAccID, bankAccNr, companyIdent, fiscalYear",
        { "jrnID, companyIdent, fiscalYear" } },
    { "Transacties",
        "nr, jrnID, desc, periodNumber, trDt, amnt REAL, amntTp, sourceID, userID, companyIdent, "
        "fiscalYear" },
    { "Transactieregels",
        "Trnr, jrnID, periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, docRef, effDate, Settdate, desc, "
        "amnt REAL, amntTp, amntOriginalSign, recRef, matchKeyID, custSupID, invRef, orderRef, receivingDocRef, "
        "shipDocRef, costID, prodID, projID, artGrpID, workCostArrRef, qntityID, qntity REAL, bankAccNr, bankIdCd, "
        "offsetBankAccNr, curCode, curAmnt REAL, vatID, vatPerc REAL, vatAmnt REAL, vatAmntTp, companyIdent, "
        "fiscalYear" },
    { "BTWdetails",
        "Trnr, jrnID, nr, Soort, vatID, vatPerc, vatAmnt REAL, vatAmntTp, companyIdent, fiscalYear, "
        "lineRowID INTEGER" },
    { "Kolommenbalans",
        "accID, accDesc, CUSTOMmap1, AmtCurrent REAL, AmtPrevious REAL, mappingGroup, companyIdent, fiscalYear",
        { "accID, companyIdent, fiscalYear" } },
    { "RisicoclassificatieTR",
        "trRowID INTEGER, amnt REAL, z2_abs REAL, roundScore INTEGER, flag_Z2 INTEGER, flag_Round INTEGER, "
        "flag_jrnID INTEGER, flag_sign INTEGER, flag_words INTEGER, Words, flag_weekend INTEGER, flag_holiday INTEGER, "
        "flag_error INTEGER, flag_amnt INTEGER, flag_rare INTEGER, RiskScore INTEGER",
        { "trRowID" } },
};

// None of these 19 tables has a unique key, so repeated rows are accepted by the schema. Names
// differ in their capitals from those of the other lists, such as "adressen" here against
// "Adressen" there, and the comparison in expectSchema is case sensitive.
const std::vector<ExpectedTable> kPayroll = {
    { "Generiek", "veld, info" },
    { "Algemeen",
        "BrCd, AandatAud, Bljr, TotLnLbPh REAL, TotAantInkVrhVast REAL, AudfileBstmdVCd, ADFtype, "
        "sourceFileName" },
    { "Inhoudingsplichtige",
        "Nm, TwDlNm, IndERDWGA, IngdatERDWGA, EnddatERDWGA, IndERDZW, IngdatERDZW, EnddatERDZW, streetname, number, "
        "numberExtension, city, postalCode, country, Lhnr, KlntnrLsb, RelNr, ValCd, NmAppl, VerAppl" },
    { "InhoudingsplichtigeHeffing", "SoortHeffing, InhAmt REAL" },
    { "looncomponent", "IdLncmp, OmsLncmp, LncmpCd, WzBlCd, BrutoNetto, LncmpTypeCd" },
    { "werknemer", "SofiNr, Persnr, Gebdat, SignNm, Voorl, Voorv, Gesl, Nat" },
    { "legitimatiebewijs", "SofiNr, Persnr, SrtLegbCd, NrLegb, DatAfg, DatGtm, PltsAfg" },
    { "adressen",
        "SofiNr, Persnr, SoortAdres, Ingdat, Enddat, Locoms, Pc, Wnpl, Straat, Huisnr, HuisToev, RegBtl, "
        "LandCd, Landnm" },
    { "inkomstenverhoudingVast",
        "SofiNr, Persnr, inkVnr, NumIV, Ingdat, Enddat, RdEndDnstvbndOm, CdRdnEindArbov, RdBeeindCd, RdnEindFlx, "
        "SrtInkCd, BrpOms, CAOCd, CdCaoInl, AanslnrUWV, JrlnTbBzBel REAL" },
    { "sector", "SofiNr, Persnr, inkVnr, DatAanvSect, DatEindSect, Sect" },
    { "auto",
        "SofiNr, Persnr, inkVnr, Ingdat, Enddat, Kenteken, LandCd, GebrAuto, CdRdnGnBijt, CatprijsAuto REAL, "
        "Bijtelperc REAL, WrdPrGebrAut REAL, WrknBijdrAut REAL" },
    { "loontijdvak", "SofiNr, Persnr, Prdnr, inkVnr, Ingdat, Enddat, AantSV" },
    { "urenregistratie", "SofiNr, Persnr, Prdnr, inkVnr, SrtUrnCd, AantUrn REAL, BdrTar REAL, projID" },
    { "inkomstenverhoudingVariabel", "SofiNr, Persnr, Prdnr, inkVnr" },
    { "VariabelDetailElement", "SofiNr, Persnr, Prdnr, inkVnr, Element, Waarde" },
    { "wknrLooncomponent", "SofiNr, Persnr, Prdnr, inkVnr, IdLncmp, LnOverPrdnr, IbanRknr, Bdr REAL" },
    { "wknrGrondslagPremieloon", "SofiNr, Persnr, Prdnr, inkVnr, IdGrPrLn, Bdr REAL" },
    { "specPremieSectorfonds", "Sect, RisGrp, PrLnWgf REAL, PrWgf REAL" },
    { "Basics", "basicType, basicID, basicDesc" },
};

// Several names also occur in kFinancial with other columns: Grootboek has taxoRef, entryPointRef
// and conceptRef here instead of the lead columns, so entries cannot simply be shared. The totals
// in Kassaregisters are TEXT, while the amounts in Kassatransacties are REAL.
const std::vector<ExpectedTable> kCashRegister = {
    { "Generiek", "veld, info" },
    { "Algemeen",
        "fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, softwareVersion, compID, "
        "ADFtype, companyIdent, companyName, taxRegistrationCountry, taxRegIdent, sourceFileName" },
    { "Adressen",
        "custSupID, ADRESsoort, ADRESstatus, streetname, number, numberExtension, property, city, postalCode, region, "
        "country, companyIdent, fiscalYear",
        { "custSupID, companyIdent, fiscalYear, ADRESsoort" } },
    { "Relaties",
        "custSupID, CUSTstatus, custSupName, contact, telephone, fax, eMail, website, commerceNr, "
        "taxRegistrationCountry, taxRegIdent, custSupTp, companyIdent, fiscalYear",
        { "custSupID, companyIdent, fiscalYear" } },
    { "Medewerkers", "empID, dateOfEntry, timeOfEntry, firstName, surname, roleType, companyIdent, fiscalYear" },
    { "Artikelen", "artID, dateOfEntry, artGroupID, artDesc, companyIdent, fiscalYear" },
    { "Grootboek", "accID, accDesc, accTp, taxoRef, entryPointRef, conceptRef, companyIdent, fiscalYear",
        { "accID, companyIdent, fiscalYear" } },
    { "Basics", "basicType, basicID, basicDesc, predefinedBasicID, companyIdent, fiscalYear" },
    { "BTWcodes",
        "vatID, vatDesc, vatToPayAccID, vatToClaimAccID, dateOfEntry, standardVatCode, companyIdent, fiscalYear" },
    { "Perioden",
        "periodNumber, periodDesc, startDatePeriod, startTimePeriod, endDatePeriod, endTimePeriod, "
        "companyIdent, fiscalYear" },
    { "Locaties",
        "name, streetname, number, numberExtension, property, city, postalCode, region, country, "
        "companyIdent, fiscalYear" },
    { "Kassaregisters", "registerID, regDesc, locationName, totTransAmntIn, totTransAmntEx, companyIdent, fiscalYear" },
    { "Events",
        "eventID, locationName, registerID, eventType, transID, empID, eventDate, eventTime, eventText, "
        "companyIdent, fiscalYear" },
    { "Kassatransacties",
        "nr, transID, transType, transAmntIn REAL, transAmntEx REAL, totVatAmnt REAL, totDscAmnt REAL, "
        "totRaiseAmnt REAL, totPaidAmnt REAL, amntTp, jrnID, empID, custSupID, periodNumber INTEGER, transDate, "
        "transTime, bookDate, bookTime, invoiceID, refID, desc, locationName, registerID, companyIdent, fiscalYear" },
    { "Kassatransactieregels",
        "Trnr, transID, transType, nr, lineID, lineType, artGroupID, artID, qnt REAL, lineAmntIn REAL, "
        "lineAmntEx REAL, totLineDscAmnt REAL, totLineRaiseAmnt REAL, amntTp, ppu REAL, costPrice REAL, costID, "
        "costObjID, projID, empID, lineAmntInAccID, stockAccID, costPriceAccID, cashTransLineDescr, lineDate, "
        "lineTime, "
        "jrnID, RGSRefExt, periodNumber INTEGER, transDate, transTime, bookDate, bookTime, invoiceID, refID, desc, "
        "custSupID, vatID, vatPerc, vatAmnt REAL, vatAmntTp, vatBasAmnt, locationName, registerID, companyIdent, "
        "fiscalYear" },
    { "BTWdetails",
        "Trnr, jrnID, nr, Soort, vatID, vatPerc, vatAmnt REAL, vatAmntTp, vatBasAmnt, companyIdent, fiscalYear, "
        "lineRowID INTEGER" },
};

// Here rows are identified by primary keys instead of UNIQUE constraints, so uniqueKeys must come
// back empty for these tables. Foreign keys are not visible in this notation;
// TripForeignKeysAreDeclaredButNotEnforced checks them separately.
const std::vector<ExpectedTable> kTrip = {
    { "Generiek", "veld, info" },
    { "Algemeen",
        "fileFormat, fileFormatVersion, dateTimeCreated, reportingType, reportingStartDateTime, "
        "reportingEndDateTime, ITServiceProvider_name, ITServiceProvider_identificationNr, employerName, "
        "registrationNr, sofiNr" },
    { "Bestuurders",
        "driverID TEXT PRIMARY KEY, fiscalStatusCode INTEGER, bsn, initials, prefix, familyName, "
        "streetname, number, numberExtension, locationDescription, postalCode, city, country" },
    { "Voertuigen",
        "vehicleID TEXT PRIMARY KEY, vehicleRegistrationNr, VIN, vehicleRegistrationType INTEGER, "
        "vehicleName, vehicleMake, vehicleModel, country" },
    { "Voertuigsystemen",
        "vehicleSystemID TEXT PRIMARY KEY, distanceDeterminationType, locationDeterminationType, productName, "
        "hardwareDesc, hardwareVersion, softwareDesc, softwareVersion, firmwareVersion, qualityMark, qualityMarkNr, "
        "qualityMarkCertNr" },
    { "Gebruiksperioden",
        "usePeriodID TEXT PRIMARY KEY, driverID TEXT NOT NULL, vehicleID TEXT NOT NULL, "
        "usePeriodStartDateTime TEXT NOT NULL, usePeriodEndDateTime" },
    { "VoertuigEnSysteem",
        "vehicleAndVehicleSystemID TEXT PRIMARY KEY, vehicleID TEXT NOT NULL, "
        "vehicleSystemID TEXT NOT NULL, startDateTime TEXT NOT NULL, endDateTime" },
    { "Ritten",
        "tripID TEXT PRIMARY KEY, history, vehicleID TEXT NOT NULL, driverID TEXT NOT NULL, tripRegType, tripType, "
        "tripMixedIndicator, tripCommuteIndicator, tripDescription, tripDistance REAL, tripStartDateTime, "
        "tripEndDateTime, startStreetname, startNumber, startNumberExtension, startPostalCode, startCity, startRegion, "
        "startCountry, startLocationDescription, endStreetname, endNumber, endNumberExtension, endPostalCode, endCity, "
        "endRegion, endCountry, endLocationDescription, vehicleOdoMeterCountStart REAL, vehicleOdoMeterCountEnd REAL, "
        "vehicleOdoMeterCountEndDateTime, privateDistance REAL, businessDistance REAL, commuteDistance REAL, "
        "deviantIndicator INTEGER, deviantDistance REAL, deviantDescription, startPointDateTime, startLat REAL, "
        "startLon REAL, startSat INTEGER, startFix INTEGER, startDop REAL, startPoiID, endPointDateTime, endLat REAL, "
        "endLon REAL, endSat INTEGER, endFix INTEGER, endDop REAL, endPoiID, changeByUserName, changeDateTime, "
        "changeDescription" },
    { "Ritdetailpunten",
        "tripDetailPointID INTEGER PRIMARY KEY, tripID TEXT NOT NULL, pointDateTime TEXT NOT NULL, "
        "lat REAL NOT NULL, lon REAL NOT NULL, sat INTEGER, fix INTEGER, dop REAL, poiID, odo REAL" },
    { "Pois",
        "poiID TEXT PRIMARY KEY, poiName, poiType INTEGER NOT NULL, startDateTime, endDateTime, lat REAL, "
        "lon REAL, driverID, streetname TEXT NOT NULL, number, locationDescription, postalCode TEXT NOT NULL, "
        "city TEXT NOT NULL, region, country TEXT NOT NULL" },
    { "Events",
        "eventID TEXT PRIMARY KEY, vehicleSystemID TEXT NOT NULL, dateTime TEXT NOT NULL, predefinedEventType, "
        "customEventTypeID" },
    { "CustomEventTypes",
        "customEventTypeID TEXT PRIMARY KEY, customEventType TEXT NOT NULL, customEventTypeDescription TEXT NOT NULL" },
};

Status createFamily(ROZazude& engine, const std::string& family)
{
    return engine.createDatabaseOfFamily(family);
}

// Runs a query that yields one integer. A failed query, no row or a NULL gives -1, which count(*)
// cannot return, so a missing table is not mistaken for an empty one. A value of another type
// makes std::get throw.
std::int64_t count(Database& db, const std::string& sql)
{
    auto v = db.scalar(sql);
    return v.ok() && v->has_value() ? std::get<std::int64_t>(**v) : -1;
}

} // namespace

// Runs the four families one after another, each with its own folder and engine so that no tables
// carry over. SCOPED_TRACE adds the family code to failures reported from inside expectSchema,
// where it would otherwise be unknown.
TEST(WorkingSchema, EachFamilyGetsExactlyItsTablesInAFreshFolder)
{
    const std::pair<const char*, const std::vector<ExpectedTable>*> families[]
        = { { "FIN", &kFinancial }, { "SAL", &kPayroll }, { "POS", &kCashRegister }, { "RIT", &kTrip } };
    for (const auto& [family, expected] : families) {
        SCOPED_TRACE(family);
        TempDir dir;
        ROZazude engine;
        engine.fDatabase = dir.path() / "nieuw" / "data.sqlite"; // the folder is made too
        Status made = createFamily(engine, family);
        // Stops the whole test when creation fails, because the comparison that follows needs a
        // file to open.
        ASSERT_TRUE(made.ok()) << made.error().message;
        expectSchema(engine.fDatabase, *expected);
    }
}

// Checks which references exist in the trip schema and then, with real inserts, which rules are
// applied. SQLite switches foreign key enforcement per connection, so the inserts tell about the
// connection opened here.
TEST(WorkingSchema, TripForeignKeysAreDeclaredButNotEnforced)
{
    TempDir dir;
    ROZazude engine;
    engine.fDatabase = dir.path() / "data.sqlite";
    ASSERT_TRUE(engine.CreateDatabaseXAR().ok());
    Database db = openDb(engine.fDatabase);

    std::vector<std::string> keys;
    auto stmt = db.prepare("SELECT m.name, f.\"from\", f.\"table\", f.\"to\" FROM sqlite_master AS m, "
                           "pragma_foreign_key_list(m.name) AS f WHERE m.type = 'table' ORDER BY m.name, f.\"from\"");
    while (stmt->step())
        keys.push_back(stmt->text(0) + "." + stmt->text(1) + " -> " + stmt->text(2) + "." + stmt->text(3));
    // The full list is compared, so it also proves what has no reference: driverID and vehicleID
    // in Gebruiksperioden, for instance, are plain columns without a foreign key.
    EXPECT_EQ(keys,
        (std::vector<std::string> { "Events.vehicleSystemID -> Voertuigsystemen.vehicleSystemID",
            "Ritdetailpunten.tripID -> Ritten.tripID", "Ritten.driverID -> Bestuurders.driverID",
            "Ritten.vehicleID -> Voertuigen.vehicleID" }));

    struct RowCase {
        const char* sql;
        // Whether the statement must succeed; false means a constraint has to refuse the row.
        bool stored;
    };
    // The order matters, as the cases share one database. The first trip is stored although its
    // driver and vehicle do not exist, so the foreign keys do not act. The second is refused for
    // repeating T1, the third for a NULL vehicleID and the fourth because the omitted driverID
    // becomes NULL. Driver D1 is accepted once and refused the second time. The last row lacks
    // country, which is NOT NULL.
    const RowCase cases[] = {
        { "INSERT INTO Ritten (tripID, vehicleID, driverID) VALUES ('T1', 'onbekend', 'D1')", true },
        { "INSERT INTO Ritten (tripID, vehicleID, driverID) VALUES ('T1', 'V1', 'D1')", false },
        { "INSERT INTO Ritten (tripID, vehicleID, driverID) VALUES ('T2', NULL, 'D1')", false },
        { "INSERT INTO Ritten (tripID, vehicleID) VALUES ('T3', 'V1')", false },
        { "INSERT INTO Bestuurders (driverID) VALUES ('D1')", true },
        { "INSERT INTO Bestuurders (driverID) VALUES ('D1')", false },
        { "INSERT INTO Pois (poiID, poiType, streetname, postalCode, city) VALUES ('P1', 1, 's', 'p', 'c')", false },
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(db.exec(c.sql).ok(), c.stored) << c.sql;

    // Numbers of detail points are given by the database and never reused.
    const std::string point = "INSERT INTO Ritdetailpunten (tripID, pointDateTime, lat, lon) VALUES ('T1', 'd', 1, 2)";
    ASSERT_TRUE(db.exec(point).ok());
    ASSERT_TRUE(db.exec(point).ok());
    // The two inserts received numbers 1 and 2. After the highest is deleted, a plain INTEGER
    // PRIMARY KEY would hand out 2 again; AUTOINCREMENT remembers the highest number ever used, so
    // the next point gets 3.
    ASSERT_TRUE(db.exec("DELETE FROM Ritdetailpunten WHERE tripDetailPointID = 2").ok());
    ASSERT_TRUE(db.exec(point).ok());
    EXPECT_EQ(count(db, "SELECT max(tripDetailPointID) FROM Ritdetailpunten"), 3);
}

// The same identifier may occur again for another company or year, but not twice within one
// company and year. The rows fill in all key columns, because SQLite treats NULLs in a UNIQUE
// constraint as different from each other.
TEST(WorkingSchema, UniqueKeysSeparateAdministrations)
{
    TempDir dir;
    ROZazude fin;
    fin.fDatabase = dir.path() / "fin.sqlite";
    ASSERT_TRUE(fin.CreateDatabase(false).ok());
    Database db = openDb(fin.fDatabase);
    const char* relation = "INSERT INTO Relaties (custSupID, companyIdent, fiscalYear) VALUES ";
    // The second and third rows each differ from this one in a single key column, the company and
    // then the year, so both are accepted. The fourth repeats it exactly and is refused.
    EXPECT_TRUE(db.exec(std::string(relation) + "('R1', 'A', '2023')").ok());
    EXPECT_TRUE(db.exec(std::string(relation) + "('R1', 'B', '2023')").ok());
    EXPECT_TRUE(db.exec(std::string(relation) + "('R1', 'A', '2024')").ok());
    EXPECT_FALSE(db.exec(std::string(relation) + "('R1', 'A', '2023')").ok());

    ROZazude pos;
    pos.fDatabase = dir.path() / "pos.sqlite";
    ASSERT_TRUE(pos.CreateDatabaseXAA().ok());
    Database cash = openDb(pos.fDatabase);
    const char* account = "INSERT INTO Grootboek (accID, companyIdent, fiscalYear) VALUES ";
    EXPECT_TRUE(cash.exec(std::string(account) + "('8000', 'A', '2023')").ok());
    // A second company keeps its own account; the same company's second one is refused.
    EXPECT_TRUE(cash.exec(std::string(account) + "('8000', 'B', '2023')").ok());
    EXPECT_FALSE(cash.exec(std::string(account) + "('8000', 'A', '2023')").ok());
}

// Calling the creation again must fill gaps without touching what is there. Rows, tables with
// different columns and unrelated tables are planted first, and each has to survive the next call.
TEST(WorkingSchema, AddsOnlyMissingTablesAndKeepsRows)
{
    TempDir dir;
    ROZazude engine;
    engine.fDatabase = dir.path() / "data.sqlite";
    ASSERT_TRUE(engine.CreateDatabase(false).ok());
    {
        // The inner scope ends this connection object before the engine works on the same file
        // again.
        Database db = openDb(engine.fDatabase);
        ASSERT_TRUE(db.exec("INSERT INTO Grootboek (accID) VALUES ('1000')").ok());
        ASSERT_TRUE(db.exec("INSERT INTO RisicoclassificatieTR (trRowID) VALUES (1)").ok());
        ASSERT_TRUE(db.exec("DROP TABLE Kolommenbalans").ok());
        // Other capitals count as present; a name that only begins alike does not.
        ASSERT_TRUE(db.exec("DROP TABLE Basics").ok());
        // SQLite itself sees Basics and BASICS as one name, so the first has to be dropped before
        // the second can be made. Its single column x makes it recognisable afterwards.
        ASSERT_TRUE(db.exec("CREATE TABLE BASICS (x)").ok());
        ASSERT_TRUE(db.exec("CREATE TABLE GeneriekOud (x)").ok());
    }
    ASSERT_TRUE(engine.CreateDatabase(false).ok());
    {
        Database db = openDb(engine.fDatabase);
        EXPECT_EQ(describeColumns(db, "Kolommenbalans"), expand(kFinancial[16].columns));
        // Still only the untyped column x: the table was neither replaced nor extended with the
        // columns of Basics.
        EXPECT_EQ(describeColumns(db, "BASICS"), "x");
        // Of the 18 tables, two were dropped and two others made, which leaves 18; the second call
        // adds only Kolommenbalans and brings the total to 19. Had BASICS been taken for missing,
        // or GeneriekOud for Generiek, the call would have behaved differently.
        EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 19);
        EXPECT_EQ(count(db, "SELECT count(*) FROM Grootboek"), 1);
        EXPECT_EQ(count(db, "SELECT count(*) FROM RisicoclassificatieTR"), 1);
    }
    // A complete database is left as it was; with dropRisk only the risk table empties.
    ASSERT_TRUE(engine.CreateDatabase(false).ok());
    ASSERT_TRUE(engine.CreateDatabase(true).ok());
    Database db = openDb(engine.fDatabase);
    // A result of 0 also shows that the table exists, as count would give -1 without it. Its
    // columns are compared below because an emptied table must keep its full definition.
    EXPECT_EQ(count(db, "SELECT count(*) FROM RisicoclassificatieTR"), 0);
    EXPECT_EQ(count(db, "SELECT count(*) FROM Grootboek"), 1);
    EXPECT_EQ(describeColumns(db, "RisicoclassificatieTR"), expand(kFinancial[17].columns));

    // Payroll: the two tables present keep their rows, the other 17 are made.
    ROZazude payroll;
    payroll.fDatabase = dir.path() / "loon.sqlite";
    // This file is prepared by the test and not by the engine, so that the two tables in it can
    // have fewer columns than kPayroll lists.
    auto made = tallyrin::testing::openWritable(payroll.fDatabase.string());
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(made->exec("CREATE TABLE werknemer (SofiNr TEXT, Persnr TEXT)").ok());
    ASSERT_TRUE(made->exec("CREATE TABLE Basics (basicType TEXT)").ok());
    ASSERT_TRUE(made->exec("INSERT INTO werknemer VALUES ('1', '2')").ok());
    // Closed explicitly, since this connection would otherwise stay open until the end of the
    // test, while the engine writes to the same file.
    made->close();
    ASSERT_TRUE(payroll.CreateDatabaseXAS().ok());
    Database loon = openDb(payroll.fDatabase);
    EXPECT_EQ(count(loon, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 19);
    EXPECT_EQ(count(loon, "SELECT count(*) FROM werknemer"), 1);
    // The two planted columns remain, where kPayroll lists eight. An existing table is judged by
    // its name alone and is not brought up to date, so a change of columns does not reach older
    // databases this way.
    EXPECT_EQ(describeColumns(loon, "werknemer"), "SofiNr TEXT, Persnr TEXT");
}

// Goes through several obstacles with one engine, changing only fDatabase in between. After a
// failure the disk is inspected as well as the returned status.
TEST(WorkingSchema, AFailureIsReportedAndCreatesNothing)
{
    TempDir dir;
    // A view under a table's name makes its CREATE TABLE fail: the whole
    // transaction is rolled back and the failure returned.
    const auto viewDb = dir.path() / "view.sqlite";
    {
        auto db = tallyrin::testing::openWritable(viewDb.string());
        ASSERT_TRUE(db.ok());
        // Tables and views share one set of names in SQLite. Dagboek is the thirteenth table in
        // creation order, so twelve tables precede it and the rollback has something to undo.
        ASSERT_TRUE(db->exec("CREATE VIEW Dagboek AS SELECT 1 AS jrnID").ok());
    }
    ROZazude engine;
    engine.fDatabase = viewDb;
    Status status = engine.CreateDatabase(false);
    ASSERT_FALSE(status.ok());
    // Calling rfind with position 0 tests for a prefix: it looks only at the start and gives 0 on
    // a match and npos otherwise. The fixed message comes first, and the detail after it must name
    // the table that failed.
    EXPECT_EQ(status.error().message.rfind(std::string(kCreateFailedMessage), 0), 0u) << status.error().message;
    EXPECT_NE(status.error().message.find("Dagboek"), std::string::npos) << status.error().message;
    {
        Database db = openDb(viewDb);
        // The view is still in the file, but tableNames selects tables only, so an empty list
        // means that nothing of the attempt was kept.
        EXPECT_EQ(tableNames(db), std::vector<std::string> {});
    }

    // A file that is no database is not touched.
    const std::string text = "geen database, maar tekst\n";
    const auto textFile = dir.path() / "tekst.sqlite";
    writeFile(textFile.string(), text);
    engine.fDatabase = textFile;
    EXPECT_FALSE(engine.CreateDatabaseXAA().ok());
    EXPECT_EQ(tallyrin::testing::readFile(textFile.string()), text);

    // The folder can be made one level deep only; a file in the way fails too.
    engine.fDatabase = dir.path() / "a" / "b" / "data.sqlite";
    Status deep = engine.CreateDatabaseXAR();
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().message.rfind(std::string(kCreateFailedMessage), 0), 0u);
    // The first missing folder must not be left behind either, so a failed call does not leave
    // half a path on disk.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));
    // Here the parent of the database path is the text file written above. It exists but is not a
    // folder, so no file can be made beneath it.
    engine.fDatabase = textFile / "data.sqlite";
    EXPECT_FALSE(engine.CreateDatabaseXAS().ok());

    EXPECT_FALSE(engine.createDatabaseOfFamily("XYZ").ok());
}
