#pragma once

// Explanations of payroll codes from "XASuitleg.sqlite", read through one
// read-only connection for a whole run, its three statements prepared once.
// Same answers as codes::sXASinfo: empty when unknown or unreadable.

#include "platform/sqlite.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::analysis {

class PayrollExplanations {
public:
    explicit PayrollExplanations(const std::filesystem::path& resourcesFolder);
    PayrollExplanations(const PayrollExplanations&) = delete;
    PayrollExplanations& operator=(const PayrollExplanations&) = delete;

    // Kind "nat" a nationality, "CAOCd" a collective agreement (case ignored),
    // any other an element name whose answer `code` is explained.
    std::string explain(std::string_view kind, std::string_view code);

private:
    std::optional<sqlite::Database> m_db;
    sqlite::Statement m_nationality;
    sqlite::Statement m_agreement;
    sqlite::Statement m_element;
};

} // namespace tallyrin::analysis
