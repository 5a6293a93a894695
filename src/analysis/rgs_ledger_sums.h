#pragma once

// What the RGS statement (rgs_statements.cpp) and the RGS ratio tables
// (rgs_ratios.cpp) share: their error texts, the key of a ledger row and the
// sum of its lines.

#include "platform/result.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyrin::rgs {

constexpr std::string_view kRgsWarning
    = "Er zijn grootboekrekeningen zonder RGS-code! De uitkomst kan dus onbetrouwbaar zijn!";

inline Error databaseError(const Error& cause, std::string_view what, const std::string& file)
{
    Error e = cause;
    e.kind = ErrorKind::Database;
    e.message = "Databasefout: " + std::string(what) + ": " + cause.message;
    if (e.file.empty())
        e.file = file;
    return e;
}

// A ledger row's key (accID, companyIdent, fiscalYear) as one text, each part
// behind its length so that no two keys run together.
inline void accountKey(std::string& key, std::string_view account, std::string_view company, std::string_view year)
{
    key.clear();
    for (std::string_view part : { account, company, year }) {
        const auto n = static_cast<std::uint32_t>(part.size());
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
        key.append(part);
    }
}

// A compensated sum (Neumaier), as SQLite sums.
struct ExactSum {
    double sum = 0;
    double carry = 0;
    bool any = false;
    void add(double x)
    {
        const double t = sum + x;
        carry += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
        any = true;
    }
    double value() const { return sum + carry; }
};

constexpr std::int64_t kCancelRows = 4096;

} // namespace tallyrin::rgs
