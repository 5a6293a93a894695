/*
 * Feeds the raw bytes of one input to a reader or importer, picked by name from a table of
 * functions that share one signature. The targets that need files write the bytes to a fixed name
 * in one scratch folder and, where rows are stored, import them into a fresh copy of an empty
 * working database; the others read the bytes straight from memory. Errors the readers return are
 * an expected outcome and are dropped or rendered, so only a crash, an abort or a failed round
 * trip ends the process. Options are derived from the input's length or its first bytes, so the
 * same input repeats the same run. The file names are reused, so inputs must run one after another
 * within a process.
 */
#include "fuzz_entries.h"

#include "app/working_database_file.h"
#include "core/error_report.h"
#include "core/job_context.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "database/type_detection.h"
#include "database/working_schema.h"
#include "import/financial_xml_reader.h"
#include "import/flat_reader.h"
#include "import/manual_csv_reader.h"
#include "import/manual_import_writers.h"
#include "platform/sax_reader.h"
#include "views/smart_filter_document.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tallyrin::fuzz {

namespace {

namespace fs = std::filesystem;

// A folder in memory when the system has one: SQLite's syncs to a disk would
// slow every input down.
fs::path scratchBase()
{
    std::error_code ec;
    // A TMPDIR set by the user wins over the memory folder, because temp_directory_path reads it.
    // The error_code overload makes a missing /dev/shm a plain false instead of an exception.
    if (!std::getenv("TMPDIR") && fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

// A folder of this process, removed at exit, holding the input file and a
// financial working database built once and copied per input.
class Scratch {
public:
    Scratch()
    {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string and
        // holds the real folder name afterwards.
        std::string pattern = (scratchBase() / "tallyrin-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        m_folder = pattern;
        // The schema statements run once per family here; each input then costs only a file copy.
        for (std::size_t i = 0; i < kFamilies; ++i) {
            m_templates[i] = m_folder / ("template-" + std::to_string(i) + ".sqlite");
            Status created = database::createWorkingDatabase(m_templates[i].string(), tablesOf(i));
            if (!created)
                throw std::runtime_error("cannot create the working database: " + created.error().message);
        }
    }
    ~Scratch()
    {
        // A destructor must not throw, so a failed removal is left in ec and ignored.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    fs::path file(const char* name) const { return m_folder / name; }

    // Replaces the file of the previous input that had the same name. With size 0 the fwrite is
    // skipped, so data may be null and the result is an empty file.
    fs::path writeInput(const char* name, const std::uint8_t* data, std::size_t size) const
    {
        const fs::path path = file(name);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        // fclose is checked too, since buffered bytes may only reach the file there. A partly
        // written input would make the run differ from its bytes, so the process stops.
        if (!out || (size && std::fwrite(data, 1, size, out) != size) || std::fclose(out) != 0)
            std::abort();
        return path;
    }

    // A fresh copy of the empty working database of the type's family.
    fs::path freshDatabase(std::string_view typeCode = {}) const
    {
        // The name is the same for each input, so journal files left by the previous one must go
        // first: SQLite could apply them to the new copy and bring back old pages. Removing a file
        // that does not exist is not an error here.
        const fs::path path = file("data.sqlite");
        std::error_code ec;
        for (const char* journal : { "-journal", "-wal", "-shm" })
            fs::remove(fs::path(path.string() + journal), ec);
        // libFuzzer's timer signal can interrupt the copy before it has moved a
        // byte; that copy is made again.
        for (int attempt = 0; attempt < 10; ++attempt) {
            // Only an interrupted copy is repeated; success or another error leaves the loop.
            // After ten interruptions ec is still set, and the check below aborts.
            ec.clear();
            fs::copy_file(m_templates[familyOf(typeCode)], path, fs::copy_options::overwrite_existing, ec);
            if (ec != std::errc::interrupted)
                break;
        }
        if (ec) {
            std::fprintf(stderr, "cannot copy the working database to %s: %s\n", path.c_str(), ec.message().c_str());
            std::abort();
        }
        return path;
    }

private:
    // Financial, cash register, trip, payroll.
    static constexpr std::size_t kFamilies = 4;
    // The index returned here picks both the template file and, through tablesOf, its tables, so
    // the two functions must agree on the numbering and stay below kFamilies. Any other code,
    // including the empty default, gives 0, the financial tables.
    static std::size_t familyOf(std::string_view typeCode)
    {
        if (typeCode == database::kTypeCashRegister)
            return 1;
        if (typeCode == database::kTypeTrip)
            return 2;
        if (typeCode == database::kTypePayroll)
            return 3;
        return 0;
    }
    static std::span<const database::TableSchema> tablesOf(std::size_t family)
    {
        switch (family) {
        case 1:
            return database::cashRegisterTables();
        case 2:
            return database::tripTables();
        case 3:
            return database::payrollTables();
        default:
            return database::financialTables();
        }
    }

    fs::path m_folder;
    // Indexed by family, filled by the constructor and afterwards only copied from, so the
    // templates stay empty.
    std::array<fs::path, kFamilies> m_templates;
};

const Scratch& scratch()
{
    // Built on first use, so targets that read from memory never create the folder or the
    // templates.
    static const Scratch instance;
    return instance;
}

// Global state an import reads or fills, reset so every input runs alike.
void resetGlobals()
{
    ErrorModule::ResetERROR();
    DeclaratiesADF::sADFsoftware.set("");
}

// Options varied by the input's length, so the fuzzer also tries small chunks
// (texts split across chunk borders) and both threaded and inline paths.
import::XmlImportOptions xmlOptions(std::size_t size){ import::XmlImportOptions options;
// The 1 added keeps the chunk size between 1 and 257, never zero. A size of 300 gives chunks of 44
// (300 % 257 = 43), no read-ahead, no writing thread, and deleteSpecial on, because of the bits 1,
// 2 and 4 only 4 is set in 300.
options.chunkSize = 1 + size % 257;
options.readAhead = (size & 1) != 0;
options.writerThread = (size & 2) != 0;
options.deleteSpecial = (size & 4) != 0;
return options;
} // namespace

// The blocks the job would add for what a reader returned.
void renderReport(const Status& status, const ValueWarnings& warnings)
{
    // The rendered text is thrown away; building it runs the message code on whatever the input
    // put into the error and the warnings. Warnings are rendered after a failed read as well.
    const ErrorModule::BlockHead head { true, "30", "" };
    if (!status.ok())
        (void)ErrorModule::failureBlock(status.error(), head);
    for (const ValueWarnings::File& file : warnings.files())
        (void)ErrorModule::warningBlock(file, head);
}

// The type code is used twice: it picks the template with the right tables and goes into the
// request. Both must come from the same code, or the import would meet a database of another
// family.
void financialXml(std::string_view typeCode, const std::uint8_t* data, std::size_t size)
{
    resetGlobals();
    ROZazude engine;
    engine.fDatabase = scratch().freshDatabase(typeCode);
    engine.fAuditfileIN.push_back(scratch().writeInput("input.xaf", data, size));
    ROZazude::ReadRequest request;
    request.typeCode = std::string(typeCode);
    JobContext job;
    // The warnings are passed by reference, so renderReport sees those added during the read,
    // whichever argument is evaluated first.
    renderReport(import::ReadXAF3bf(engine, request, job, xmlOptions(size)), engine.valueWarnings);
}

void xaf2Import(const std::uint8_t* data, std::size_t size)
{
    financialXml(database::kTypeXaf2, data, size);
}
void xaf3Import(const std::uint8_t* data, std::size_t size)
{
    financialXml(database::kTypeXaf3, data, size);
}
void xaf4Import(const std::uint8_t* data, std::size_t size)
{
    financialXml(database::kTypeXaf4, data, size);
}
void saftImport(const std::uint8_t* data, std::size_t size)
{
    financialXml(database::kTypeSaft, data, size);
}
void fecXmlImport(const std::uint8_t* data, std::size_t size)
{
    financialXml(database::kTypeFecXml, data, size);
}
void xaaImport(const std::uint8_t* data, std::size_t size)
{
    financialXml(database::kTypeCashRegister, data, size);
}
void xarImport(const std::uint8_t* data, std::size_t size)
{
    financialXml(database::kTypeTrip, data, size);
}
void xasImport(const std::uint8_t* data, std::size_t size)
{
    financialXml(database::kTypePayroll, data, size);
}

void flatImport(const std::uint8_t* data, std::size_t size)
{
    resetGlobals();
    const fs::path database = scratch().freshDatabase();
    const fs::path input = scratch().writeInput("input.adf", data, size);
    import::FlatReadOptions options;
    // Two bits of the length cover the four combinations: size 6 leaves addRelationType off and
    // turns normalisePeriods on.
    options.addRelationType = (size & 1) != 0;
    options.normalisePeriods = (size & 2) != 0;
    bool usaDate = false;
    JobContext job;
    ValueWarnings warnings;
    std::vector<std::string> errorRows;
    renderReport(import::readFlatAuditfile(input, database, options, usaDate, job, warnings, errorRows), warnings);
}

void inputType(const std::uint8_t* data, std::size_t size)
{
    // The input is viewed in place, without a copy. An input shorter than the sample size is
    // passed whole, since substr cuts the count to what is left.
    const std::string_view sample(reinterpret_cast<const char*>(data), size);
    (void)database::detectInputType(sample.substr(0, database::kDetectionSampleSize));
}

void workingDatabaseFile(const std::uint8_t* data, std::size_t size)
{
    const fs::path source = scratch().writeInput("input.adb", data, size);
    std::error_code ec;
    // The destination of the previous input is removed, so each import starts without one.
    fs::remove(scratch().file("working.sqlite"), ec);
    (void)app::importWorkingDatabase(source, scratch().file("working.sqlite"));
}

// Every event is looked at, as a parser would.
class CountingHandler : public SaxHandler {
public:
    void startElement(std::string_view name, const SaxAttributes& attributes) override
    {
        // Asking for each name and value by index exercises the attribute accessors along with the
        // events.
        m_bytes += name.size();
        for (std::size_t i = 0; i < attributes.size(); ++i)
            m_bytes += attributes.name(i).size() + attributes.value(i).size();
    }
    void endElement(std::string_view name) override { m_bytes += name.size(); }
    void characters(std::string_view text) override { m_bytes += text.size(); }

private:
    std::size_t m_bytes = 0;
};

void saxReader(const std::uint8_t* data, std::size_t size)
{
    static constexpr SaxEncoding kEncodings[]
        = { SaxEncoding::Declared, SaxEncoding::Utf8, SaxEncoding::Latin1, SaxEncoding::Windows1252 };
    CountingHandler handler;
    // The length picks the encoding and the chunk size: 100 bytes give Declared (100 % 4 = 0) and
    // chunks of 40 (1 + 100 % 61), fed as 40, 40 and 20. The empty feed after the loop marks the
    // end of the document; it is not reached once a chunk has failed.
    SaxReader reader(handler, SaxReaderOptions { kEncodings[size % 4] });
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t chunk = 1 + size % 61;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        if (!reader.feed(bytes.substr(at, chunk), false).ok())
            return;
    }
    (void)reader.feed({}, true);
}

// The manual import's table stays well under the fuzzer's memory limit.
constexpr std::uint64_t kManualTableLimit = std::uint64_t { 256 } << 20;

// A CSV file of a manual import read into its table, and the table written
// as mutations with a field on every column.
void manualCsv(const std::uint8_t* data, std::size_t size)
{
    const fs::path input = scratch().writeInput("input.csv", data, size);
    import::ManualReadRequest request;
    // The same file is given twice, so the reader also takes the path for more than one file.
    request.files = { input, input };
    request.skipFirstRow = (size & 1) != 0;
    request.memoryLimit = kManualTableLimit;
    JobContext job;
    auto read = import::ImportCSVdata(request, job);
    if (!read)
        return;
    // Static because the writer gets a pointer to the list. The table pointer is borrowed as well:
    // read owns the table and must outlive the call below.
    static const std::vector<std::string> codes = { "", "trDt", "accID", "amnt", "custID", "jrnDesc", "accTp",
        "amntPlus", "amntMinus", "qntity", "custSupID", "desc" };
    // Copied only after a successful read, so a rejected CSV costs no database copy.
    const fs::path database = scratch().freshDatabase();
    (void)import::SchrijfTransactieData(database, { read->table.get(), &codes }, { "F", "2024" }, job);
}

// A workbook of a manual import: ".xlsx" when it starts as a ZIP archive, else
// ".xls" (read by the helper process, so the library runs outside the fuzzer).
void manualSpreadsheet(const std::uint8_t* data, std::size_t size)
{
    // The size is tested first, so inputs of zero or one byte are never indexed.
    const bool zip = size >= 2 && data[0] == 'P' && data[1] == 'K';
    const fs::path input = scratch().writeInput(zip ? "input.xlsx" : "input.xls", data, size);
    import::ManualReadRequest request;
    request.files = { input };
    request.memoryLimit = kManualTableLimit;
    JobContext job;
    (void)import::ImportEXCELdata(request, job);
}

// A saved-filter document: read it; what reads is written and read again and
// must come back the same.
void savedFilter(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto loaded = views::readSavedFilterDocument(text);
    if (!loaded)
        return;
    // Parts absent from the document get a default, so the form is complete before it is written.
    // A document without filterMode becomes true here and must read back as true.
    views::SmartFilterForm form;
    form.filterMode = loaded->filterMode.value_or(true);
    form.amountsAsBalance = loaded->amountsAsBalance.value_or(true);
    form.tableCaption = loaded->tableCaption.value_or("");
    form.pivotColumn = loaded->pivotColumn.value_or("");
    form.pivotRow = loaded->pivotRow.value_or("");
    form.pivotValue = loaded->pivotValue.value_or("");
    form.pivotOperation = loaded->pivotOperation.value_or("");
    form.criteria = loaded->criteria.value_or(std::vector<views::SmartFilterCriterion>());
    form.selectedFields = loaded->selectedFields.value_or(std::vector<std::string>());
    form.unselectedFields = loaded->unselectedFields.value_or(std::vector<std::string>());
    auto again = views::readSavedFilterDocument(views::savedFilterDocument(form));
    // The values read again are optionals, and an empty one differs from any value, so a compared
    // field that the writer drops counts as a mismatch. The trap then ends the process, which the
    // fuzzer records as a crash.
    if (!again || again->tableCaption != form.tableCaption || again->criteria != form.criteria
        || again->selectedFields != form.selectedFields || again->unselectedFields != form.unselectedFields
        || again->filterMode != form.filterMode || again->amountsAsBalance != form.amountsAsBalance)
        __builtin_trap();
}

// A function can be reached only through its entry here. Names must be unique, because findTarget
// returns the first match.
constexpr Target kTargets[] = {
    { "xaf2_import", xaf2Import },
    { "xaf3_import", xaf3Import },
    { "xaf4_import", xaf4Import },
    { "saft_import", saftImport },
    { "fecxml_import", fecXmlImport },
    { "xaa_import", xaaImport },
    { "xar_import", xarImport },
    { "xas_import", xasImport },
    { "flat_import", flatImport },
    { "input_type", inputType },
    { "working_database_file", workingDatabaseFile },
    { "sax_reader", saxReader },
    { "manual_csv", manualCsv },
    { "manual_spreadsheet", manualSpreadsheet },
    { "saved_filter", savedFilter },
};

} // namespace tallyrin::fuzz

std::span<const Target> targets()
{
    // The table has static storage, so the span, and the pointers findTarget returns, stay valid
    // for the whole run.
    return kTargets;
}

// The name must match exactly, including case. An unknown name gives a null pointer, which the
// caller has to check.
const Target* findTarget(std::string_view name)
{
    for (const Target& target : kTargets) {
        if (target.name == name)
            return &target;
    }
    return nullptr;
}

} // namespace tallyrin::fuzz
