#pragma once

// The .xlsx export of the working database (output code "95" with .xlsx
// chosen): each workbook holds the sheet "Auditfile info" with the general
// data of the administrations and the sheet "Mutaties" with one row of 55
// columns per joined transaction line. From the split size of lines on, the
// lines are divided over numbered workbooks beside the target
// (name_001.XLSX, ...), each with its own copy of the info sheet; the last
// (or only) workbook holds "Mutaties" first, earlier parts the info sheet
// first. Every workbook is written beside its file and renamed onto it when
// complete.

#include "database/conversion_engine.h"
#include "platform/result.h"

#include <chrono>
#include <string>

namespace tallyrin {

class JobContext;

namespace exports {

// ROZazude.WriteXLSX: writes engine.fDatabase to engine.fAuditfileOUT with
// options.splitRows (kept within 1 ... 1,048,575) lines per part. `pause` is
// the wait of the phase "SQL" before the lines are read. Every failure is
// returned; parts saved before it stay on disk.
Status WriteXLSX(ROZazude& engine, const ROZazude::WriteOptions& options, JobContext& job,
    std::chrono::milliseconds pause = std::chrono::milliseconds(1000));

// The statement the export steps for its lines.
std::string xlsxLineStatement();

} // namespace exports
} // namespace tallyrin
