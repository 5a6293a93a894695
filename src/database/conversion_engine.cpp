/*
 * Connects type and output codes to the functions that read and write them, and creates, removes
 * and identifies working databases. Readers and writers sit in one shared registry whose mutex
 * guards each lookup and change. A code must be registered before readInput or writeOutput is
 * called with it, or the call returns an error. GetTypeADF detects the type of the input and
 * records its family; createDatabaseOfFamily picks the tables that belong to a family.
 */
#include "database/conversion_engine.h"

#include "core/registry_in_use.h"
#include "core/utilities.h"
#include "database/type_detection.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"

#include <exception>
#include <map>
#include <mutex>
#include <system_error>

namespace tallyrin {

namespace {

constexpr std::string_view kDeleteFailedMessage
    = "De database kon niet verwijderd worden. Sluit het programma af en probeer opnieuw in te lezen!";

using Registry = ROZazude::Registry;

// Returns shared state by reference: callers lock its mutex before they touch the maps.
Registry& registry()
{
    return InUse<Registry>::current();
}

// Runs a reader or writer; an exception that escapes it becomes an error here.
template <typename F> Status guarded(F&& run, std::string_view what)
{
    // The catch-all also takes exceptions that do not derive from std::exception, so none reaches
    // the caller of readInput or writeOutput.
    try {
        return run();
    } catch (const std::exception& e) {
        return Error::make(ErrorKind::Invalid, std::string(what) + ": " + exceptionText(e));
    } catch (...) {
        return Error::make(ErrorKind::Invalid, std::string(what) + ": onbekende fout");
    }
}

} // namespace

Status ROZazude::CreateDatabase(bool dropRisk)
{
    return database::createWorkingDatabase(fDatabase, database::financialTables(), dropRisk);
}

Status ROZazude::CreateDatabaseXAS()
{
    return database::createWorkingDatabase(fDatabase, database::payrollTables());
}

Status ROZazude::CreateDatabaseXAA()
{
    return database::createWorkingDatabase(fDatabase, database::cashRegisterTables());
}

Status ROZazude::CreateDatabaseXAR()
{
    return database::createWorkingDatabase(fDatabase, database::tripTables());
}

// The financial family is created with dropRisk false; a caller who needs it true calls
// CreateDatabase directly.
Status ROZazude::createDatabaseOfFamily(std::string_view family)
{
    if (family == database::kFamilyFinancial)
        return CreateDatabase(false);
    if (family == database::kFamilyPayroll)
        return CreateDatabaseXAS();
    if (family == database::kFamilyCashRegister)
        return CreateDatabaseXAA();
    if (family == database::kFamilyTrip)
        return CreateDatabaseXAR();
    return Error::make(ErrorKind::Invalid, "Onbekende soort administratie: " + std::string(family));
}

Status ROZazude::Deletedatabase()
{
    // With an empty path the loop would go after files named just "-journal" or "-wal" in the
    // current directory.
    if (fDatabase.empty())
        return Error::make(ErrorKind::Io, std::string(kDeleteFailedMessage));
    // A journal left beside the old file would be applied to the next database
    // made under the same name, so it goes too.
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        std::filesystem::path file = fDatabase;
        // Appends to the name itself, without a separator: "data.db" gives "data.db-wal".
        file += suffix;
        std::error_code ec;
        // A file that does not exist is no error: remove returns false and leaves ec clear. The
        // database comes first, so when it cannot be removed its journals stay beside it.
        std::filesystem::remove(file, ec);
        if (ec)
            return Error::make(
                ErrorKind::Io, std::string(kDeleteFailedMessage) + " (" + ec.message() + ")", file.string());
    }
    return Status::success();
}

std::string ROZazude::GetTypeADF()
{
    m_detectionMessage.clear();
    if (fAuditfileIN.empty()) {
        m_detectionMessage = "Geen invoerbestand opgegeven.";
        return std::string(database::kTypeUnknown);
    }
    // Only the first input file decides the type.
    database::FileDetection detection = database::detectInputFile(fAuditfileIN.front().string());
    // A detection without a family leaves the one recorded earlier in place.
    if (!detection.family.empty())
        detectedFamily = detection.family;
    m_detectionMessage = std::move(detection.message);
    return detection.code;
}

void ROZazude::registerReader(std::string_view typeCode, Reader reader)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // A second registration under the same code replaces the first.
    r.readers.insert_or_assign(std::string(typeCode), std::move(reader));
}

void ROZazude::registerWriter(std::string_view outputCode, Writer writer)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.writers.insert_or_assign(std::string(outputCode), std::move(writer));
}

bool ROZazude::hasReader(std::string_view typeCode)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.readers.find(typeCode) != r.readers.end();
}

bool ROZazude::hasWriter(std::string_view outputCode)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.writers.find(outputCode) != r.writers.end();
}

Status ROZazude::readInput(const ReadRequest& request, JobContext& job)
{
    // Copied under the lock and called after its release, so a long import does not hold up the
    // registry and a reader can itself look up or register others.
    Reader reader;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.readers.find(request.typeCode);
        if (it != r.readers.end())
            reader = it->second;
    }
    if (!reader)
        return Error::make(
            ErrorKind::Invalid, "Voor bestandstype " + request.typeCode + " is geen inleesfunctie beschikbaar.");
    // Set before the reader runs, so the reader can see it, and kept when the reader fails.
    // Without a reader for the code it is left alone.
    typeCode = request.typeCode;
    return guarded([&] { return reader(*this, request, job); }, "Inlezen mislukt");
}

Status ROZazude::writeOutput(const WriteRequest& request, JobContext& job)
{
    // Copied out and run unlocked as in readInput, but no member records the output code.
    Writer writer;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.writers.find(request.outputCode);
        if (it != r.writers.end())
            writer = it->second;
    }
    if (!writer)
        return Error::make(
            ErrorKind::Invalid, "Voor exportsoort " + request.outputCode + " is geen schrijffunctie beschikbaar.");
    return guarded([&] { return writer(*this, request, job); }, "Schrijven mislukt");
}

std::string databaseSoftware(const std::filesystem::path& database)
{
    std::error_code ec;
    // The error_code overload makes a path that cannot be examined give an empty text instead of
    // an exception.
    if (!std::filesystem::is_regular_file(database, ec))
        return {};
    auto db = sqlite::Database::openReadOnly(database.string());
    if (!db)
        return {};
    // Databases of the payroll and trip families have no such columns.
    auto row = db->prepare("SELECT softwareDesc, softwareVersion FROM Algemeen LIMIT 1");
    // Missing columns make the prepare fail and an empty table gives no row; both end in an empty
    // text.
    if (!row || !row->step())
        return {};
    // Description "Pakket" and version "3.1" give "Pakket 3.1"; a null or empty version adds
    // nothing, not even the space.
    std::string software = row->isNull(0) ? std::string() : row->text(0);
    if (!row->isNull(1) && !row->text(1).empty())
        software += " " + row->text(1);
    return software;
}

} // namespace tallyrin
