#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyrin {

// Recognises, decodes and checks the Dutch tax administration's payment
// references (16 digits, the first a check digit) and assessment numbers
// (fiscal number, kind letter, year, sequence and period). Pure text work:
// one object serves one use, inputs and outputs are the public fields.
class BelastingdienstCHECKS {
public:
    std::string sBELDbetaalkenmerk;
    std::string sBELDbsn;
    std::string sBELDbelNR;
    std::string sBELDbelJaar;
    std::string sBELDperiodeType;
    std::string sBELDperiode;
    bool bBELDerror = false;
    std::string sBELDsoortBEL;
    std::string sBELDsoortBELnaam;
    std::string sBELDaanslagnummer;
    bool bFoundBetaalkenmerk = false;
    bool bFoundAanslagnummer = false;
    std::string sBELDvolgnr;
    std::string sBELDperiodeNaam;

    // Decodes sBELDbetaalkenmerk (full stops and blanks removed first).
    void BELASTINGvanBetaalkenmerk();
    // Decodes sBELDaanslagnummer (full stops and blanks removed first).
    void BELASTINGvanAanslagnummer();
    // Looks for a payment reference, then an assessment number, in free text.
    void ZoekBelastingNummerInSTRING(std::string_view text);
    // Check digit followed by the fifteen digits, or "ERR".
    std::string CalculateBetaalkenmerk(std::string_view fifteenDigits) const;
    // True when sBELDbetaalkenmerk is sixteen digits whose first is the check digit of the rest.
    bool bCHECKbetaalkenmerkGELDIG() const;

    // The digit that completes the digits by the eleven-test, or -1.
    static int CalculateControlDigit(std::string_view digits);

private:
    void applyPeriodCode(std::string_view code, std::string& type, std::string& number);
};

// The lines of the "Belastingnummer details" command for a cell text, joined
// with "|", or nothing when the text holds no assessment number.
std::optional<std::string> belastingnummerDetails(std::string_view cellText);

} // namespace tallyrin
