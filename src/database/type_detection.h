#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallyrin::database {

// Type codes of the input kinds.
inline constexpr std::string_view kTypeUnknown = "00";
inline constexpr std::string_view kTypeFlat = "10";
inline constexpr std::string_view kTypeXaf2 = "20";
inline constexpr std::string_view kTypeXaf3 = "30";
inline constexpr std::string_view kTypeXaf4 = "40";
inline constexpr std::string_view kTypeSaft = "saft";
inline constexpr std::string_view kTypeFecXml = "fecxml";
inline constexpr std::string_view kTypePayroll = "XAS";
inline constexpr std::string_view kTypeCashRegister = "XAA";
inline constexpr std::string_view kTypeTrip = "XAR";

// Family codes.
inline constexpr std::string_view kFamilyFinancial = "FIN";
inline constexpr std::string_view kFamilyPayroll = "SAL";
inline constexpr std::string_view kFamilyCashRegister = "POS";
inline constexpr std::string_view kFamilyTrip = "RIT";

// Only this many leading bytes of a file decide its type.
inline constexpr std::size_t kDetectionSampleSize = 5000;

struct InputType {
    std::string code; // one of the type codes above
    std::string family; // the family of the last group of tests tried
};

// Decides the type of a file from its first bytes. A sample that matches no
// test gives "00" with the family "RIT".
InputType detectInputType(std::string_view sample);

struct FileDetection {
    std::string code; // "00" when the file is missing, unreadable or not recognised
    std::string family; // empty when the file could not be read: the family stays as it was
    std::string message; // for "00": a Dutch text naming the file and the reason
};

// Reads the first bytes of a file and decides its type. Never throws.
FileDetection detectInputFile(const std::string& path);

} // namespace tallyrin::database
