#include "support/office_convert.h"

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace tallyrin::testing {

namespace fs = std::filesystem;

std::string officeProgram()
{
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
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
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
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::optional<std::vector<std::vector<std::string>>> officeCsv(const fs::path& spreadsheet, const fs::path& workFolder)
{
    const std::string program = officeProgram();
    if (program.empty())
        return std::nullopt;
    const fs::path out = workFolder / "office-out";
    fs::create_directories(out);
    // A profile of its own, so runs side by side do not share one.
    const std::string profile = "file://" + (workFolder / "office-profile").string();
    const std::string command = program + " -env:UserInstallation=" + shellQuote(profile)
        + " --headless --norestore --convert-to "
        + shellQuote("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false") + " --outdir "
        + shellQuote(out.string()) + " " + shellQuote(spreadsheet.string()) + " 2>&1";
    const CommandResult result = runCommand(command);
    const fs::path csv = out / (spreadsheet.stem().string() + ".csv");
    if (result.exitCode != 0 || !fs::exists(csv))
        return std::nullopt;
    auto rows = parseCsv(readFile(csv.string()));
    fs::remove(csv);
    return rows;
}

std::optional<std::map<std::string, std::vector<std::vector<std::string>>>> officeSheetsCsv(
    const fs::path& spreadsheet, const fs::path& workFolder)
{
    const std::string program = officeProgram();
    if (program.empty())
        return std::nullopt;
    const fs::path out = workFolder / "office-sheets";
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string profile = "file://" + (workFolder / "office-profile").string();
    // The last option, -1, writes each sheet to "<name>-<sheet>.csv".
    const std::string command = program + " -env:UserInstallation=" + shellQuote(profile)
        + " --headless --norestore --convert-to "
        + shellQuote("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1") + " --outdir "
        + shellQuote(out.string()) + " " + shellQuote(spreadsheet.string()) + " 2>&1";
    const CommandResult result = runCommand(command);
    if (result.exitCode != 0)
        return std::nullopt;
    std::map<std::string, std::vector<std::vector<std::string>>> sheets;
    const std::string prefix = spreadsheet.stem().string() + "-";
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().stem().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        sheets[name.substr(prefix.size())] = parseCsv(readFile(entry.path().string()));
    }
    fs::remove_all(out);
    if (sheets.empty())
        return std::nullopt;
    return sheets;
}

std::optional<fs::path> officeConvert(
    const fs::path& spreadsheet, const std::string& format, const fs::path& workFolder)
{
    const std::string program = officeProgram();
    if (program.empty())
        return std::nullopt;
    const fs::path out = workFolder / ("office-" + format);
    fs::create_directories(out);
    const std::string profile = "file://" + (workFolder / "office-profile").string();
    const std::string filter = format == "xls" ? "xls:MS Excel 97" : "xlsx:Calc MS Excel 2007 XML";
    const std::string command = program + " -env:UserInstallation=" + shellQuote(profile)
        + " --headless --norestore --convert-to " + shellQuote(filter) + " --outdir " + shellQuote(out.string()) + " "
        + shellQuote(spreadsheet.string()) + " 2>&1";
    const CommandResult result = runCommand(command);
    const fs::path converted = out / (spreadsheet.stem().string() + "." + format);
    if (result.exitCode != 0 || !fs::exists(converted))
        return std::nullopt;
    return converted;
}

} // namespace tallyrin::testing
