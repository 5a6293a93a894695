#pragma once

// The rules the risk classification (risk_classification.h) applies to one
// line: its account's statistics, its journal's type, the search terms in its
// descriptions, its amount and its dates.

#include "analysis/risk_settings.h"
#include "analysis/search_terms.h"
#include "platform/sqlite.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tallyrin::analysis {

struct AccountStats {
    std::int64_t n = 0;
    double mean = 0;
    double std = 0;
};

// What the flags compare a line with, from one read of all lines.
struct LineFigures {
    std::unordered_map<std::string, AccountStats> stats; // by accountKey
    std::int64_t total = 0; // the lines with an amount
    std::unordered_set<int> holidays; // yyyymmdd, of the years trDt brings in
};

// Each journal's journalType by its journalKey.
using JournalTypes = std::unordered_map<std::string, std::string>;

// Uppercase(Trim(accID)) | Uppercase(Trim(companyIdent)) | Trim(fiscalYear), into `out`.
void accountKey(std::string& out, std::string_view acc, std::string_view company, std::string_view year);
// Trim(Lowercase(a)) | Trim(Lowercase(b)) | Trim(Lowercase(c)), into `out`.
void journalKey(std::string& out, std::string_view a, std::string_view b, std::string_view c);
// Uppercase(Trim(jrnTp)).
std::string journalType(std::string_view jrnTp);
// The holidays (yyyymmdd) of the years 2000 + i for which `seen[i]`.
std::unordered_set<int> holidayDates(const std::array<bool, 40>& seen);

// The lines the classifier reads, in the order of its columns.
inline constexpr std::string_view kRiskLinesSql
    = "SELECT rowid AS trRowID, accID, amnt, jrnID, amntOriginalSign, companyIdent, fiscalYear, Trdesc, desc, trDt, "
      "effDate FROM Transactieregels WHERE amnt IS NOT NULL ORDER BY rowid";

// The flags of one line as RisicoclassificatieTR holds them.
struct LineFlags {
    int flagAmnt = 0, flagRound = 0, score = 0, flagZ2 = 0, flagRare = 0, flagJournal = 0, flagSign = 0;
    int flagWords = 0, flagWeekend = 0, flagHoliday = 0;
    double z2 = 0;
    std::int64_t w = 0; // z² with its fraction dropped
};

// The flags of the lines read by kRiskLinesSql, by the settings.
class LineClassifier {
public:
    LineClassifier(const RiskRunSettings& settings, std::vector<std::string> terms, const LineFigures& figures,
        const JournalTypes& journals);

    // The flags of `line` (of absolute amount `a`); the terms found into `words`.
    LineFlags classify(const sqlite::Statement& line, double a, std::string& words);
    // The weighted risk score of `flags`.
    std::int64_t riskScore(const LineFlags& flags) const;

private:
    void accountFlags(const sqlite::Statement& line, double a, LineFlags& flags);
    void journalFlag(const sqlite::Statement& line, LineFlags& flags);
    void termFlag(const sqlite::Statement& line, LineFlags& flags, std::string& words);
    void dateFlags(const sqlite::Statement& line, LineFlags& flags) const;

    const RiskRunSettings& m_settings;
    std::vector<std::string> m_terms;
    TermMatcher m_matcher;
    const LineFigures& m_figures;
    const JournalTypes& m_journals;
    std::vector<std::size_t> m_found;
    std::string m_key;
};

} // namespace tallyrin::analysis
