/*
 * Finds Dutch tax references in free text and takes them apart by character position.
 * ZoekBelastingNummerInSTRING puts what it finds in a public field and raises the matching flag;
 * the decoder for that field then cuts out fiscal number, kind, year, sequence and period and
 * writes them to other public fields. Both decoders share applyPeriodCode and the Chars splitter.
 * belastingnummerDetails runs the assessment-number half of this path and joins the fields into
 * one text. Fields that a call does not set keep their earlier contents, so a reused object can
 * show values of a previous reference.
 */
#include "core/tax_references.h"

#include "core/string_helpers.h"
#include "core/text_value.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tallyrin {

namespace {

// A text split into its characters (UTF-8 sequences), positions from 1; a
// position beyond the end reads as empty.
class Chars {
public:
    // The stored pieces are views into `text`, so its owner must outlive this object and stay
    // unchanged meanwhile; at and mid hand out copies.
    explicit Chars(std::string_view text)
    {
        std::size_t i = 0;
        while (i < text.size()) {
            const auto lead = static_cast<unsigned char>(text[i]);
            // The lead byte alone gives the length of the sequence. A stray continuation byte
            // (0x80 to 0xBF) counts as one character, so the loop advances on invalid input too.
            std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            // A sequence cut off by the end of the text becomes one shorter last character.
            if (i + length > text.size())
                length = text.size() - i;
            m_chars.push_back(text.substr(i, length));
            i += length;
        }
    }
    std::size_t size() const { return m_chars.size(); }
    std::string at(std::size_t position) const { return mid(position, 1); }
    std::string mid(std::size_t position, std::size_t count) const
    {
        std::string out;
        // Position 0 gives an empty result, and a count that runs past the end gives just the
        // characters that exist. The decoders rely on this to read short references without
        // checking lengths first.
        for (std::size_t p = position; p < position + count && p >= 1 && p <= m_chars.size(); ++p)
            out.append(m_chars[p - 1]);
        return out;
    }

private:
    std::vector<std::string_view> m_chars;
};

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isWordChar(char c)
{
    return isDigit(c) || isAsciiLetter(c) || c == '_';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An empty, multi-byte or non-digit character counts as 0, so callers can pass the result of
// Chars::at unchecked.
int digitValue(std::string_view ch)
{
    return ch.size() == 1 && isDigit(ch[0]) ? ch[0] - '0' : 0;
}

// At least two digits, padded with a leading zero.
std::string twoDigits(std::int64_t value)
{
    // The sign is taken off before padding so that the zero lands between sign and digit: 5 gives
    // "05", -3 gives "-03", and 123 stays "123".
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    if (digits.size() < 2)
        digits.insert(0, 1, '0');
    return negative ? "-" + digits : digits;
}

bool digitsAt(std::string_view text, std::size_t start, std::size_t count)
{
    // Checked before the loop, so callers may ask about a range that runs past the end and get
    // false.
    if (start + count > text.size())
        return false;
    for (std::size_t i = start; i < start + count; ++i) {
        if (!isDigit(text[i]))
            return false;
    }
    return true;
}

// Leftmost match of (\d{n}[A-Z](\d{6}|\d{2})), letters without regard to case.
std::optional<std::string_view> findAssessment(std::string_view text, std::size_t leadingDigits)
{
    // The bound leaves room for the digits, the letter and the shortest tail of two digits, which
    // keeps the letter lookup inside the text.
    for (std::size_t p = 0; p + leadingDigits + 3 <= text.size(); ++p) {
        if (!digitsAt(text, p, leadingDigits) || !isAsciiLetter(text[p + leadingDigits]))
            continue;
        const std::size_t tail = p + leadingDigits + 1;
        // Six digits are tried before two, so the longer form wins at the same position. A tail of
        // three to five digits matches as the short form with its first two digits.
        if (digitsAt(text, tail, 6))
            return text.substr(p, leadingDigits + 7);
        if (digitsAt(text, tail, 2))
            return text.substr(p, leadingDigits + 3);
    }
    return std::nullopt;
}

// Leftmost run of sixteen digits.
std::optional<std::string_view> findSixteenDigits(std::string_view text)
{
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A non-digit restarts the count. The match is returned as soon as the sixteenth digit
        // arrives, so a longer run yields its first sixteen digits.
        run = isDigit(text[i]) ? run + 1 : 0;
        if (run == 16)
            return text.substr(i + 1 - 16, 16);
    }
    return std::nullopt;
}

// Leftmost match of \b\d{4}\s\d{4}\s\d{4}\s\d{4}\b.
std::optional<std::string_view> findGroupedDigits(std::string_view text)
{
    // Four groups of four digits and three separators; the groups start at offsets 0, 5, 10 and
    // 15.
    constexpr std::size_t length = 19;
    for (std::size_t p = 0; p + length <= text.size(); ++p) {
        if (p > 0 && isWordChar(text[p - 1]))
            continue;
        bool match = true;
        for (std::size_t group = 0; group < 4 && match; ++group) {
            const std::size_t start = p + group * 5;
            // The last group has no separator after it. Testing for it first avoids reading the
            // character behind the match, which may lie past the end.
            match = digitsAt(text, start, 4) && (group == 3 || isSpace(text[start + 4]));
        }
        if (match && (p + length == text.size() || !isWordChar(text[p + length])))
            return text.substr(p, length);
    }
    return std::nullopt;
}

struct Kind {
    char letter;
    const char* name;
};

// Indexed directly by the kind digit of a payment reference, so the order is fixed and there must
// be an entry for each digit 0 to 9. V stands twice because digits 8 and 9 both lead to it.
constexpr std::array<Kind, 10> kPaymentKinds = { {
    { 'A', "Loonbelasting naheffing" },
    { 'B', "Omzetbelasting" },
    { 'M', "Motorrijtuigenbelasting" },
    { 'D', "Dividendbelasting" },
    { 'E', "????????Dividendbelasting" },
    { 'F', "Omzetbelasting naheffing" },
    { 'L', "Loonbelasting" },
    { 'H', "Inkomstenbelasting" },
    { 'V', "Vennootschapsbelasting" },
    { 'V', "Vennootschapsbelasting" },
} };

// Searched by letter, so the order is free here, unlike in kPaymentKinds; the letters must be
// upper case to be found.
constexpr std::array<Kind, 14> kAssessmentKinds = { {
    { 'A', "Loonbelasting naheffing" },
    { 'B', "Omzetbelasting" },
    { 'D', "Dividendbelasting" },
    { 'E', "????????Dividendbelasting" },
    { 'F', "Omzetbelasting naheffing" },
    { 'H', "Inkomstenbelasting / premie volksverzekering" },
    { 'K', "Vermogensbelasting" },
    { 'L', "Loonbelasting" },
    { 'M', "Motorrijtuigenbelasting" },
    { 'O', "Omzetbelasting teruggaaf" },
    { 'S', "Premie ziekenfondswet zelfstandigen" },
    { 'V', "Vennootschapsbelasting" },
    { 'W', "Zorgverzekeringswet (ZVW)" },
    { 'Y', "Motorrijtuigenbelasting naheffing" },
} };

} // namespace

// Weights run from 2 at the last digit upwards to the left, and the sum modulo 11 is the digit.
// For "12345678" the sum is 16+21+24+25+24+21+16+9 = 156, which leaves 2. A remainder of 10 does
// not fit in one digit and gives -1.
int BelastingdienstCHECKS::CalculateControlDigit(std::string_view digits)
{
    const Chars chars(digits);
    std::int64_t sum = 0;
    std::int64_t weight = 2;
    for (std::size_t p = chars.size(); p >= 1; --p, ++weight)
        sum += weight * digitValue(chars.at(p));
    const auto remainder = static_cast<int>(sum % 11);
    return remainder <= 9 ? remainder : -1;
}

std::string BelastingdienstCHECKS::CalculateBetaalkenmerk(std::string_view fifteenDigits) const
{
    if (!digitsAt(fifteenDigits, 0, 15) || fifteenDigits.size() != 15)
        return "ERR";
    static constexpr int kWeights[] = { 2, 4, 8, 5, 10, 9, 7, 3, 6, 1 };
    int sum = 0;
    // Walks from the last digit to the first; the ten weights start again after the tenth digit.
    for (std::size_t i = 0; i < 15; ++i)
        sum += kWeights[i % 10] * (fifteenDigits[14 - i] - '0');
    const int remainder = sum % 11;
    // Eleven minus the remainder, except that 0 stays 0 and both 1 and 10 give 1, so the result is
    // one digit in all cases. For fourteen zeros and a final 1 the sum is 2 and the check digit 9.
    const int check = remainder == 0 ? 0 : (remainder == 1 || remainder == 10) ? 1 : 11 - remainder;
    return std::to_string(check) + std::string(fifteenDigits);
}

// Expects the bare sixteen digits: a reference still grouped with blanks is refused until
// BELASTINGvanBetaalkenmerk has stripped it.
bool BelastingdienstCHECKS::bCHECKbetaalkenmerkGELDIG() const
{
    const std::string_view text = sBELDbetaalkenmerk;
    if (text.size() != 16 || !digitsAt(text, 0, 16))
        return false;
    return CalculateBetaalkenmerk(text.substr(1)) == text;
}

// The first character selects the kind of period, and the first two together give its number. Any
// further characters in the code are not used.
void BelastingdienstCHECKS::applyPeriodCode(std::string_view code, std::string& type, std::string& number)
{
    const Chars chars(code);
    const std::string first = chars.at(1);
    const std::int64_t n = core::leadingWholeNumber(chars.mid(1, 2));
    type.clear();
    std::int64_t period = 0;
    if (first == "0" || first == "1") {
        type.assign(1, 'M');
        period = n;
        sBELDperiodeNaam = "Maand";
    } else if (first == "2" || first == "3") {
        type.assign(1, 'K');
        // Quarters lie three apart from 21: "21" gives 1, "24" gives 2, "27" gives 3 and "30"
        // gives 4.
        period = (n - 18) / 3;
        sBELDperiodeNaam = "Kwartaal";
    } else if (first == "4") {
        type.assign(1, 'Y');
        period = 1;
        sBELDperiodeNaam = "Jaar";
    } else if (first == "7" || first == "8") {
        type.assign(1, 'W');
        // Weeks count on from 70, so "71" is week 1 and "85" is week 15.
        period = n - 70;
        sBELDperiodeNaam = "Week";
    }
    // For an empty or unlisted code the type is empty and the number "00", while sBELDperiodeNaam
    // keeps what it held.
    number = twoDigits(period);
}

void BelastingdienstCHECKS::BELASTINGvanBetaalkenmerk()
{
    sBELDbetaalkenmerk = withoutChars(sBELDbetaalkenmerk, ". ");
    const Chars chars(sBELDbetaalkenmerk);
    const std::string kind = chars.at(10);
    // A missing or multi-byte tenth character becomes a null character, which takes the default
    // branch and skips the table lookup below.
    const char kindDigit = kind.size() == 1 ? kind[0] : '\0';

    std::string year;
    std::string sequence;
    std::string periodCode;
    bool maskedFiscalNumber = false;
    switch (kindDigit) {
    case '0':
    case '1':
    case '5':
    case '6':
        year = chars.at(11);
        sequence = chars.mid(12, 2);
        periodCode = chars.mid(14, 3);
        break;
    case '7':
        year = chars.at(12);
        sequence = chars.at(16);
        {
            const int status = digitValue(chars.at(16));
            // This text survives the later applyPeriodCode call only because periodCode stays
            // empty for this kind.
            sBELDperiodeNaam = status > 0 && status < 6 ? "voorlopige" : "definitieve";
        }
        break;
    case '8':
    case '9':
        year = chars.at(8);
        sequence = chars.at(16);
        periodCode = chars.mid(12, 4);
        // These kinds carry just six digits of the fiscal number, as the year already sits at
        // position 8; the rest is shown as asterisks.
        maskedFiscalNumber = true;
        break;
    default:
        sequence = chars.mid(12, 2);
        break;
    }
    if (isDigit(kindDigit)) {
        const Kind& k = kPaymentKinds[static_cast<std::size_t>(kindDigit - '0')];
        sBELDsoortBEL = std::string(1, k.letter);
        sBELDsoortBELnaam = k.name;
    }

    bBELDerror = false;
    std::string periodType;
    std::string period;
    applyPeriodCode(periodCode, periodType, period);

    std::string fiscalNumber;
    if (maskedFiscalNumber) {
        fiscalNumber = "**" + chars.mid(2, 6) + "*";
    } else {
        // The reference holds eight digits of the fiscal number, and the ninth is computed from
        // them. If that gives -1, the error flag is set and the number stays at eight digits.
        fiscalNumber = chars.mid(2, 8);
        const int check = CalculateControlDigit(fiscalNumber);
        if (check < 0)
            bBELDerror = true;
        else
            fiscalNumber += std::to_string(check);
    }

    // One year digit leaves the decade open, so both readings are shown: 3 gives "2023 (2013)".
    sBELDbelJaar = "202" + year + " (201" + year + ")";
    sBELDbelNR = fiscalNumber + sBELDsoortBEL + sequence;
    sBELDbsn = fiscalNumber;
    sBELDperiodeType = periodType;
    sBELDperiode = period;

    if (kindDigit == '7') {
        // Rebuilds the assessment number from the parts: fiscal number 123456782, year 3 and
        // sequence 2 give "123456782H3002".
        sBELDaanslagnummer = fiscalNumber + "H" + year + "0" + twoDigits(core::leadingWholeNumber(sequence));
        sBELDvolgnr = sequence;
    } else if (maskedFiscalNumber) {
        sBELDaanslagnummer = fiscalNumber + "V" + year + "0" + periodCode;
    }
}

void BelastingdienstCHECKS::BELASTINGvanAanslagnummer()
{
    sBELDaanslagnummer = withoutChars(sBELDaanslagnummer, ". ");
    const Chars chars(sBELDaanslagnummer);
    // After stripping, "123456782B013210" splits into fiscal number 123456782, letter B, year 0,
    // sequence 13 and period code 210, which is quarter 1.
    const std::string fiscalNumber = chars.mid(1, 9);
    const std::string letter = chars.at(10);
    const std::string year = chars.at(11);
    const std::string sequence = chars.mid(12, 2);
    const std::string periodCode = chars.mid(14, 3);
    sBELDsoortBEL = letter;

    std::string periodType;
    std::string period;
    applyPeriodCode(periodCode, periodType, period);
    sBELDbelJaar = "202" + year + " (201" + year + ")";

    if (letter.size() == 1 && isAsciiLetter(letter[0])) {
        // Clearing bit 0x20 turns an ASCII lower-case letter into upper case; the letter test
        // above makes this valid. A letter that is not in the table stays as typed and sets no
        // name.
        const char upper = static_cast<char>(letter[0] & ~0x20);
        for (const Kind& k : kAssessmentKinds) {
            if (k.letter == upper) {
                sBELDsoortBEL = std::string(1, upper);
                sBELDsoortBELnaam = k.name;
                break;
            }
        }
    }

    sBELDbelNR = fiscalNumber + sBELDsoortBEL + sequence;
    sBELDbsn = fiscalNumber;
    sBELDperiodeType = periodType;
    sBELDperiode = period;
}

void BelastingdienstCHECKS::ZoekBelastingNummerInSTRING(std::string_view input)
{
    // Blanks are kept, because findGroupedDigits needs them as separators and they keep
    // neighbouring numbers apart.
    const std::string text = withoutChars(input, ".");
    bFoundBetaalkenmerk = false;
    bFoundAanslagnummer = false;

    if (auto found = findSixteenDigits(text)) {
        sBELDbetaalkenmerk = std::string(*found);
        bFoundBetaalkenmerk = true;
        return;
    }
    if (auto found = findGroupedDigits(text)) {
        sBELDbetaalkenmerk = std::string(*found);
        bFoundBetaalkenmerk = true;
        return;
    }
    // Longest form first, otherwise the seven-digit form would match the tail of a nine-digit
    // number. The prefix fills the fiscal number up to the nine digits the decoder expects:
    // "1234567B01" becomes "001234567B01".
    static constexpr std::pair<std::size_t, const char*> kAssessmentForms[] = { { 9, "" }, { 8, "0" }, { 7, "00" } };
    for (const auto& [digits, prefix] : kAssessmentForms) {
        if (auto found = findAssessment(text, digits)) {
            sBELDaanslagnummer = prefix + std::string(*found);
            bFoundAanslagnummer = true;
            return;
        }
    }
}

std::optional<std::string> belastingnummerDetails(std::string_view cellText)
{
    BelastingdienstCHECKS checks;
    checks.ZoekBelastingNummerInSTRING(cellText);
    if (!checks.bFoundAanslagnummer)
        return std::nullopt;
    checks.BELASTINGvanAanslagnummer();
    std::string lines = checks.sBELDsoortBELnaam;
    lines += "|Fiscaalnummer : " + checks.sBELDbsn;
    lines += "|jaar : " + checks.sBELDbelJaar;
    lines += "|Aanslagnummer: " + checks.sBELDaanslagnummer;
    // Comparing with upper case is enough, since the decoder has already normalised the letters it
    // knows.
    if (checks.sBELDsoortBEL == "V" || checks.sBELDsoortBEL == "H") {
        lines += "|Status: " + checks.sBELDperiodeNaam;
        lines += "|Volgnummer :" + checks.sBELDvolgnr;
    } else {
        lines += "|Periode: " + checks.sBELDperiode + " " + checks.sBELDperiodeType + " (" + checks.sBELDperiodeNaam
            + ")";
    }
    return lines;
}

} // namespace tallyrin
