#pragma once

// The writer of XAF 4.0 auditfiles (output code "40"), in UTF-8 with CR LF
// line ends and one tab per depth, in the XAF 4.0 structures namespace.

#include "platform/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

class JobContext;
class ROZazude;

namespace exports {

// The namespace of the XAF 4.0 elements.
inline constexpr std::string_view kXaf4Namespace
    = "http://www.odb.belastingdienst.nl/Belastingdienst/BCPP/1.1/structures/XmlauditfileXAF_4.0";

// ROZazude.WriteXAF4: writes engine.fDatabase as an XAF 4.0 auditfile to
// engine.fAuditfileOUT. The file is written beside the target and renamed onto
// it when complete; a failure or a cancel leaves the target as it was (a write
// failure adds its block to the error report). Unreadable dates are reported
// and left out; the export goes on. Every stored text is escaped.
Status WriteXAF4(ROZazude& engine, JobContext& job);

// The statements the writer steps for its transaction lines, for the floor of
// its benchmark.
std::vector<std::string> xaf4LineStatements();

// Registers WriteXAF4 as the writer of output code "40".
void registerXaf4Writer();

} // namespace exports
} // namespace tallyrin
