#pragma once

// Jobs that rewrite the transaction lines of a working database: the relation
// code and VAT code fill-ins, the period renumbering
// and the removal of ledger accounts without amounts. Each runs in one
// transaction on one connection; a failure or cancel leaves the file as it was.

#include "platform/result.h"

#include <filesystem>
#include <string>

namespace tallyrin {
class JobContext;
}

namespace tallyrin::database {

// The relation code and VAT code fill-ins.
struct FillInRequest {
    std::filesystem::path database; // "data.sqlite"
    // "1": a transaction is journal, number, company and year; any other text
    // adds the document reference.
    std::string mode = "1";
    // "DBcompress": VACUUM after the commit; its failure is reported as such
    // (onlyCompactionFailed) with the lines rewritten.
    bool compress = false;
};

// Every line of a transaction whose lines carry exactly one distinct non-empty
// relation code gets that code. Row ids stay.
Status FunctieRelatiesUitvullen(const FillInRequest& request, JobContext& job);
// The same for the VAT code, together with the percentage of a line that carries it.
Status FunctieBTWUitvullen(const FillInRequest& request, JobContext& job);

// The period renumbering.
struct PeriodRequest {
    std::filesystem::path database;
    // "EM", "EW", "TM" or "TW" in any case: effDate or trDt, month or week.
    // Any other code only gives the lines without a period number "00".
    std::string code;
};
Status FunctiePERIODENupdate(const PeriodRequest& request, JobContext& job);

// Deletes the ledger accounts whose lines in a company and year all carry
// amount 0 (plain sum of amnt is 0), with their lines: all of them, or only
// the opening-balance ("*BB*") lines.
Status FunctieDELETEaccID(const std::filesystem::path& database, bool openingBalanceOnly);

} // namespace tallyrin::database
