/*
 * Checks that the parts registered at startup leave no gap: result window targets, menu items,
 * jobs, readers and writers are each looked up and must be found. The fixture registers everything
 * before a test body runs and holds the registrations until the test is over. The tests walk the
 * program's own tables where these exist, so a new menu item, job or output format is covered
 * without a change here. Two tests without the fixture check that registrations made in one test
 * do not reach the next.
 */
#include "app/ui/startup_registrations.h"

#include "app/menu_table.h"
#include "app/ui/main_window.h"
#include "core/output_formats.h"
#include "core/registry_in_use.h"
#include "core/ui/menu_openers.h"
#include "database/conversion_engine.h"
#include "database/type_detection.h"
#include "jobs/report_run.h"
#include "jobs/runner_jobs.h"
#include "support/temp_dir.h"
#include "views/ui/result_targets.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace tallyrin;

namespace {

// Every member of the result window's targets, by name.
#define TARGET(name)                                                                                                   \
    std::pair<const char*, bool>                                                                                       \
    {                                                                                                                  \
#name, bool(t.name)                                                                                            \
    }
// Pairs each member's name with whether it holds a function, so that a failure can name the empty
// one. The macro reads the parameter by its name t, so renaming the parameter breaks it.
std::vector<std::pair<const char*, bool>> targetSlots(const views::ResultTargets& t)
{
    return {
        TARGET(QuickFilterdataSet),
        TARGET(ZoekTopBottom),
        TARGET(FilterOpBereik),
        TARGET(ZoekWegvallers),
        TARGET(SearchINdataSet),
        TARGET(sumCols),
        TARGET(MaakDraaitabel),
        TARGET(createDSinput),
        TARGET(DELkolom),
        TARGET(ADDdagboeknaam),
        TARGET(ADDgrootboeknaam),
        TARGET(ADDcustomMapping),
        TARGET(ADDtransactieregelsGEN),
        TARGET(ADDriskclassificatieGEN),
        TARGET(ADDcountry),
        TARGET(ADDcountryname),
        TARGET(ADDcpiindex),
        TARGET(IsTaxRegistrationCountryEmpty),
        TARGET(WindowCountryUpdate),
        TARGET(DSbenfordLaw),
        TARGET(ShowLedger),
        TARGET(ShowJournal),
        TARGET(ShowBankAccNr),
        TARGET(ShowRelation),
        TARGET(ShowZoekterm),
        TARGET(ShowTransaction),
        TARGET(ShowDocRef),
        TARGET(ShowGetalfreqentie),
        TARGET(ShowAMNT),
        TARGET(ShowMAPPING),
        TARGET(ShowRGStransactions),
        TARGET(ShowRELATIONsubadmin),
        TARGET(ShowRELATIONmutation),
        TARGET(Showweekdaytransactions),
        TARGET(ShowFeestdagTransactions),
        TARGET(ShowGENTransactionDTL),
        TARGET(ShowXASdetails),
        TARGET(ShowXAAdetails),
        TARGET(ShowKentekenDetails),
        TARGET(ShowGraph),
        TARGET(ToonRouteVoorTrip),
        TARGET(WindowShowExtraInfo),
    };
}
#undef TARGET

// The test framework makes a new fixture object for each test, so every test registers anew and
// lets go of its registrations at the end.
class StartupRegistrations : public ::testing::Test {
protected:
    const std::unique_ptr<app::Registrations> m_registrations = app::registerStartupParts();
};

} // namespace

TEST_F(StartupRegistrations, EveryResultWindowTargetIsFilled)
{
    // The size check below works because the members are all std::function objects, which have one
    // size whatever their signature. With 32 bytes each, the 42 lines make 1344; a 43rd member
    // would make the struct 1376 and fail until it gets a line.
    const auto targets = targetSlots(views::resultTargets());
    // A member added to the targets without a line above fails here.
    EXPECT_EQ(targets.size() * sizeof(std::function<void()>), sizeof(views::ResultTargets));
    for (const auto& [name, filled] : targets)
        EXPECT_TRUE(filled) << "result window target " << name << " is empty";
}

TEST_F(StartupRegistrations, EveryMenuItemReachesItsWork)
{
    // MIexit is put in by hand because it is accepted without a command or an opener. The names of
    // the window's own commands are added to it.
    std::set<std::string> builtIn = { "MIexit" };
    for (const auto& [name, command] : app::defaultMainWindowServices().menuCommands)
        builtIn.insert(name);
    for (int builder = 0; builder < app::kMenuBuilderCount; ++builder) {
        for (const app::MenuEntry& entry : app::menuBuilderEntries(builder)) {
            // Only commands and switches are expected to do work of their own; entries of other
            // kinds are passed over.
            if (entry.kind != app::MenuEntryKind::Command && entry.kind != app::MenuEntryKind::Switch)
                continue;
            const std::string name(entry.name);
            // An item may reach its work in two ways: through a command of the main window or
            // through an opener registered at startup.
            EXPECT_TRUE(builtIn.count(name) || menuOpener(name)) << "menu item " << name << " has no command";
        }
    }
}

TEST_F(StartupRegistrations, EveryJobHasItsWork)
{
    for (JobCode code : jobs::tableJobCodes())
        EXPECT_TRUE(jobs::registeredJob(code).has_value()) << "job " << jobNumber(code) << " has no work";
}

// Each job's work reads the inputs that the table names for its code: on empty
// inputs and a missing database no job ends on reading another alternative.
TEST_F(StartupRegistrations, EveryJobReadsTheInputsOfItsCode)
{
    // Nothing is written to this folder, so the database and the settings file named below are
    // both missing.
    tallyrin::testing::TempDir dir;
    for (JobCode code : jobs::tableJobCodes()) {
        SCOPED_TRACE(jobNumber(code));
        const std::optional<jobs::JobDefinition> definition = jobs::registeredJob(code);
        // Stops here when a job is not registered, because the definition is dereferenced further
        // down.
        ASSERT_TRUE(definition.has_value());
        jobs::JobRequest request(code);
        request.database = dir.path() / "missing.sqlite";
        request.dataFolder = dir.path();
        request.settingsLocation.file = dir.path() / "missing-settings.sqlite";
        jobs::JobProgress progress;
        (void)jobs::runJobWork(*definition, request, progress);
        // A job may fail here, and the result of the call is ignored for that reason. It must have
        // settled on an outcome, though, and the message must not be the one for inputs of another
        // job.
        EXPECT_NE(progress.context.outcome(), JobOutcome::Running);
        EXPECT_NE(progress.context.reason().message, jobs::otherInputsError(code).message);
    }
}

TEST_F(StartupRegistrations, EveryInputTypeHasAReaderAndEveryOutputCodeAWriter)
{
    // These nine types are listed by hand, so a new input type is checked only after it is added
    // here.
    for (std::string_view code :
        { database::kTypeFlat, database::kTypeXaf2, database::kTypeXaf3, database::kTypeXaf4, database::kTypeSaft,
            database::kTypeFecXml, database::kTypePayroll, database::kTypeCashRegister, database::kTypeTrip })
        EXPECT_TRUE(ROZazude::hasReader(code)) << "input type " << code << " has no reader";
    for (const OutputFormat& format : outputFormats()) {
        // Formats that do not run as a job are not required to have a writer.
        if (format.runsAsJob) {
            EXPECT_TRUE(ROZazude::hasWriter(format.code)) << "output code " << format.code << " has no writer";
        }
    }
}

// The two tests below run in this order in one process: what the first
// registers must be gone when the second starts.
TEST(RegistrationsOfATest, GoWhereLookUpsLookWhileItRuns)
{
    ROZazude::registerReader(
        database::kTypeXaf3, [](ROZazude&, const ROZazude::ReadRequest&, JobContext&) { return Status::success(); });
    ROZazude::registerWriter(
        "10", [](ROZazude&, const ROZazude::WriteRequest&, JobContext&) { return Status::success(); });
    jobs::registerJob(JobCode::RelationCodeFillIn,
        [](const jobs::JobRequest&, jobs::JobProgress&) -> Result<jobs::JobOutput> { return jobs::JobOutput {}; });
    registerMenuOpener("MIusers", [](QWidget*) {});
    views::resultTargets().sumCols = [](views::ADFWindowDetails&) {};
    const import::ManualImportJobRunner runner = [](QWidget*, import::ManualImportJob, const import::ManualMessage&) {
        return import::ManualImportJobOutcome {};
    };
    import::setManualImportJobRunner(runner);

    EXPECT_TRUE(ROZazude::hasReader(database::kTypeXaf3));
    EXPECT_TRUE(ROZazude::hasWriter("10"));
    EXPECT_TRUE(jobs::registeredJob(JobCode::RelationCodeFillIn).has_value());
    EXPECT_TRUE(menuOpener("MIusers"));
    EXPECT_TRUE(InUse<import::ManualImportJobRunnerSlot>::current().runner);
}

// Looks at the same six places as the test before it and expects them all empty. Run by itself it
// only shows that a test starts with nothing registered; it shows the clean-up only when the other
// test ran first in the same process.
TEST(RegistrationsOfATest, StartEmpty)
{
    const ROZazude::Registry& readersAndWriters = InUse<ROZazude::Registry>::current();
    EXPECT_TRUE(readersAndWriters.readers.empty());
    EXPECT_TRUE(readersAndWriters.writers.empty());
    EXPECT_TRUE(InUse<jobs::JobRegistry>::current().jobs.empty());
    EXPECT_TRUE(InUse<MenuOpeners>::current().openers.empty());
    // All the targets are checked, not just sumCols, which the previous test filled.
    for (const auto& [name, filled] : targetSlots(views::resultTargets()))
        EXPECT_FALSE(filled) << "result window target " << name << " is filled";
    EXPECT_FALSE(InUse<import::ManualImportJobRunnerSlot>::current().runner);
}
