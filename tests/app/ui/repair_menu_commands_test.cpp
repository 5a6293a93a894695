/*
 * Runs the repair, merge, zero-accounts, country-names and drop-cache menu commands without a
 * window and compares the order and wording of what they do with a table of expected logs. A
 * Recorder hands each command a set of services that answer from its fields and write their calls
 * to one shared log. A table row first adjusts the fields, then runs one command, and then the
 * whole log is compared, so a missing, extra or swapped step fails the row. The last lines check
 * that repairs and merge stay silent when the database file is not there.
 */
#include "app/ui/repair_menu_commands.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;
using database::Repair;
using tallyrin::testing::TempDir;

namespace {

// The defaults describe a run in which everything goes well: the question gets a yes, the choice
// is "1", nothing is refused and nothing fails. A table row therefore sets only the fields in
// which it differs.
struct Recorder {
    std::vector<std::string> log;
    bool yes = true;
    std::string answer = "1";
    // Without a value the repair may go on. With one, the command is expected to show that text
    // and to ask and repair nothing.
    std::optional<std::string> refusal;
    bool fails = false;
    bool compactionFails = false; // after the commit
    bool hadCache = true;

    // The callbacks hold this Recorder by address and read its fields when they are called, not
    // when they are made. It must therefore stay alive and in place for as long as the returned
    // services are used.
    RepairCommandServices services(const std::filesystem::path& database)
    {
        RepairCommandServices s;
        s.database = database;
        s.confirm = [this](QWidget*, const QString& q) {
            // Only the first 20 characters of a question are logged, so "Hiermee worden voorl"
            // stands for a longer text, and a rewording after that point does not fail a row.
            log.push_back("vraag " + q.left(20).toStdString());
            return yes;
        };
        s.showMessage = [this](QWidget*, const QString& text) { log.push_back("melding " + text.toStdString()); };
        s.askChoice = [this](QWidget*, const std::string& choice) {
            log.push_back("keuze " + choice);
            return answer;
        };
        // This service writes nothing to the log, so an empty log does not show whether it was
        // asked.
        s.refusal = [this](Repair) -> Result<std::optional<std::string>> { return refusal; };
        // Shared by the repairs and the deletion of zero accounts. The compaction failure is
        // tested first and wins over an ordinary failure. Its field and code set it apart: the
        // command is expected to report success and add a note, where a plain error gives "Fout
        // bij updaten".
        auto outcome = [this]() -> Status {
            if (compactionFails) {
                Error e = Error::make(ErrorKind::Database, "interrupted");
                e.field = "VACUUM";
                e.code = 9; // SQLITE_INTERRUPT
                return e;
            }
            return fails ? Status(Error::make(ErrorKind::Database, "UNIQUE constraint failed")) : Status::success();
        };
        s.repair = [this, outcome](Repair repair) {
            log.push_back("herstel " + std::string(database::repairText(repair).item));
            return outcome();
        };
        s.merge = [this]() -> Result<database::MergeOutcome> {
            log.push_back("samenvoegen");
            if (fails)
                return Error::make(ErrorKind::Invalid, "tabel Algemeen is leeg");
            // These values do not come back in the message that the merge row expects.
            return database::MergeOutcome { "A", "2023" };
        };
        // Logs in words which scope was asked for: the rows expect answer "1" to arrive as false
        // ("alles") and answer "2" as true ("beginbalans").
        s.deleteZeroAccounts = [this, outcome](bool openingBalanceOnly) {
            log.push_back(openingBalanceOnly ? "nulrekeningen beginbalans" : "nulrekeningen alles");
            return outcome();
        };
        // Leaves no log line of its own; the count of 12 shows up only in the message "12 records
        // geupdate".
        s.countriesToIso = [this]() -> Result<std::int64_t> {
            if (fails)
                return Error::make(ErrorKind::Io, "countryalias.sqlite ontbreekt");
            return std::int64_t(12);
        };
        // The result says whether there was a cache. On false the command is expected to show no
        // message, so "cache weg" is then the only line.
        s.dropCache = [this] {
            log.push_back("cache weg");
            return hadCache;
        };
        s.refreshMainWindow = [this](QWidget*) { log.push_back("banner"); };
        return s;
    }
};

} // namespace

TEST(RepairMenuCommands, ActOnRefusalAnswerAndOutcome)
{
    TempDir dir;
    const auto database = dir.path() / "data.sqlite";
    // The services never open this file, so its content does not matter. It has to exist because
    // repairs and merge do nothing without it, as the end of this test checks.
    std::ofstream(database) << "x";
    struct Case {
        std::string name;
        std::function<void(Recorder&)> setUp;
        std::function<void(const RepairCommandServices&)> run;
        std::vector<std::string> log;
    };
    // Makes the run step for one repair; the repair is captured by value because the inner
    // function is called later, from the loop.
    const auto repair
        = [](Repair r) { return [r](const RepairCommandServices& s) { runRepairCommand(nullptr, r, s); }; };
    // Order matters in these logs. A merge refreshes the banner before it tells of success, and
    // the zero accounts drop the cache after their message; when either fails, that extra step is
    // left out.
    const Case cases[] = {
        { "repair", [](Recorder&) {}, repair(Repair::LeadingZeros),
            { "vraag Hiermee worden voorl", "herstel MIvoorloopnullen",
                "melding Succesvol voorloopnullen verwijderd" } },
        { "refused", [](Recorder& r) { r.refusal = "Deze functie is alleen voor ADF bestanden bedoeld."; },
            repair(Repair::AmountsFromCents), { "melding Deze functie is alleen voor ADF bestanden bedoeld." } },
        { "no", [](Recorder& r) { r.yes = false; }, repair(Repair::SwapDates), { "vraag Hiermee wordt trDt e" } },
        { "failed", [](Recorder& r) { r.fails = true; }, repair(Repair::SwapDates),
            { "vraag Hiermee wordt trDt e", "herstel MItranWisseldatums",
                "melding Fout bij updaten: UNIQUE constraint failed" } },
        { "bsn", [](Recorder&) {}, repair(Repair::RemoveBsn),
            { "vraag Hiermee worden BSN n", "herstel MIxasREMOVEbsn",
                std::string("melding Succesvol BSN nummers verwijderd\n") + kBsnCopiesNote } },
        { "bsn, compaction failed after the commit", [](Recorder& r) { r.compactionFails = true; },
            repair(Repair::RemoveBsn),
            { "vraag Hiermee worden BSN n", "herstel MIxasREMOVEbsn",
                std::string("melding Succesvol BSN nummers verwijderd\n") + kBsnCopiesNote
                    + "\nDe wijzigingen zijn opgeslagen, maar de database kon niet worden gecomprimeerd: "
                      "de bewerking is onderbroken (SQLite: interrupted)" } },
        { "merge", [](Recorder&) {}, [](const RepairCommandServices& s) { runMergeCommand(nullptr, s); },
            { "vraag Hiermee worden audit", "samenvoegen", "banner", "melding Succesvol auditfiles samengevoegd" } },
        { "merge refused", [](Recorder& r) { r.fails = true; },
            [](const RepairCommandServices& s) { runMergeCommand(nullptr, s); },
            { "vraag Hiermee worden audit", "samenvoegen", "melding Fout bij samenvoegen: tabel Algemeen is leeg" } },
        { "zero accounts all", [](Recorder&) {},
            [](const RepairCommandServices& s) { runZeroAccountsCommand(nullptr, s); },
            { "vraag Hiermee worden groot", std::string("keuze ") + kZeroAccountsChoice, "nulrekeningen alles",
                "melding Succesvol overbodige grootboekrekeningnummers verwijderd", "cache weg" } },
        { "zero accounts failed",
            [](Recorder& r) {
                // One row covers both the failure and the narrower scope, and shows that the cache
                // is kept when the deletion fails.
                r.fails = true;
                r.answer = "2";
            },
            [](const RepairCommandServices& s) { runZeroAccountsCommand(nullptr, s); },
            { "vraag Hiermee worden groot", std::string("keuze ") + kZeroAccountsChoice, "nulrekeningen beginbalans",
                "melding Fout bij updaten: UNIQUE constraint failed" } },
        { "zero accounts closed", [](Recorder& r) { r.answer = ""; },
            [](const RepairCommandServices& s) { runZeroAccountsCommand(nullptr, s); },
            { "vraag Hiermee worden groot", std::string("keuze ") + kZeroAccountsChoice } },
        { "countries", [](Recorder&) {}, [](const RepairCommandServices& s) { runCountryNamesCommand(nullptr, s); },
            { "melding 12 records geupdate" } },
        { "countries failed", [](Recorder& r) { r.fails = true; },
            [](const RepairCommandServices& s) { runCountryNamesCommand(nullptr, s); },
            { "melding Fout bij updaten: countryalias.sqlite ontbreekt" } },
        { "cache", [](Recorder&) {}, [](const RepairCommandServices& s) { runDropCacheCommand(nullptr, s); },
            { "cache weg", "melding Cache verwijderd!" } },
        { "no cache", [](Recorder& r) { r.hadCache = false; },
            [](const RepairCommandServices& s) { runDropCacheCommand(nullptr, s); }, { "cache weg" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Recorder for each row starts with an empty log and the default answers, so no row
        // depends on the one before it.
        Recorder recorder;
        c.setUp(recorder);
        c.run(recorder.services(database));
        EXPECT_EQ(recorder.log, c.log);
    }
    // Without a working database the repairs and the merge ask nothing.
    Recorder recorder;
    // This file is never made in the temporary folder. Both commands share one Recorder, so the
    // single check on the empty log covers them together.
    runRepairCommand(nullptr, Repair::LeadingZeros, recorder.services(dir.path() / "weg.sqlite"));
    runMergeCommand(nullptr, recorder.services(dir.path() / "weg.sqlite"));
    EXPECT_TRUE(recorder.log.empty());
}
