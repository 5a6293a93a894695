/*
 * Converts spreadsheets by running the office suite's command line program and, for CSV, reads the
 * result back into rows of fields. The three public functions each pick an output folder and a
 * filter and leave the run to runConversion(), which asks a callback whether the output is there.
 * The work folder also holds the suite's profiles, so conversions running at the same time need a
 * work folder each.
 */
#include "support/office_convert.h"

#include "support/run_command.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <functional>

namespace tallyrin::testing {

namespace fs = std::filesystem;

std::string officeProgram()
{
    // The first name found on the PATH wins; "command -v" exits with 0 only for a name the shell
    // can resolve.
    for (const char* name : { "soffice", "libreoffice" }) {
        const CommandResult found = runCommand(std::string("command -v ") + name);
        if (found.exitCode == 0)
            return name;
    }
    return {};
}

namespace {

std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // Tells whether the current row has begun. Without it, a text ending in a line break would
    // give an extra row; an empty line in between still gives a row with one empty field.
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote: the field "b""c" reads as b"c.
            // Commas and line breaks inside quotes are kept as text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CRLF is one line end, so its second character is skipped.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row.push_back(std::move(field));
            // A string that was moved from has an unspecified value, so it is cleared before it is
            // used again.
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // The last row may lack a line break. After "a," it still gets its empty second field.
    if (any) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Runs one headless conversion into `out` and tells whether `produced` says it
// made its output. A conversion that fails is shown with what the office suite
// printed and tried once more with a fresh profile: the first starts on a new
// machine under load were seen to exit at once without output.
bool runConversion(const fs::path& spreadsheet, const std::string& filter, const fs::path& out,
    const fs::path& workFolder, const std::function<bool()>& produced)
{
    const std::string program = officeProgram();
    if (program.empty())
        return false;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // A profile of its own, so runs side by side do not share one.
        const fs::path profileFolder = workFolder / (attempt == 1 ? "office-profile" : "office-profile-2");
        // The office suite writes its CSV in its own locale's number form:
        // English, so that the values read back whatever the tests' locale.
        const std::string command = "LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE= " + program
            + " -env:UserInstallation=" + shellQuote("file://" + profileFolder.string())
            + " --headless --norestore --convert-to " + shellQuote(filter) + " --outdir " + shellQuote(out.string())
            + " " + shellQuote(spreadsheet.string()) + " 2>&1";
        const CommandResult result = runCommand(command);
        // An exit code of 0 is not enough, since the suite can end without writing anything. The
        // callback is asked only after such an exit, at most once per attempt.
        if (result.exitCode == 0 && produced())
            return true;
        std::fprintf(stderr, "office conversion of %s to \"%s\" failed (attempt %d, exit %d):\n%s\n",
            spreadsheet.string().c_str(), filter.c_str(), attempt, result.exitCode, result.output.c_str());
    }
    return false;
}

} // namespace

std::optional<std::vector<std::vector<std::string>>> officeCsv(const fs::path& spreadsheet, const fs::path& workFolder)
{
    const fs::path out = workFolder / "office-out";
    fs::create_directories(out);
    // The suite names its output after the input's stem: "book.ods" becomes "book.csv".
    const fs::path csv = out / (spreadsheet.stem().string() + ".csv");
    if (!runConversion(spreadsheet, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false", out, workFolder,
            [&] { return fs::exists(csv); }))
        return std::nullopt;
    auto rows = parseCsv(readFile(csv.string()));
    // Removed once read, so that a later call for the same stem does not take this file for its
    // own output.
    fs::remove(csv);
    return rows;
}

std::optional<std::map<std::string, std::vector<std::vector<std::string>>>> officeSheetsCsv(
    const fs::path& spreadsheet, const fs::path& workFolder)
{
    const fs::path out = workFolder / "office-sheets";
    // Each file here with the right prefix counts as a sheet, so leftovers of an earlier call have
    // to go first.
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string prefix = spreadsheet.stem().string() + "-";
    std::map<std::string, std::vector<std::vector<std::string>>> sheets;
    // Serves as the check and as the reading in one. It clears the map first because a second
    // attempt may call it again.
    const auto readSheets = [&] {
        sheets.clear();
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().stem().string();
            if (name.rfind(prefix, 0) != 0)
                continue;
            // For "book.ods" the prefix is "book-", so "book-Blad1.csv" is stored under "Blad1".
            sheets[name.substr(prefix.size())] = parseCsv(readFile(entry.path().string()));
        }
        return !sheets.empty();
    };
    // The last option, -1, writes each sheet to "<name>-<sheet>.csv".
    const bool converted = runConversion(spreadsheet,
        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", out, workFolder, readSheets);
    // The sheets are in memory by now, so the folder goes whether the conversion worked or not.
    fs::remove_all(out);
    if (!converted)
        return std::nullopt;
    return sheets;
}

std::optional<fs::path> officeConvert(
    const fs::path& spreadsheet, const std::string& format, const fs::path& workFolder)
{
    const fs::path out = workFolder / ("office-" + format);
    fs::create_directories(out);
    // Any format but "xls" gets the xlsx filter, while the file name below follows format as
    // given; pass only these two.
    const std::string filter = format == "xls" ? "xls:MS Excel 97" : "xlsx:Calc MS Excel 2007 XML";
    const fs::path converted = out / (spreadsheet.stem().string() + "." + format);
    if (!runConversion(spreadsheet, filter, out, workFolder, [&] { return fs::exists(converted); }))
        return std::nullopt;
    // The file stays in the work folder, so it lasts as long as that folder does.
    return converted;
}

} // namespace tallyrin::testing
