// Runs one operation of the analysis engine on a working database, as the
// menu command would, and prints its result table, for checks from outside
// and benchmarks:
//     run_analysis <working database> <operation>[:<number>] [name=value ...]
// Operations are the engine's methods ("DSanalyse:6", "DSbenfordLaw",
// "DSrgsFS", ...) and "BuildRiskClassification settings=<risk settings>",
// which prints the stored classification. The values set the engine's inputs
// by their names ("Trnr=T5"); "companies" and "years" take comma-separated
// lists for the entity and year filter. The table is printed as tab-separated
// lines under a header row (tabs and line breaks inside a cell become spaces).
// Exits 1 with the engine's message when the operation fails, 2 on a wrong
// command line.

#include "analysis/analysis_engine.h"
#include "analysis/risk_classification.h"
#include "core/dataset.h"
#include "core/job_context.h"
#include "core/shared_state.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace tallyrin;

namespace {

// Values that have no field in the engine. They are kept here until an operation passes them on as
// a method argument or, for settings, in the input of the risk run.
struct Inputs {
    std::string settings; // risk settings string
    std::string relation; // DSrelationDetails
    std::string persnr; // DSxasWerknemer
};

// Accepts a text only when all of it is one whole number: "12" and "-3" pass, while "", "+5", "
// 5", "12x" and a value beyond 64 bits give nullopt.
std::optional<std::int64_t> number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character that doesn't fit, so "6a" would
    // read as 6; comparing the end pointer with the end of the text rejects it.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Splits at commas and keeps empty items. With "A,B" (size 3) the first round takes "A" and sets
// start to 2, the second finds no comma, takes "B" up to 3 and sets start to 4, which ends the
// loop. Because start may equal the size, an empty text gives one empty item, not an empty list,
// and a trailing comma gives an empty last item.
std::vector<std::string> commaList(std::string_view text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        items.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// Sets one input by its name; false for an unknown name or a bad number.
bool setInput(ADFanalyse& engine, Inputs& inputs, const std::string& name, const std::string& value)
{
    // Built anew on each call, because the pointers lead into the engine and inputs passed to this
    // call; a static map would keep pointing at those of the first call. Names must match exactly,
    // case included.
    const std::map<std::string, std::string*> texts = {
        { "accID", &engine.accID },
        { "Trnr", &engine.Trnr },
        { "docRef", &engine.docRef },
        { "amnt", &engine.amnt },
        { "custSupID", &engine.custSupID },
        { "period", &engine.period },
        { "jrnID", &engine.jrnID },
        { "FiscalYear", &engine.FiscalYear },
        { "bankAccNr", &engine.bankAccNr },
        { "XASlooncomp", &engine.XASlooncomp },
        { "XASwknrNR", &engine.XASwknrNR },
        { "rgsCode", &engine.rgsCode },
        { "Zoekterm", &engine.Zoekterm },
        { "uur", &engine.uur },
        { "empID", &engine.empID },
        { "registerID", &engine.registerID },
        { "artID", &engine.artID },
        { "artGroupID", &engine.artGroupID },
        { "sMappingnr", &engine.sMappingnr },
        { "sFlag", &engine.sFlag },
        { "sSHARE", &engine.sSHARE },
        { "rgsVersion", &engine.rgsVersion },
        { "settingsKey", &engine.settingsLocation.key },
        { "settings", &inputs.settings },
        { "relation", &inputs.relation },
        { "persnr", &inputs.persnr },
    };
    const std::map<std::string, std::int64_t*> numbers = {
        { "getal", &engine.getal },
        { "iMappingLevel", &engine.iMappingLevel },
        { "iRiskScore", &engine.iRiskScore },
    };
    if (auto it = texts.find(name); it != texts.end()) {
        *it->second = value;
    } else if (auto n = numbers.find(name); n != numbers.end()) {
        // Parsed before anything is stored, so a bad number leaves the field as it was.
        const auto parsed = number(value);
        if (!parsed)
            return false;
        *n->second = *parsed;
    } else if (name == "settingsFile") {
        engine.settingsLocation.file = value;
    } else if (name == "resourcesFolder") {
        engine.resourcesFolder = value;
    } else if (name == "companies") {
        engine.filter.companies = commaList(value);
    } else if (name == "years") {
        engine.filter.years = commaList(value);
    } else if (name == "weekday" || name == "date") {
        // Both names fill the same condition, so when both are given the later one on the command
        // line wins.
        engine.dayofweek.match = name == "weekday" ? DayCondition::Match::Weekday : DayCondition::Match::Date;
        engine.dayofweek.value = value;
    } else {
        // main turns this false into its message and exit code 2, before any operation runs.
        return false;
    }
    return true;
}

// The risk classification of job 60, then its stored table.
AnalysisResult riskClassification(ADFanalyse& engine, const Inputs& inputs)
{
    // BuildRiskClassification has its own input type, so the database and settings location that
    // setInput and main put in the engine are copied over here.
    analysis::RiskRunInput input;
    input.database = engine.fDatabase;
    input.settings = inputs.settings;
    input.settingsLocation = engine.settingsLocation;
    JobContext context;
    // Has to succeed before the query below, which reads the stored table back from the same
    // database.
    if (Status built = analysis::BuildRiskClassification(input, context); !built)
        return built.error();
    Result<sqlite::Database> db = engine.connect();
    if (!db)
        return db.error();
    AnalysisQuery query;
    // SQL promises no row order by itself; sorting on rowid makes it defined, so that the output
    // of two runs can be compared.
    query.sql = "SELECT * FROM RisicoclassificatieTR ORDER BY rowid";
    Result<std::shared_ptr<Dataset>> table = engine.execute(*db, query);
    if (!table)
        return table.error();
    AnalysisOutput out;
    out.table = std::move(*table);
    return out;
}

using Operation = std::function<AnalysisResult(ADFanalyse&, const Inputs&, std::int64_t argument)>;

// Maps operation names to calls. The table is built on the first call and the same one is returned
// from then on, so the iterator from find() can be compared with end() from another call.
// std::less<> lets find() take a string_view without making a string.
const std::map<std::string, Operation, std::less<>>& operations()
{
    using E = ADFanalyse;
    using I = const Inputs&;
    using N = std::int64_t;
    // Each lambda fits a method's own parameters to the one Operation signature. The number after
    // the colon arrives as a, and is 0 when none was given: "DSanalyse:6" calls DSanalyse(6),
    // "DSanalyse" calls DSanalyse(0). DSbenfordLaw turns it into a flag, true for anything but 0.
    // Lambdas that leave the parameter unnamed ignore the number.
    static const std::map<std::string, Operation, std::less<>> table = {
        { "DSanalyse", [](E& e, I, N a) { return e.DSanalyse(a); } },
        { "DSbasics", [](E& e, I, N a) { return e.DSbasics(a); } },
        { "DSrelationDetails", [](E& e, I in, N) { return e.DSrelationDetails(in.relation); } },
        { "DSbenfordLaw", [](E& e, I, N a) { return e.DSbenfordLaw(a != 0, false); } },
        { "DSdayoftheweek", [](E& e, I, N) { return e.DSdayoftheweek(); } },
        { "DSfeestdagen", [](E& e, I, N) { return e.DSfeestdagen(); } },
        { "DSrondeBedragen", [](E& e, I, N a) { return e.DSrondeBedragen(a); } },
        { "DSanalyseXAA", [](E& e, I, N a) { return e.DSanalyseXAA(a); } },
        { "DSanalyseXAR", [](E& e, I, N a) { return e.DSanalyseXAR(a); } },
        { "DSxasInhoudingsplichtige", [](E& e, I, N) { return e.DSxasInhoudingsplichtige(); } },
        { "DSxasPremies", [](E& e, I, N) { return e.DSxasPremies(); } },
        { "DSzoektermenFIN",
            [](E& e, I, N) -> AnalysisResult {
                // The search terms are loaded into the same engine first; if that fails, its error
                // becomes the result and the search doesn't run.
                if (Status loaded = e.LaadZoektermenFraude(); !loaded)
                    return loaded.error();
                return e.DSzoektermenFIN();
            } },
        { "DSzoektermdetailsFIN",
            [](E& e, I, N) -> AnalysisResult {
                // Needs the same loading step as DSzoektermenFIN, because each run of the program
                // starts with a new engine and performs one operation.
                if (Status loaded = e.LaadZoektermenFraude(); !loaded)
                    return loaded.error();
                return e.DSzoektermdetailsFIN();
            } },
        { "DSrgsFS", [](E& e, I, N) { return e.DSrgsFS(); } },
        { "DSrgsRATIO", [](E& e, I, N) { return e.DSrgsRATIO(); } },
        { "DSbeneishMscore", [](E& e, I, N) { return e.DSbeneishMscore(); } },
        { "DSanalyseMapping", [](E& e, I, N a) { return e.DSanalyseMapping(a); } },
        { "DSanalyseXAS", [](E& e, I, N a) { return e.DSanalyseXAS(a); } },
        { "DSxasWerknemer", [](E& e, I in, N) { return e.DSxasWerknemer(in.persnr); } },
        { "DSxasDetails", [](E& e, I, N) { return e.DSxasDetails(); } },
        { "BuildRiskClassification", [](E& e, I in, N) { return riskClassification(e, in); } },
    };
    return table;
}

// Replaces one character by one space, so a cell can't break the line or column layout. A "\r\n"
// inside a cell becomes two spaces.
void printCell(std::string_view text)
{
    for (char c : text)
        std::cout.put(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
}

// Columns and rows count from 1. A table without rows still prints its header line.
void printTable(const Dataset& table)
{
    for (std::int64_t c = 1; c <= table.colcount(); ++c) {
        // The tab goes before each cell but the first, so no line gets an extra tab at its end.
        if (c > 1)
            std::cout.put('\t');
        printCell(table.GetHead(c));
    }
    std::cout.put('\n');
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        for (std::int64_t c = 1; c <= table.colcount(); ++c) {
            if (c > 1)
                std::cout.put('\t');
            printCell(table.cellView(r, c));
        }
        std::cout.put('\n');
    }
}

// Returns 2, the code for a wrong command line, so main can return the call itself.
int usage()
{
    std::cerr << "usage: run_analysis <working database> <operation>[:<number>] [name=value ...]\n";
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        return usage();
    const std::string_view command = argv[2];
    // Without a colon this is npos, and substr(0, npos) below then takes the whole command as the
    // name. "DSanalyse:6" splits into "DSanalyse" and 6.
    const std::size_t colon = command.find(':');
    const std::string_view name = command.substr(0, colon);
    std::int64_t argument = 0;
    if (colon != std::string_view::npos) {
        // A colon with nothing after it is refused too, as number() rejects an empty text.
        const auto parsed = number(command.substr(colon + 1));
        if (!parsed) {
            std::cerr << "not a whole number after \":\": " << command << "\n";
            return 2;
        }
        argument = *parsed;
    }
    // Looked up before the inputs are read, so an unknown operation is reported ahead of a bad
    // name=value.
    const auto operation = operations().find(name);
    if (operation == operations().end()) {
        std::cerr << "unknown operation \"" << name << "\"\n";
        return 2;
    }

    ADFanalyse engine;
    engine.fDatabase = argv[1];
    // The RGS version the program uses, unless "rgsVersion=" names another.
    engine.rgsVersion = DeclaratiesADF::kRgsVersion;
    // Read before the loop over the arguments, so "settingsKey=" on the command line replaces the
    // key from the environment.
    if (const char* key = std::getenv("TALLYRIN_SETTINGS_KEY"))
        engine.settingsLocation.key = key;
    Inputs inputs;
    for (int i = 3; i < argc; ++i) {
        const std::string assignment = argv[i];
        // Splits at the first "=", so a value may contain more of them: "docRef=a=b" sets docRef
        // to "a=b". An argument without "=" is refused, and a name given twice keeps its last
        // value.
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos
            || !setInput(engine, inputs, assignment.substr(0, equals), assignment.substr(equals + 1))) {
            std::cerr << "unknown input or bad value: " << assignment << "\n";
            return 2;
        }
    }

    AnalysisResult result = operation->second(engine, inputs, argument);
    if (!result) {
        std::cerr << result.error().message << "\n";
        return 1;
    }
    printTable(*result->table);
    // A stream stays in its failed state, so this catches an error in any earlier write as well as
    // in the flush. Output that could not be written in full, on a full disk for instance, ends
    // with 1 instead of 0.
    return std::cout.flush() ? 0 : 1;
}
