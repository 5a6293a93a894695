#pragma once

// The GDPdU export of the working database (output code "98"): the six table
// files are written into a temporary folder of the job in the data folder
// (the folder of the working database), packed with the document type definition, the general information and the
// index into the ZIP file at the target, and removed on every path.

#include "database/conversion_engine.h"
#include "platform/result.h"

#include <chrono>

namespace tallyrin {

class JobContext;

namespace exports {

// ROZazude.WriteGDPdU: writes engine.fDatabase to engine.fAuditfileOUT.
// `pause` is the wait of the phase "SQL" before the lines are counted. Every
// failure is returned and leaves the target as it was.
Status WriteGDPdU(ROZazude& engine, JobContext& job, std::chrono::milliseconds pause = std::chrono::milliseconds(1000));

// Registers the writer of output code "98".
void registerGdpduWriter();

} // namespace exports
} // namespace tallyrin
