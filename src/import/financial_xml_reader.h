#pragma once

// `ROZazude.ReadXAF3bf`: the reader of the financial XML auditfiles (XAF 2.0,
// 3.x and 4.0, SAF-T and FEC in XML). It reads the engine's input file, or a split set of numbered
// parts, into the engine's working database: each file inside a transaction of
// its own through the parser of the type code, then the integrity checks.
//
// Every failure of a file (malformed or cut-off XML, a failing insert or
// COMMIT, a failing parser step, a cancel) rolls that file back and ends the
// import with an error; the worker then keeps the previous working database.
// The import connection runs without a durable journal: the database being
// built is a staged file that only replaces the working database on success.

#include "database/conversion_engine.h"
#include "import/xml_import_run.h"
#include "platform/result.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace tallyrin {
class JobContext;
}

namespace tallyrin::sqlite {
class Database;
}

namespace tallyrin::import {

// Reads engine.fAuditfileIN into engine.fDatabase, whose financial tables exist.
Status ReadXAF3bf(
    ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job, const XmlImportOptions& options);

// The cash-register auditfiles (type code "XAA") through the same driver: each
// chosen file in a transaction of its own, without the split-set search, the
// end-tag rows or the integrity checks of the financial files.
Status ReadXAA(
    ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job, const XmlImportOptions& options);

// The trip-registration ("XAR") and payroll ("XAS") auditfiles, the same way
// as the cash-register ones. Trip rows that a table key or a required column
// refuses are counted per table in the error report.
Status ReadXAR(
    ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job, const XmlImportOptions& options);
Status ReadXAS(
    ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job, const XmlImportOptions& options);

// The settings of the import connection (no synchronous writes, the rollback
// journal in memory).
Status prepareImportConnection(sqlite::Database& db);

// True when the reader table gives the type code (compared without regard to
// case) a parser and the financial family.
bool readsFinancialXmlType(std::string_view typeCode);
// True when the reader table gives the type code a parser, financial or not.
bool readsXmlType(std::string_view typeCode);

// Registers the driver with ROZazude for every code of the reader table that
// has a parser (ReadXAA, ReadXAR and ReadXAS are that driver), with the options
// of the read request.
void registerFinancialXmlReaders();

// The parts of a split set that follow `chosen` in its folder: for "name_1.xaf"
// the files "name_2.xaf", "name_3.xaf", ... up to the first one missing.
// The list starts with `chosen`.
std::vector<std::filesystem::path> splitSetFiles(const std::filesystem::path& chosen);

} // namespace tallyrin::import
