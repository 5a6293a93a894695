/*
 * Loads a semicolon-separated mapping file into the tables Mappinggroep and Mappings as one fixed
 * group. LineReader cuts the stream into lines, parseMappingLine splits each one, and
 * writeBuiltInMapping inserts them. The import does this only when the group is absent, while the
 * refresh deletes the group first. Both open the file before they begin their transaction, and
 * both leave without a commit on any error.
 */
#include "app/builtin_mapping.h"

#include <fstream>
#include <iterator>

namespace tallyrin::app {

namespace fs = std::filesystem;

namespace {

// Returns a view into the given text, which must outlive it; text of blanks only gives an empty
// view. For "  ab " first is 2 and the last non-blank 3, so 2 characters are kept.
std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\v\f\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Lines end at CR, LF or CR LF.
class LineReader {
public:
    explicit LineReader(std::istream& in)
        : m_in(in)
    {
    }

    // Gives false only when no character is left. A last line without a line end is still
    // returned, and a line end at the very end of the file adds no empty line.
    bool next(std::string& line)
    {
        line.clear();
        std::istreambuf_iterator<char> it(m_in), end;
        if (it == end)
            return false;
        while (it != end) {
            const char c = *it;
            ++it;
            if (c == '\r') {
                // Takes the LF of a CR LF pair along; left behind, it would count as an extra
                // empty line and shift the line numbers.
                if (it != end && *it == '\n')
                    ++it;
                return true;
            }
            if (c == '\n')
                return true;
            line.push_back(c);
        }
        return true;
    }

private:
    std::istream& m_in;
};

} // namespace

// Fills out only after all checks have passed, so a rejected line leaves it unchanged. "1.2; Kas
// ;B;x" gives number "1.2", description "Kas", marker "B" and level 2; what follows the third
// semicolon is dropped.
bool parseMappingLine(std::string_view line, MappingLine& out)
{
    std::string_view fields[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        if (start > line.size())
            return false;
        const auto end = line.find(';', start);
        // Only the third field may end without a semicolon. In "1;Kas;" it starts at 6, the length
        // of the line, and becomes an empty marker.
        if (end == std::string_view::npos && i < 2)
            return false;
        fields[i] = trimmed(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? line.size() + 1 : end + 1;
    }
    if (fields[0].empty())
        return false;
    out.number.assign(fields[0]);
    out.description.assign(fields[1]);
    out.marker.assign(fields[2]);
    // One more than the number of dots: "1.2.3" is level 3.
    out.level = 1;
    for (char c : fields[0])
        out.level += c == '.' ? 1 : 0;
    return true;
}

namespace {

// Opens the mapping file; a missing or unreadable file is an error.
Status openMappingFile(const fs::path& mappingFile, std::ifstream& in)
{
    std::error_code ec;
    if (!fs::is_regular_file(mappingFile, ec))
        return Error::make(ErrorKind::Io, "mappingCW.csv niet gevonden in Resources-folder.", mappingFile.string());
    // Binary mode passes the line ends through untouched; LineReader handles CR, LF and CR LF
    // itself.
    in.open(mappingFile, std::ios::binary);
    if (!in)
        return Error::make(ErrorKind::Io, "Kan mappingCW.csv niet openen.", mappingFile.string());
    return Status::success();
}

// Writes the group row and the file's lines inside the caller's transaction.
Status writeBuiltInMapping(sqlite::Database& db, std::istream& in, const fs::path& mappingFile)
{
    auto group = db.prepare("INSERT INTO Mappinggroep (Mappinggroep, Standaard, versie) VALUES (?, ?, ?)");
    if (!group)
        return group.error();
    group->bind(1, kBuiltInMappingGroup).bind(2, "").bind(3, kBuiltInMappingVersion);
    if (auto status = group->run(); !status)
        return status;
    auto insert
        = db.prepare("INSERT INTO Mappings (Mappingnr, BP, Omschrijving, Niveau, Mappinggroep) VALUES (?, ?, ?, ?, ?)");
    if (!insert)
        return insert.error();

    LineReader reader(in);
    std::string text;
    MappingLine line;
    std::int64_t lineNumber = 0;
    while (reader.next(text)) {
        // Counts the heading and skipped lines too, so the number reported with an error is the
        // line's position in the file.
        ++lineNumber;
        if (lineNumber == 1)
            continue; // the heading
        const std::string_view content = trimmed(text);
        if (content.empty() || !parseMappingLine(content, line))
            continue;
        // The binding follows the column order of the insert, not that of the file: the marker
        // goes second, into BP, and the level is bound as text.
        insert->bind(1, line.number)
            .bind(2, line.marker)
            .bind(3, line.description)
            .bind(4, std::to_string(line.level))
            .bind(5, kBuiltInMappingGroup);
        if (auto status = insert->run(); !status) {
            Error error = status.error();
            error.file = mappingFile.string();
            error.line = lineNumber;
            return error;
        }
    }
    if (in.bad())
        return Error::make(ErrorKind::Io, "Fout bij het lezen van mappingCW.csv.", mappingFile.string());
    return Status::success();
}

} // namespace

Status importBuiltInMappingIfNeeded(const fs::path& mappingFile)
{
    auto db = core::openSettings();
    if (!db)
        return db.error();
    {
        auto present = db->prepare("SELECT 1 FROM Mappinggroep WHERE Mappinggroep = ? LIMIT 1");
        if (!present)
            return present.error();
        present->bind(1, kBuiltInMappingGroup);
        // The group's presence alone decides; its stored version is not compared.
        if (present->step())
            return Status::success();
        if (!present->ok())
            return present->error();
    }
    std::ifstream in;
    if (auto status = openMappingFile(mappingFile, in); !status)
        return status;
    sqlite::Transaction transaction(*db, true);
    if (!transaction.active())
        return transaction.beginStatus();
    if (auto status = writeBuiltInMapping(*db, in, mappingFile); !status)
        return status;
    return transaction.commit();
}

// The file is opened before anything is deleted, so a missing file is reported without touching
// the database.
Status refreshBuiltInMapping(const fs::path& mappingFile)
{
    std::ifstream in;
    if (auto status = openMappingFile(mappingFile, in); !status)
        return status;
    auto db = core::openSettings();
    if (!db)
        return db.error();
    sqlite::Transaction transaction(*db, true);
    if (!transaction.active())
        return transaction.beginStatus();
    // Both statements take the group name as their only parameter, so one loop can bind and run
    // them.
    for (const char* sql :
        { "DELETE FROM Mappings WHERE Mappinggroep = ?", "DELETE FROM Mappinggroep WHERE Mappinggroep = ?" }) {
        auto statement = db->prepare(sql);
        if (!statement)
            return statement.error();
        statement->bind(1, kBuiltInMappingGroup);
        if (auto status = statement->run(); !status)
            return status;
    }
    // The deletes are still uncommitted here; returning on a failure skips the commit.
    if (auto status = writeBuiltInMapping(*db, in, mappingFile); !status)
        return status;
    return transaction.commit();
}

} // namespace tallyrin::app

namespace tallyrin::DECLenFUNCTIES {

Status RefreshCasewareWPMapping(const std::filesystem::path& resourcesFolder)
{
    return app::refreshBuiltInMapping(resourcesFolder / app::kBuiltInMappingFile);
}

Status ImportCasewareWPMappingIfNeeded(const std::filesystem::path& resourcesFolder)
{
    return app::importBuiltInMappingIfNeeded(resourcesFolder / app::kBuiltInMappingFile);
}

} // namespace tallyrin::DECLenFUNCTIES
