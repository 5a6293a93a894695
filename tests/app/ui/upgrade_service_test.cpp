/*
 * Checks that the default main window services bring an older database in the data folder up to
 * the current layout. The test replaces Grootboek by a three-column table, points the shared
 * folder and family at it, runs the upgrade and reads back the added CUSTOMmap1 column.
 */
#include "app/ui/main_window.h"

#include "core/shared_state.h"
#include "database/maintenance_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tallyrin::app {
namespace {

// The refresh's upgrade service works on the working database of the data
// folder by the loaded family.
TEST(UpgradeService, UpgradesTheWorkingDatabaseOfTheDataFolder)
{
    tallyrin::testing::TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    tallyrin::testing::makeFinancial(file,
        { "DROP TABLE Grootboek",
            "CREATE TABLE Grootboek (accID TEXT, "
            "companyIdent TEXT, fiscalYear TEXT)",
            "INSERT INTO Grootboek VALUES ('1000', 'A', '2023')" });
    // Folder and family are process-wide, so both are put back before the result is judged.
    const auto folder = DECLenFUNCTIES::fappDATA;
    const std::string family = DeclaratiesADF::sADFmainType.get();
    DECLenFUNCTIES::fappDATA = dir.path();
    DeclaratiesADF::sADFmainType.set("FIN");
    MainWindowServices services = defaultMainWindowServices();
    ASSERT_TRUE(services.upgradeWorkingDatabase);
    services.upgradeWorkingDatabase();
    DECLenFUNCTIES::fappDATA = folder;
    DeclaratiesADF::sADFmainType.set(family);
    EXPECT_EQ(tallyrin::testing::rows(file, "SELECT accID, CUSTOMmap1 FROM Grootboek"),
        std::vector<std::string> { "1000|<null>" });
}

} // namespace
} // namespace tallyrin::app
