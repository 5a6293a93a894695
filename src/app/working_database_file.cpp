#include "app/working_database_file.h"

#include "core/job_context.h"
#include "database/staged_database.h"
#include "platform/file_sync.h"
#include "platform/run_folder.h"
#include "platform/sqlite.h"
#include "platform/system_error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Copies `from` onto `to` (made or truncated) in chunks; with a job, the bytes
// copied are its progress and a cancel stops the copy. Every read, write and
// the close are checked; the caller removes `to` after a failure.
Status copyChunked(const fs::path& from, const fs::path& to, JobContext* job)
{
    auto failed = [&](const fs::path& file) {
        const int number = errno ? errno : EIO;
        Error error = Error::make(ErrorKind::Io,
            "Kan de database niet kopiëren naar \"" + to.string() + "\": " + std::strerror(number), file.string());
        error.code = number;
        return error;
    };
    errno = 0;
    File in(std::fopen(from.c_str(), "rb"));
    if (!in)
        return failed(from);
    File out(std::fopen(to.c_str(), "wb"));
    if (!out)
        return failed(to);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(from, ec);
    if (job) {
        job->total.store(ec ? 0 : static_cast<std::int64_t>(size));
        job->current.store(0);
    }
    std::vector<char> buffer(1 << 20);
    std::int64_t copied = 0;
    for (;;) {
        if (job && job->cancelRequested())
            return Error::cancelled(to.string());
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (got == 0) {
            if (std::ferror(in.get()))
                return failed(from);
            break;
        }
        if (std::fwrite(buffer.data(), 1, got, out.get()) != got)
            return failed(to);
        copied += static_cast<std::int64_t>(got);
        if (job)
            job->current.store(copied);
    }
    if (std::fflush(out.get()) != 0)
        return failed(to);
    if (std::fclose(out.release()) != 0)
        return failed(to);
    return Status::success();
}

// Files up to this size get the full integrity check (indexes against their
// tables too); larger ones the quick check of every page and record, which
// takes seconds where the full one takes minutes.
constexpr std::uintmax_t kFullCheckBytes = 64u << 20;

// The database's own check of its pages; the first problems it names when
// it finds any.
Status checkPagesIntact(const fs::path& file, JobContext* job)
{
    auto db = sqlite::Database::openReadOnly(file.string());
    if (!db)
        return notAWorkingDatabase(file, "het kan niet worden geopend (" + db.error().message + ").");
    // A cancel interrupts the check; the connection outlives the interrupter.
    struct Interrupter {
        JobContext* job;
        ~Interrupter()
        {
            if (job)
                job->clearInterrupter();
        }
    } interrupter { job };
    if (job) {
        sqlite::Database* connection = &*db;
        job->setInterrupter([connection] { connection->interrupt(); });
        if (job->cancelRequested())
            return Error::cancelled(file.string());
    }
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
    if (job && job->cancelRequested())
        return Error::cancelled(file.string());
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

namespace {

Status exportCopy(const fs::path& workingDatabase, const fs::path& target, JobContext* job)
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
    if (Status copied = copyChunked(workingDatabase, partial, job); !copied) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        if (copied.error().kind == ErrorKind::Cancelled)
            return copied;
        Error error = copied.error();
        error.message = "Kan de database niet kopiëren naar \"" + target.string()
            + "\": " + writeFailureReason(static_cast<int>(error.code.value_or(EIO)));
        error.file = target.string();
        return error;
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

Status importCopy(const fs::path& source, const fs::path& workingDatabase, JobContext* job)
{
    if (auto status = checkWorkingDatabase(source); !status)
        return status;
    // A damaged file would take the place of a sound one.
    if (auto status = checkPagesIntact(source, job); !status)
        return status;
    if (sameFile(source, workingDatabase))
        return Status::success();
    auto staged = database::StagedDatabase::beside(workingDatabase);
    if (!staged)
        return staged.error();
    // A cancelled or failed copy: the staged file goes with `staged`.
    if (Status copied = copyChunked(source, staged->path(), job); !copied) {
        if (copied.error().kind == ErrorKind::Cancelled)
            return copied;
        return Error::make(ErrorKind::Io,
            "Kan de database niet kopiëren: " + writeFailureReason(static_cast<int>(copied.error().code.value_or(EIO))),
            source.string());
    }
    if (job && job->cancelRequested())
        return Error::cancelled(source.string());
    return staged->commit();
}

} // namespace

Status exportWorkingDatabase(const fs::path& workingDatabase, const fs::path& target)
{
    return exportCopy(workingDatabase, target, nullptr);
}

Status exportWorkingDatabaseAsJob(const fs::path& workingDatabase, const fs::path& target, JobContext& job)
{
    return exportCopy(workingDatabase, target, &job);
}

Status importWorkingDatabase(const fs::path& source, const fs::path& workingDatabase)
{
    return importCopy(source, workingDatabase, nullptr);
}

Status importWorkingDatabaseAsJob(const fs::path& source, const fs::path& workingDatabase, JobContext& job)
{
    return importCopy(source, workingDatabase, &job);
}

} // namespace tallyrin::app
