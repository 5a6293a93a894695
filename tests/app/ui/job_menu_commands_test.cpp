/*
 * Runs the four job menu commands against services that record instead of act, and checks what
 * each command did, in which order. Each row of the table gives the answers the services return
 * and the log they should produce. For every row, run() builds fresh services, calls one command
 * and hands back the log, which is compared as a whole, so an extra, missing or misplaced step
 * fails as well as a wrong text. No dialog, job or database is involved.
 */
#include "app/ui/job_menu_commands.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "views/ui/result_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;

namespace {

// The order must match the commands array in run(), because the value is used as the index into
// it.
enum class Command { Relation, Vat, Periods, Payroll };

struct Case {
    Command command;
    std::optional<std::string> type; // nothing: the working database cannot be read
    bool yes;
    std::string answer; // of the dialog
    JobOutcome outcome;
    // An empty log means the command did nothing that the services below would notice: no
    // question, message, task or window.
    std::vector<std::string> log;
    // Stands last with a default, so that a row names it just when the cache has to fail.
    bool dropFails = false; // the result cache cannot be dropped
};

// The services capture locals by reference, which holds because the command is called and finished
// before run() returns.
std::vector<std::string> run(const Case& c)
{
    std::vector<std::string> log;
    std::shared_ptr<Dataset> returned;
    JobCommandServices s;
    // Reading the type leaves no trace in the log, so the payroll rows do not show whether the
    // type was asked for.
    s.auditfileType = [&] { return c.type; };
    s.confirm = [&](QWidget*, const QString& question) {
        log.push_back("vraag " + question.toStdString());
        return c.yes;
    };
    s.showMessage = [&](QWidget*, const QString& text) { log.push_back("melding " + text.toStdString()); };
    s.askGrouping = [&](QWidget*, const std::string& choice) {
        log.push_back("keuze " + choice);
        // An empty answer stands for a dialog closed without a choice. The "2.0" row with "" ends
        // after the "keuze" line, with no "taak" line behind it.
        return c.answer;
    };
    s.askPeriodKind = [&](QWidget*) {
        log.push_back("periode");
        return c.answer;
    };
    s.runJob = [&](QWidget*, JobCode code, const std::string& parameter) {
        log.push_back("taak " + std::to_string(jobNumber(code)) + " " + parameter);
        jobs::JobRunOutcome outcome;
        outcome.outcome = c.outcome;
        // The same table goes to the job's output and to returned, so that openResultWindow can
        // compare the two. It is filled for cancelled and failed jobs too, so a window opened
        // after those would show up in the log.
        outcome.output.table = returned = std::make_shared<Dataset>();
        return outcome;
    };
    s.dropCache = [&]() -> Result<bool> {
        log.push_back("cache weg");
        if (c.dropFails)
            return Error::make(ErrorKind::Database, "database is locked");
        return true;
    };
    s.openResultWindow = [&](QWidget*, views::ResultWindowInput input) {
        EXPECT_EQ(input.instruct, "1");
        // Shared pointers compare by address, so an equal copy of the table would fail here.
        EXPECT_EQ(input.table, returned); // the job's own table, not one read back
        log.push_back("venster " + input.windowName);
    };
    const std::function<void(QWidget*, const JobCommandServices&)> commands[]
        = { runRelationCodesCommand, runVatCodesCommand, runPeriodNumbersCommand, runPayrollDetailsCommand };
    // No parent widget is needed, since the services ignore the QWidget they are given.
    commands[static_cast<int>(c.command)](nullptr, s);
    return log;
}

const std::string kRelationQuestion = std::string("vraag ") + kRelationCodesQuestion;
const std::string kVatQuestion = std::string("vraag ") + kVatCodesQuestion;
// The first part is the heading and the other two are the choices; the answers "1" and "2" reach
// the job unchanged, as in "taak 50 2".
const std::string kChoice = "keuze Verrijken op basis van|Op basis TransID|Op basis TransID en docRef";
const std::string kPeriodQuestion = std::string("vraag ") + kPeriodsQuestion;

} // namespace

TEST(JobMenuCommands, ActOnTheTypeTheAnswersAndHowTheJobEnded)
{
    using O = JobOutcome;
    const Case cases[] = {
        // Relation codes: as the VAT codes, another type is told: XAF 4.0 and the
        // empty type of a manual import; silent without a readable type.
        { Command::Relation, std::nullopt, true, "1", O::Done, {} },
        { Command::Relation, "40", true, "1", O::Done,
            { "melding Deze functie is alleen voor XAF 2/3 bestanden bedoeld." } },
        { Command::Relation, "", true, "1", O::Done,
            { "melding Deze functie is alleen voor XAF 2/3 bestanden bedoeld." } },
        { Command::Relation, "3.2", true, "1", O::Done,
            { kRelationQuestion, kChoice, "taak 50 1", "melding Succesvol alle relatiecodes toegevoegd",
                "cache weg" } },
        { Command::Relation, "1.0", true, "2", O::Done,
            { "melding Deze functie werkt niet altijd voor ADF bestanden. U kunt wel verder.", kRelationQuestion,
                kChoice, "taak 50 2", "melding Succesvol alle relatiecodes toegevoegd", "cache weg" } },
        { Command::Relation, "2.0", false, "1", O::Done, { kRelationQuestion } },
        { Command::Relation, "2.0", true, "", O::Done, { kRelationQuestion, kChoice } },
        { Command::Relation, "2.0", true, "1", O::Cancelled, { kRelationQuestion, kChoice, "taak 50 1" } },
        { Command::Relation, "2.0", true, "1", O::Failed, { kRelationQuestion, kChoice, "taak 50 1" } },
        // VAT codes: an unsupported type, an empty Algemeen included, is told.
        { Command::Vat, "40", true, "1", O::Done,
            { "melding Deze functie is alleen voor XAF 2/3 bestanden bedoeld." } },
        { Command::Vat, "", true, "1", O::Done, { "melding Deze functie is alleen voor XAF 2/3 bestanden bedoeld." } },
        { Command::Vat, std::nullopt, true, "1", O::Done, {} },
        { Command::Vat, "3.1", true, "2", O::Done,
            { kVatQuestion, kChoice, "taak 51 2", "melding Succesvol alle BTW-codes toegevoegd", "cache weg" } },
        { Command::Vat, "3.1", true, "2", O::Cancelled, { kVatQuestion, kChoice, "taak 51 2" } },
        // Period numbers: no type gate.
        { Command::Periods, "40", true, "TW", O::Done,
            { kPeriodQuestion, "periode", "taak 52 TW", "melding Succesvol alle periodes aangepast toegevoegd",
                "cache weg" } },
        { Command::Periods, "40", false, "TW", O::Done, { kPeriodQuestion } },
        // A cache that cannot be dropped is told, not passed over.
        { Command::Periods, "40", true, "TW", O::Done,
            { kPeriodQuestion, "periode", "taak 52 TW", "melding Succesvol alle periodes aangepast toegevoegd",
                "cache weg", "melding Fout bij verwijderen cache: database is locked" },
            true },
        { Command::Periods, "40", true, "", O::Done, { kPeriodQuestion, "periode" } },
        { Command::Periods, "40", true, "EM", O::Failed, { kPeriodQuestion, "periode", "taak 52 EM" } },
        // Payroll details: the window only after a done job.
        { Command::Payroll, "", true, "", O::Done, { "taak 70 ", "venster Loondetails per werknemer en periode" } },
        { Command::Payroll, "", true, "", O::Cancelled, { "taak 70 " } },
        { Command::Payroll, "", true, "", O::Failed, { "taak 70 " } },
    };
    int index = 0;
    for (const Case& c : cases) {
        // Adds the zero-based row number to a failure, since the rows carry no names.
        SCOPED_TRACE(index++);
        EXPECT_EQ(run(c), c.log);
    }
}
