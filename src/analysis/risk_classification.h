#pragma once

// The risk classification of the transaction lines (JobCode::RiskClassification): per line with an
// amount, the risk flags and the weighted risk score, into RisicoclassificatieTR.
// The whole run is one transaction: a failure or a cancel rolls it back, so the
// previous classification stays as it was.

#include "core/job_context.h"
#include "core/settings_store.h"
#include "platform/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::analysis {

struct RiskRunInput {
    std::filesystem::path database; // "data.sqlite"
    std::string settings; // the risk settings string
    core::SettingsLocation settingsLocation; // "main.sqlite", for the active search terms
};

// Progress in context.current / context.total; cancel checked per line.
Status BuildRiskClassification(const RiskRunInput& input, JobContext& context);

// The year whose holidays a trDt brings in, or -1: the year that SQLite's
// strftime('%Y', trDt) gives for a trDt GLOB '20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]'.
// SQLite reads the text up to its first NUL and takes month 1 to 12, day 1 to 31.
int holidayYear(std::string_view trDt);

// Trim(Lowercase(a)) + "|" + Trim(Lowercase(b)) + "|" + Trim(Lowercase(c)).
std::string sKeycombination(std::string_view a, std::string_view b, std::string_view c);

// The active search terms: every term of a group switched on ("aan"), once,
// in byte order.
Result<std::vector<std::string>> loadActiveSearchTerms(const core::SettingsLocation& settings);

} // namespace tallyrin::analysis
