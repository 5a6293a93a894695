#pragma once

// The writer of XAF 3.1 and 3.2 auditfiles (output codes "31" and "32"), in
// ISO-8859-1 with CR LF line ends and one tab per depth.

#include "platform/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

class JobContext;
class ROZazude;

namespace exports {

// ROZazude.WriteXAF3: writes engine.fDatabase as an XAF auditfile of `version`
// ("31" or "32") to engine.fAuditfileOUT. The file is written beside the target
// and renamed onto it when complete; a failure or a cancel leaves the target as
// it was (a write failure adds its block to the error report). Unreadable dates
// are reported and left out; the export goes on.
Status WriteXAF3(ROZazude& engine, std::string_view version, JobContext& job);

// The statements the writer steps for its transaction lines, for the floor of
// its benchmark.
std::vector<std::string> xaf3LineStatements();

// Registers WriteXAF3 as the writer of output codes "31" and "32".
void registerXaf3Writer();

} // namespace exports
} // namespace tallyrin
