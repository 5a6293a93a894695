// Writes a working database as an auditfile or table export through the writer
// registered for an output code, as the program does, for checks from outside:
//     write_auditfile [--ods] <working database> <output code> <target>
// The output codes are the program's: 10, 20, 31, 32, 40, 95, 96, 97 and 98.
// "95" writes .xlsx workbooks, or OpenDocument with --ods or a target ending in
// ".ods". Prints the error report and exits non-zero when the export fails.

#include "app/readers_and_writers.h"
#include "core/error_report.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "database/conversion_engine.h"
#include "platform/file_size_signal.h"
#include "platform/sqlite.h"

#include <filesystem>
#include <iostream>

using namespace tallyrin;

int main(int argc, char* argv[])
{
    filesize::ignoreLimitSignal(); // a write past ulimit -f fails and is reported
    ROZazude::WriteOptions options;
    if (argc == 5 && std::string(argv[1]) == "--ods") {
        options.openDocument = true;
        --argc;
        ++argv;
    }
    if (argc != 4) {
        std::cerr << "usage: write_auditfile [--ods] <working database> <output code> <target>\n";
        return 2;
    }
    app::registerReadersAndWriters();

    const std::string code = argv[2];
    if (!ROZazude::hasWriter(code)) {
        std::cerr << "no writer for output code \"" << code << "\"\n";
        return 2;
    }
    const std::filesystem::path target = argv[3];
    if (equalsNoCase(target.extension().string(), ".ods"))
        options.openDocument = true;
    ErrorModule::ResetERROR();
    ROZazude engine;
    engine.fDatabase = argv[1];
    // SQLite's temp files go beside the working database, as the program has
    // them in its data folder, not in TMPDIR.
    sqlite::setTemporaryFolder(std::filesystem::absolute(engine.fDatabase).parent_path().string());
    engine.fAuditfileOUT = target;
    JobContext job;
    const Status status = engine.writeOutput({ code, options }, job);
    ErrorModule::AddERRORblock(engine.errorRows);
    for (const std::string& row : ErrorModule::sErrorData())
        std::cout << row << "\n";
    if (!status) {
        std::cerr << "export failed: " << status.error().message << "\n";
        return 1;
    }
    return 0;
}
