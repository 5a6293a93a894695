// Result tables: filling a million cells (TALLYRIN_BENCH_ROWS rows of ten,
// default 100,000), and the cache's JSON both ways, each beside a floor measured
// in the same run (a vector of strings; a JSON tree built and dumped by
// nlohmann-json).

#include "core/dataset.h"
#include "core/dataset_cache.h"
#include "support/measure.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using tallyrin::Dataset;

namespace {

// Every fill and every items count uses this width, so the cells per second of the three fills
// stay comparable when it changes.
constexpr int kColumns = 10;

// Row 12, column 3 gives "cel 12/3". At the default size the longest text has 11 characters, short
// enough for the in-object buffer of the common std::string implementations.
std::string cellText(int row, int column)
{
    return "cel " + std::to_string(row) + "/" + std::to_string(column);
}

// appendCell is given no row or column, so the nesting of the loops alone puts the cells in row
// order. The JSON benchmarks call this before their timed loop, FillDatasetBulk inside it.
Dataset makeTable(int rows)
{
    Dataset table;
    for (int c = 1; c <= kColumns; ++c)
        table.AddHead("Kolom " + std::to_string(c), 1);
    std::string text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            text = cellText(r, c);
            table.appendCell(text);
        }
    }
    return table;
}

// Composing each text is part of the time here, as in the dataset fills, so the difference between
// them comes from storing the cells. The vector lives inside the loop, so freeing it is timed too.
void FillFloorVectorOfStrings(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::string> cells;
        // Reserving the full size keeps regrowth and the moving of strings out of the floor.
        cells.reserve(static_cast<std::size_t>(rows) * kColumns);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kColumns; ++c)
                cells.push_back(cellText(r, c));
        }
        benchmark::DoNotOptimize(cells.data());
    }
    // The product starts from the 64-bit iteration count, so it is computed in 64 bits; rows *
    // kColumns taken first would be an int product.
    state.SetItemsProcessed(state.iterations() * rows * kColumns);
}

void FillDatasetBulk(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Dataset table = makeTable(rows);
        benchmark::DoNotOptimize(table.rowcount());
    }
    state.SetItemsProcessed(state.iterations() * rows * kColumns);
}

// Fills by position instead of appending. AddCell is called with rows and columns from 1, so the
// texts start at "cel 1/1" where makeTable starts at "cel 0/0".
void FillDatasetAddCell(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    std::string text;
    for (auto _ : state) {
        Dataset table;
        for (int c = 1; c <= kColumns; ++c)
            table.AddHead("Kolom " + std::to_string(c), 1);
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= kColumns; ++c) {
                text = cellText(r, c);
                table.AddCell(text, r, c);
            }
        }
        benchmark::DoNotOptimize(table.rowcount());
    }
    state.SetItemsProcessed(state.iterations() * rows * kColumns);
}

void JsonFloorNlohmannTree(benchmark::State& state)
{
    const Dataset table = makeTable(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        nlohmann::json data = nlohmann::json::array();
        for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
            nlohmann::json row = nlohmann::json::array();
            for (std::int64_t c = 1; c <= table.colcount(); ++c)
                row.push_back(std::string(table.cellView(r, c)));
            // Moving hands the finished row to the tree; a copy would duplicate its ten strings
            // and raise the floor.
            data.push_back(std::move(row));
        }
        // The inner braces hold a string and a value, which nlohmann reads as a key and its
        // member, so the text is {"data":[[...],...]}.
        const std::string text = nlohmann::json { { "data", std::move(data) } }.dump();
        benchmark::DoNotOptimize(text.data());
        // SetBytesProcessed replaces the stored total, so each pass adds its size to the previous
        // one.
        state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(text.size()));
    }
}

void JsonWrite(benchmark::State& state)
{
    const Dataset table = makeTable(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto json = tallyrin::DatasetCACHE::toJson(table);
        benchmark::DoNotOptimize(json.value().data());
        state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(json.value().size()));
    }
}

void JsonRead(benchmark::State& state)
{
    // The text is made once, untimed. Its size is fixed, so the bytes can be counted after the
    // loop as iterations times size.
    const std::string json = tallyrin::DatasetCACHE::toJson(makeTable(static_cast<int>(state.range(0)))).value();
    for (auto _ : state) {
        auto table = tallyrin::DatasetCACHE::fromJson(json);
        benchmark::DoNotOptimize(table.value().rowcount());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(json.size()));
}

// Parses the same text as JsonRead but stops at the generic tree, without filling a Dataset.
void JsonFloorNlohmannParse(benchmark::State& state)
{
    const std::string json = tallyrin::DatasetCACHE::toJson(makeTable(static_cast<int>(state.range(0)))).value();
    for (auto _ : state) {
        auto tree = nlohmann::json::parse(json);
        benchmark::DoNotOptimize(tree.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(json.size()));
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "dataset_bench: %s\n", message.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    const std::int64_t rows = tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_ROWS", 100000, 1, fail);
    const std::pair<const char*, void (*)(benchmark::State&)> entries[] = {
        { "FillFloorVectorOfStrings", FillFloorVectorOfStrings },
        { "FillDatasetBulk", FillDatasetBulk },
        { "FillDatasetAddCell", FillDatasetAddCell },
        { "JsonFloorNlohmannTree", JsonFloorNlohmannTree },
        { "JsonWrite", JsonWrite },
        { "JsonFloorNlohmannParse", JsonFloorNlohmannParse },
        { "JsonRead", JsonRead },
    };
    // Registered at run time because the row count comes from the environment; each function reads
    // it back as state.range(0).
    for (const auto& [name, run] : entries)
        benchmark::RegisterBenchmark(name, run)->Arg(rows)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
