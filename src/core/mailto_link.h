#pragma once

#include <string>
#include <string_view>

namespace tallyrin {

// Builds the "mailto:" link that hands the error report to the mail program.
class MaitoLink {
public:
    std::string email;
    std::string subject;
    std::string body;

    // "mailto:" + cleaned address + "?SUBJECT=" + encoded subject + "&BODY=" + encoded body.
    std::string Create() const;

    // Percent-encodes % ; / ? : @ = & blank CR " # | \ ~ LF; other characters pass.
    static std::string sHTMLproof(std::string_view text);
};

// Keeps tab, line feed, carriage return and the characters 32 to 127; drops the rest.
std::string cleanToAscii(std::string_view text);

} // namespace tallyrin
