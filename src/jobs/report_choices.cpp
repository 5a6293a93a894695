/*
 * Holds the fixed table of reports and builds the choice list from it. FormADFvullen walks the
 * table and looks up the remembered state of each tag, and the report run searches the same table
 * for the work of a ticked tag. The tag thus ties check box, stored choice and report together:
 * after changing one, the choice stored under the old tag is no longer found.
 */
#include "jobs/report_choices.h"

#include "platform/sqlite.h"

#include <array>
#include <system_error>

namespace tallyrin::jobs {

namespace {

// The row order is the order on the form, and an empty heading keeps a report in the group above
// it. The last field is the number passed to the analysis; the 0 of the transactions row is not
// used. For transpermapping the run adds the mapping's code to the status text, and its code and
// name to the file name.
constexpr std::array<ReportDefinition, 9> kReports { {
    { "proefsaldi", "Algemeen", "Proefsaldibalans", "Proefsaldibalans", "Proefsaldibalans", ReportWork::Analysis, 1 },
    { "periodebalans", "", "Periodebalans", "Periodebalans", "Periodebalans", ReportWork::Analysis, 7 },
    { "dagboeken", "", "Dagboeken", "Dagboeken", "Dagboeken", ReportWork::Analysis, 2 },
    { "kobabj", "", "Aansluiting boekjaar met koba BJ", "Aansluiting auditfile op kolommenbalans",
        "Aansluiting ADF met koba", ReportWork::Analysis, 60 },
    { "kobavj", "", "Aansluiting beginbalans met koba VJ", "Aansluiting beginbalans auditfile op koba vj",
        "Aansluiting beginbalans", ReportWork::Analysis, 61 },
    { "transacties", "", "Export transacties naar Excel", "Exporteer transacties", "Transacties",
        ReportWork::Transactions, 0 },
    { "mappings", "Mappings", "Exporteer mappingsoverzicht", "Exporteer mappingoverzicht", "Mappings",
        ReportWork::MappingOverview, 1 },
    { "mappingsDB", "", "Exporteer mappingsoverzicht per dagboek", "Exporteer mappingoverzicht per mapping",
        "MappingsPerDB", ReportWork::MappingOverview, 3 },
    { "transpermapping", "", "Exporteer transacties per mapping", "Exporteer transacties mapping : ", "TRAN_map_",
        ReportWork::LinesPerMapping, 9 },
} };

} // namespace

std::span<const ReportDefinition> reportDefinitions()
{
    return kReports;
}

std::string sGetFormValueFromDBADF(const core::SettingsLocation& settings, std::string_view tag)
{
    auto stored = core::readFormValue(settings, tag, kReportChoicesForm);
    // A failed read, a missing value and an empty one are treated alike, so a report is ticked
    // until a choice has been stored.
    if (!stored || !stored->has_value() || (*stored)->empty())
        return "true";
    return **stored;
}

std::vector<FormInfo> FormADFvullen(const core::SettingsLocation& settings)
{
    std::vector<FormInfo> list;
    for (const ReportDefinition& report : kReports) {
        // Two rows open a group, so nine reports give 11 entries. A heading gets no tag.
        if (!report.heading.empty()) {
            FormInfo heading;
            heading.sFormType = "HEAD";
            heading.sFormLabel = std::string(report.heading);
            list.push_back(std::move(heading));
        }
        FormInfo box;
        box.sFormType = "CB";
        box.sTag = std::string(report.tag);
        box.sFormLabel = std::string(report.choiceLabel);
        box.sFormWaarde = sGetFormValueFromDBADF(settings, report.tag);
        list.push_back(std::move(box));
    }
    return list;
}

} // namespace tallyrin::jobs
