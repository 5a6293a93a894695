// Writes every report of the report automation for a working database, as the
// program does, for checks from outside:
//     write_reports <working database> <folder> [--ods]
// Mapping level 2, the first period for the opening balance, the company and
// year of the first Algemeen row, and a fresh settings database with the
// built-in mapping scheme. Prints one line per file with its outcome and
// exits non-zero when a report or the run failed.

#include "app/builtin_mapping.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "jobs/report_choices.h"
#include "jobs/report_periods.h"
#include "jobs/report_run.h"
#include "platform/file_size_signal.h"
#include "platform/folders.h"
#include "platform/sqlite.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// Removes the temporary settings folder on every path.
struct TempFolder {
    fs::path path;
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    filesize::ignoreLimitSignal(); // a write past ulimit -f fails and is reported
    bool ods = false;
    if (argc == 4 && std::string(argv[3]) == "--ods") {
        ods = true;
        --argc;
    }
    if (argc != 3) {
        std::cerr << "usage: write_reports <working database> <folder> [--ods]\n";
        return 2;
    }
    const fs::path database = argv[1];
    // SQLite's temp files go beside the working database, as the program has
    // them in its data folder, not in TMPDIR.
    sqlite::setTemporaryFolder(fs::absolute(database).parent_path().string());
    const fs::path folder = argv[2];
    std::error_code ec;
    if (!fs::is_regular_file(database, ec)) {
        std::cerr << "no working database at " << database << "\n";
        return 1;
    }
    if (!fs::is_directory(folder, ec)) {
        std::cerr << "no folder at " << folder << "\n";
        return 1;
    }

    std::string pattern = (fs::temp_directory_path() / "write_reports-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::cerr << "cannot make a temporary folder\n";
        return 1;
    }
    const TempFolder temp { pattern };
    const core::SettingsLocation location { (temp.path / core::kSettingsFileName).string(), "" };
    if (auto prepared = core::prepareSettingsDatabase(location); !prepared) {
        std::cerr << "settings: " << prepared.error().message << "\n";
        return 1;
    }
    DECLenFUNCTIES::DBfolderALG = location.file;
    DECLenFUNCTIES::sALGkey = location.key;
    if (Status s = app::importBuiltInMappingIfNeeded(folders::resourcesFolder() / app::kBuiltInMappingFile); !s) {
        std::cerr << "mapping scheme: " << s.error().message << "\n";
        return 1;
    }

    jobs::JobRequestOf<JobCode::ReportRun> request;
    request.database = database;
    request.settingsLocation = location;
    jobs::ReportRunChoices& choices = request.own();
    choices.openDocument = ods;
    choices.splitRows = 1'000'000;
    for (const FormInfo& entry : jobs::FormADFvullen({ location.file, location.key }))
        choices.entries.push_back({ entry.sTag, entry.sTag.empty() ? std::string() : std::string("true") });
    choices.outputFolder = folder;
    choices.mappingLevel = 2;
    const std::vector<std::string> periods = jobs::openingBalancePeriods(database);
    choices.period = periods.empty() ? std::string() : periods.front();
    choices.transactionsPause = std::chrono::milliseconds(0);
    if (auto db = sqlite::Database::openReadOnly(database.string())) {
        if (auto stmt = db->prepare("SELECT companyIdent, fiscalYear FROM Algemeen LIMIT 1"); stmt && stmt->step()) {
            choices.companyIdent = stmt->text(0);
            choices.fiscalYear = stmt->text(1);
        }
    }

    jobs::JobProgress progress;
    auto summary = jobs::runReports(request, choices, progress);
    if (!summary) {
        std::cerr << "run failed: " << summary.error().message << "\n";
        return 1;
    }
    for (const jobs::ReportOutcome& report : summary->reports) {
        std::cout << report.file << ": ";
        switch (report.result) {
        case jobs::ReportResult::Done:
            std::cout << "klaar";
            break;
        case jobs::ReportResult::Empty:
            std::cout << "leeg";
            break;
        case jobs::ReportResult::Failed:
            std::cout << "mislukt: " << report.reason;
            break;
        }
        std::cout << "\n";
    }
    for (const std::string& row : summary->errorRows)
        std::cerr << row << "\n";
    return summary->anyFailed() ? 1 : 0;
}
