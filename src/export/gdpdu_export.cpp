/*
 * Runs the GDPdU export as one sequence: warn about the columns the tables do not carry, write the
 * table files into a folder of their own, then pack them into the ZIP at the target. WriteGDPdU
 * builds the ExportRun, write() takes it through the steps, and the first step that fails ends the
 * sequence with its error, which run.finish() receives. The folder belongs to a scoped object in
 * write(), so it outlives the packing, which still reads the files, and is removed on success,
 * failure and cancel alike.
 */
#include "export/gdpdu_export.h"

#include "core/job_context.h"
#include "export/export_run.h"
#include "export/gdpdu_package.h"
#include "export/gdpdu_tables.h"
#include "export/staged_output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tallyrin::exports {

namespace {
// Names of this writer alone, apart from those of the writers it is built with.
namespace gdpdu_export {

// A folder of the run for the table files, made in `parent` and removed with them.
class TableFolder {
public:
    // mkdtemp() replaces the six X's in the pattern itself, so after the call the string is the
    // name of the new folder: for a target out.zip something like ".out.zip.tabellen-a1B2c3". Name
    // and folder are made in one step, so two runs for the same target do not share a folder.
    static Result<TableFolder> create(const std::filesystem::path& parent, const std::filesystem::path& target)
    {
        std::string pattern = (parent / ("." + target.filename().string() + ".tabellen-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            // Read at once, since building the message allocates and may change errno.
            const int number = errno;
            Error error = Error::make(ErrorKind::Io,
                "Kan de map voor de tabelbestanden niet maken: " + std::string(std::strerror(number)), parent.string());
            error.code = number;
            return error;
        }
        return TableFolder(pattern);
    }
    TableFolder(TableFolder&& other) noexcept
        : m_path(std::move(other.m_path))
    {
        // A moved-from path may still hold its text. Without this the destructor of the source
        // would remove the folder that the new object now owns.
        other.m_path.clear();
    }
    TableFolder& operator=(TableFolder&&) = delete;
    TableFolder(const TableFolder&) = delete;
    TableFolder& operator=(const TableFolder&) = delete;
    ~TableFolder()
    {
        if (!m_path.empty()) {
            // The overload with an error code keeps a failed removal from throwing out of the
            // destructor.
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    explicit TableFolder(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }
    std::filesystem::path m_path;
};

// What the data set's tables leave out, named in the report.
constexpr NotCarried kNotCarried[] = { { "Algemeen", "RGSVersion" }, { "Algemeen", "Commercenr" },
    { "Adressen", "", "custSupID = '****'" }, { "Relaties", "relationshipID" }, { "Relaties", "opBalDesc" },
    { "Relaties", "opBalTp" }, { "Relaties", "clBalDesc" }, { "Relaties", "clBalTp" }, { "Relaties", "custSupGrpID" },
    { "Relaties", "custCreditLimit" }, { "Relaties", "supplierLimit" }, { "Grootboek", "leadCrossRef" },
    { "Transactieregels", "Settdate" }, { "Transactieregels", "recRef" }, { "Transactieregels", "matchKeyID" },
    { "Transactieregels", "artGrpID" }, { "Transactieregels", "workCostArrRef" }, { "Transactieregels", "qntityID" },
    { "Transactieregels", "bankIdCd" }, { "Transactieregels", "offsetBankAccNr" }, { "Transactieregels", "curAmnt" },
    { "Transactieregels", "vatPerc" }, { "Transactieregels", "vatAmnt" }, { "Transactieregels", "vatAmntTp" } };

Status write(ExportRun& run, const ROZazude& engine, std::chrono::milliseconds pause)
{
    run.phase("HEAD");
    if (Status s = run.openDatabase(); !s)
        return s;
    if (Status s = checkTargetFolder(run.target()); !s)
        return s;
    if (Status s = warnNotCarried(run, kNotCarried, "GDPdU", "kolom"); !s)
        return s;
    if (Status s = warnNotCarried(run, kNotCarriedByLineExports, "GDPdU", "kolom"); !s)
        return s;
    auto folder = TableFolder::create(run.workFolder(), run.target());
    if (!folder)
        return folder.error();
    auto tables = writeGdpduTables(run, folder->path(), pause);
    if (!tables)
        return tables.error();
    GdpduPackage package;
    package.target = run.target();
    package.database = engine.fDatabase;
    // Built before the tables are moved away below, and in their order, so that files[i] is the
    // file tables[i] describes.
    for (const GdpduTable& table : *tables)
        package.files.push_back(folder->path() / table.TableFileName);
    package.tables = std::move(*tables);
    package.cancelled = [&run] { return run.cancelRequested(); };
    package.workFolder = run.workFolder();
    return maakGDPU(std::move(package));
}

} // namespace gdpdu_export
} // namespace

Status WriteGDPdU(ROZazude& engine, JobContext& job, std::chrono::milliseconds pause)
{
    ExportRun run(engine, "98", job);
    return run.finish(gdpdu_export::write(run, engine, pause));
}

void registerGdpduWriter()
{
    // The request is not used, and the pause keeps its default of 1000 ms.
    ROZazude::registerWriter(
        "98", [](ROZazude& engine, const ROZazude::WriteRequest&, JobContext& job) { return WriteGDPdU(engine, job); });
}

} // namespace tallyrin::exports
