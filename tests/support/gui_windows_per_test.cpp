/*
 * Deletes both single windows before each test; deleting a null pointer does nothing.
 */
#include "support/gui_windows_per_test.h"

#include "app/ui/about_window.h"
#include "app/ui/update_window.h"

namespace tallyrin::testing {

void SingleWindowsPerTest::OnTestStart(const ::testing::TestInfo&)
{
    delete app::info::current();
    delete app::Updatebeschikbaar::current();
}

} // namespace tallyrin::testing
