/*
 * Decides whether an export may go to a chosen path by comparing that path with the program's own
 * files. protectedFilesFor() gathers those files, protectedFiles() fills its arguments from the
 * application globals, and checkExportTarget() resolves the target once and runs the comparisons
 * in turn, returning the first refusal. A path left empty in the collection means its comparison
 * is skipped.
 */
#include "core/export_target.h"

#include "core/settings_key.h"
#include "core/shared_state.h"
#include "platform/folders.h"

#include <array>
#include <cstdlib>
#include <string>

namespace tallyrin {

namespace fs = std::filesystem;

namespace {

// The path with its existing parts resolved (symbolic links, "." and ".."),
// empty when it cannot be made absolute.
fs::path resolved(const fs::path& path)
{
    if (path.empty())
        return {};
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return {};
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    // When links cannot be followed, "." and ".." are still removed textually, so the path stays
    // comparable.
    return ec ? absolute.lexically_normal() : canonical;
}

// The resolved paths are compared first because that also works for a file that does not exist
// yet; `target` itself serves the hard link test.
bool sameFile(const fs::path& target, const fs::path& resolvedTarget, const fs::path& file)
{
    if (file.empty())
        return false;
    if (resolved(file) == resolvedTarget)
        return true;
    // Another hard link of the same file.
    std::error_code ec;
    // equivalent() needs existing files, hence the two tests before it. With `ec` a file system
    // error does not throw but counts as "not the same".
    return fs::exists(target, ec) && fs::exists(file, ec) && fs::equivalent(target, file, ec);
}

// The database or a journal SQLite keeps beside it.
bool databaseOrJournal(const fs::path& target, const fs::path& resolvedTarget, const fs::path& database)
{
    if (database.empty())
        return false;
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        fs::path file = database;
        // `+=` extends the name itself, "data.sqlite" to "data.sqlite-wal"; `/=` would look for
        // the suffix inside a folder.
        file += suffix;
        if (sameFile(target, resolvedTarget, file))
            return true;
    }
    return false;
}

Error refused(const fs::path& target, const std::string& what)
{
    return Error::make(ErrorKind::Invalid,
        "Kan niet exporteren naar \"" + target.string() + "\": dit is " + what
            + " en wordt niet overschreven. Kies een ander bestand.",
        target.string());
}

} // namespace

ProtectedFiles protectedFilesFor(
    const fs::path& workingDatabase, const fs::path& settingsDatabase, const fs::path& dataFolder)
{
    ProtectedFiles files;
    files.dataFolder = dataFolder;
    files.workingDatabase = workingDatabase;
    files.settingsDatabase = settingsDatabase;
    const char* key = std::getenv(core::kSettingsKeyVariable);
    // An unset or empty variable means that the key comes from the file, which then needs
    // protecting. Otherwise settingsKey stays empty.
    if (!key || !*key) {
        if (auto config = folders::configFolder())
            files.settingsKey = *config / core::kSettingsKeyFileName;
    }
    files.parkedFolder = settingsDatabase.empty() ? workingDatabase.parent_path() : settingsDatabase.parent_path();
    files.programFolder = folders::programFolder();
    std::error_code ec;
    // On failure this leaves an empty path, and the check for the program is skipped.
    files.program = fs::read_symlink("/proc/self/exe", ec);
    files.resourcesFolder = folders::resourcesFolder();
    return files;
}

ProtectedFiles protectedFiles()
{
    ProtectedFiles files = protectedFilesFor(DECLenFUNCTIES::fappDATA.empty() ? fs::path() : workingDatabasePath(),
        DECLenFUNCTIES::DBfolderALG, DECLenFUNCTIES::fappDATA);
    // A swap folder that has been set takes precedence over the folder derived from the settings
    // database.
    if (!DeclaratiesADF::fSWAPfolder.empty())
        files.parkedFolder = DeclaratiesADF::fSWAPfolder;
    return files;
}

Status checkExportTarget(const fs::path& target, const ProtectedFiles& files)
{
    const fs::path at = resolved(target);
    if (at.empty())
        return Status::success();
    if (databaseOrJournal(target, at, files.workingDatabase))
        return refused(target, "de werkdatabase");
    if (databaseOrJournal(target, at, files.settingsDatabase))
        return refused(target, "de database met de instellingen");
    if (sameFile(target, at, files.settingsKey))
        return refused(target, "de sleutel van de instellingen");
    // Only files directly in the folder match: with "/d" parked, "/d/a.swap" is refused here and
    // "/d/sub/a.swap" is not.
    if (!files.parkedFolder.empty() && at.extension() == ".swap" && at.parent_path() == resolved(files.parkedFolder))
        return refused(target, "een geparkeerde database");
    // Comes after the checks for single files, so that a database inside this folder is named as
    // such and not merely as a file in it.
    if (!files.dataFolder.empty()) {
        const fs::path folder = resolved(files.dataFolder);
        if (at == folder || sameFile(target, at, files.dataFolder))
            return refused(target, "de datamap van het programma");
        if (folders::isInside(files.dataFolder, at))
            return refused(target, "een bestand in de datamap van het programma");
    }
    if (sameFile(target, at, files.program))
        return refused(target, "het programma zelf");
    if (!files.programFolder.empty()) {
        for (const char* own : { folders::kLocationFileName, "tallyrin-xls-cells" })
            if (sameFile(target, at, files.programFolder / own))
                return refused(target, "een bestand van het programma");
    }
    if (!files.resourcesFolder.empty() && folders::isInside(files.resourcesFolder, at))
        return refused(target, "een bestand van het programma");
    return Status::success();
}

Status checkExportTarget(const fs::path& target)
{
    // The paths are gathered again at each call, so the check follows the current values of the
    // globals.
    return checkExportTarget(target, protectedFiles());
}

} // namespace tallyrin
