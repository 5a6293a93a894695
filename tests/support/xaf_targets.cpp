/*
 * Writes imported samples in the XAF formats and gathers what is needed to judge each result. A
 * table of targets ties a format code to its writer, its schema and the reader that takes the file
 * back. A test imports a fixture with importedFixture() and passes it with a target to
 * writeXafTarget(), which writes, runs xmllint and reads the file again. The XafWritten it returns
 * keeps the xmllint verdict unjudged, and refusedElements() turns an xmllint report into names
 * that can be held against the sets in writerSamples().
 */
#include "support/xaf_targets.h"

#include "core/error_report.h"
#include "export/xaf2_writer.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "import/flat_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tallyrin::testing {

namespace {

const std::string kFixtures = TALLYRIN_FIXTURES_DIR;

XafTarget xaf2()
{
    return { "20", "20", "clair2-auditfile.xsd", exports::WriteXAF2 };
}
// The lambda keeps the pointer `code`, not a copy of its text, so callers must pass a string that
// lives as long as the target, such as a literal. Both 3.x codes are read back with type code
// "30".
XafTarget xaf3(const char* code, const char* schema)
{
    return { code, "30", schema,
        [code](ROZazude& engine, JobContext& job) { return exports::WriteXAF3(engine, code, job); } };
}
XafTarget xaf4()
{
    return { "40", "40", "XmlAuditfileFinancieel4.0.xsd", exports::WriteXAF4 };
}

// The XAF 3.2 files carry the 3.2 namespace; the 3.2.1 schema checks a copy
// under its own.
std::string checkedCopy(const std::string& code, const std::filesystem::path& file, const std::string& text)
{
    // Other codes are checked in the file as written, without a copy.
    if (code != "32")
        return file.string();
    std::string copy = text;
    // The closing quote is part of the search, so the match is the whole namespace and not the
    // start of a longer one such as 3.2.1.
    const std::string written = "http://www.auditfiles.nl/XAF/3.2\"";
    const std::size_t at = copy.find(written);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        copy.replace(at, written.size(),
            "http://www.odb.belastingdienst.nl/Belastingdienst/BCPP/1.0/structures/XmlAuditfileFinancieel3.2.1\"");
    // A file of its own leaves the export untouched, because writeXafTarget() still has to read
    // that one back.
    const std::string checked = file.string() + ".checked.xml";
    writeFile(checked, copy);
    return checked;
}

} // namespace

const std::vector<XafTarget>& xafTargets()
{
    // Built on the first call and kept, so references to the targets stay valid for the rest of
    // the run.
    static const std::vector<XafTarget> targets = { xaf2(), xaf3("31", "XmlAuditfileFinancieel3.1.xsd"),
        xaf3("32", "XmlAuditfileFinancieel3.2.1.xsd"), xaf4() };
    return targets;
}

const std::vector<XafTarget>& xaf3And4Targets()
{
    // Leaves out the first target by its position, so XAF 2.0 must stay at the front of
    // xafTargets().
    static const std::vector<XafTarget> targets(xafTargets().begin() + 1, xafTargets().end());
    return targets;
}

const XafTarget& xafTarget(const std::string& code)
{
    const auto found = std::find_if(
        xafTargets().begin(), xafTargets().end(), [&](const XafTarget& target) { return code == target.code; });
    EXPECT_NE(found, xafTargets().end()) << code;
    return *found;
}

std::unique_ptr<FinancialImport> importedFixture(const std::string& fixture, const std::string& typeCode)
{
    auto source = std::make_unique<FinancialImport>();
    const std::string file = kFixtures + "/" + fixture;
    Status read = Status::success();
    // The flat reader is called directly, with an engine pointed at the database of `source`; the
    // other types go through FinancialImport::read. Either way the data ends up in the import that
    // is returned.
    if (typeCode == "10") {
        ROZazude engine;
        engine.fDatabase = source->database();
        engine.fAuditfileIN = { file };
        JobContext job;
        read = import::ReadADF(engine, {}, job);
    } else {
        read = source->read({ file }, typeCode);
    }
    EXPECT_TRUE(read.ok()) << fixture << ": " << read.error().message;
    return source;
}

std::size_t XafWritten::reports(std::initializer_list<std::string> parts) const
{
    // The parts may stand anywhere in the row and in any order. Without parts every row counts, as
    // all_of holds for an empty list.
    return static_cast<std::size_t>(std::count_if(report.begin(), report.end(), [&](const std::string& row) {
        return std::all_of(
            parts.begin(), parts.end(), [&](const std::string& part) { return row.find(part) != std::string::npos; });
    }));
}

std::string XafWritten::reportText() const
{
    std::string all;
    for (const std::string& row : report)
        all += row + "\n";
    return all;
}

XafWritten writeXafTarget(const FinancialImport& source, const XafTarget& target, const std::string& name)
{
    XafWritten out;
    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / (name + target.code + ".xaf");
    JobContext job;
    // The report is shared by the whole process; clearing it here keeps rows of the import or of
    // an earlier target out of this result.
    ErrorModule::ResetERROR();
    const Status written = target.write(engine, job);
    EXPECT_TRUE(written.ok()) << written.error().message;
    // The writer's rows wait in the engine until they are added here. The report is copied before
    // the file is read back, so that the reading cannot add to it.
    ErrorModule::AddERRORblock(engine.errorRows);
    out.report = ErrorModule::sErrorData();
    out.text = readFile(engine.fAuditfileOUT.string());
    // The exit result of xmllint is only stored: a sample may have elements that its schema
    // refuses, and the test decides which.
    out.verdict = runCommand("xmllint --noout --schema " + shellQuote(kFixtures + "/schemas/" + target.schema) + " "
        + shellQuote(checkedCopy(target.code, engine.fAuditfileOUT, out.text)));
    out.again = std::make_unique<FinancialImport>();
    const Status read = out.again->read({ engine.fAuditfileOUT.string() }, target.readAs);
    EXPECT_TRUE(read.ok()) << read.error().message;
    return out;
}

std::set<std::string> refusedElements(const std::string& xmllintReport)
{
    std::set<std::string> names;
    const std::string mark = "Schemas validity error : Element '";
    // The search goes on one character past each hit, so each message is found once. An element
    // refused several times gives one name, as the names form a set.
    for (std::size_t at = xmllintReport.find(mark); at != std::string::npos; at = xmllintReport.find(mark, at + 1)) {
        const std::size_t start = at + mark.size();
        std::string name = xmllintReport.substr(start, xmllintReport.find('\'', start) - start);
        // xmllint puts the namespace in braces before the name: '{urn:x}amnt' becomes "amnt", and
        // a name without braces stays whole.
        if (const std::size_t brace = name.rfind('}'); brace != std::string::npos)
            name.erase(0, brace + 1);
        names.insert(name);
    }
    return names;
}

const std::vector<WriterSample>& writerSamples()
{
    // The third field holds the elements that may be refused in XAF 2.0, the fourth those in XAF 3
    // and 4. Entries with two fields leave both sets empty, so nothing may be refused there.
    static const std::vector<WriterSample> samples = {
        { "flat/round_trip.adf", "10" },
        { "flat/month_first.adf", "10" },
        { "flat/bad_values.adf", "10" },
        { "xaf/xaf20_sample.xaf", "20" },
        { "conversion/xaf20.xaf", "20" },
        { "xaf/xaf32_sample.xaf", "30" },
        { "xaf/xaf321_sample.xaf", "30" },
        { "xaf/awkward_e1_2023.xaf", "30" },
        { "xaf/awkward_e1_2024.xaf", "30" },
        { "xaf/awkward_e2_2024.xaf", "30" },
        { "xaf/signed_amounts.xaf", "30" },
        // A header without currency and creation date, which the schemas ask
        // for (the writers write the export's date), and an amount that is no
        // number ("36x12,16"), written as stored.
        { "xaf/bad_values.xaf", "30", { "creditAmount" }, { "curCode", "amnt" } },
        { "conversion/xaf32.xaf", "30" },
        { "conversion/xaf321_subledgers.xaf", "30" },
        { "conversion/odd_values.xaf", "30" },
        { "conversion/xaf32_relation_shapes.xaf", "30" },
        { "analysis/rgs_real_codes.xaf", "30" },
        { "xaf/xaf40_sample.xaf", "40" },
        { "conversion/xaf40.xaf", "40" },
        { "saft/saft_sample.xml", "saft" },
        { "conversion/saft.xml", "saft" },
        { "conversion/saft_no.xml", "saft" },
        { "conversion/saft10.xml", "saft" },
    };
    return samples;
}

} // namespace tallyrin::testing
