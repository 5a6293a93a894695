#pragma once

// The risk settings string: "key|value" pairs joined by "|", written by the
// risk settings window, stored under the setting "riskSetting" and read by the
// risk classification. Reading is tolerant: keys compare without case, unknown
// keys are passed over with their value, a later pair wins and a final key
// without a value is ignored.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyrin::analysis {

inline constexpr std::string_view kRiskSettingTag = "riskSetting";

// The switches, in the order the string carries them ("date" stands between
// "rare" and "dagbTpM").
enum RiskFlag : std::size_t {
    Feestdag,
    Sign,
    Round,
    Weekend,
    Zterm,
    Z2,
    Dagb,
    Amnt,
    Rare,
    DagbTpM,
    DagbTpZ,
    FlagCount
};
inline constexpr std::array<std::string_view, FlagCount> kRiskFlagKeys { "feestdag", "sign", "round", "weekend",
    "zterm", "z2", "dagb", "amnt", "rare", "dagbTpM", "dagbTpZ" };

// The weights and the amount threshold, in the order the string carries them.
enum RiskNumber : std::size_t {
    FctFeestdag,
    FctSign,
    FctRound,
    FctWeekend,
    FctZterm,
    FctDagb,
    FctAmnt,
    FctRare,
    FctZscore1,
    FctZscore2,
    FctZscore3,
    AmntSize,
    NumberCount
};
inline constexpr std::array<std::string_view, NumberCount> kRiskNumberKeys { "fct_feestdag", "fct_sign", "fct_round",
    "fct_weekend", "fct_zterm", "fct_dagb", "fct_amnt", "fct_rare", "fct_zscore1", "fct_zscore2", "fct_zscore3",
    "amntsize" };

// The choices as the settings window holds them: numbers as typed.
struct RiskChoices {
    std::array<bool, FlagCount> flags { true, true, true, true, true, true, true, true, true, true, true };
    char date = 'E'; // 'T' transaction date, 'E' effective date, 'B' both
    std::array<std::string, NumberCount> numbers { "1", "1", "1", "1", "1", "1", "1", "1", "1", "2", "3", "100000" };
};

// The 24 pairs in their fixed order.
std::string buildRiskSettings(const RiskChoices& choices);
// `start` with the pairs of `text` applied; a "date" other than T, E or B
// leaves the choice as it was.
RiskChoices parseRiskChoices(std::string_view text, RiskChoices start = {});

// The settings of one classification run: everything off and 0 unless given.
struct RiskRunSettings {
    std::array<bool, FlagCount> flags {};
    bool trDt = false; // the weekend and holiday tests look at trDt
    bool effDate = false; // and at effDate; "date" pairs add, never remove
    std::array<std::int64_t, NumberCount - 1> weights {}; // fraction dropped toward zero
    double threshold = 0; // "amntsize"

    bool on(RiskFlag flag) const { return flags[flag]; }
    std::int64_t weight(RiskNumber number) const { return weights[number]; }
};
RiskRunSettings parseRiskRunSettings(std::string_view text);

} // namespace tallyrin::analysis
