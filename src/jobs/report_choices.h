#pragma once

// The entries of the dynamic form and the report choice list of the report
// automation, with the remembered choices in the settings table Formdata
// (Key, Form, Value).

#include "core/settings_store.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

// One entry of the dynamic form.
struct FormInfo {
    std::string sFormType; // "HEAD", "LABEL", "TA", "TF" or "CB"
    std::int64_t iFormIndex = 0; // position of its control among the controls of its kind
    std::string sFormLabel; // heading or label text; caption of a check box
    std::string sFormWaarde; // initial value ("true"/"false" for a check box)
    std::string sTag; // storage key; empty for entries that are not stored
    std::string sFormWaardeUpdated; // the value after the user's last change
    bool bChanged = false;

    // The value in effect: the updated one once changed, else the initial one.
    const std::string& currentValue() const { return bChanged ? sFormWaardeUpdated : sFormWaarde; }
};

namespace jobs {

// What a report is made of.
enum class ReportWork {
    Analysis, // DSanalyse of `type`
    MappingOverview, // DSanalyseMapping of `type`; becomes the run's mapping table
    Transactions, // the transactions workbook, always .xlsx
    LinesPerMapping, // DSanalyse type 9 once per row of the mapping table
};

// One report of the automation: its check box and how the run writes it.
struct ReportDefinition {
    std::string_view tag;
    std::string_view heading; // the heading above its check box, when it opens a group
    std::string_view choiceLabel; // caption of its check box
    std::string_view statusText; // shown while it is written
    std::string_view baseName; // file name after the prefix, without extension
    ReportWork work;
    std::int64_t type = 0;
};

// The nine reports, in the order of the list and of a run.
std::span<const ReportDefinition> reportDefinitions();

// The form name of the report choices in Formdata.
inline constexpr std::string_view kReportChoicesForm = "ADFF01";

// The remembered state of a report's tag, "true" when none can be read.
std::string sGetFormValueFromDBADF(const core::SettingsLocation& settings, std::string_view tag);

// The report choice list: two headings and nine check boxes with their
// remembered states.
std::vector<FormInfo> FormADFvullen(const core::SettingsLocation& settings);

} // namespace jobs
} // namespace tallyrin
