#pragma once

#include "import/status_job.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin::testing {

// A folder with a previous working database, data.sqlite, whose Generiek
// table holds Type "vorige": no failed or cancelled job may touch it. The error
// report is cleared first.
class PreviousDatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override;

    std::filesystem::path database() const { return m_dir.path() / "data.sqlite"; }

    // A file in the folder that type detection gives `code`.
    std::filesystem::path auditfile(const std::string& name, const std::string& code) const;

    // An import of `files` into the working database.
    import::StatusJobRequest importOf(std::vector<std::filesystem::path> files, bool partsOfOne = false) const;
    // An export of output code `code` from the working database into uit.xaf.
    import::StatusJobRequest exportTo(const std::string& code) const;

    bool oldDatabaseUntouched() const;

    // The info of `key` in Generiek: "<geen>" when there is none, "<geen
    // database>" when the database cannot be opened.
    std::string fact(const std::string& key) const;

    TempDir m_dir;
    std::string m_oldBytes;
};

} // namespace tallyrin::testing
