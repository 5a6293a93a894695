#pragma once

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "platform/result.h"
#include "support/financial_import.h"
#include "support/run_command.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tallyrin::testing {

// A format the XAF writers make: the reader that reads it back and the public
// schema that checks it.
struct XafTarget {
    const char* code;
    const char* readAs;
    const char* schema;
    std::function<Status(ROZazude&, JobContext&)> write;
};

// XAF 2.0, 3.1, 3.2 and 4.0.
const std::vector<XafTarget>& xafTargets();
// XAF 3.1, 3.2 and 4.0.
const std::vector<XafTarget>& xaf3And4Targets();
const XafTarget& xafTarget(const std::string& code);

// A fixture of tests/fixtures read through the reader of `typeCode` ("10" the
// flat reader); a failed read fails the current test.
std::unique_ptr<FinancialImport> importedFixture(const std::string& fixture, const std::string& typeCode);

// One database written in one format: the text, the report, xmllint's verdict
// and the file read back.
struct XafWritten {
    std::string text;
    std::vector<std::string> report;
    CommandResult verdict;
    std::unique_ptr<FinancialImport> again;

    // The report rows holding every one of `parts`.
    std::size_t reports(std::initializer_list<std::string> parts) const;
    std::string reportText() const;
};

// `source` written as `target` beside it (`name` + code + ".xaf"), checked
// against the target's schema and read back.
XafWritten writeXafTarget(const FinancialImport& source, const XafTarget& target, const std::string& name);

// The local names of the elements xmllint's report refuses.
std::set<std::string> refusedElements(const std::string& xmllintReport);

// The project's own samples of the flat, XAF 2.0, XAF 3.2, XAF 4.0 and SAF-T
// readers, and the elements a schema may still refuse in what each is written
// as (each reported by the export).
struct WriterSample {
    const char* fixture;
    const char* typeCode;
    std::set<std::string> mayRefuseInXaf2 = {};
    std::set<std::string> mayRefuseInXaf3And4 = {};
};
const std::vector<WriterSample>& writerSamples();

} // namespace tallyrin::testing
