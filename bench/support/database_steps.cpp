/*
 * Gives the benchmarks on generated SQLite databases a folder, a fresh copy for a step, a
 * full-read floor and a run that ends in cleanup. The environment variable decides both where the
 * folder is and whether it survives, so it has to stay unchanged between databaseFolder and
 * runAndRemove.
 */
#include "support/database_steps.h"

#include "platform/sqlite.h"
#include "support/must.h"
#include "writable_database.h"

#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace tallyrin::bench {

namespace {

bool kept()
{
    const char* keep = std::getenv("TALLYRIN_BENCH_DB");
    // An empty variable counts as unset: the temp folder is used and removed at the end.
    return keep && *keep;
}

} // namespace

std::filesystem::path databaseFolder(const std::string& name)
{
    const std::filesystem::path path = kept()
        ? std::filesystem::path(std::getenv("TALLYRIN_BENCH_DB"))
        : std::filesystem::temp_directory_path() / ("tallyrin-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
}

std::filesystem::path copyFor(const std::filesystem::path& base, const std::string& step)
{
    const std::filesystem::path target = base.parent_path() / (step + ".sqlite");
    // copy_file without options fails on an existing target, such as one left in a kept folder.
    std::filesystem::remove(target);
    std::filesystem::copy_file(base, target);
    return target;
}

void readAllLineColumns(benchmark::State& state, const std::filesystem::path& database, std::int64_t lines)
{
    auto db = must(tallyrin::testing::openWritable(database.string()), "open");
    for (auto _ : state) {
        auto all = must(db.prepare("SELECT * FROM Transactieregels"), "prepare");
        std::size_t bytes = 0;
        const int columns = all.columnCount();
        while (all.step())
            for (int c = 0; c < columns; ++c)
                bytes += all.textView(c).size();
        // Gives the sum a use, so the column reads cannot be optimised away.
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

int runAndRemove(int argc, char** argv, const std::filesystem::path& folder)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!kept()) {
        std::error_code ec;
        // With an error code a failed removal does not throw, and the exit code stays 0.
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}

} // namespace tallyrin::bench
