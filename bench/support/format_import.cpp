/*
 * Times the import of each format against the least work it could take, and reports the ratios.
 * Registration makes two benchmarks whose arguments are indexes into the caller's array; the runs
 * store best times, ratios and peaks in its elements, and printing reads them afterwards. The
 * order is therefore register, run, print. A time still at its initial maximum means that nothing
 * was measured.
 */
#include "support/format_import.h"

#include "support/measure.h"
#include "support/user_import.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tallyrin::bench {

namespace {

constexpr std::size_t kChunkSize = 5'000'000;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "import bench: %s\n", message.c_str());
    std::exit(1);
}

// The larger floor: parsing and inserting overlap in the import.
double floorOf(const ImportFormat& format)
{
    // Without a rows file insertSeconds keeps its initial maximum, which would win every
    // comparison, so the raw parse alone is the floor. With raw 2.0 s and insert 3.0 s the floor
    // is 3.0 s.
    return format.rowsFile.empty() ? format.rawSeconds : std::max(format.rawSeconds, format.insertSeconds);
}

} // namespace

void registerFormatImports(std::span<ImportFormat> formats, ImportRun run, const std::string& folder)
{
    // The captured span is a copy of a view, so the lambda writes to the caller's own elements and
    // the results outlive the benchmark.
    auto* beside = benchmark::RegisterBenchmark("BM_ImportBesideRawParse", [formats, folder](benchmark::State& state) {
        ImportFormat& format = formats[static_cast<std::size_t>(state.range(0))];
        for (auto _ : state) {
            const ThreadClock rawClock;
            const double raw = rawExpatParseSeconds(format.large.path, kChunkSize);
            format.rawSeconds = std::min(format.rawSeconds, raw);
            const ThreadTimes rawTimes = rawClock.elapsed();
            format.cpu.addRaw(rawTimes);
            // This run's own floor, kept apart from the best times. The wall-clock and CPU floors
            // are chosen separately and may come from different steps: the parse can be the longer
            // by the clock and the insert by CPU.
            double floor = raw;
            double floorCpu = rawTimes.cpu;
            if (!format.rowsFile.empty()) {
                const Timing insert = insertFromMemory(format.rowsFile, folder + "/floor.sqlite", format.family);
                format.insertSeconds = std::min(format.insertSeconds, insert.seconds);
                format.cpu.addInsert(insert.cpuSeconds);
                floor = std::max(floor, insert.seconds);
                floorCpu = std::max(floorCpu, insert.cpuSeconds);
            }
            // Has to come after the floors and right before the import, or the memory they used
            // would count in the import's peak.
            resetPeakMemory();
            const ThreadClock importClock;
            const UserImport imported = importAsUser({ format.large.path }, folder + "/user.sqlite", fail);
            format.cpu.addImport(importClock.elapsed());
            const double seconds = imported.seconds;
            format.importSeconds = std::min(format.importSeconds, seconds);
            // With floors of 2.0 and 3.0 s and an import of 3.6 s, this run adds 3.6 / 3.0 = 1.2.
            format.runRatios.push_back(seconds / floor);
            format.runCpuRatios.push_back(imported.cpuSeconds / floorCpu);
            format.peakLargeKb = std::max(format.peakLargeKb, peakMemoryKb());
            // Only the import's time is reported to the library; the floors run inside the same
            // iteration but stay out of its figure.
            state.SetIterationTime(seconds);
        }
        state.SetLabel(format.name);
        state.counters["raw_MBps"] = format.large.megabytes / format.rawSeconds;
        state.counters["import_MBps"] = format.large.megabytes / format.importSeconds;
        state.counters["lines_per_s"] = static_cast<double>(format.large.lines) / format.importSeconds;
        // Divides best by best, which may come from different runs: parses of 2.0 and 2.2 s with
        // imports of 3.3 and 3.0 s give 3.0 / 2.0 = 1.5, while the runs themselves gave 1.65 and
        // 1.36. The medians further down use the ratios of single runs.
        state.counters["import_over_raw"] = format.importSeconds / format.rawSeconds;
        if (!format.rowsFile.empty())
            state.counters["insert_MBps"] = format.large.megabytes / format.insertSeconds;
        state.counters["over_floor"] = format.importSeconds / floorOf(format);
        state.counters["peak_MB"] = static_cast<double>(format.peakLargeKb) / 1024.0;
        state.counters["over_floor_median"] = medianOf(format.runRatios);
        state.counters["cpu_over_floor_cpu_median"] = medianOf(format.runCpuRatios);
        state.counters["unloaded_over_floor_cpu"] = format.cpu.overFloor();
        state.counters["parse_cpu_over_raw"] = format.cpu.parseOverRaw();
        state.counters["parse_asleep_ms"] = format.cpu.import.asleep * 1000.0;
        state.counters["cpu_over_parse_plus_insert"] = format.cpu.allOverParsePlusInsert();
    });
    auto* small = benchmark::RegisterBenchmark("BM_ImportSmallFile", [formats, run](benchmark::State& state) {
        ImportFormat& format = formats[static_cast<std::size_t>(state.range(0))];
        for (auto _ : state) {
            std::int64_t peak = 0;
            // The peak comes from the callback here, not from resetPeakMemory and peakMemoryKb as
            // in the large import.
            state.SetIterationTime(run(format, format.small, &peak));
            format.peakSmallKb = std::max(format.peakSmallKb, peak);
        }
        state.SetLabel(format.name);
        state.counters["peak_MB"] = static_cast<double>(format.peakSmallKb) / 1024.0;
    });
    for (std::size_t i = 0; i < formats.size(); ++i) {
        beside->Arg(static_cast<std::int64_t>(i));
        small->Arg(static_cast<std::int64_t>(i));
    }
    // UseManualTime is what makes the library take the SetIterationTime values. The fixed
    // iteration count keeps it from choosing its own number of pairs; a count below 1 is refused.
    beside->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(countFromEnvironment("TALLYRIN_BENCH_PAIRS", 10, 1, fail));
    small->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

void printFormatImports(const char* program, std::span<const ImportFormat> formats)
{
    for (const ImportFormat& f : formats) {
        // No large import ran for this format, for instance because a filter left it out, so the
        // ratios would have no meaning.
        if (f.importSeconds == std::numeric_limits<double>::max())
            continue;
        std::printf("%s: %s %.1f MB, %lld lines; raw expat %.2f s (%.0f MB/s)", program, f.name, f.large.megabytes,
            static_cast<long long>(f.large.lines), f.rawSeconds, f.large.megabytes / f.rawSeconds);
        if (!f.rowsFile.empty())
            std::printf(
                "; insert of the same %lld rows from memory %.2f s", static_cast<long long>(f.rows), f.insertSeconds);
        std::printf("; import %.2f s (%.0f MB/s, %.0f lines/s), %.2f x the larger floor, %.2f x the raw parse; peak "
                    "memory %.0f MB",
            f.importSeconds, f.large.megabytes / f.importSeconds, static_cast<double>(f.large.lines) / f.importSeconds,
            f.importSeconds / floorOf(f), f.importSeconds / f.rawSeconds, static_cast<double>(f.peakLargeKb) / 1024.0);
        // Zero means that no small import recorded a peak.
        if (f.peakSmallKb > 0)
            std::printf(" (%.0f MB for %lld lines)", static_cast<double>(f.peakSmallKb) / 1024.0,
                static_cast<long long>(f.small.lines));
        std::printf("\n");
        if (!f.runRatios.empty()) {
            std::printf("%s: %s wall over the larger floor %s\n", program, f.name, spreadText(f.runRatios).c_str());
            std::printf("%s: %s CPU (all threads) over the larger floor's CPU %s\n", program, f.name,
                spreadText(f.runCpuRatios).c_str());
        }
        std::printf("%s: %s %s; %s\n", program, f.name, f.cpu.describe().c_str(), cpusText().c_str());
    }
}

} // namespace tallyrin::bench
