#include "app/working_database_file.h"

#include "database/staged_database.h"
#include "platform/file_sync.h"
#include "platform/run_folder.h"
#include "platform/sqlite.h"

#include <cstring>
#include <fstream>
#include <unistd.h>

namespace tallyrin::app {

namespace fs = std::filesystem;

namespace {

Error notAWorkingDatabase(const fs::path& file, const std::string& reason)
{
    return Error::make(
        ErrorKind::Format, "\"" + file.filename().string() + "\" is geen Tallyrin database: " + reason, file.string());
}

bool sameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Files up to this size get the full integrity check (indexes against their
// tables too); larger ones the quick check of every page and record, which
// takes seconds where the full one takes minutes.
constexpr std::uintmax_t kFullCheckBytes = 64u << 20;

// The database's own check of its pages; the first problems it names when
// it finds any.
Status checkPagesIntact(const fs::path& file)
{
    auto db = sqlite::Database::openReadOnly(file.string());
    if (!db)
        return notAWorkingDatabase(file, "het kan niet worden geopend (" + db.error().message + ").");
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    auto check = db->prepare(!ec && size <= kFullCheckBytes ? "PRAGMA integrity_check(20)" : "PRAGMA quick_check(20)");
    if (!check)
        return notAWorkingDatabase(file, "het is beschadigd (" + check.error().message + ").");
    std::string problems;
    int count = 0;
    while (check->step()) {
        // A row may hold several lines; "*** in database main ***" heads them.
        const std::string text = check->text(0);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line.empty() || line == "ok" || line.starts_with("***"))
                continue;
            if (++count <= 3)
                problems += (problems.empty() ? "" : "; ") + line;
        }
    }
    if (!check->ok())
        return notAWorkingDatabase(file, "het is beschadigd (" + check->error().message + ").");
    if (count > 0)
        return notAWorkingDatabase(file, "het is beschadigd (" + problems + (count > 3 ? "; ..." : "") + ").");
    return Status::success();
}

} // namespace

Status checkWorkingDatabase(const fs::path& file)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return Error::make(
            ErrorKind::Io, "Het bestand \"" + file.filename().string() + "\" bestaat niet.", file.string());
    {
        std::ifstream in(file, std::ios::binary);
        char header[16] = {};
        in.read(header, sizeof header);
        if (!in || std::memcmp(header, "SQLite format 3\0", sizeof header) != 0)
            return notAWorkingDatabase(file, "het is geen SQLite-bestand.");
    }
    auto db = sqlite::Database::openReadOnly(file.string());
    if (!db)
        return notAWorkingDatabase(file, "het kan niet worden geopend (" + db.error().message + ").");
    for (const char* table : { "Generiek", "Algemeen" }) {
        auto exists = db->tableExists(table);
        if (!exists.ok())
            return notAWorkingDatabase(file, "het kan niet worden gelezen (" + exists.error().message + ").");
        if (!*exists)
            return notAWorkingDatabase(file, std::string("de tabel ") + table + " ontbreekt.");
    }
    return Status::success();
}

Status exportWorkingDatabase(const fs::path& workingDatabase, const fs::path& target)
{
    if (auto status = checkWorkingDatabase(workingDatabase); !status)
        return status;
    if (sameFile(workingDatabase, target))
        return Error::make(ErrorKind::Invalid, "Kies een ander bestand dan de werkdatabase zelf.", target.string());
    // The copy is made among the program's temporary files, which a later
    // start removes when this one is cut off, and then placed onto the target.
    const fs::path dataFolder = workingDatabase.has_parent_path() ? workingDatabase.parent_path() : fs::path(".");
    auto folder = files::runFolder(dataFolder);
    if (!folder)
        return folder.error();
    fs::path partial = *folder / target.filename();
    partial += ".part";
    std::error_code ec;
    fs::copy_file(workingDatabase, partial, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(partial, ec);
        return Error::make(
            ErrorKind::Io, "Kan de database niet kopiëren naar \"" + target.string() + "\".", target.string());
    }
    // The copy is on disk before its name is (placeFile syncs it): a parked
    // copy is registered right after.
    if (Status placed = files::placeFile(partial, target); !placed) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return Error::make(ErrorKind::Io, kOverwriteFailedMessage, target.string());
    }
    return Status::success();
}

Status importWorkingDatabase(const fs::path& source, const fs::path& workingDatabase)
{
    if (auto status = checkWorkingDatabase(source); !status)
        return status;
    // A damaged file would take the place of a sound one.
    if (auto status = checkPagesIntact(source); !status)
        return status;
    if (sameFile(source, workingDatabase))
        return Status::success();
    auto staged = database::StagedDatabase::beside(workingDatabase);
    if (!staged)
        return staged.error();
    std::error_code ec;
    fs::copy_file(source, staged->path(), fs::copy_options::overwrite_existing, ec);
    if (ec)
        return Error::make(ErrorKind::Io, "Kan de database niet kopiëren: " + ec.message(), source.string());
    return staged->commit();
}

} // namespace tallyrin::app
