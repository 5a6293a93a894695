#pragma once

// The conversion engine of one job: creates working databases, recognises input
// files, runs the reader of a type code and the writer of an output code,
// records the summary facts of an import and repairs dangling master data.
//
// One object serves one job on one thread. Every operation that needs a
// database opens its own connection and closes it before it returns.

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

class JobContext;

class ROZazude {
public:
    // What a reader is asked to do.
    struct ReadRequest {
        std::string typeCode; // "10", "20", "30", "40", "saft", "fecxml", "XAS", "XAA" or "XAR"
        bool addRelationType = false; // flat auditfiles: also take each line's relation type
    };
    using Reader = std::function<Status(ROZazude&, const ReadRequest&, JobContext&)>;
    // The writer gets the output code it was chosen for ("31" or "32", for instance).
    using Writer = std::function<Status(ROZazude&, std::string_view outputCode, JobContext&)>;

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
    // DeclaratiesADF::sADFmainType to the family of the tests tried.
    std::string GetTypeADF();
    // Why the last GetTypeADF gave "00" (Dutch, names the file); empty otherwise.
    const std::string& detectionMessage() const { return m_detectionMessage; }

    // ---- Readers and writers ----
    // Areas register their reader per type code and writer per output code when
    // the program starts (and tests when they need them).
    static void registerReader(std::string_view typeCode, Reader reader);
    static void registerWriter(std::string_view outputCode, Writer writer);
    static bool hasReader(std::string_view typeCode);
    static bool hasWriter(std::string_view outputCode);
    // Runs the reader of a type code on fAuditfileIN into fDatabase.
    Status readInput(const ReadRequest& request, JobContext& job);
    // Runs the writer of an output code on fDatabase into fAuditfileOUT.
    Status writeOutput(std::string_view outputCode, JobContext& job);

    // ---- Import summary facts (import_facts.cpp) ----
    // Write into fDatabase the facts of the import: the input files of
    // DeclaratiesADF::fADFfile, "Multiple" when DeclaratiesADF::iImportFileCount
    // is above 1, the family letter and the program version.
    Status AddGenerikData(); // financial, with line count and totals
    Status AddGenerikDataXAS(); // payroll, with the number of employees
    Status AddGenerikDataPOS(); // cash register
    Status AddGenerikDataRIT(); // trip registration
    // The summary operation of a family code.
    Status addSummaryOfFamily(std::string_view family);

    // ---- Integrity checks (integrity_checks.cpp) ----
    // Adds placeholder master rows for relations, journals and ledger accounts
    // that the lines of fDatabase use but their administration lacks, and
    // reports them in the error report.
    Status Checks();

    // ---- Writers' text helpers (writer_text.cpp) ----
    // `text` written `count` times in a row; empty for a count of 0 or less.
    static std::string Repeat(std::string_view text, std::int64_t count);
    // `count` tab characters.
    static std::string sTabs(std::int64_t count);
    // The text made safe as XML character data or attribute value; characters
    // that XML 1.0 does not allow are dropped.
    static std::string escapeXMLdata(std::string_view text);
    // Every single quote doubled, for a value inside a single-quoted SQL literal.
    static std::string escapeSQLdata(std::string_view text);

private:
    std::string m_detectionMessage;
};

} // namespace tallyrin
