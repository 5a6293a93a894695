/*
 * Turns codes from result columns into readable text. Country, currency and weekday questions go
 * straight to shared helpers, while RGS and payroll questions first look in one shared answer map,
 * then open their SQLite file if that was not tried yet, query it and store the outcome. Failures
 * are stored like answers, so a file missing at its first look-up stays missing for this object's
 * life. The two paths report trouble differently: rgsDescription returns an error text, xasInfo an
 * empty string.
 */
#include "views/reference_decoder.h"

#include "core/reference_lookups.h"
#include "core/string_helpers.h"
#include "core/utilities.h"
#include "platform/sqlite.h"

#include <optional>

namespace tallyrin::views {

// An empty optional means the file was never tried; a filled one holds either the open database or
// the error of the single attempt.
struct ReferenceDecoder::Connections {
    std::optional<Result<sqlite::Database>> rgs;
    std::optional<Result<sqlite::Database>> xas;
};

namespace {

Result<sqlite::Database> openReadOnly(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return Error::make(ErrorKind::Io, "Referentiebestand ontbreekt", file.string());
    return sqlite::Database::openReadOnly(file.string());
}

std::string valueText(const sqlite::Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    return {};
}

} // namespace

ReferenceDecoder::ReferenceDecoder(std::filesystem::path resourcesFolder, std::string rgsVersion)
    : m_resources(std::move(resourcesFolder))
    , m_rgsVersion(std::move(rgsVersion))
    , m_db(std::make_unique<Connections>())
{
}

// Defined here, where Connections is complete: unique_ptr cannot delete it from the header's
// forward declaration.
ReferenceDecoder::~ReferenceDecoder() = default;

std::string ReferenceDecoder::countryName(std::string_view code)
{
    return ISOloader::sISOcountryNAME(code);
}

std::string ReferenceDecoder::currencyName(std::string_view code)
{
    return ISOloader::sISOcurNAME(code);
}

std::string ReferenceDecoder::weekday(std::string_view date)
{
    return tallyrin::sDagVanDeWeekFromIso(date);
}

std::string ReferenceDecoder::rgsDescription(std::string_view code)
{
    // The control character in front keeps these entries apart from xasInfo's in the same map,
    // even for a kind spelled RGS.
    const auto key = std::make_pair(std::string("\x01RGS"), std::string(code));
    if (auto it = m_answers.find(key); it != m_answers.end())
        return it->second;
    if (!m_db->rgs)
        m_db->rgs = openReadOnly(m_resources / ("RGS" + m_rgsVersion + ".sqlite"));
    std::string answer;
    if (!m_db->rgs->ok()) {
        answer = "Fout: kan RGS-database niet openen";
    } else {
        auto statement
            = m_db->rgs->value().cached("SELECT \"Omschrijving(verkort)\" FROM RGScodes WHERE Nivo = ? AND ? "
                                        "LIKE Referentiecode || '%' ORDER BY length(Referentiecode) DESC LIMIT 1");
        if (!statement.ok()) {
            answer = "Databasefout: " + statement.error().message;
        } else {
            answer = "[Geen omschrijving gevonden voor: " + std::string(code) + "]";
            // Level 3 goes before level 2, and within a level the longest Referentiecode that
            // begins the code wins: with ABC and ABCD both on level 3, ABCDE gets the description
            // of ABCD.
            for (const std::int64_t level : { std::int64_t { 3 }, std::int64_t { 2 } }) {
                sqlite::Statement& s = *statement.value();
                s.reset();
                s.bind(1, level).bind(2, code);
                if (s.step()) {
                    answer = s.text(0);
                    break;
                }
                if (!s.ok()) {
                    answer = "Databasefout: " + s.error().message;
                    break;
                }
            }
            // The cached statement outlives this call, so its read is ended here; the text was
            // already copied into answer.
            statement.value()->reset();
        }
    }
    m_answers.emplace(key, answer);
    return answer;
}

std::string ReferenceDecoder::xasInfo(std::string_view kind, std::string_view value)
{
    // These two kinds are folded to one spelling because the branches below compare kindKey
    // exactly; other kinds keep their case in the map key and in the Tag parameter.
    std::string kindKey = equalsNoCase(kind, "nat") ? "nat" : equalsNoCase(kind, "CAOCd") ? "CAOCd" : std::string(kind);
    const auto key = std::make_pair(kindKey, std::string(value));
    if (auto it = m_answers.find(key); it != m_answers.end())
        return it->second;
    if (!m_db->xas)
        m_db->xas = openReadOnly(m_resources / "XASuitleg.sqlite");
    std::string answer;
    if (m_db->xas->ok()) {
        sqlite::Database& db = m_db->xas->value();
        Result<std::optional<sqlite::Value>> found = std::optional<sqlite::Value> {};
        if (kindKey == "nat")
            found = db.scalar("SELECT Omschrijving FROM XASnat WHERE Code = ?", { std::string(value) });
        else if (kindKey == "CAOCd")
            found = db.scalar("SELECT CAOnm FROM CAOcdLIJST WHERE CaoNR = ?", { std::string(value) });
        else
            found = db.scalar("SELECT Toelichting FROM uitleg WHERE Tag = ? AND Antwoord = ?",
                { std::string(kind), std::string(value) });
        if (found.ok() && found.value().has_value())
            answer = valueText(*found.value());
    }
    m_answers.emplace(key, answer);
    return answer;
}

} // namespace tallyrin::views
