#pragma once

// The French FEC file in its flat form (output code "96"): a header of the 18
// FEC names (Montant/Sens variant) and one "|"-separated line per transaction
// line with its journal and ledger account, in UTF-8 with CR LF line ends.

#include "platform/result.h"

#include <functional>
#include <string>
#include <string_view>

namespace tallyrin {

class JobContext;
class ROZazude;

namespace exports {

// ROZazude.WriteFECflat: writes engine.fDatabase to engine.fAuditfileOUT, beside
// the target and renamed onto it when complete. A "|", CR or LF inside a value
// becomes a blank, so every line keeps its 18 fields.
Status WriteFECflat(ROZazude& engine, JobContext& job);

// The statement the writer steps for its lines, for the floor of its benchmark;
// a column the lines lack (`present` false) is read as NULL.
std::string fecFlatLineStatement(
    const std::function<bool(std::string_view)>& present = [](std::string_view) { return true; });

// Registers WriteFECflat as the writer of output code "96".
void registerFecFlatWriter();

} // namespace exports
} // namespace tallyrin
