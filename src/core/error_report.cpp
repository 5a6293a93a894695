/*
 * Keeps the process's problem report as one list of text rows behind a mutex, and renders errors
 * and value warnings into blocks of such rows. The two block renderers touch no shared state:
 * their rows reach the report only when a caller adds them. Rows moved out to a file are
 * represented by a single marker row, which the reading functions replace by the file's lines.
 * ResetERROR empties the list and removes those files, so it has to run before a job adds its
 * rows.
 */
#include "core/error_report.h"

#include "core/app_info.h"
#include "core/os_version.h"
#include "core/shared_state.h"
#include "core/string_helpers.h"

#include <fstream>
#include <map>
#include <mutex>
#include <utility>

namespace tallyrin::ErrorModule {

namespace {

// The mutex guards every other field here; bIsError lies outside as an atomic, so it can be read
// without locking.
struct Report {
    std::mutex mutex;
    std::vector<std::string> rows;
    std::string language = "EN";
    // The files of the spilled rows, by the row that stands for each.
    std::map<std::string, std::filesystem::path> spilled;
};

// The prefix spares ordinary rows a map lookup but does not decide alone: a row is spilled only if
// it is also a key of Report::spilled.
constexpr std::string_view kSpilledMark = "\x1E"
                                          "spilled:";

// Built on the first call, which C++ guards against concurrent callers, so it is ready whatever
// the order of static initialisation.
Report& report()
{
    static Report instance;
    return instance;
}

// Breaks are dropped, not replaced by a space: "a\r\nb" becomes "ab".
std::string withoutLineBreaks(std::string_view row)
{
    std::string out;
    out.reserve(row.size());
    for (char c : row) {
        if (c != '\n' && c != '\r')
            out.push_back(c);
    }
    return out;
}

const std::string kIndent(32, ' ');

} // namespace

HeaderFacts defaultHeaderFacts()
{
    HeaderFacts facts;
    // The shared program name and version win once set; while they are empty, the built-in
    // constants fill in.
    facts.programName = DECLenFUNCTIES::sProgname.empty() ? std::string(core::kAppName) : DECLenFUNCTIES::sProgname;
    facts.programVersion
        = DECLenFUNCTIES::sProgvers.empty() ? std::string(core::kAppVersion) : DECLenFUNCTIES::sProgvers;
    facts.osVersion = AXOSVersion::VersionString();
    return facts;
}

void ResetERROR(const HeaderFacts& facts)
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    // Cleared under the lock that AddERRORblock also holds when setting it, so a block from
    // another thread falls wholly before or wholly after the reset.
    bIsError = false;
    r.rows.clear();
    for (const auto& [row, file] : r.spilled) {
        std::error_code ec;
        // A file that cannot be removed is passed over; a throw here would leave the report
        // emptied but without its header.
        std::filesystem::remove(file, ec);
    }
    r.spilled.clear();
    const std::string header[] = {
        kIndent + "--- FOUTMELDING(EN) / ERROR(S) ---",
        kIndent + facts.programName + " " + facts.programVersion,
        kIndent + facts.osVersion,
        kIndent + (facts.darkMode ? "Darkmode aan" : "Darkmode uit"),
        std::string(),
        std::string(rows::kDashes),
    };
    // Pushed directly, because AddERRORrow would lock the mutex this thread already holds, and
    // std::mutex is not recursive.
    for (const std::string& row : header)
        r.rows.push_back(withoutLineBreaks(row));
}

void ResetERROR()
{
    ResetERROR(defaultHeaderFacts());
}

void AddERRORrow(std::string_view row)
{
    std::string clean = withoutLineBreaks(row);
    Report& r = report();
    std::lock_guard lock(r.mutex);
    r.rows.push_back(std::move(clean));
}

void AddERRORblock(const std::vector<std::string>& rows)
{
    if (rows.empty())
        return;
    // The cleaning is done on a local copy before locking, so that other threads wait only for the
    // insert.
    std::vector<std::string> clean;
    clean.reserve(rows.size());
    for (const std::string& row : rows)
        clean.push_back(withoutLineBreaks(row));
    Report& r = report();
    std::lock_guard lock(r.mutex);
    r.rows.insert(r.rows.end(), std::make_move_iterator(clean.begin()), std::make_move_iterator(clean.end()));
    // Set after the rows are in and before the lock is released: a thread that sees the flag and
    // then asks for the rows finds the block, unless a reset came between.
    bIsError = true;
}

// Takes no lock, as `rows` is the caller's own list, and copies line breaks as they are;
// AddERRORblock strips them later.
void appendBlock(std::vector<std::string>& rows, const std::vector<std::string>& block)
{
    rows.insert(rows.end(), block.begin(), block.end());
}

namespace {

// expat's error numbers that the report explains.
constexpr std::int64_t kXmlSyntaxError = 2;
constexpr std::int64_t kXmlInvalidToken = 4;
constexpr std::int64_t kXmlTagMismatch = 7;

void addHead(std::vector<std::string>& out, const BlockHead& head)
{
    out.push_back(std::string(head.import ? rows::kReadType : rows::kWriteType) + head.typeCode);
    out.push_back(std::string(rows::kSoftware) + head.software);
    out.emplace_back();
}

// Only '/' separates: "/a/b.xaf" gives "b.xaf", and a name without a slash comes back whole.
std::string fileName(const std::string& file)
{
    const std::size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string lineColumn(std::int64_t line, std::int64_t column)
{
    return std::string(rows::kLineColumn) + std::to_string(line) + std::string(rows::kLineColumnSeparator)
        + std::to_string(column);
}

} // namespace

std::vector<std::string> failureBlock(const Error& error, const BlockHead& head)
{
    // A block already rendered by the writer wins over everything below, and `head` is then not
    // used.
    if (!error.reportBlock.empty())
        return error.reportBlock;
    std::vector<std::string> out;
    addHead(out, head);
    out.push_back(std::string(rows::kErrorCode) + std::to_string(error.code.value_or(0))
        + std::string(rows::kErrorArrow) + error.message);
    if (error.column > 0)
        out.push_back(lineColumn(error.line, error.column));
    else if (error.line > 0 || !error.excerpt.empty() || !head.import) // a writer's count may be 0
        out.push_back(std::string(rows::kLine) + std::to_string(error.line));
    if (!error.query.empty()) {
        out.push_back(std::string(rows::kLastSql) + error.query);
        out.push_back(std::string(rows::kRowCount) + std::to_string(error.queryLineTotal.value_or(0)));
    }
    // An export's file is the one the user chose; an import may read several.
    if (head.import && !error.file.empty())
        out.push_back(std::string(rows::kFile) + fileName(error.file));
    out.emplace_back();
    // The excerpt appears twice: cleaned so that it can be read, and in Base64, which preserves
    // the exact bytes.
    if (!error.excerpt.empty()) {
        out.emplace_back(rows::kFaultyLine);
        out.push_back(tallyrin::sCleanUFT8(error.excerpt));
        out.emplace_back();
        out.push_back(encodeBase64(error.excerpt));
        out.emplace_back();
    }
    std::string_view message;
    // The numbers below are the parser's, so the error's kind is tested first: a 2 from another
    // kind of error must not be explained as a syntax error. A number without a case leaves
    // `message` empty, and no message row is written.
    if (head.import && error.kind == ErrorKind::Parse && error.code) {
        switch (*error.code) {
        case kXmlSyntaxError:
            message = rows::kXmlSyntax;
            break;
        case kXmlInvalidToken:
            message = rows::kXmlBadCharacter;
            break;
        case kXmlTagMismatch:
            message = rows::kSourceCorrupt;
            break;
        default:
            break;
        }
    } else if (!head.import && error.excerpt.empty()) {
        // A writer's block with the record it was assembling has no message row.
        if (error.kind == ErrorKind::Io)
            message = rows::kWriteFailed;
        else if (error.kind == ErrorKind::Database && !error.query.empty())
            message = rows::kWriteFailedReport;
        else
            message = rows::kExportNotCompleted;
    }
    if (!message.empty()) {
        out.emplace_back(message);
        out.emplace_back();
    }
    if (head.import) {
        out.emplace_back(rows::kImportNotCompleted);
        out.emplace_back();
    }
    out.emplace_back(rows::kDashes);
    return out;
}

std::vector<std::string> warningBlock(const ValueWarnings::File& file, const BlockHead& head)
{
    std::vector<std::string> out;
    addHead(out, head);
    out.emplace_back(rows::kValueWarnings1);
    out.emplace_back(rows::kValueWarnings2);
    out.emplace_back();
    out.push_back(std::string(rows::kFile) + fileName(file.file));
    for (const Error& w : file.kept) {
        std::string row = lineColumn(w.line, w.column);
        row += "    ";
        row += w.field;
        row += " \"";
        row += w.excerpt;
        row += "\": ";
        row += w.message;
        out.push_back(std::move(row));
    }
    if (file.more > 0)
        out.push_back(
            "En nog " + std::to_string(file.more) + " waarde(n) in dit bestand die niet in hun kolom passen.");
    out.emplace_back();
    out.emplace_back(rows::kDashes);
    return out;
}

std::string spilledRow(const std::filesystem::path& file)
{
    // The path loses its line breaks here because adding the row to the report strips them too;
    // otherwise the stored row would no longer equal its key. The map keeps the real path for
    // opening the file.
    std::string row = std::string(kSpilledMark) + withoutLineBreaks(file.string());
    Report& r = report();
    std::lock_guard lock(r.mutex);
    // From here on ResetERROR will delete the file, even if the row is never added. Naming the
    // same file twice gives the same row and leaves one entry.
    r.spilled.emplace(row, file);
    return row;
}

namespace {

// Does not lock: the caller must hold the report's mutex for as long as `spilled` is read.
void appendWithSpilled(std::vector<std::string>& out, const std::vector<std::string>& rows,
    const std::map<std::string, std::filesystem::path>& spilled)
{
    for (const std::string& row : rows) {
        const auto file = row.starts_with(kSpilledMark) ? spilled.find(row) : spilled.end();
        if (file == spilled.end()) {
            out.push_back(row);
            continue;
        }
        // A file that cannot be opened adds no rows. Lines read from it are not looked up in turn,
        // so a marker inside a file stays text.
        std::ifstream in(file->second, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            out.push_back(std::move(line));
    }
}

} // namespace

// Expands the caller's rows, not the report's; the lock protects the map and keeps ResetERROR from
// removing a file while it is being read.
std::vector<std::string> withSpilledRows(const std::vector<std::string>& rows)
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> out;
    appendWithSpilled(out, rows, r.spilled);
    return out;
}

std::vector<std::string> sErrorData()
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    if (r.spilled.empty())
        return r.rows;
    std::vector<std::string> out;
    appendWithSpilled(out, r.rows, r.spilled);
    return out;
}

// Counts rows as held, a spilled block being one, so the number can differ from the size of
// sErrorData().
std::size_t rowCount()
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    return r.rows.size();
}

std::string sERRORLanguage()
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    return r.language;
}

// The choice outlasts ResetERROR, which does not touch the language.
void setErrorLanguage(std::string language)
{
    Report& r = report();
    std::lock_guard lock(r.mutex);
    r.language = std::move(language);
}

} // namespace tallyrin::ErrorModule
