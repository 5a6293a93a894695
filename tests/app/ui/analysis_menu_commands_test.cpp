#include "app/ui/analysis_menu_commands.h"
#include "app/ui/main_window.h"
#include "core/dataset.h"
#include "core/dataset_cache.h"
#include "core/shared_state.h"
#include "core/ui/busy_window.h"
#include "support/database_file.h"
#include "support/gui_busy_window.h"
#include "support/temp_dir.h"
#include "views/ui/result_window.h"

#include <QAction>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;
using tallyrin::testing::createDatabaseFile;
using tallyrin::testing::TempDir;

namespace {

// Writes a command as one line of text, so that a recorded call can be compared with a plain
// string. Calls that take a number show it, as in "DSanalyse 60"; the fixed ones, such as
// "DSrgsFS", leave the argument out, so their text says nothing about it.
std::string callText(const AnalysisCommand& command)
{
    const std::string n = std::to_string(command.argument);
    // There is no default label, so a compiler can warn when a new AnalysisCall has no case here.
    // A value that no case handles falls through to "?", which matches no expected text.
    switch (command.call) {
    case AnalysisCall::Analyse:
        return "DSanalyse " + n;
    case AnalysisCall::Basics:
        return "DSbasics " + n;
    case AnalysisCall::Benford:
        // The argument serves as a flag here: 0 gives False as the first word, any other value
        // True, and the second word is fixed. The two Benford items share one window title, so
        // this text is what tells them apart.
        return command.argument ? "DSbenfordLaw True, False" : "DSbenfordLaw False, False";
    case AnalysisCall::RoundAmounts:
        return "DSrondeBedragen " + n;
    case AnalysisCall::RgsRatio:
        return "DSrgsRATIO";
    case AnalysisCall::RgsStatement:
        return "DSrgsFS";
    case AnalysisCall::DayOfWeek:
        return "DSdayoftheweek";
    case AnalysisCall::Holidays:
        return "DSfeestdagen";
    case AnalysisCall::Mapping:
        return "DSanalyseMapping " + n;
    case AnalysisCall::Payroll:
        return "DSanalyseXAS " + n;
    case AnalysisCall::PayrollEmployer:
        return "DSxasInhoudingsplichtige";
    case AnalysisCall::PayrollPremiums:
        return "DSxasPremies";
    case AnalysisCall::CashRegister:
        return "DSanalyseXAA " + n;
    case AnalysisCall::Trips:
        return "DSanalyseXAR " + n;
    }
    return "?";
}

// One row of expectations. The call must be spelled exactly as callText writes it, "False, False"
// included, and the title is compared in full with the name of the opened window.
struct Expected {
    const char* item;
    const char* call;
    const char* title;
};

// Item, analysis call and window title of every plain result-window command.
const Expected kPlainCommands[] = {
    { "MIfinADFverglKOBAmetMUT", "DSanalyse 60", "Vergelijk kolommenbalans met mutaties" },
    { "MIRISKsummary", "DSanalyse 70", "Samenvatting risicoscore" },
    { "MIRISKflagsSUM", "DSanalyse 71", "Samenvatting per flag" },
    { "MIgrootboek", "DSanalyse 1", "Proefsaldi balans" },
    { "MIperiodeBalans", "DSanalyse 7", "Periodebalans" },
    { "MIuitgebreidebalans", "DSanalyse 12", "Uitgebreide proefbalans" },
    { "MImeerjarenbalans", "DSanalyse 10", "Meerjarenbalans" },
    { "MImeerentiteitenBalans", "DSanalyse 11", "Multiple entiteiten balans" },
    { "MIdagboek", "DSanalyse 2", "Dagboek" },
    { "MIgrbvsdagb", "DSanalyse 4", "Grootboek versus Dagboek" },
    { "MIrelaties", "DSanalyse 3", "Relaties" },
    { "MIrelatiesdetails", "DSanalyse 14", "Relatiesdetails" },
    { "MIboekingenNOTzero", "DSanalyse 18", "Boekingen niet in evenwicht" },
    { "MIboekingenDOUBLE", "DSanalyse 19", "(Mogelijke) dubbele boekingen" },
    { "MIstatistiek", "DSanalyse 17", "Statistiek" },
    { "MIsubADMoverzicht", "DSanalyse 52", "Subadministratie overzicht" },
    { "MIperioden", "DSbasics 6", "Perioden" },
    { "MIBTWcodes", "DSbasics 7", "BTW codes" },
    { "MIprojecten", "DSbasics 1", "Projecten" },
    { "MIproducts", "DSbasics 2", "Producten" },
    { "MIcostIDs", "DSbasics 3", "Kostendragers" },
    { "MIsourceID", "DSbasics 4", "Bronnen" },
    { "MIusers", "DSbasics 5", "Gebruikers" },
    { "MIrgsBALRES", "DSrgsFS", "RGS Balans en resultatenrekening" },
    { "MIratioRGS", "DSrgsRATIO", "Ratioanalyse per periode" },
    { "MIkasverloop", "DSanalyse 30", "Verloop kas per eind periode" },
    { "MIverloopBank", "DSanalyse 31", "Verloop banken per eind periode" },
    { "MIbenford", "DSbenfordLaw False, False", "Benfords Law - basis" },
    { "MIbenforddagb", "DSbenfordLaw True, False", "Benfords Law - basis" },
    { "MIdayofweek", "DSdayoftheweek", "Transacties per weekdag" },
    { "MIfeestdagen", "DSfeestdagen", "Transacties per feestdag" },
    { "MIdoubleBankAcc", "DSanalyse 15", "Dubbele bankrekeningnummers" },
    { "MIrondebedragen", "DSrondeBedragen 1000", "Ronde bedragen" },
    { "MIxasInhoudingsplichtige", "DSxasInhoudingsplichtige", "Inhoudingsplichtige details" },
    { "MIxasWerknemersDetails", "DSanalyseXAS 6", "Werknemers details" },
    { "MIxasAUTOoverzicht", "DSanalyseXAS 9", "Auto overzicht" },
    { "MIxasLoonstaat", "DSanalyseXAS 1", "Loonstaat" },
    { "MIXASlooncomponenten", "DSanalyseXAS 4", "Looncomponenten" },
    { "MIxasPremiedruk", "DSxasPremies", "Premiedruk" },
    { "MIxasSVdagen", "DSanalyseXAS 7", "SV dagen" },
    { "MIxasNettoLoonperPeriode", "DSanalyseXAS 2", "Nettoloon per periode" },
    { "MIxasNettoLoonPerMedewerker", "DSanalyseXAS 21", "Nettoloon per werknemer" },
    { "MIxasNettoLoonDetails", "DSanalyseXAS 29", "Nettoloon details" },
    { "MixaaTranRegels", "DSanalyseXAA 10", "Transactieregels" },
    { "MixaaMedewerkers", "DSanalyseXAA 1", "POS werknemers" },
    { "MixaaLocaties", "DSanalyseXAA 3", "Locaties" },
    { "MixaaKassaregisters", "DSanalyseXAA 2", "Kassaregisters" },
    { "MixaaArtikelen", "DSanalyseXAA 4", "Artikelen" },
    { "MixaaRelaties", "DSanalyseXAA 5", "Relaties" },
    { "MixaaPerUur", "DSanalyseXAA 20", "Transacties per uur" },
    { "MIxarBestuurders", "DSanalyseXAR 1", "Bestuurders overzicht" },
    { "MIxarVoertuigenOverzicht", "DSanalyseXAR 2", "Voertuigen overzicht" },
    { "MIxarRittenOverzicht", "DSanalyseXAR 3", "Ritten overzicht" },
};

// The text in the single cell marks where a table came from: "berekend 1" from the analysis, "job
// 90" from a job, "bewaard" from the cache, "oud" for one that was already shared.
std::shared_ptr<Dataset> oneCellTable(const std::string& text)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("Kolom", Dataset::Text);
    table->appendRow({ std::string_view(text) });
    return table;
}

// Rows and columns count from 1. A null table and a table without rows both give "<leeg>", so a
// failed cache load can be compared like any other text.
std::string firstCell(const std::shared_ptr<const Dataset>& table)
{
    return table && table->rowcount() > 0 ? table->GetCell(1, 1) : std::string("<leeg>");
}

// A recording engine and opener around the program's cache on a temporary
// working database.
class AnalysisCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The commands find their working database through this static folder, while the tests
        // look in database(); both must point at the same data.sqlite, or the cache checks would
        // look at another file.
        DECLenFUNCTIES::fappDATA = m_dir.path();
        createDatabaseFile((m_dir.path() / "data.sqlite").string(), { "CREATE TABLE Generiek (veld TEXT, info TEXT)" });
        DeclaratiesADF::clearEntityYearFilter();
        // A fresh empty table, so that nothing shared by an earlier test can pass for a result of
        // this one.
        DeclaratiesADF::Dshare.set(std::make_shared<Dataset>());
    }
    void TearDown() override
    {
        DeclaratiesADF::clearEntityYearFilter();
        // Cleared while m_dir still exists, so no later code is left with the path of a removed
        // folder.
        DECLenFUNCTIES::fappDATA.clear();
    }

    // Starts from the program's own services and replaces those that would compute, ask, open a
    // window or run a job. The lambdas hold the fixture's pointer and read its members when they
    // are called, so a test may change m_answer or m_jobOutcome after the services were made.
    AnalysisCommandServices services()
    {
        AnalysisCommandServices s = defaultAnalysisCommandServices();
        s.analyse = [this](const AnalysisCommand& command, const std::string& answer, JobContext&) -> AnalysisResult {
            // The answer is added in brackets only when there is one: "03" gives "DSanalyse 61
            // [03]", an empty answer just "DSanalyse 61". The call is recorded before the failure
            // check, so a failed analysis counts as a call too.
            m_calls.push_back(callText(command) + (answer.empty() ? "" : " [" + answer + "]"));
            if (!m_analysisWorks)
                return Error::make(ErrorKind::Database, "geen tabel");
            AnalysisOutput out;
            // Numbered by the calls so far, this one included, so the first run after
            // m_calls.clear() yields "berekend 1". A table that shows another number came from
            // another run.
            out.table = oneCellTable("berekend " + std::to_string(m_calls.size()));
            out.sExtraInfo = m_explanation;
            return out;
        };
        // Any question gets the same m_answer; which choice the command asked for is not recorded.
        s.ask = [this](QWidget*, CommandChoice) { return m_answer; };
        s.openResultWindow = [this](QWidget*, views::ResultWindowInput input) {
            // The window and the shared table must be one and the same object, so a command has to
            // share its table before it opens the window. This is checked at every opening, in all
            // tests that use this opener.
            EXPECT_EQ(input.table, DeclaratiesADF::Dshare.get());
            m_windows.push_back(input.instruct + "|" + input.windowName + "|" + firstCell(input.table));
            m_explanations.push_back(input.extraInfo);
        };
        s.activeSearchTerms = [this]() -> Result<std::vector<std::string>> { return m_terms; };
        s.runJob = [this](QWidget*, JobCode code) {
            // Jobs go in the same list as analysis calls, so an empty m_calls means that neither
            // ran.
            m_calls.push_back("job " + std::to_string(jobNumber(code)));
            jobs::JobRunOutcome outcome;
            outcome.outcome = m_jobOutcome;
            // A done job's table comes back in the outcome; the shared table
            // holds another, which a command reading it back would show.
            if (m_jobOutcome == JobOutcome::Done)
                outcome.output.table = oneCellTable("job " + std::to_string(jobNumber(code)));
            // Done for every outcome. A command that showed this table instead of the one in the
            // outcome would be recorded with "<leeg>" rather than "job 90".
            DeclaratiesADF::Dshare.set(std::make_shared<Dataset>());
            return outcome;
        };
        s.showMessage = [this](QWidget*, const QString& text) { m_messages.push_back(text.toStdString()); };
        return s;
    }

    std::filesystem::path database() const { return m_dir.path() / "data.sqlite"; }

    TempDir m_dir;
    std::vector<std::string> m_calls;
    // One text per opened window: instruct, window name and first cell, joined by "|", as in
    // "1|Dagboek|berekend 1".
    std::vector<std::string> m_windows;
    std::vector<std::string> m_explanations;
    std::vector<std::string> m_messages;
    std::string m_answer;
    // Handed out with each computed table as sExtraInfo. When it is not empty the result carries a
    // warning, which decides whether an RGS statement may be stored.
    std::string m_explanation;
    bool m_analysisWorks = true;
    // The terms a stored summary belongs to; changing them makes that summary unfit to serve.
    std::vector<std::string> m_terms = { "kas", "contant" };
    JobOutcome m_jobOutcome = JobOutcome::Done;
};

} // namespace

TEST_F(AnalysisCommandsTest, EveryPlainItemRunsItsCallAndOpensItsTitleFromTheMainWindow)
{
    MainWindowServices windowServices;
    // The services are made through a function, so the menu commands get the recording ones
    // instead of the program's own. The commands must be added before the window takes
    // windowServices over by move.
    addAnalysisMenuCommands(windowServices.menuCommands, [this] { return services(); });
    MainWindow window(std::move(windowServices));
    // The cached ones compute here: their first run has nothing stored.
    for (const Expected& row : kPlainCommands) {
        SCOPED_TRACE(row.item);
        // Without this the second row would show "berekend 2" and carry the first row's call
        // along.
        m_calls.clear();
        m_windows.clear();
        window.menuItem(row.item)->trigger();
        EXPECT_EQ(m_calls, std::vector<std::string> { row.call });
        // An ASSERT, because the next line reads element 0, which does not exist when no window
        // opened.
        ASSERT_EQ(m_windows.size(), 1u);
        EXPECT_EQ(m_windows[0], std::string("1|") + row.title + "|berekend 1");
    }
    // Together with the commands that ask first, that is the whole table.
    EXPECT_EQ(std::size(kPlainCommands) + 6, analysisCommands().size());
}

// Each case sets the answer, runs one command and compares calls and windows. An empty answer does
// not mean the same everywhere: the opening balance still runs, without brackets in its text,
// while MIsubADMdetails neither computes nor opens anything. For the subadministration the part
// before "|" also ends up in the title, so "CU|all" gives "Subadministratie (saldo) - CU".
TEST_F(AnalysisCommandsTest, CommandsThatAskFirstUseTheAnswer)
{
    struct Case {
        const char* item;
        std::string answer;
        std::vector<std::string> calls;
        std::vector<std::string> windows;
    };
    const Case cases[] = {
        { "MIfinADFvergAANSbeginbalans", "03", { "DSanalyse 61 [03]" },
            { "1|Vergelijk kolommenbalans met beginbalans|berekend 1" } },
        { "MIfinADFvergAANSbeginbalans", "", { "DSanalyse 61" },
            { "1|Vergelijk kolommenbalans met beginbalans|berekend 1" } },
        { "MIfinADFverglMapping", "2", { "DSanalyseMapping 1 [2]" }, { "1|Mappingsoverzicht|berekend 1" } },
        { "MImappingPerEntiteit", "4", { "DSanalyseMapping 2 [4]" },
            { "1|Mappingsoverzicht per entiteit|berekend 1" } },
        { "MImappingDGB", "", { "DSanalyseMapping 3" }, { "1|Mappingsoverzicht versus dagboek|berekend 1" } },
        { "MIsubADMdebsaldo", "CU|all", { "DSanalyse 50 [CU|all]" }, { "1|Subadministratie (saldo) - CU|berekend 1" } },
        { "MIsubADMdetails", "SU|bb", { "DSanalyse 51 [SU|bb]" }, { "1|Subadministratie (details) - SU|berekend 1" } },
        { "MIsubADMdetails", "", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " '" + c.answer + "'");
        m_calls.clear();
        m_windows.clear();
        m_answer = c.answer;
        // Run without a main window, so the parent is null. The item must be in the command table,
        // as the found pointer is used at once.
        runAnalysisCommand(nullptr, *findAnalysisCommand(c.item), services());
        EXPECT_EQ(m_calls, c.calls);
        EXPECT_EQ(m_windows, c.windows);
    }
    // The mapping level is read as a whole number.
    ADFanalyse engine;
    engine.fDatabase = database();
    // A fraction is cut off, not rounded, so "2.9" gives 2; an empty answer and one that is no
    // number both give 0. The result of the call is dropped because only the level left on the
    // engine matters here.
    for (const auto& [answer, level] :
        std::vector<std::pair<std::string, std::int64_t>> { { "3", 3 }, { "", 0 }, { "2.9", 2 }, { "x", 0 } }) {
        (void)runAnalysisCall(engine, *findAnalysisCommand("MIfinADFverglMapping"), answer);
        EXPECT_EQ(engine.iMappingLevel, level) << answer;
    }
}

TEST_F(AnalysisCommandsTest, AFailedAnalysisIsShownAndOpensNoWindow)
{
    m_analysisWorks = false;
    // An older table is already shared, so a command that went on after the failure would have
    // something to show, and m_windows would not stay empty.
    DeclaratiesADF::Dshare.set(oneCellTable("oud"));
    runAnalysisCommand(nullptr, *findAnalysisCommand("MIgrootboek"), services());
    EXPECT_TRUE(m_windows.empty());
    // The message names the window title, not the menu item, and ends with the text of the
    // engine's error.
    EXPECT_EQ(m_messages, std::vector<std::string> { "Fout bij \"Proefsaldi balans\". Fout : geen tabel" });
    // "PSB" is the code under which the trial balance is stored; a failed run must not leave an
    // entry there.
    EXPECT_FALSE(DatasetCACHE::exists(database(), "PSB"));
}

// The cache as a truth table: what is stored × the filter × how the run ends.
TEST_F(AnalysisCommandsTest, TheCacheServesAndKeepsOnlyCompleteUnfilteredTables)
{
    // Unreadable means that the row exists but its JSON cannot be read. NothingTicked means that
    // filter options exist with none of them switched on, which still counts as a filter.
    enum class Entry { None, Stored, Unreadable };
    enum class Filter { None, Entity, Year, NothingTicked };
    const AnalysisCommand& trialBalance = *findAnalysisCommand("MIgrootboek");
    // 3 entries × 4 filters × 2 endings make 24 runs, each with its own database state. Only the
    // two with a stored entry and no filter are served from the cache, and there it makes no
    // difference whether the analysis would work.
    for (const Entry entry : { Entry::None, Entry::Stored, Entry::Unreadable }) {
        for (const Filter filter : { Filter::None, Filter::Entity, Filter::Year, Filter::NothingTicked }) {
            for (const bool works : { true, false }) {
                SCOPED_TRACE(
                    ::testing::Message() << "entry " << int(entry) << " filter " << int(filter) << " works " << works);
                (void)DatasetCACHE::drop(database());
                // Each round begins without the cache, as the round before may have stored a table
                // that would falsify the None entry.
                if (entry != Entry::None) {
                    ASSERT_TRUE(DatasetCACHE::save(database(), *oneCellTable("bewaard"), "PSB"));
                }
                // The entry is saved first and then spoiled in the existing file, because the
                // UPDATE needs a row to change.
                if (entry == Entry::Unreadable)
                    createDatabaseFile(database().string(), { "UPDATE DatasetCacheJSON SET jsonData = '{kapot'" });
                // The filter outlives a round, so it is cleared before the one for this round is
                // set.
                DeclaratiesADF::clearEntityYearFilter();
                if (filter == Filter::Entity)
                    DeclaratiesADF::setEntityYearFilter({ { "123" }, {} });
                if (filter == Filter::Year)
                    DeclaratiesADF::setEntityYearFilter({ {}, { "2023" } });
                // Set directly on the option list: both years are present and unticked, a state
                // that differs from an empty list.
                if (filter == Filter::NothingTicked)
                    DECLenFUNCTIES::sFILTERoptionsYEAR = { { false, "2023", "" }, { false, "2024", "" } };
                m_analysisWorks = works;
                m_calls.clear();
                m_windows.clear();

                runAnalysisCommand(nullptr, trialBalance, services());

                // An unreadable entry is not served; the command computes as if nothing were
                // stored.
                const bool served = entry == Entry::Stored && filter == Filter::None;
                EXPECT_EQ(m_calls.size(), served ? 0u : 1u);
                const std::string shown = served ? "bewaard" : works ? "berekend 1" : "";
                EXPECT_EQ(m_windows,
                    shown.empty() ? std::vector<std::string> {}
                                  : std::vector<std::string> { "1|Proefsaldi balans|" + shown });
                // The order of the conditions matters. A served entry stays as it was; an
                // unfiltered run that works stores its table, also over an unreadable entry;
                // otherwise an older readable entry survives. With a stored entry, a year filter
                // and a working run, the window shows "berekend 1" while the cache still holds
                // "bewaard". An unreadable entry that is not replaced loads as "<leeg>".
                const std::string kept = served       ? "bewaard"
                    : filter == Filter::None && works ? "berekend 1"
                    : entry == Entry::Stored          ? "bewaard"
                                                      : "<leeg>";
                EXPECT_EQ(firstCell(DatasetCACHE::load(database(), "PSB")), kept);
            }
        }
    }
}

// The same command runs twice without a filter, first with the warning and then without it. The
// difference in what is stored can therefore come only from the explanation text.
TEST_F(AnalysisCommandsTest, AnRgsStatementWithItsWarningIsShownButNotKept)
{
    m_explanation = "Er zijn grootboekrekeningen zonder RGS-code! De uitkomst kan dus onbetrouwbaar zijn!";
    runAnalysisCommand(nullptr, *findAnalysisCommand("MIrgsBALRES"), services());
    EXPECT_EQ(m_windows.size(), 1u);
    // The warning must reach the window unchanged, since the user sees the doubtful table all the
    // same.
    EXPECT_EQ(m_explanations, std::vector<std::string> { m_explanation });
    EXPECT_FALSE(DatasetCACHE::exists(database(), "RGSFS"));
    m_explanation.clear();
    runAnalysisCommand(nullptr, *findAnalysisCommand("MIrgsBALRES"), services());
    EXPECT_TRUE(DatasetCACHE::exists(database(), "RGSFS"));
}

// Part one runs the summary for each way a job can end, with an empty cache every time. Part two
// repeats it with a stored table, first with the same terms and then with others. Part three shows
// that the details skip the cache altogether.
TEST_F(AnalysisCommandsTest, SearchTermSummaryKeepsOnlyADoneJobAndServesItForTheSameTerms)
{
    struct Case {
        JobOutcome outcome;
        bool filtered;
        std::vector<std::string> windows;
        bool kept;
    };
    const Case cases[] = {
        { JobOutcome::Done, false, { "1|Zoekterm analyse samenvatting|job 90" }, true },
        { JobOutcome::Done, true, { "1|Zoekterm analyse samenvatting|job 90" }, false },
        { JobOutcome::Failed, false, {}, false },
        { JobOutcome::Cancelled, false, {}, false },
    };
    for (const Case& c : cases) {
        // The outcome's value times ten plus 1 for a filtered case, so each row has its own number
        // in a failure message.
        SCOPED_TRACE(int(c.outcome) * 10 + c.filtered);
        (void)DatasetCACHE::drop(database());
        DeclaratiesADF::clearEntityYearFilter();
        if (c.filtered)
            DeclaratiesADF::setEntityYearFilter({ {}, { "2023" } });
        m_jobOutcome = c.outcome;
        m_windows.clear();
        runSearchTermSummary(nullptr, services());
        EXPECT_EQ(m_windows, c.windows);
        EXPECT_EQ(DatasetCACHE::exists(database(), "ZOEKT"), c.kept);
    }

    // Stored for "kas, contant": served again without a job while the terms stay.
    (void)DatasetCACHE::drop(database());
    DeclaratiesADF::clearEntityYearFilter();
    m_jobOutcome = JobOutcome::Done;
    runSearchTermSummary(nullptr, services());
    // Drops the "job 90" of the run that filled the cache; what is recorded from here on belongs
    // to the second run.
    m_calls.clear();
    runSearchTermSummary(nullptr, services());
    EXPECT_TRUE(m_calls.empty());
    // Other active terms: the job runs again.
    m_terms = { "kas" };
    runSearchTermSummary(nullptr, services());
    EXPECT_EQ(m_calls, std::vector<std::string> { "job 90" });

    // The details run their job every time and keep nothing.
    m_calls.clear();
    m_windows.clear();
    runSearchTermDetails(nullptr, services());
    runSearchTermDetails(nullptr, services());
    EXPECT_EQ(m_calls, (std::vector<std::string> { "job 91", "job 91" }));
    EXPECT_EQ(m_windows.size(), 2u);
    // The count must stay at the 2 windows opened above; a cancelled job adds none.
    m_jobOutcome = JobOutcome::Cancelled;
    runSearchTermDetails(nullptr, services());
    EXPECT_EQ(m_windows.size(), 2u);
}

// The analysis runs on a worker behind the busy window: the main window goes on
// painting, "Annuleren" stops the analysis, and a cancelled analysis opens no
// window, says nothing and keeps nothing.
TEST_F(AnalysisCommandsTest, ALongAnalysisRunsOnAThreadWhileTheMainWindowPaintsAndCancelStopsIt)
{
    const auto gui = std::this_thread::get_id();
    std::atomic<bool> sawCancel = false;
    // A plain variable is enough: the worker writes it, and the test reads it only after trigger()
    // has returned and the run has ended.
    std::thread::id ranOn;
    MainWindowServices windowServices;
    addAnalysisMenuCommands(windowServices.menuCommands, [&] {
        AnalysisCommandServices s = services();
        s.analyse = [&](const AnalysisCommand& command, const std::string&, JobContext& job) -> AnalysisResult {
            ranOn = std::this_thread::get_id();
            m_calls.push_back(callText(command));
            // The loop ends as soon as the cancel arrives. Without one it stops after 4000 × 5 ms,
            // about 20 seconds, so a broken cancel gives a failed test instead of one that hangs.
            for (int i = 0; i < 4000 && !job.cancelRequested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawCancel = job.cancelRequested();
            return sawCancel ? AnalysisResult(Error::cancelled()) : AnalysisResult(AnalysisOutput {});
        };
        return s;
    });
    MainWindow window(std::move(windowServices));
    window.show();
    bool painted = false;
    bool waitCursor = false;
    // Must be in place before the trigger, which does not return until the analysis has ended. The
    // cursor and the painting are looked at before the click, because the click ends the state
    // they are about.
    tallyrin::testing::WhenBusyWindowShows watch([&](WindowBusy& busy) {
        waitCursor = window.cursor().shape() == Qt::WaitCursor;
        painted = tallyrin::testing::paintsWhileBusy(window);
        busy.PBannuleren()->click();
    });
    window.menuItem("MIgrootboek")->trigger();

    // If the busy window never showed, painted and waitCursor were never set and the checks below
    // would say nothing.
    ASSERT_TRUE(watch.acted());
    EXPECT_NE(ranOn, gui);
    EXPECT_TRUE(painted);
    EXPECT_TRUE(waitCursor);
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(m_calls, std::vector<std::string> { "DSanalyse 1" });
    EXPECT_TRUE(m_windows.empty());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(DatasetCACHE::exists(database(), "PSB"));
    // The wait cursor must also go away after a cancel, not only after a finished analysis.
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}
