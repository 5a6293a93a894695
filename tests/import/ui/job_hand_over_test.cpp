/*
 * Tests both ends of the hand-over between the shared state and a job, without running a job. The
 * first test fills the shared variables and checks the request that copySharedOptions makes of
 * them. The second builds an outcome by hand and checks what applyStatusJobResult leaves in the
 * shared state. Those variables belong to the whole process, so each case sets the ones it checks
 * before the call.
 */
#include "core/shared_state.h"
#include "import/ui/status_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;
namespace fs = std::filesystem;

// The GUI thread copies the shared options into a job's request before it
// starts, and puts what the job produced into the shared state after the join.

TEST(JobHandOver, SharedOptionsAreCopiedIntoTheRequest)
{
    // Both settings are needed: with one alone, a field that was never copied could still pass
    // because its default happened to match.
    const struct {
        bool on; // every flag set to this
        std::int64_t split;
    } cases[] = { { true, 250 }, { false, 1'000'000 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on);
        DeclaratiesADF::bDeleteSpecial = c.on;
        DeclaratiesADF::bCheckRelaties = c.on;
        DeclaratiesADF::bPeriode = c.on;
        DeclaratiesADF::bUniekeCompanyID = c.on;
        DeclaratiesADF::bOBonlyFirstxaf = c.on;
        DECLenFUNCTIES::bSortADFfiles = c.on;
        DeclaratiesADF::ISplitSET = c.split;
        DeclaratiesADF::bODS = c.on;
        DECLenFUNCTIES::sProgvers = c.on ? "2.15" : "3.0";

        StatusJobRequest request;
        request.read.partsOfOne = false; // the caller's: left alone
        copySharedOptions(request);
        EXPECT_EQ(request.read.deleteSpecial, c.on);
        EXPECT_EQ(request.read.checkRelations, c.on);
        EXPECT_EQ(request.read.periodPrefix, c.on);
        EXPECT_EQ(request.read.uniqueCompanyIdent, c.on);
        EXPECT_EQ(request.read.openingBalanceOnlyFirst, c.on);
        // Stays false in the first case too, where the shared flags are all true.
        EXPECT_EQ(request.read.partsOfOne, false);
        EXPECT_EQ(request.orderedByHand, c.on);
        EXPECT_EQ(request.write.splitRows, c.split);
        EXPECT_EQ(request.write.openDocument, c.on);
        EXPECT_EQ(request.programVersion, c.on ? "2.15" : "3.0");
    }
    // The version would otherwise stay "3.0", from the last case, for later tests in this process.
    DECLenFUNCTIES::sProgvers.clear();
}

TEST(JobHandOver, ResultsArePutIntoTheSharedStateAfterTheJob)
{
    // The software name follows the direction: a failed import still hands over "Nieuw", an export
    // keeps "Oud". The family changes to "SAL" only in the case where files were read and the
    // database was replaced.
    const struct {
        const char* name;
        const char* direction;
        bool replaced;
        std::vector<fs::path> readFiles;
        // expected afterwards
        const char* software;
        const char* family;
    } cases[] = {
        { "import done", "READ", true, { "/in/a.xaf", "/in/b.xaf" }, "Nieuw", "SAL" },
        { "import failed before its summary", "READ", false, {}, "Nieuw", "FIN" },
        { "export", "WRITE", false, {}, "Oud", "FIN" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeclaratiesADF::sADFsoftware.set("Oud");
        DeclaratiesADF::sADFmainType.set("FIN");
        // The filter starts non-empty, so finding it empty afterwards shows that the call cleared
        // it; without a new database it has to survive.
        DeclaratiesADF::setEntityYearFilter({ { "ACME" }, {} });

        StatusJobRequest request;
        request.direction = c.direction;
        StatusWindowOutcome outcome;
        outcome.outcome = c.replaced ? JobOutcome::Done : JobOutcome::Failed;
        outcome.result.typeCode = "XAS";
        outcome.result.family = "SAL";
        outcome.result.databaseReplaced = c.replaced;
        outcome.result.readFiles = c.readFiles;
        outcome.result.filesRead = static_cast<std::int64_t>(c.readFiles.size());
        outcome.result.software = "Nieuw";
        outcome.result.nextUniqueCompanyNumber = 3;
        applyStatusJobResult(request, outcome);

        EXPECT_EQ(DeclaratiesADF::sADFsoftware.get(), c.software);
        EXPECT_EQ(DeclaratiesADF::sADFmainType.get(), c.family);
        EXPECT_EQ(DeclaratiesADF::entityYearFilter().empty(), c.replaced);
    }
}
