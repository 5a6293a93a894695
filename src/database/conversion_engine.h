#pragma once

// The conversion engine of one job: creates working databases, recognises input
// files, runs the reader of a type code and the writer of an output code,
// records the summary facts of an import and repairs dangling master data.
//
// One object serves one job on one thread. Every operation that needs a
// database opens its own connection and closes it before it returns.

#include "core/value_warnings.h"
#include "database/import_facts.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

class JobContext;

class ROZazude {
public:
    // The user's import options a reader follows. A job copies them on the GUI
    // thread before it starts; readers never read the shared-state options.
    struct ReadOptions {
        bool deleteSpecial = false; // XML: characters XML forbids are removed rather than refused
        bool checkRelations = true; // later parts of a split set read their relations too
        bool periodPrefix = true; // period numbers of two characters
        bool uniqueCompanyIdent = false; // every company gets the import's next own number as its ident
        bool openingBalanceOnlyFirst = false; // XAF 2.0: opening balance of a split set from its first part only
        bool multipleFiles = false; // several files were chosen for the import
        bool partsOfOne = true; // the chosen files are parts of one administration
        bool addRelationType = false; // flat auditfiles: also take each line's relation type
    };
    // What a reader is asked to do.
    struct ReadRequest {
        std::string typeCode; // "10", "20", "30", "40", "saft", "fecxml", "XAS", "XAA" or "XAR"
        ReadOptions options;
    };
    // The user's export options a writer follows, copied like the readers' options.
    struct WriteOptions {
        std::int64_t splitRows = 1'000'000; // rows per sheet or file of split spreadsheet and CSV exports
        bool openDocument = false; // "95": OpenDocument rather than .xlsx
        bool csvSplit = false; // "97": numbered part files of splitRows lines (the setting "CSVsplit")
        char decimalSeparator = '.'; // the user's, in the shown text of spreadsheet amounts
    };
    // What a writer is asked to do.
    struct WriteRequest {
        std::string outputCode; // the code it was chosen for ("31" or "32", for instance)
        WriteOptions options;
    };
    using Reader = std::function<Status(ROZazude&, const ReadRequest&, JobContext&)>;
    using Writer = std::function<Status(ROZazude&, const WriteRequest&, JobContext&)>;

    // The readers per type code and writers per output code that readInput and
    // writeOutput run: those of the registry in use (core/registry_in_use.h).
    struct Registry {
        std::mutex mutex;
        std::map<std::string, Reader, std::less<>> readers;
        std::map<std::string, Writer, std::less<>> writers;
    };

    // The working database file that an operation creates, fills, checks or reads.
    std::filesystem::path fDatabase;
    // The input auditfile(s); element 0 is the one GetTypeADF examines.
    std::vector<std::filesystem::path> fAuditfileIN;
    // The output file of a writer.
    std::filesystem::path fAuditfileOUT;
    // Set by the flat reader when the file's dates are written month first.
    bool bUSAdateADF = false;
    // Set by the XML readers while they read several files as parts of one administration.
    bool bMultiple = false;
    // Values the readers stored although they did not fit their column; the
    // job reports them after the import.
    ValueWarnings valueWarnings;
    // Blocks of rows for the error report that readers, writers and checks
    // added, in order. The job returns them; the GUI thread adds them.
    std::vector<std::string> errorRows;

    // ---- State of one job, carried from file to file ----
    // The job fills the inputs before it runs a step and returns the results to
    // the GUI thread, which puts them into the shared state after the join.
    // The software named by the last auditfile header read; for a writer, that
    // of the loaded working database (for the error report).
    std::string software;
    // The next own company number of an import ("0001", "0002", ...).
    std::int64_t nextUniqueCompanyNumber = 1;
    // The type code being read (set by readInput), for the error report.
    std::string typeCode;
    // The family of the tests GetTypeADF tried on a file it could read.
    std::string detectedFamily;
    // Inputs of the import summary facts: the files read in reading order, how
    // many the run read, and the program's version.
    std::vector<std::filesystem::path> filesRead;
    std::int64_t importFileCount = 0;
    std::string programVersion;
    // The financial totals of the lines the last read step wrote, when that
    // step could follow them (the XML readers); its caller takes them.
    std::optional<database::LineTotals> lineTotals;

    // ---- Working databases (working_schema.cpp) ----
    // Creates the financial working database or adds its missing tables; with
    // dropRisk the risk table is dropped first and comes back empty.
    Status CreateDatabase(bool dropRisk);
    Status CreateDatabaseXAS(); // payroll
    Status CreateDatabaseXAA(); // cash register
    Status CreateDatabaseXAR(); // trip registration
    // The creation operation of a family code ("FIN" with dropRisk false).
    Status createDatabaseOfFamily(std::string_view family);
    // Deletes fDatabase (and the journal files beside it). A missing file is no
    // failure; no file set or a file that cannot be deleted is.
    Status Deletedatabase();

    // ---- Input type detection ----
    // The type code of element 0 of fAuditfileIN; "00" when there is none, it is
    // missing, unreadable or not recognised. When the file could be read it sets
    // detectedFamily to the family of the tests tried.
    std::string GetTypeADF();
    // Why the last GetTypeADF gave "00" (Dutch, names the file); empty otherwise.
    const std::string& detectionMessage() const { return m_detectionMessage; }

    // ---- Readers and writers ----
    // Areas register their reader per type code and writer per output code in
    // the registry in use: the program's at start-up, a test's own.
    static void registerReader(std::string_view typeCode, Reader reader);
    static void registerWriter(std::string_view outputCode, Writer writer);
    static bool hasReader(std::string_view typeCode);
    static bool hasWriter(std::string_view outputCode);
    // Runs the reader of a type code on fAuditfileIN into fDatabase.
    Status readInput(const ReadRequest& request, JobContext& job);
    // Runs the writer of an output code on fDatabase into fAuditfileOUT.
    Status writeOutput(const WriteRequest& request, JobContext& job);

    // ---- Import summary facts (import_facts.cpp) ----
    // Write into fDatabase the facts of the import: the input files of
    // filesRead, "Multiple" when importFileCount is above 1, the family letter
    // and programVersion.
    Status AddGenerikData(); // financial, with line count and totals
    Status AddGenerikDataRIT(); // trip registration
    // The summary operation of a family code; with `lineTotals`, the totals of
    // all lines of the database, the lines are not read again.
    Status addSummaryOfFamily(
        std::string_view family, const std::optional<database::LineTotals>& lineTotals = std::nullopt);

    // ---- Integrity checks (integrity_checks.cpp) ----
    // Adds placeholder master rows for relations, journals and ledger accounts
    // that the lines of fDatabase use but their administration lacks, and
    // lists them in errorRows (under typeCode and software).
    Status Checks();

    // ---- Writers' text helpers (writer_text.cpp) ----
    // `text` written `count` times in a row; empty for a count of 0 or less.
    static std::string Repeat(std::string_view text, std::int64_t count);
    // `count` tab characters.
    static std::string sTabs(std::int64_t count);
    // The text made safe as XML character data or attribute value; characters
    // that XML 1.0 does not allow are dropped.
    static std::string escapeXMLdata(std::string_view text);
    static void appendEscapedXMLdata(std::string& out, std::string_view text);
    // The text without the characters escapeXMLdata drops, nothing else changed
    // (for writers that escape on their own).
    static std::string dropXMLforbidden(std::string_view text);
    // The text as valid UTF-8: unchanged when it is; otherwise every byte that
    // cannot start or complete a well-formed sequence is dropped. With
    // zeroPairs the pair C0 80 becomes one zero byte.
    static std::string MakeValidUTF8(std::string_view text, bool zeroPairs);
    // Every single quote doubled, for a value inside a single-quoted SQL literal.
    static std::string escapeSQLdata(std::string_view text);

private:
    std::string m_detectionMessage;
};

// The software that the first administration of a working database names:
// its softwareDesc, then its softwareVersion after a blank when it has one.
// Empty when the database names none or cannot be read.
std::string databaseSoftware(const std::filesystem::path& database);

} // namespace tallyrin
