#pragma once

// The folder of a benchmark's generated databases and what the steps on copies
// of them share.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tallyrin::bench {

// TALLYRIN_BENCH_DB when it is set (the databases are kept there), else a
// folder "tallyrin-bench-<name>-<process id>" in the temp folder. Created.
std::filesystem::path databaseFolder(const std::string& name);

// A fresh copy of `base` as "<step>.sqlite" beside it.
std::filesystem::path copyFor(const std::filesystem::path& base, const std::string& step);

// The floor of a step that rewrites every line: stepping
// "SELECT * FROM Transactieregels" of `database` and reading every column.
void readAllLineColumns(benchmark::State& state, const std::filesystem::path& database, std::int64_t lines);

// Runs the registered benchmarks, then removes `folder` unless
// TALLYRIN_BENCH_DB keeps it. The exit code of main.
int runAndRemove(int argc, char** argv, const std::filesystem::path& folder);

} // namespace tallyrin::bench
