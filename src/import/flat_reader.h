#pragma once

// The reader of flat CLAIR 1.00 auditfiles (type code "10"): a header line and
// one fixed-width line per transaction line, streamed into the financial tables
// of the working database; journals, accounts and relations are derived from the
// lines.

#include "core/value_warnings.h"
#include "database/conversion_engine.h"
#include "platform/result.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

class JobContext;

namespace import {

// What a read takes from the options of the import, copied before it starts.
struct FlatReadOptions {
    bool addRelationType = false; // each relation id gets its kind letter ("C", "S", "B") in front
    bool normalisePeriods = true; // period numbers through codes::sPeriode
    std::string uniqueCompanyIdent; // not empty: the company of every line (the import's next own number)
    std::string defaultCompanyIdent = "ONB"; // for a header without a company ident
    std::string typeCode = "10"; // for the error report
    std::string software; // for the error report
};

// Reads one flat auditfile into `database` (whose financial tables exist) in one
// transaction. A failure rolls the file back and is returned with the file,
// the line number and the line; a cancel returns an error of kind Cancelled.
// Short lines are stored and listed in a block of `errorRows`. An amount or date
// field that is no amount or date is stored as converted and added to
// `warnings`. `usaDate` is set when the file turned out to be written month
// first (its dates have then been corrected). Never touches the job's outcome.
Status readFlatAuditfile(const std::filesystem::path& file, const std::filesystem::path& database,
    const FlatReadOptions& options, bool& usaDate, JobContext& job, ValueWarnings& warnings,
    std::vector<std::string>& errorRows);

// ROZazude.ReadADF: reads every file of engine.fAuditfileIN, in order, into
// engine.fDatabase, with the options of the request. Own company numbers come
// from engine.nextUniqueCompanyNumber; engine.bUSAdateADF tells whether the
// last file was written month first.
Status ReadADF(ROZazude& engine, const ROZazude::ReadOptions& options, JobContext& job);

// The statements the reader runs on the financial tables, for a check that
// their tables and columns exist.
std::span<const std::string_view> flatReaderStatements();

// Registers ReadADF as the reader of type code "10".
void registerFlatAuditfileReader();

} // namespace import
} // namespace tallyrin
