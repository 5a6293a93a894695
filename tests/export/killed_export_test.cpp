#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/gdpdu_export.h"
#include "export/ods_export.h"
#include "platform/run_folder.h"
#include "support/financial_import.h"
#include "support/writer_fixture.h"
#include "xaf_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// Enough lines that the content document takes a while to write.
constexpr std::int64_t kLines = 60000;

class KilledExport : public tallyrin::testing::WriterFixture {
public:
    KilledExport()
        : WriterFixture("uit")
    {
    }

    // Runs `write` in a child process that is killed once a temporary file of
    // its own holds bytes; true when it was killed so.
    bool killWhileWriting(const std::function<Status()>& write)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const fs::path data = m_dir.path();
            std::thread watch([data] {
                const std::string mine = "tmp-" + std::to_string(::getpid()) + "-";
                for (;;) {
                    std::error_code ec;
                    for (const auto& folder : fs::directory_iterator(data, ec)) {
                        if (!folder.path().filename().string().starts_with(mine))
                            continue;
                        for (const auto& file : fs::recursive_directory_iterator(folder.path(), ec)) {
                            if (file.path().filename() != "lock" && file.is_regular_file(ec) && file.file_size(ec) > 0)
                                ::raise(SIGKILL);
                        }
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            watch.detach();
            (void)write();
            ::_exit(0); // finished before it could be killed
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    std::vector<std::string> namesIn(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

// An export killed while it writes leaves its temporary files in its own run
// folder in the data folder, none beside the target; the next start removes them.
TEST_F(KilledExport, ItsTemporaryFilesGoAtTheNextStart)
{
    // The working database as a user's import leaves it: a generated XAF 3.2
    // file read through the reader.
    {
        tallyrin::testing::FinancialImport source;
        bench::XafGeneratorOptions options;
        options.lineCount = kLines;
        const std::string file = (source.dir().path() / "groot.xaf").string();
        ASSERT_TRUE(bench::generateXafFile(options, file).ok());
        const Status read = source.read({ file }, "30");
        ASSERT_TRUE(read.ok()) << read.error().message;
        fs::copy_file(source.database(), m_engine.fDatabase, fs::copy_options::overwrite_existing);
    }
    const fs::path out = m_dir.path() / "doel";
    fs::create_directory(out);
    struct Case {
        const char* name;
        const char* target;
        std::function<Status(ROZazude&)> write;
    };
    const Case cases[] = {
        { "ODS", "uit.ods",
            [](ROZazude& engine) {
                JobContext job;
                ROZazude::WriteOptions options;
                options.openDocument = true;
                return exports::WriteODS(engine, options, job, { 999'999, 1'048'575 });
            } },
        { "GDPdU", "GDPdU.zip",
            [](ROZazude& engine) {
                JobContext job;
                return exports::WriteGDPdU(engine, job, std::chrono::milliseconds(60'000));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine.fAuditfileOUT = out / c.target;
        tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "vorige export");
        ASSERT_TRUE(killWhileWriting([&] { return c.write(m_engine); }));

        // Beside the target: the previous export alone.
        EXPECT_EQ(namesIn(out), std::vector<std::string> { c.target });
        EXPECT_EQ(tallyrin::testing::readFile(m_engine.fAuditfileOUT.string()), "vorige export");
        // In the data folder: the killed process's run folder, with what it wrote.
        std::vector<std::string> left = namesIn(m_dir.path());
        std::erase_if(left, [](const std::string& name) {
            return name == "data.sqlite" || name == "doel"
                || name.starts_with("tmp-" + std::to_string(::getpid()) + "-");
        });
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].starts_with("tmp-"));
        EXPECT_GT(namesIn(m_dir.path() / left[0]).size(), 1u);

        // The next start (or export) removes it whole.
        EXPECT_EQ(files::removeDeadRunFolders(m_dir.path()), 1);
        EXPECT_EQ(folderEntries(), (std::vector<std::string> { "data.sqlite", "doel" }));
        fs::remove(m_engine.fAuditfileOUT);
    }
}
