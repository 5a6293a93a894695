#pragma once

// The CSV export of the joined transaction lines (output code "97"): a header
// of 54 names and one quoted line per transaction line with its journal, its
// ledger account and its relation, in UTF-8 with CR LF line ends. One file, or
// numbered part files of a fixed number of lines in the chosen file's folder.

#include "database/conversion_engine.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin {

class JobContext;

namespace exports {

// ROZazude.WriteCSV: writes engine.fDatabase to engine.fAuditfileOUT, or with
// options.csvSplit to part files of options.splitRows lines (0: one line per
// part). Each file is written beside its name and renamed when complete; a
// failure leaves the file being written as it was and reports the failure
// (a failed query with the last query and the line total).
Status WriteCSV(ROZazude& engine, const ROZazude::WriteOptions& options, JobContext& job);

// The file of part `part` (from 1): the chosen name without its first ".csv"
// (any case), "_", the number with at least three digits and ".CSV".
std::filesystem::path csvPartPath(const std::filesystem::path& chosen, std::int64_t part);

// The statement the writer steps for its lines, for the floor of its benchmark.
std::string csvLineStatement();

// Registers WriteCSV as the writer of output code "97".
void registerCsvWriter();

} // namespace exports
} // namespace tallyrin
