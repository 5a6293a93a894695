#pragma once

// What the XML import driver and the parser it feeds share during one import:
// the options copied at the start, the progress of the job, the journals and
// VAT codes stored so far, the software named by the file, and which file of
// a split set is being read.

#include "core/job_context.h"
#include "core/value_warnings.h"
#include "database/conversion_engine.h"
#include "import/per_administration.h"
#include "import/text_set.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

// The options of one XML import: the user's options from the read request and
// how the reader runs.
struct XmlImportOptions : ROZazude::ReadOptions {
    std::size_t chunkSize = 5'000'000; // bytes handed to the XML reader at a time
    bool writerThread = true; // insert rows on a thread of their own
    // Read and clean the next chunk on a thread of its own. Without the XML
    // reader's own thread, measured against reading each chunk when it is due:
    // -0.1 % wall, +1.9 % CPU for a whole import of 1 M lines of XAF 3.2 on two
    // cores; that thread needs it.
    bool readAhead = true;
    // With read-ahead: run the XML reader on a thread of its own, its events
    // handed to the parser's steps on the caller's thread. Without, the XML
    // reader calls the parser's steps itself, which costs less CPU in all but
    // leaves the parse on one CPU.
    bool readerThread = readerThreadPays();

    // Whether the process may run on more than one CPU, so that the XML
    // reader's own thread shortens the import.
    static bool readerThreadPays();

    // The user's options of a request with the standard way of running.
    static XmlImportOptions of(const ROZazude::ReadOptions& read);
};

// Identifiers stored in this import, each with its company and fiscal year.
class IdentifierSet {
public:
    // True when the identifier was new (and is now remembered).
    bool add(std::string_view id, std::string_view company, std::string_view year);
    bool contains(std::string_view id, std::string_view company, std::string_view year) const;
    void clear() { m_administrations.clear(); }

private:
    PerAdministration<TextSet> m_administrations;
};

class ImportRun {
public:
    // `software` and `nextUniqueCompanyNumber` carry on from the files the job
    // read before; the reader hands them back to its engine afterwards.
    ImportRun(const XmlImportOptions& options, std::string typeCode, JobContext& job, std::string software = {},
        std::int64_t nextUniqueCompanyNumber = 1);

    const XmlImportOptions& options() const { return m_options; }
    const std::string& typeCode() const { return m_typeCode; }
    JobContext& job() { return m_job; }

    // Journals (jrnID) and VAT codes (vatID) stored in this import.
    IdentifierSet journals;
    IdentifierSet vatCodes;

    // The file whose name every part of a split set records in its header row.
    std::filesystem::path sourceFile;
    // The file being read is a later part of a split set.
    bool laterPart = false;
    // The number of the file being read, from 1 (for the fallback company ident).
    std::int64_t fileNumber = 1;
    // The file being read.
    std::filesystem::path currentFile;
    // Values stored although they did not fit their column.
    ValueWarnings warnings;
    // Blocks of rows for the error report, in the order they were found.
    std::vector<std::string> errorRows;

    // The software named by the auditfile's header.
    const std::string& software() const { return m_software; }
    void setSoftware(std::string software);

    // The company ident of a file that names none: "TLR" and the file number
    // when several files are read as separate administrations, else "ONB".
    std::string fallbackCompanyIdent() const;
    // The next own company number ("0001", "0002", ...) of the import.
    std::string nextUniqueCompanyIdent();
    std::int64_t nextUniqueCompanyNumber() const { return m_nextUniqueCompanyNumber; }

    // Progress shown by the status window.
    void setStatus(std::string_view word);
    void setCount(std::int64_t value) { m_job.current.store(value, std::memory_order_relaxed); }
    void countOne() { m_job.current.fetch_add(1, std::memory_order_relaxed); }
    void setTotal(std::int64_t value) { m_job.total.store(value, std::memory_order_relaxed); }

private:
    XmlImportOptions m_options;
    std::string m_typeCode;
    JobContext& m_job;
    std::string m_software;
    std::int64_t m_nextUniqueCompanyNumber = 1;
};

} // namespace tallyrin::import
