/*
 * Holds the constant table that describes each output code and gives access to it, either as a
 * whole or by code. Formats that pass through the same stages share one phase array, so a change
 * to such an array reaches all of them. The table, the phase arrays and the literals behind the
 * views have static storage, so the spans and pointers handed out stay valid for the whole run.
 */
#include "core/output_formats.h"

#include <array>

namespace tallyrin {

namespace {

// These texts appear in more than one phase list; a change here shows in each of them.
constexpr std::string_view kHeader = "Header aanmaken";
constexpr std::string_view kLedger = "Grootboek aanmaken";
constexpr std::string_view kRelations = "Relatietabel aanmaken";
constexpr std::string_view kLines = "Transactieregels wegschrijven";

constexpr std::array kFlatPhases { StatusPhase { "HEAD", kHeader, PhaseCounter::Start },
    StatusPhase { "RELA", kRelations, PhaseCounter::Counting },
    StatusPhase { "TRAN", kLines, PhaseCounter::Counting } };
constexpr std::array kXaf2Phases { StatusPhase { "HEAD", kHeader, PhaseCounter::Start },
    StatusPhase { "GROOT", kLedger, PhaseCounter::Counting },
    StatusPhase { "RELA", kRelations, PhaseCounter::Counting },
    StatusPhase { "TRAN", kLines, PhaseCounter::Counting } };
constexpr std::array kXafPhases { StatusPhase { "HEAD", kHeader, PhaseCounter::Start },
    StatusPhase { "GROOT", kLedger, PhaseCounter::Counting },
    StatusPhase { "RELA", kRelations, PhaseCounter::Counting },
    StatusPhase { "BASIC", "Basicstabel aanmaken", PhaseCounter::Counting },
    StatusPhase { "TRAN", kLines, PhaseCounter::Counting } };
// Relations come before the ledger here, the reverse of the 2.0 and 3.x lists.
constexpr std::array kXaf4Phases { StatusPhase { "HEAD", kHeader, PhaseCounter::Start },
    StatusPhase { "RELA", kRelations, PhaseCounter::Counting },
    StatusPhase { "GROOT", kLedger, PhaseCounter::Counting }, StatusPhase { "TRAN", kLines, PhaseCounter::Counting } };
// The database preparation has no count of its own to show, so it uses Start, like the header.
constexpr std::array kTablePhases { StatusPhase { "HEAD", kHeader, PhaseCounter::Start },
    StatusPhase { "SQL", "Gegevens voorbereiden database", PhaseCounter::Start },
    StatusPhase { "RELA", kRelations, PhaseCounter::Counting },
    StatusPhase { "TRAN", kLines, PhaseCounter::Counting } };
constexpr std::array kPackagePhases { StatusPhase { "HEAD", kHeader, PhaseCounter::Start },
    StatusPhase { "TRAN", kLines, PhaseCounter::Counting } };

constexpr SaveDialogTexts kAuditfile { "auditfiles", "xaf", "XAF" };

// The fields are filled by position, so a member inserted in the middle of OutputFormat shifts the
// values after it. Rows that stop at the family keep the defaults, startWord false and runsAsJob
// true; a single true after the family sets startWord. Only "99" turns runsAsJob off, and it has
// neither phases nor a family.
constexpr std::array kFormats {
    OutputFormat { "10", "ADF", "RB1adf", { "auditfiles", "adf", "ADF" }, {}, kFlatPhases, "FIN" },
    OutputFormat { "20", "XAF 2.0", "RBxaf2", kAuditfile, {}, kXaf2Phases, "FIN" },
    OutputFormat { "31", "XAF 3.1", "RBxaf31", kAuditfile, {}, kXafPhases, "FIN" },
    OutputFormat { "32", "XAF 3.2", "RBxaf32", kAuditfile, {}, kXafPhases, "FIN" },
    OutputFormat { "40", "XAF 4.0", "RBxaf40", kAuditfile, {}, kXaf4Phases, "FIN" },
    OutputFormat {
        "95", "Excel / ODS", "RBods", { "XLSX/Excel", "xlsx", "XLSX" }, { "ODS", "ods", "ODS" }, kTablePhases, "FIN" },
    OutputFormat { "97", "CSV", "RBcsv", { "CSV/TEXT", "csv", "CSV" }, {}, kTablePhases, "FIN", true },
    OutputFormat { "99", "Database", "RBdatabase", {}, {}, {}, {}, false, false },
    OutputFormat { "96", "FEC", {}, {}, {}, kPackagePhases, "FIN", true },
    OutputFormat { "98", "GDPdU", {}, {}, {}, kPackagePhases, "FIN", true },
};

} // namespace

std::span<const OutputFormat> outputFormats()
{
    return kFormats;
}

const OutputFormat* findOutputFormat(std::string_view code)
{
    // The whole code must match: "31" finds XAF 3.1, while "3" or "31 " finds nothing, so callers
    // have to test for nullptr.
    for (const OutputFormat& format : kFormats) {
        if (format.code == code)
            return &format;
    }
    return nullptr;
}

} // namespace tallyrin
