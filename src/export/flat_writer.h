#pragma once

// The writer of flat CLAIR 1.00 auditfiles (output code "10"): a header record
// and one fixed-width record per transaction line of the working database.

#include "platform/result.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tallyrin {

class JobContext;
class ROZazude;

namespace exports {

// ROZazude.WriteADF: writes engine.fDatabase as a flat auditfile to
// engine.fAuditfileOUT. The file is written beside the target and renamed onto
// it when complete; a failure adds its block to the error report, leaves the
// target as it was and is returned; a cancel returns an error of kind
// Cancelled. Lines are matched to their journal, ledger account and relation on
// the id with companyIdent and fiscalYear, so each line is written once, and the
// header's count and totals are those of the lines written.
Status WriteADF(ROZazude& engine, JobContext& job);

// The statement the writer steps for its transaction lines, for the floor of
// its benchmark; of a working database that lacks the `absent` columns of the
// lines, with NULL in their place.
std::string flatLineStatement(std::span<const std::string_view> absent = {});

// Registers WriteADF as the writer of output code "10".
void registerFlatAuditfileWriter();

// What the fields appended with appendField() held beyond plain ASCII.
struct FieldNotes {
    std::string outside; // the characters Windows-1252 lacks, as they stand
    bool highBytes = false; // a value held a byte above 127 or a line end
};

// Appends `value` as a field of `width` bytes at its byte position: cut to its
// first `width` characters or followed by blanks. The file is Windows-1252,
// the single-byte set the format was made for: a UTF-8 value is written in it,
// each character the set lacks as "?" (noted in `notes` when given), and a
// value that is no valid UTF-8 is taken as Windows-1252 already. The field
// holds no line ends: CR LF, CR and LF each become one blank. Returns whether
// the value was cut (blanks aside).
bool appendField(std::string& record, std::string_view value, std::size_t width, FieldNotes* notes = nullptr);

} // namespace exports
} // namespace tallyrin
