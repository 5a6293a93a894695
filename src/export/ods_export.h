#pragma once

// The OpenDocument export of the joined transaction lines (output code "95"
// with OpenDocument chosen): a header of 53 names and one row per transaction
// line with its journal, its ledger account and its relation. The content
// document goes through a file of the run in the data folder, removed on every
// path; the package is renamed onto the target only when complete. Up to
// 1,048,574 lines stand on one sheet "Blad1"; more are divided over sheets of
// 999,999 rows.

#include "database/conversion_engine.h"
#include "export/ods_content.h"
#include "platform/result.h"

#include <string>

namespace tallyrin {

class JobContext;

namespace exports {

// ROZazude.WriteODS: writes engine.fDatabase to engine.fAuditfileOUT. Every
// failure is returned (an input/output failure with the system's error
// number and the lines written); a cancel leaves no output.
Status WriteODS(ROZazude& engine, const ROZazude::WriteOptions& options, JobContext& job,
    const SheetLimits& limits = { 999'999, 1'048'575 });

// The statement the export steps for its lines, for the floor of its benchmark.
std::string odsLineStatement();

// Registers the writer of output code "95": WriteODS when OpenDocument is
// chosen, WriteXLSX otherwise.
void registerOdsWriter();

} // namespace exports
} // namespace tallyrin
