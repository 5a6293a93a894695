#include "app/open_flow.h"

#include "app/file_order.h"
#include "app/settings_store.h"
#include "core/job_context.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "database/staged_database.h"
#include "database/type_detection.h"
#include "platform/folders.h"

namespace tallyrin::app {

namespace fs = std::filesystem;

void applyReadingOrder(std::vector<fs::path>& files, bool partsOfOneAdministration, bool userOrders)
{
    if (partsOfOneAdministration && !userOrders)
        sortFilesAscending(files);
}

fs::path dialogStartFolder(const std::string& remembered, const fs::path& fallback)
{
    if (!remembered.empty()) {
        std::error_code ec;
        const fs::path folder(remembered);
        if (fs::is_directory(folder, ec))
            return folder;
    }
    return fallback;
}

Status importAuditfiles(const ImportRequest& request, JobContext& job)
{
    if (request.files.empty())
        return Error::make(ErrorKind::Invalid, "Er is geen auditfile gekozen.");

    ROZazude engine;
    // Recognise the first file before anything is made or replaced.
    engine.fAuditfileIN = { request.files.front() };
    const std::string firstCode = engine.GetTypeADF();
    if (firstCode == database::kTypeUnknown)
        return Error::make(ErrorKind::Format, engine.detectionMessage(), request.files.front().string());
    const std::string family = DeclaratiesADF::sADFmainType.get();

    auto staged = database::StagedDatabase::beside(request.workingDatabase);
    if (!staged)
        return staged.error();
    engine.fDatabase = staged->path();
    if (auto status = engine.createDatabaseOfFamily(family); !status)
        return status;

    DeclaratiesADF::fADFfile.set(request.files);
    job.fileCount.store(static_cast<std::int64_t>(request.files.size()));
    DeclaratiesADF::iADFfileCount.store(static_cast<std::int64_t>(request.files.size()));
    std::int64_t read = 0;
    for (const auto& file : request.files) {
        if (job.cancelRequested())
            return Error::make(ErrorKind::Cancelled, "Geannuleerd");
        job.fileCurrent.store(read + 1);
        DeclaratiesADF::iADFfileCurrent.store(read + 1);
        engine.fAuditfileIN = { file };
        const std::string code = read == 0 ? firstCode : engine.GetTypeADF();
        if (code == database::kTypeUnknown)
            return Error::make(ErrorKind::Format, engine.detectionMessage(), file.string());
        if (DeclaratiesADF::sADFmainType.get() != family)
            return Error::make(ErrorKind::Format,
                "\"" + file.filename().string()
                    + "\" is een ander soort auditfile dan de eerste en kan er niet mee worden samengevoegd.",
                file.string());
        DeclaratiesADF::sADFtype.set(code);
        ROZazude::ReadRequest readRequest { code, request.addRelationType };
        if (auto status = engine.readInput(readRequest, job); !status)
            return status;
        ++read;
    }
    DeclaratiesADF::iImportFileCount.store(read);
    if (auto status = engine.addSummaryOfFamily(family); !status)
        return status;
    return staged->commit();
}

} // namespace tallyrin::app

namespace tallyrin::DECLenFUNCTIES {

std::filesystem::path fSpecialFolder()
{
    const auto environment = folders::processEnvironment();
    std::filesystem::path home;
    if (auto value = environment("HOME"))
        home = *value;
    return app::defaultDialogFolder(folders::documentsFolderFor(environment), home);
}

} // namespace tallyrin::DECLenFUNCTIES
