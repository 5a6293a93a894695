// Opening the encrypted settings database: every settings routine opens its
// own connection, so one read is an open (key set, schema read), a query and a
// close. Compared with the same read on an unencrypted file.
#include "core/settings_key.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "support/must.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace tallyrin::core;

struct Settings {
    std::filesystem::path folder;
    SettingsLocation location;

    explicit Settings(bool encrypted)
    {
        folder = std::filesystem::temp_directory_path()
            / ("tallyrin-settings-bench-" + std::to_string(::getpid()) + (encrypted ? "-key" : "-plain"));
        std::filesystem::create_directories(folder);
        location = { (folder / kSettingsFileName).string(), encrypted ? randomKey().value() : std::string() };
        tallyrin::bench::must(prepareSettingsDatabase(location), "prepare settings");
        for (int i = 0; i < 40; ++i)
            tallyrin::bench::must(
                writeSetting(location, "Tag" + std::to_string(i), "value " + std::to_string(i)), "write setting");
    }
    ~Settings()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_OpenSettings(benchmark::State& state)
{
    Settings settings(state.range(0) != 0);
    // The program's open, of the settings database the shared state names.
    tallyrin::DECLenFUNCTIES::DBfolderALG = settings.location.file;
    tallyrin::DECLenFUNCTIES::sALGkey = settings.location.key;
    for (auto _ : state) {
        auto db = openSettings();
        benchmark::DoNotOptimize(db.ok());
    }
}
BENCHMARK(BM_OpenSettings)->Arg(1)->Arg(0)->ArgName("encrypted")->Unit(benchmark::kMicrosecond);

void BM_ReadSetting(benchmark::State& state)
{
    Settings settings(state.range(0) != 0);
    for (auto _ : state) {
        auto value = readSetting(settings.location, "Tag20");
        if (!value.ok() || !value->has_value())
            state.SkipWithError("setting not read");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadSetting)->Arg(1)->Arg(0)->ArgName("encrypted")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
