// Parse throughput of SaxReader against raw expat on the same generated XAF 3.2
// file, fed in the same 5,000,000-byte chunks as the import. Both handlers do the
// same minimal work. Beside them, what the import's reading thread adds to raw
// expat: recording the events for the parser on the other thread. The file has
// TALLYRIN_BENCH_XAF_LINES transaction lines (default 550,000, about 200 MB).

#include "platform/sax_events.h"
#include "platform/sax_reader.h"
#include "support/measure.h"
#include "support/xaf_generator.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A chunk must stay small enough for the int length that XML_Parse takes; parseRaw casts it
// without a check.
constexpr std::size_t kChunkSize = 5'000'000;
constexpr std::int64_t kDefaultLines = 550'000;

// Holds the whole generated file. main fills it once before the benchmarks run, and they only read
// it, so no disk access falls inside a timed parse.
std::string g_bytes;

// Sums that do not depend on how a parser splits text between calls, so two parsers can be
// compared. An element ab holding the text xyz gives elements 2 (start and end), nameBytes 4 and
// textBytes 3.
struct Tally {
    std::int64_t elements = 0;
    std::int64_t nameBytes = 0;
    std::int64_t textBytes = 0;
    bool operator==(const Tally&) const = default;
};

// Exits without unwinding the stack, so callers must remove their temporary files first.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "sax_bench: %s\n", message.c_str());
    std::exit(1);
}

void XMLCALL rawStart(void* data, const XML_Char* name, const XML_Char**)
{
    auto* tally = static_cast<Tally*>(data);
    ++tally->elements;
    // Expat passes names null-terminated without a length, so the raw side has to measure each
    // one; TallyHandler gets the size with the view.
    tally->nameBytes += static_cast<std::int64_t>(std::strlen(name));
}

void XMLCALL rawEnd(void* data, const XML_Char* name)
{
    auto* tally = static_cast<Tally*>(data);
    ++tally->elements;
    tally->nameBytes += static_cast<std::int64_t>(std::strlen(name));
}

// Text arrives with a length and no terminator, and one run of text may come in several calls;
// adding up the lengths gives the same total however it is split.
void XMLCALL rawText(void* data, const XML_Char*, int length)
{
    static_cast<Tally*>(data)->textBytes += length;
}

Tally parseRaw(std::string_view bytes)
{
    Tally tally;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &tally);
    XML_SetElementHandler(parser, rawStart, rawEnd);
    XML_SetCharacterDataHandler(parser, rawText);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // The last argument of XML_Parse marks the final chunk. With 12,000,000 bytes the chunks start
    // at 0, 5,000,000 and 10,000,000; the third has n = 2,000,000, and only there does pos + n
    // equal the size, which lets expat report an unfinished document.
    for (std::size_t pos = 0; pos < bytes.size(); pos += kChunkSize) {
        const std::size_t n = std::min(kChunkSize, bytes.size() - pos);
        if (XML_Parse(parser, bytes.data() + pos, static_cast<int>(n), pos + n == bytes.size()) != XML_STATUS_OK)
            fail(std::string("expat: ") + XML_ErrorString(XML_GetErrorCode(parser)));
    }
    XML_ParserFree(parser);
    return tally;
}

// Must count exactly as rawStart, rawEnd and rawText do: main compares the tallies, and any extra
// work here would show up as a cost of SaxReader.
class TallyHandler : public tallyrin::SaxHandler {
public:
    Tally tally;

    void startElement(std::string_view name, const tallyrin::SaxAttributes&) override
    {
        ++tally.elements;
        tally.nameBytes += static_cast<std::int64_t>(name.size());
    }
    void endElement(std::string_view name) override
    {
        ++tally.elements;
        tally.nameBytes += static_cast<std::int64_t>(name.size());
    }
    void characters(std::string_view text) override { tally.textBytes += static_cast<std::int64_t>(text.size()); }
};

Tally parseSax(std::string_view bytes)
{
    // Declared before the reader that is given it, so it is destroyed after it.
    TallyHandler handler;
    tallyrin::SaxReader reader(handler);
    for (std::size_t pos = 0; pos < bytes.size(); pos += kChunkSize) {
        const std::size_t n = std::min(kChunkSize, bytes.size() - pos);
        const tallyrin::Status status = reader.feed(bytes.substr(pos, n), pos + n == bytes.size());
        if (!status.ok())
            fail("SaxReader: " + status.error().message);
    }
    return handler.tally;
}

// What the import's reading thread does: the events recorded into blocks, here
// one block that is emptied whenever it is full. The tally counts the bytes
// recorded.
class Emptying final : public tallyrin::EventBlockSink {
public:
    tallyrin::EventBlock* handOver(tallyrin::EventBlock* block) override
    {
        // The size has to be taken before the block is cleared. Returning the same block keeps the
        // recording on one thread, with no wait for a consumer in the measured time.
        bytes += static_cast<std::int64_t>(block->size());
        block->clear();
        return block;
    }
    std::int64_t bytes = 0;
};

Tally parseRecorded(std::string_view bytes)
{
    // Sink, block, recorder and reader are declared in the order in which each is handed to the
    // next, so each outlives its user.
    Emptying sink;
    tallyrin::EventBlock block(tallyrin::EventRecorder::kBlockSize);
    tallyrin::EventRecorder recorder(sink, &block);
    tallyrin::SaxReader reader(recorder);
    for (std::size_t pos = 0; pos < bytes.size(); pos += kChunkSize) {
        const std::size_t n = std::min(kChunkSize, bytes.size() - pos);
        // Each chunk is announced with its offset in the whole file before it is fed, and closed
        // with parsed() after it.
        recorder.piece(static_cast<std::int64_t>(pos), bytes.substr(pos, n), nullptr);
        const tallyrin::Status status = reader.feed(bytes.substr(pos, n), pos + n == bytes.size());
        if (!status.ok())
            fail("SaxReader: " + status.error().message);
        recorder.parsed();
    }
    recorder.flush();
    Tally tally;
    // Only textBytes is set, and it holds recorded block bytes rather than text, so this tally
    // cannot be compared with those of parseRaw and parseSax.
    tally.textBytes = sink.bytes;
    return tally;
}

double megabytes()
{
    return static_cast<double>(g_bytes.size()) / 1e6;
}

template <Tally (*Parse)(std::string_view)> void BM_Parse(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration creates and frees its own parser, so set-up is part of the time.
        Tally tally = Parse(g_bytes);
        benchmark::DoNotOptimize(tally);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_bytes.size()));
    state.counters["MB"]
        = benchmark::Counter(megabytes() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The maximum stands for "not run yet": any real time replaces it through std::min, and main tests
// for it before printing.
struct Overhead {
    double rawSeconds = std::numeric_limits<double>::max();
    double saxSeconds = std::numeric_limits<double>::max();
};
Overhead g_overhead; // SaxReader
Overhead g_recording; // the event recorder, as the import's reading thread runs it

// Alternates raw expat and `Parse` so that both see the same machine load;
// keeps the fastest run of each in `best`.
template <Tally (*Parse)(std::string_view), Overhead* best> void BM_Overhead(benchmark::State& state)
{
    Overhead& overhead = *best;
    for (auto _ : state) {
        // t1 both ends the raw run and starts the other, so nothing lies between the two timings.
        auto t0 = Clock::now();
        Tally raw = parseRaw(g_bytes);
        auto t1 = Clock::now();
        Tally sax = Parse(g_bytes);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(raw);
        benchmark::DoNotOptimize(sax);
        const double rawSeconds = std::chrono::duration<double>(t1 - t0).count();
        const double saxSeconds = std::chrono::duration<double>(t2 - t1).count();
        // The minima are kept separately and may come from different iterations. Raw times 0.50
        // and 0.48 with parse times 0.55 and 0.56 leave 0.48 and 0.55.
        overhead.rawSeconds = std::min(overhead.rawSeconds, rawSeconds);
        overhead.saxSeconds = std::min(overhead.saxSeconds, saxSeconds);
        // Only the second parse counts as the iteration's time, which is why these benchmarks are
        // registered with UseManualTime; the raw time shows up in the counters alone.
        state.SetIterationTime(saxSeconds);
    }
    state.counters["raw_MBps"] = megabytes() / overhead.rawSeconds;
    state.counters["sax_MBps"] = megabytes() / overhead.saxSeconds;
    state.counters["sax_over_raw"] = overhead.saxSeconds / overhead.rawSeconds;
}

std::int64_t lineCount()
{
    return tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_XAF_LINES", kDefaultLines, 2, fail);
}

} // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark library's own flags out of argv; whatever is left is reported and ends
    // the run before a file is generated.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    std::string folder = (std::filesystem::temp_directory_path() / "tallyrin-saxbench-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the path of the file can be built only
    // after this call.
    if (!mkdtemp(folder.data()))
        fail("cannot create a temporary folder");
    const std::string path = folder + "/generated.xaf";
    const std::int64_t lines = lineCount();

    const auto start = Clock::now();
    auto generated = tallyrin::bench::generateXafFile({ lines, 42 }, path);
    const double generateSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!generated.ok()) {
        // Removed here because fail exits at once and the removal further down would not be
        // reached.
        std::filesystem::remove_all(folder);
        fail("generating: " + generated.error().message);
    }
    {
        // The block closes the stream before the folder is removed.
        std::ifstream in(path, std::ios::binary);
        g_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(folder);
    // Also catches a file that did not open, which would leave g_bytes empty.
    if (static_cast<std::int64_t>(g_bytes.size()) != generated.value().bytes)
        fail("the generated file could not be read back");
    // Run once before any timing, so that the speeds compared belong to parsers that delivered the
    // same totals.
    if (!(parseRaw(g_bytes) == parseSax(g_bytes)))
        fail("raw expat and SaxReader saw different events");

    benchmark::RegisterBenchmark("BM_RawExpat", BM_Parse<parseRaw>)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_SaxReader", BM_Parse<parseSax>)->Unit(benchmark::kMillisecond)->Iterations(3);
    // The template argument names the global that receives the best times, so main can still read
    // them after the benchmarks have finished.
    benchmark::RegisterBenchmark("BM_RecordOverhead", BM_Overhead<parseRecorded, &g_recording>)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(7);
    benchmark::RegisterBenchmark("BM_SaxOverhead", BM_Overhead<parseSax, &g_overhead>)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(7);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("sax_bench: %.1f MB, %lld lines, generated at %.0f MB/s", megabytes(), static_cast<long long>(lines),
        megabytes() / generateSeconds);
    // Skipped when a benchmark filter left BM_SaxOverhead out. Best times of 0.50 s raw and 0.55 s
    // for SaxReader print as +10.0 %; a negative figure would mean SaxReader was faster.
    if (g_overhead.saxSeconds < std::numeric_limits<double>::max()) {
        std::printf("; raw expat %.0f MB/s, SaxReader %.0f MB/s, SaxReader costs %+.1f %% over raw expat",
            megabytes() / g_overhead.rawSeconds, megabytes() / g_overhead.saxSeconds,
            (g_overhead.saxSeconds / g_overhead.rawSeconds - 1.0) * 100.0);
    }
    if (g_recording.saxSeconds < std::numeric_limits<double>::max()) {
        std::printf("; recording the events for the import's parser costs %+.1f %% over raw expat",
            (g_recording.saxSeconds / g_recording.rawSeconds - 1.0) * 100.0);
    }
    std::printf("\n");
    return 0;
}
