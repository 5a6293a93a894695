// Reads the files of a manual import as the job runner's readers do and prints
// the table, or builds a financial working database from them as the manual
// import does, without windows.
//
//   manual_import FILE... [--fields CODES --into DB --company ID --year Y]
//
// Without --into: the table's rows, cells tab-separated with "X" first, then
// "rowcount N". With --into: the rows written as mutations, a field code per
// column from DATA001 (--fields, comma-separated; an empty code leaves the
// column out), and the report. Exit code 1 on any failure.

#include "core/app_info.h"
#include "core/dataset.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "database/staged_database.h"
#include "import/manual_csv_reader.h"
#include "import/manual_import_writers.h"
#include "platform/sqlite.h"
#include "writable_database.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// Prints to stderr and hands back 1, so main can report and leave in one statement, "return
// fail(...)".
int fail(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// Cuts the text at each comma and keeps empty pieces, since the place of a code says which column
// it belongs to: "A,,B" gives "A", "" and "B". An empty text gives one empty code, and a trailing
// comma adds an empty last one.
std::vector<std::string> splitCodes(const std::string& text)
{
    std::vector<std::string> codes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        codes.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return codes;
        start = comma + 1;
    }
}

// The date in local time as YYYY-MM-DD. That takes 10 characters and a terminator, which the
// 16-byte buffer holds.
std::string today()
{
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> files;
    std::string fields;
    std::string into;
    std::string company;
    std::string year;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it: at "--year 2023"
        // the next round starts after "2023". Returns false when the option is the last argument.
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        // The condition is true only when an option lacks its value. An argument that matches none
        // of the four names is stored as a file, and the comma expression then yields false so
        // that the loop goes on.
        if (arg == "--fields"        ? !value(fields)
                : arg == "--into"    ? !value(into)
                : arg == "--company" ? !value(company)
                : arg == "--year"    ? !value(year)
                                     : (files.push_back(arg), false))
            return fail("manual_import: " + arg + " needs a value");
    }
    if (files.empty())
        return fail("usage: manual_import FILE... [--fields CODES --into DB --company ID --year Y]");

    JobContext job;
    const import::ManualReadRequest request { files, true };
    const std::optional<JobCode> reader = import::readerJobFor(files);
    if (!reader)
        return fail("manual_import: " + files.front().string() + " is no .csv, .xls or .xlsx file");
    auto read = reader == JobCode::ManualWorkbookRead ? import::ImportEXCELdata(request, job)
                                                      : import::ImportCSVdata(request, job);
    if (!read)
        return fail(read.error().message);
    // Goes to stderr, so stdout carries nothing but the table or the report.
    for (const std::string& passed : read->passedOver)
        std::fprintf(stderr, "overgeslagen: %s\n", passed.c_str());
    const Dataset& table = *read->table;

    if (into.empty()) {
        std::string line;
        // Rows and columns count from 1, so both loops include the upper bound.
        for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
            line.clear();
            for (std::int64_t c = 1; c <= table.colcount(); ++c) {
                if (c > 1)
                    line += '\t';
                line += table.cellView(r, c);
            }
            std::printf("%s\n", line.c_str());
        }
        std::printf("rowcount %lld\n", static_cast<long long>(table.rowcount()));
        return 0;
    }

    // A financial working database built beside the target and swapped in.
    std::vector<std::string> codes { "" };
    // The codes follow the empty one already in the list, which stands for the leading "X" column.
    // "A,B" thus becomes "", "A", "B" for columns 1, 2 and 3.
    for (std::string& code : splitCodes(fields))
        codes.push_back(std::move(code));
    const fs::path target = fs::absolute(into);
    // Everything below works on the staged path until commit() at the end; each failure on the way
    // returns before that call.
    auto staged = database::StagedDatabase::beside(target);
    if (!staged)
        return fail(staged.error().message);
    ROZazude engine;
    engine.fDatabase = staged->path();
    if (Status created = engine.CreateDatabase(false); !created)
        return fail(created.error().message);
    {
        // The block ends this connection before SchrijfTransactieData is given the same path.
        auto db = tallyrin::testing::openWritable(staged->path().string(), sqlite::OpenMode::ReadWrite);
        if (!db)
            return fail(db.error().message);
        import::ManualCompany data;
        // The company ID also serves as the name. The year is taken as a calendar year: "2023"
        // runs from 2023-01-01 to 2023-12-31, while an empty year leaves both dates empty instead
        // of "-01-01" and "-12-31".
        data.sMICompanyID = company;
        data.sMICompanyName = company;
        data.sMIFiscalYear = year;
        data.sMIStartDate = year.empty() ? "" : year + "-01-01";
        data.sMIEndDate = year.empty() ? "" : year + "-12-31";
        if (Status written = import::MISchrijfBedrijfsgegevens(*db, data, today()); !written)
            return fail(written.error().message);
    }
    // Times the writing of the transactions alone, without reading the files, creating the
    // database or the commit.
    const auto started = std::chrono::steady_clock::now();
    auto written = import::SchrijfTransactieData(staged->path(), { &table, &codes }, { company, year }, job);
    if (!written)
        return fail(written.error().message);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Set before AddGenerikData, which takes no arguments and so can get these only from the
    // engine's fields.
    engine.filesRead = files;
    engine.importFileCount = static_cast<std::int64_t>(files.size());
    engine.programVersion = std::string(core::kAppVersion);
    if (Status facts = engine.AddGenerikData(); !facts)
        return fail(facts.error().message);
    // Comes last, after the rows and the general data are in; the report is printed only once the
    // swap has succeeded.
    if (Status swapped = staged->commit(); !swapped)
        return fail(swapped.error().message);

    std::printf("rowcount %lld\n", static_cast<long long>(table.rowcount()));
    std::printf("written %lld rows in %.2f s\n", static_cast<long long>(written->rowsWritten), seconds);
    if (const std::string notice = written->notice(); !notice.empty())
        std::printf("%s\n", notice.c_str());
    return 0;
}
