#include "core/error_report.h"

#include "core/app_info.h"
#include "core/os_version.h"
#include "core/shared_state.h"

#include <mutex>
#include <utility>

namespace tallyrin::ErrorModule
{

namespace
{

struct Report {
    std::mutex mutex;
    std::vector<std::string> rows;
    std::string language = "EN";
};

Report& report()
{
    static Report instance;
    return instance;
}

std::string withoutLineBreaks(std::string_view row)
{
    std::string out;
    out.reserve(row.size());
    for (char c : row) {
        if (c != '\n' && c != '\r')
            out.push_back(c);
    }
    return out;
}

const std::string kIndent(32, ' ');

} // namespace

HeaderFacts defaultHeaderFacts()
{
    HeaderFacts facts;
    facts.programName = DECLenFUNCTIES::sProgname.empty() ? std::string(core::kAppName) : DECLenFUNCTIES::sProgname;
    facts.programVersion
        = DECLenFUNCTIES::sProgvers.empty() ? std::string(core::kAppVersion) : DECLenFUNCTIES::sProgvers;
    facts.osVersion = AXOSVersion::VersionString();
    return facts;
}

void ResetERROR(const HeaderFacts& facts)
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    bIsError = false;
    r.rows.clear();
    const std::string header[] = {
        kIndent + "--- FOUTMELDING(EN) / ERROR(S) ---",
        kIndent + facts.programName + " " + facts.programVersion,
        kIndent + facts.osVersion,
        kIndent + (facts.darkMode ? "Darkmode aan" : "Darkmode uit"),
        std::string(),
        std::string(rows::kDashes),
    };
    for (const std::string& row : header)
        r.rows.push_back(withoutLineBreaks(row));
}

void ResetERROR()
{
    ResetERROR(defaultHeaderFacts());
}

void AddERRORrow(std::string_view row)
{
    std::string clean = withoutLineBreaks(row);
    Report& r = report();
    std::lock_guard lock(r.mutex);
    r.rows.push_back(std::move(clean));
}

std::vector<std::string> sErrorData()
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    return r.rows;
}

std::size_t rowCount()
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    return r.rows.size();
}

std::string sERRORLanguage()
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    return r.language;
}

void setErrorLanguage(std::string language)
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    r.language = std::move(language);
}

} // namespace tallyrin::ErrorModule
