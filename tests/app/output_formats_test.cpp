/*
 * Compares what is offered for saving and shown as progress with expected values per format code.
 * The first loop goes from a code to its button and save choice, then from the button back to the
 * code. The middle part checks the button order and the consistency of the format table itself.
 * The last loop passes progress values through progressView and checks the phase text.
 */
#include "app/main_window_settings.h"
#include "app/save_flow.h"
#include "core/output_formats.h"
#include "import/status_display.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace tallyrin;

namespace {

// The save flow, the main window's export buttons and the status display all
// answer from the one table of output formats.
TEST(OutputFormatsTest, SaveFlowButtonsAndStatusRowsComeFromTheTable)
{
    const struct {
        const char* code;
        bool ods;
        const char* button;
        const char* filter; // empty: no dialog texts; nullptr: no choice at all
        const char* name;
    } cases[] = {
        { "10", false, "RB1adf", "auditfiles (*.adf)", "output.ADF" },
        { "20", false, "RBxaf2", "auditfiles (*.xaf)", "output.XAF" },
        { "31", false, "RBxaf31", "auditfiles (*.xaf)", "output.XAF" },
        { "32", false, "RBxaf32", "auditfiles (*.xaf)", "output.XAF" },
        { "40", false, "RBxaf40", "auditfiles (*.xaf)", "output.XAF" },
        { "95", false, "RBods", "XLSX/Excel (*.xlsx)", "output.XLSX" },
        { "95", true, "RBods", "ODS (*.ods)", "output.ODS" },
        { "97", false, "RBcsv", "CSV/TEXT (*.csv)", "output.CSV" },
        { "99", false, "RBdatabase", " (*.)", "output." },
        { "96", false, "", nullptr, nullptr },
        { "98", false, "", nullptr, nullptr },
        { "33", false, "", nullptr, nullptr },
    };
    for (const auto& c : cases) {
        // Code 95 occurs twice, so the suffix tells its two rows apart in a failure message.
        SCOPED_TRACE(std::string(c.code) + (c.ods ? " ods" : ""));
        EXPECT_EQ(app::exportButtonForCode(c.code), c.button);
        const auto choice = app::outputChoice(c.code, c.ods);
        // Has to be an ASSERT, since the lines below dereference the choice and use the row's
        // filter and name, which are null when no choice is expected.
        ASSERT_EQ(choice.has_value(), c.filter != nullptr);
        if (!choice)
            continue;
        EXPECT_EQ(choice->code, c.code);
        EXPECT_EQ(app::dialogFilter(*choice), c.filter);
        EXPECT_EQ("output." + choice->namePart, c.name);
        // Both rows for 95 share RBods, so the button leads back to the code alone and says
        // nothing about XLSX or ODS.
        EXPECT_EQ(app::exportCodeForButton(c.button), c.code);
    }

    std::vector<std::string> buttons;
    // Order counts in this comparison, and RBods is expected once although it serves two file
    // types.
    for (const app::ExportChoice& choice : app::exportChoices())
        buttons.emplace_back(choice.button);
    EXPECT_EQ(buttons,
        (std::vector<std::string> {
            "RB1adf", "RBxaf2", "RBxaf31", "RBxaf32", "RBxaf40", "RBods", "RBcsv", "RBdatabase" }));

    std::set<std::string_view> codes;
    for (const OutputFormat& format : outputFormats()) {
        EXPECT_TRUE(codes.insert(format.code).second) << format.code;
        // Compares addresses, so the lookup must return the table's own entry; looping by value
        // would break this check.
        EXPECT_EQ(findOutputFormat(format.code), &format);
        // Every export that runs as a job shows its phases and needs the financial family.
        EXPECT_EQ(format.runsAsJob, !format.phases.empty()) << format.code;
        EXPECT_EQ(format.runsAsJob, format.family == "FIN") << format.code;
    }

    // The same status word depends on the code: BASIC has a text for 31 but none for 10 or 40.
    // Code 96 has phases even though the save flow offers no choice for it.
    const struct {
        const char* code;
        const char* status;
        const char* phase; // nullptr: the word is not one of the code's phases
    } rows[] = {
        { "31", "BASIC", "Basicstabel aanmaken" },
        { "32", "TRAN", "Transactieregels wegschrijven" },
        { "10", "BASIC", nullptr },
        { "40", "BASIC", nullptr },
        { "40", "GROOT", "Grootboek aanmaken" },
        { "10", "RELA", "Relatietabel aanmaken" },
        { "97", "SQL", "Gegevens voorbereiden database" },
        { "96", "TRAN", "Transactieregels wegschrijven" },
        { "99", "TRAN", nullptr },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.code) + " " + r.status);
        const import::StatusView view = import::progressView({ "WRITE", r.code, r.status, 3, 4, 1, 1 });
        // Stops the test on a mismatch, so an empty phaseText is never dereferenced below.
        ASSERT_EQ(view.phaseText.has_value(), r.phase != nullptr);
        if (r.phase) {
            EXPECT_EQ(*view.phaseText, r.phase);
        }
    }
}

} // namespace
