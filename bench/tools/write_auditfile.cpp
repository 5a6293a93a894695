// Writes a working database as an auditfile through the writer registered for
// an output code, as the program does, for checks from outside:
//     write_auditfile [--ods] <working database> <output code> <target>
// --ods: the spreadsheet export ("95") writes OpenDocument.
// Prints the error report and exits non-zero when the export fails.

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/flat_writer.h"
#include "export/ods_export.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"

#include <iostream>

using namespace tallyrin;

int main(int argc, char* argv[])
{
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
    exports::registerFlatAuditfileWriter();
    exports::registerXaf3Writer();
    exports::registerXaf4Writer();
    exports::registerOdsWriter();

    const std::string code = argv[2];
    if (!ROZazude::hasWriter(code)) {
        std::cerr << "no writer for output code \"" << code << "\"\n";
        return 2;
    }
    ErrorModule::ResetERROR();
    ROZazude engine;
    engine.fDatabase = argv[1];
    engine.fAuditfileOUT = argv[3];
    JobContext job;
    const Status status = engine.writeOutput({ code, options }, job);
    for (const std::string& row : ErrorModule::sErrorData())
        std::cout << row << "\n";
    if (!status) {
        std::cerr << "export failed: " << status.error().message << "\n";
        return 1;
    }
    return 0;
}
