#pragma once

#include "views/result_rules.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace tallyrin::views {

// The tooltips' look-ups for one window: countries and currencies from the
// lists loaded at start, weekdays computed, RGS and payroll codes from their
// reference databases, each opened read-only once (on first use) and kept
// until the decoder goes. Answers are remembered per code.
class ReferenceDecoder : public CodeDecoder {
public:
    ReferenceDecoder(std::filesystem::path resourcesFolder, std::string rgsVersion);
    ~ReferenceDecoder() override;

    std::string countryName(std::string_view code) override;
    std::string currencyName(std::string_view code) override;
    std::string rgsDescription(std::string_view code) override;
    std::string weekday(std::string_view date) override;
    std::string xasInfo(std::string_view kind, std::string_view value) override;

private:
    struct Connections;
    std::filesystem::path m_resources;
    std::string m_rgsVersion;
    std::unique_ptr<Connections> m_db;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> m_answers;
};

} // namespace tallyrin::views
