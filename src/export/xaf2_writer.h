#pragma once

// The writer of XAF 2.0 (CLAIR2.00.00) auditfiles (output code "20"), in
// ISO-8859-1 with CR LF line ends, one tab per depth and the plain root
// element without a namespace.

#include "platform/result.h"

#include <string>
#include <vector>

namespace tallyrin {

class JobContext;
class ROZazude;

namespace exports {

// ROZazude.WriteXAF2: writes engine.fDatabase as an XAF 2.0 auditfile to
// engine.fAuditfileOUT, beside the target and renamed onto it when complete. A
// working database read from a flat file whose lines lack transaction numbers
// is written in document-reference order; otherwise in transaction-number
// order. Unreadable transaction and effective dates are reported and left out.
// The file's keys are made unique where the database repeats them (record ids
// numbered through the file, a transaction number of several journals with
// the journal before it), texts longer than their element are cut, a
// relation without a name gets its id, a currency code without an amount is
// left out: each reported.
Status WriteXAF2(ROZazude& engine, JobContext& job);

// The statements the writer steps for its transaction lines (transaction-number
// order), for the floor of its benchmark.
std::vector<std::string> xaf2LineStatements();

// Registers WriteXAF2 as the writer of output code "20".
void registerXaf2Writer();

} // namespace exports
} // namespace tallyrin
