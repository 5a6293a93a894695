/*
 * Overwrites identifying values in a working database with fixed UPDATE statements for the chosen
 * groups. statementsFor pairs each statement with its table and columns; anonymiseWorkingDatabase
 * holds these against a schema snapshot and runs the ones that fit in one transaction, together
 * with the dropping of the dataset cache. Secure deletion has to be on before the updates, and
 * compacting comes last, after the commit.
 */
#include "database/anonymise.h"

#include "core/dataset_cache.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"

#include <string>
#include <vector>

namespace tallyrin::database {

namespace {

// The views point at string literals, so they stay valid; sql owns its text because some of it is
// put together at run time.
struct Statement {
    std::string_view table;
    std::vector<std::string_view> columns; // every column the statement names
    std::string sql;
};

std::vector<Statement> statementsFor(const AnonymiseOptions& options)
{
    // Stops before the comparison so that two groups can share it: "= '****'" picks the company's
    // own address, "!= '****'" those of the relations.
    const std::string address = "UPDATE Adressen SET streetname = 'Anoniemstraat' , number = '99', property = '', "
                                "city = 'Anoniemstad' , postalCode = '1000AA', region = '' WHERE custSupID ";
    // custSupID is listed although it is only read, because the WHERE clause fails on a table
    // without it.
    const std::vector<std::string_view> addressColumns { "streetname", "number", "property", "city", "postalCode",
        "region", "custSupID" };
    std::vector<Statement> out;
    if (options.general) {
        out.push_back({ "Algemeen", { "companyName" }, "UPDATE Algemeen SET companyName = 'Anoniem'" });
        out.push_back({ "Algemeen", { "taxRegIdent" }, "UPDATE Algemeen SET taxRegIdent = '000000000B01'" });
        out.push_back({ "Adressen", addressColumns, address + "= '****'" });
    }
    // custSupID itself is kept, so relations can still be told apart: "C001" is renamed "Relatie
    // C001". The bank account with rowid 42 becomes "NL00ANON0000000042".
    if (options.relations) {
        out.push_back({ "Relaties",
            { "custSupName", "custSupID", "contact", "telephone", "fax", "eMail", "website", "commerceNr",
                "taxRegIdent" },
            "UPDATE Relaties SET custSupName = 'Relatie ' || custSupID, contact = 'anoniem', "
            "telephone = '010-0000000', fax = '010-0000000', eMail = '"
                + std::string(kAnonymousMail) + "', website = '" + std::string(kAnonymousWebsite)
                + "', commerceNr = '00000000', taxRegIdent = '000000000B01'" });
        // A distinct number per row: one dummy for all would break the table's unique key.
        out.push_back({ "Bankrekeningen", { "bankAccNr", "bankIdCd" },
            "UPDATE Bankrekeningen SET bankAccNr = 'NL00ANON' || printf('%010d', rowid), bankIdCd = 'ANONNL2A'" });
        out.push_back({ "Adressen", addressColumns, address + "!= '****'" });
    }
    if (options.transactions) {
        out.push_back({ "Transacties", { "desc", "nr" }, "UPDATE Transacties SET desc = 'Transactienr ' || nr" });
        out.push_back({ "Transactieregels", { "Trdesc", "desc", "Trnr" },
            "UPDATE Transactieregels SET Trdesc = 'Transactienr ' || Trnr, desc = 'Transactienr ' || Trnr" });
        out.push_back({ "Subadmregel", { "desc", "nr" }, "UPDATE Subadmregel SET desc = 'Transactienr ' || nr" });
    }
    if (options.ledger)
        out.push_back({ "Grootboek", { "accDesc", "accID" }, "UPDATE Grootboek SET accDesc = 'Grootboek ' || accID" });
    if (options.journalBank)
        out.push_back({ "Dagboek", { "bankAccNr" }, "UPDATE Dagboek SET bankAccNr = ''" });
    return out;
}

} // namespace

Status anonymiseWorkingDatabase(const std::filesystem::path& database, const AnonymiseOptions& options)
{
    auto opened = openWorking(database, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    // Old values must not stay readable in freed pages.
    if (Status s = db.exec("PRAGMA secure_delete = ON"); !s)
        return s;
    auto schema = SchemaSnapshot::read(db);
    if (!schema)
        return schema.error();

    sqlite::Transaction transaction(db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus();
    for (const Statement& statement : statementsFor(options)) {
        // One absent column drops the whole statement. With companyName and taxRegIdent in
        // separate statements, a database that lacks one still has the other overwritten.
        bool present = schema->hasTable(statement.table);
        for (std::string_view column : statement.columns)
            present = present && schema->hasColumn(statement.table, column);
        if (!present)
            continue;
        if (Status s = db.exec(statement.sql); !s)
            return s;
    }
    // Cached overviews hold the old names.
    if (Status s = DatasetCACHE::dropWithin(db); !s)
        return s;
    if (Status s = transaction.commit(); !s)
        return s;
    // Runs on the same connection; if it fails, its error is returned while the committed values
    // stay in place.
    return compact(db);
}

} // namespace tallyrin::database
