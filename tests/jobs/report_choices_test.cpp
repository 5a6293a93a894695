/*
 * Checks the list of report choices and the remembered state of its boxes, which is kept in the
 * Formdata table of the settings database. settingsWith makes such a database with the given rows,
 * and describe flattens the list into text so that it can be compared whole. The second test
 * writes a value and reads it back through the same table.
 */
#include "jobs/report_choices.h"
#include "platform/sqlite.h"
#include "support/database_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::jobs;
using namespace tallyrin::core;
using tallyrin::testing::TempDir;

namespace {

// Each row is a complete VALUES tuple in SQL, quotes included. The table has no unique key, which
// lets a test store the same key and form twice.
SettingsLocation settingsWith(const TempDir& dir, const std::vector<std::string>& rows)
{
    std::vector<std::string> statements { "CREATE TABLE Formdata (Key TEXT, Form TEXT, Value TEXT)" };
    for (const auto& row : rows)
        statements.push_back("INSERT INTO Formdata VALUES " + row);
    tallyrin::testing::createDatabaseFile(dir.file("main.sqlite"), statements);
    return { dir.path() / "main.sqlite", "" };
}

// Kind, label, tag and initial value of every entry.
std::vector<std::string> describe(const std::vector<FormInfo>& list)
{
    std::vector<std::string> out;
    // An entry that does not look freshly made gets "|touched" at its end, so the expected texts
    // without it also check that nothing is marked as changed.
    for (const FormInfo& e : list)
        out.push_back(e.sFormType + "|" + e.sFormLabel + "|" + e.sTag + "|" + e.sFormWaarde
            + (e.bChanged || !e.sFormWaardeUpdated.empty() || e.iFormIndex != 0 ? "|touched" : ""));
    return out;
}

TEST(ReportChoicesTest, TheListWithTheRememberedStates)
{
    TempDir dir;
    const SettingsLocation settings = settingsWith(dir,
        { "('kobabj', 'ADFF01', 'false')", "('proefsaldi', 'ADFF01', 'TRUE')", "('dagboeken', 'ADFF01', '')",
            "('mappings', 'ADFF01', 'false')", "('mappings', 'ADFF01', 'false')", "('transacties', 'ANDERS', 'false')",
            "('Periodebalans', 'ADFF01', 'false')", "('mappingsDB', 'ADFF01', 'FALSE')",
            "('transpermapping', 'ADFF01', 'nee')" });
    // A stored value counts only when exactly one row has the key, in the same letter case, and
    // the form ADFF01; otherwise the box starts as "true". The value is passed on as stored, so
    // "TRUE" and "nee" come through unaltered.
    const std::vector<std::string> expected {
        "HEAD|Algemeen||",
        "CB|Proefsaldibalans|proefsaldi|TRUE",
        "CB|Periodebalans|periodebalans|true", // only a key of another letter case
        "CB|Dagboeken|dagboeken|true", // empty value
        "CB|Aansluiting boekjaar met koba BJ|kobabj|false",
        "CB|Aansluiting beginbalans met koba VJ|kobavj|true", // none
        "CB|Export transacties naar Excel|transacties|true", // only another form
        "HEAD|Mappings||",
        "CB|Exporteer mappingsoverzicht|mappings|true", // two rows
        "CB|Exporteer mappingsoverzicht per dagboek|mappingsDB|FALSE",
        "CB|Exporteer transacties per mapping|transpermapping|nee",
    };
    EXPECT_EQ(describe(FormADFvullen(settings)), expected);

    // Without a readable settings database every box is offered ticked.
    for (const FormInfo& e : FormADFvullen({ dir.path() / "ontbreekt.sqlite", "" }))
        EXPECT_EQ(e.sFormWaarde, e.sFormType == "CB" ? "true" : "");
}

TEST(ReportChoicesTest, WritingReplacesEveryRowOfTheKeyAndForm)
{
    TempDir dir;
    const SettingsLocation settings = settingsWith(
        dir, { "('mappings', 'ADFF01', 'true')", "('mappings', 'ADFF01', 'true')", "('mappings', 'ANDERS', 'x')" });
    ASSERT_TRUE(writeFormValue(settings, "mappings", "ADFF01", "false").ok());
    auto read = readFormValue(settings, "mappings", "ADFF01");
    ASSERT_TRUE(read.ok());
    // Two rows for a key read as the default in the list above, so the write has to leave a single
    // one for its value to count.
    EXPECT_EQ(read->value_or("<none>"), "false");
    auto other = readFormValue(settings, "mappings", "ANDERS");
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->value_or("<none>"), "x");

    // Writing must not make a settings database where there is none: it fails and the folder stays
    // without the file.
    EXPECT_FALSE(writeFormValue({ dir.path() / "ontbreekt.sqlite", "" }, "mappings", "ADFF01", "true").ok());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ontbreekt.sqlite"));
}

} // namespace
