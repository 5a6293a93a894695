/*
 * Turns free spellings of account kinds, relation kinds, journal types, countries and periods into
 * short codes or uniform text. The word lookups compare a lowered copy of the input with fixed
 * lower-case lists. Input that matches nothing comes back as given from sGrootboeksoort and sLand,
 * but as a fixed code from sRelatiesoort and sDagboektype. The only state kept between calls is
 * the country map, filled on first use and then only read.
 */
#include "core/code_lookups.h"

#include "core/shared_state.h"
#include "core/string_helpers.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace tallyrin::codes {

namespace {

// Compares whole texts, so `lowered` must already be lower case and no part of a longer text
// matches.
template <std::size_t N> bool isOneOf(std::string_view lowered, const std::array<std::string_view, N>& words)
{
    return std::find(words.begin(), words.end(), lowered) != words.end();
}

// The size must equal the number of words: a larger one would leave empty views at the end, and an
// empty kind would then match as a balance account.
constexpr std::array<std::string_view, 14> kBalanceWords
    = { "b", "blns", "balan", "bal", "activa", "passiva", "balansrekening", "balans", "debiteur", "crediteur",
          "balans, activa", "balans, passiva", "debiteuren", "crediteuren" };

constexpr std::array<std::string_view, 24> kProfitLossWords = { "w", "w&v", "v/w", "v w", "kosten", "opbrengsten",
    "resultatenrekening", "avw", "winst en verlies", "winst & verlies", "resultaat", "p", "wenv", "resultaten", "r",
    "verli", "vw", "v&w", "baten", "v/w, kosten", "v/w, omzet", "verlies/winst", "i", "verlies winst" };

// Lower-cased journal words and their type. No word stands in two rows.
constexpr std::pair<std::string_view, std::string_view> kJournalWords[] = {
    { "kas", "C" },
    { "c", "C" },
    { "kasboek", "C" },
    { "verkoop", "S" },
    { "verkoopboek", "S" },
    { "verkoopboek contant", "S" },
    { "sale", "S" },
    { "s", "S" },
    { "verkoopfactuur", "S" },
    { "verkoop/debiteuren", "S" },
    { "debiteuren", "S" },
    { "verkopen", "S" },
    { "begin balans", "O" },
    { "o", "O" },
    { "bank", "B" },
    { "giro", "B" },
    { "bankboek", "B" },
    { "financieel", "B" },
    { "b", "B" },
    { "giroboek", "B" },
    { "bankafschrift", "B" },
    { "inkoop", "P" },
    { "inkoopboek", "P" },
    { "inkopen", "P" },
    { "pchs", "P" },
    { "p", "P" },
    { "inkoopfactuur", "P" },
    { "inkoop/crediteuren", "P" },
    { "crediteuren", "P" },
    { "memo", "M" },
    { "memoriaal", "M" },
    { "journaalposten", "M" },
    { "vaste activa", "M" },
    { "afschrijvingen", "M" },
    { "mem", "M" },
    { "m", "M" },
    { "algemeen", "M" },
    { "goederen memoriaal", "G" },
    { "g", "G" },
    { "y", "Y" },
    { "salaris", "Y" },
    { "loon", "Y" },
    { "loon journaal", "Y" },
    { "salarissen", "Y" },
};

// Country names (as sLand's key, lower case) to ISO codes, first row wins.
const std::unordered_map<std::string_view, std::string_view>& countryNames()
{
    // A local static is filled once, even when threads race for the first call. The views point at
    // string literals, so they stay valid as long as the map.
    static const std::unordered_map<std::string_view, std::string_view> names = [] {
        static constexpr std::pair<std::string_view, std::string_view> rows[] = {
            { "afghanistan", "AF" },
            { "albanie", "AL" },
            { "albani", "AL" },
            { "albani?", "AL" },
            { "albania", "AL" },
            { "algerije", "DZ" },
            { "algeria", "DZ" },
            { "andorra", "AD" },
            { "angola", "AO" },
            { "argentinie", "AR" },
            { "argentina", "AR" },
            { "aruba", "AW" },
            { "australie", "AU" },
            { "australia", "AU" },
            { "australi?", "AU" },
            { "azerbeidzjan", "AZ" },
            { "azerbaijan", "AZ" },
            { "bahrain", "BH" },
            { "belgie", "BE" },
            { "belgi", "BE" },
            { "belgi?", "BE" },
            { "belgium", "BE" },
            { "canada", "CA" },
            { "china", "CN" },
            { "people's republic of china", "CN" },
            { "denemarken", "DK" },
            { "denmark", "DK" },
            { "duitsland", "DE" },
            { "germany", "DE" },
            { "egypt", "EG" },
            { "egypte", "EG" },
            { "finland", "FI" },
            { "frankrijk", "FR" },
            { "france", "FR" },
            { "rankrijk", "FR" },
            { "griekenland", "GR" },
            { "hong kong", "HK" },
            { "hongkong", "HK" },
            { "hongarije", "HU" },
            { "ierland", "IE" },
            { "india", "IN" },
            { "italie", "IT" },
            { "itali", "IT" },
            { "itali?", "IT" },
            { "italy", "IT" },
            { "jordanie", "JO" },
            { "jordani?", "JO" },
            { "litouwen", "LT" },
            { "luxemburg", "LU" },
            { "nederland", "NL" },
            { "netherlands", "NL" },
            { "etherlands", "NL" },
            { "nepal", "NP" },
            { "noorwegen", "NO" },
            { "austria", "AT" },
            { "oostenrijk", "AT" },
            { "polen", "PL" },
            { "portugal", "PT" },
            { "puerto rico", "PR" },
            { "quatar", "QA" },
            { "singapore", "SG" },
            { "slowakije", "SK" },
            { "spanje", "ES" },
            { "spain", "ES" },
            { "taiwan", "TW" },
            { "thailand", "TH" },
            { "tsjechi", "CZ" },
            { "tsjechi?", "CZ" },
            { "roemenie", "RO" },
            { "roemeni", "RO" },
            { "roemeni?", "RO" },
            { "venezuela", "VE" },
            { "verenigd koninkrijk", "GB" },
            { "united kingdom", "GB" },
            { "engeland", "GB" },
            { "verenigd konink", "GB" },
            { "verenigde staten", "US" },
            { "united states o", "US" },
            { "united states", "US" },
            { "verenigde state", "US" },
            { "verenigde staten van amerika", "US" },
            { "verenigde arabische emiraten", "AE" },
            { "unie van arabis", "AE" },
            { "united arab emirates", "AE" },
            { "zuid-korea", "KR" },
            { "south-korea", "KR" },
            { "zweden", "SE" },
            { "zwitserland", "CH" },
            { "switzerland", "CH" },
        };
        std::unordered_map<std::string_view, std::string_view> map;
        for (const auto& [name, code] : rows)
            map.emplace(name, code); // the first row of a name wins
        return map;
    }();
    return names;
}

// The capital bank test: the first i-n-g in any case must be "ING" exactly.
bool firstIngIsCapital(std::string_view text)
{
    // Adding 3 to i, rather than taking 3 from the size, keeps texts shorter than three bytes from
    // wrapping the unsigned bound.
    for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
        const auto lower = [&](std::size_t k) {
            const char c = text[i + k];
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        };
        // The first hit settles it: "ING Bank" passes, but "Spaarrekening ING" fails on the "ing"
        // inside its first word.
        if (lower(0) == 'i' && lower(1) == 'n' && lower(2) == 'g')
            return text.substr(i, 3) == "ING";
    }
    return false;
}

void replaceAll(std::string& text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
}

void removeAll(std::string& text, char what)
{
    text.erase(std::remove(text.begin(), text.end(), what), text.end());
}

} // namespace

std::string sGrootboeksoort(std::string_view kind)
{
    const std::string lowered = toLowerUtf8(kind);
    if (isOneOf(lowered, kBalanceWords))
        return "B";
    if (isOneOf(lowered, kProfitLossWords))
        return "P";
    if (lowered == "m")
        return "M";
    // The caller gets its own spelling back, not the lowered one, so results other than B, P and M
    // are possible.
    return std::string(kind);
}

// Input and output letters cross over: "d" gives "C", while "c" gives "S". Never pass a result
// through again, as "d" would end up as "S". Anything else, empty text included, gives "B".
std::string sRelatiesoort(std::string_view kind)
{
    const std::string lowered = toLowerUtf8(kind);
    if (lowered == "d" || lowered == "deb" || lowered == "debiteur")
        return "C";
    if (lowered == "c" || lowered == "cred" || lowered == "crediteur")
        return "S";
    return "B";
}

std::string sDagboektype(std::string_view type)
{
    const std::string lowered = toLowerUtf8(type);
    const auto contains = [&](std::string_view part) { return lowered.find(part) != std::string::npos; };
    if (contains("beginbalans"))
        return "O";
    // Whole words go before the partial tests below: "goederen memoriaal" is "G" here, where the
    // "memo" test would make it "M".
    for (const auto& [word, code] : kJournalWords) {
        if (lowered == word)
            return std::string(code);
    }
    if (contains("giro") || contains("abn amro") || contains("rabobank") || contains("bankrekening"))
        return "B";
    // Takes the original text, since `lowered` has lost the capitals this test depends on.
    if (firstIngIsCapital(type))
        return "B";
    // The order of the partial tests decides mixed names: "Rabobank kas" has already become "B",
    // while "Memo kas" becomes "C" here.
    if (contains("kas"))
        return "C";
    if (contains("inkoopboek") || contains("inkoopfacturen") || contains("inkopen"))
        return "P";
    if (contains("journaalpost") || contains("memo") || contains("afboeken"))
        return "M";
    // Codes S, G and Y come from whole words only, so "verkoopboek 2" ends here, as does empty
    // text.
    return "Z";
}

std::string NonASCIIReplace(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Works per byte and keeps the length: a UTF-8 "ë" becomes two spaces. Without the cast, a
        // signed char would never exceed 127.
        if (static_cast<unsigned char>(c) > 127)
            c = ' ';
    }
    return out;
}

std::string sLand(std::string_view country)
{
    // Two bytes are taken for a code already and returned unchanged, so "nl" stays in lower case.
    if (country.size() == 2)
        return std::string(country);
    // "België" loses its last letter to spaces and then to the trim, leaving "belgi", which is why
    // the table holds such shortened names.
    const std::string key(trimmed(NonASCIIReplace(toLowerUtf8(country))));
    const auto& names = countryNames();
    if (auto it = names.find(key); it != names.end())
        return std::string(it->second);
    return std::string(country);
}

std::string sPeriode(std::string_view period)
{
    std::string out(period);
    // Drops the first P wherever it stands: "P1" becomes "1" and then "01", and "2023P5" becomes
    // "20235".
    if (auto p = out.find_first_of("Pp"); p != std::string::npos)
        out.erase(p, 1);
    // The test is needed because 2 - size would wrap for longer text; an empty period becomes
    // "00".
    if (out.size() < 2)
        out.insert(0, 2 - out.size(), '0');
    return out;
}

// Not a key for countryNames(): the "-" turns into a space here, so "Zuid-Korea" gives "zuid
// korea", while the table holds "zuid-korea". As an example, "Côte d'Ivoire" gives "c te divoire".
std::string sNormalizeCountryKey(std::string_view country)
{
    std::string key(trimmed(toLowerUtf8(NonASCIIReplace(country))));
    removeAll(key, '\'');
    replaceAll(key, '.', ' ');
    replaceAll(key, ',', ' ');
    replaceAll(key, '-', ' ');
    removeAll(key, '?');
    std::string collapsed;
    collapsed.reserve(key.size());
    for (char c : key) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ')
            continue;
        collapsed.push_back(c);
    }
    // The second trim takes off spaces that punctuation at the ends left after the first one:
    // ".NL." is " nl " by now.
    return std::string(trimmed(collapsed));
}

} // namespace tallyrin::codes
