/*
 * Measures time, CPU use and peak memory for the benchmarks, and runs the raw expat parse and the
 * count-and-sum query that serve as floors. A ThreadClock takes a reading when it is made and
 * subtracts it in elapsed(); ImportCpu keeps the lowest figures from such readings and derives its
 * ratios from them. Much of this reads Linux's /proc, and a missing source leaves a zero or a
 * coarser figure instead of an error. The helpers that summarise ratios need at least one value.
 */
#include "support/measure.h"

#include "platform/processors.h"
#include "platform/sqlite.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>

namespace tallyrin::bench {

namespace {

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "raw parse: %s\n", message.c_str());
    std::exit(1);
}

// The three handlers do almost nothing but count, so that the time is nearly all expat's own while
// expat still has to report each element and text.
void XMLCALL rawStart(void* data, const XML_Char*, const XML_Char**)
{
    ++*static_cast<std::int64_t*>(data);
}
void XMLCALL rawEnd(void* data, const XML_Char*)
{
    ++*static_cast<std::int64_t*>(data);
}
void XMLCALL rawText(void* data, const XML_Char*, int length)
{
    *static_cast<std::int64_t*>(data) += length;
}

} // namespace

// Keeps the raw parse's counting from being optimised away.
volatile std::int64_t rawParseTally = 0;

double rawExpatParseSeconds(const std::string& path, std::size_t chunkSize)
{
    // Started before the parser is made and the file opened, so setup, reading and cleanup count
    // as well as parsing.
    const auto start = std::chrono::steady_clock::now();
    std::int64_t tally = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &tally);
    XML_SetElementHandler(parser, rawStart, rawEnd);
    XML_SetCharacterDataHandler(parser, rawText);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        fail("cannot open " + path);
    std::vector<char> buffer(chunkSize);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        // A short read marks the end. A file of exactly two chunks takes a third read of 0 bytes,
        // and that empty call tells expat that the document is complete.
        const bool last = got < buffer.size();
        // expat takes the length as an int, so chunkSize has to fit in one.
        if (XML_Parse(parser, buffer.data(), static_cast<int>(got), last) != XML_STATUS_OK)
            fail(std::string("expat: ") + XML_ErrorString(XML_GetErrorCode(parser)));
        if (last)
            break;
    }
    std::fclose(in);
    XML_ParserFree(parser);
    rawParseTally = tally;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ThreadClock::ThreadClock()
    : m_start(read())
{
}

ThreadClock::Reading ThreadClock::read()
{
    // Starts at zero, so a figure whose source fails stays 0 in both readings and its difference
    // is 0 too.
    Reading r {};
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Nanoseconds on a CPU and waiting for one.
    // Without the scheduler's statistics the time waiting for a CPU reads as 0.
    unsigned long long onCpu = 0, waiting = 0;
    bool read = false;
    if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        read = std::fscanf(f, "%llu %llu", &onCpu, &waiting) == 2;
        std::fclose(f);
    }
    // Both numbers must have been read; otherwise the thread's CPU clock takes over and the wait
    // for a CPU ends up in the time asleep.
    if (read) {
        r.cpu = static_cast<double>(onCpu) * 1e-9;
        r.runQueue = static_cast<double>(waiting) * 1e-9;
    } else {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        r.cpu = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    auto seconds
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    rusage usage {};
    // Voluntary context switches of the calling thread: the times it gave up the CPU, as when it
    // waits.
    if (getrusage(RUSAGE_THREAD, &usage) == 0)
        r.sleeps = usage.ru_nvcsw;
    // Covers all threads of the process, unlike the figures above.
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        r.processCpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return r;
}

// Must run on the thread that made the clock, because most readings belong to the calling thread
// and would otherwise be subtracted from another thread's.
ThreadTimes ThreadClock::elapsed() const
{
    const Reading now = read();
    ThreadTimes t;
    t.wall = now.wall - m_start.wall;
    t.cpu = now.cpu - m_start.cpu;
    t.runQueue = now.runQueue - m_start.runQueue;
    // What is left of the wall-clock time: 5.0 s with 3.0 s on a CPU and 0.5 s waiting for one
    // leaves 1.5 s. The sources are read one after another, so a tiny negative rest is possible
    // and is cut to 0.
    t.asleep = std::max(0.0, t.wall - t.cpu - t.runQueue);
    t.sleeps = now.sleeps - m_start.sleeps;
    t.processCpu = now.processCpu - m_start.processCpu;
    return t;
}

void ImportCpu::addRaw(const ThreadTimes& raw)
{
    // Zero stands for no measurement yet; without that case the minimum would stay at 0.
    rawCpu = rawCpu > 0 ? std::min(rawCpu, raw.cpu) : raw.cpu;
}

void ImportCpu::addInsert(double cpuSeconds)
{
    insertCpu = insertCpu > 0 ? std::min(insertCpu, cpuSeconds) : cpuSeconds;
}

void ImportCpu::addImport(const ThreadTimes& times)
{
    // Takes over the whole set of times from the run with the least unloaded time, so that its
    // CPU, sleep and wait figures belong together. The smallest of each field would describe a run
    // that never happened.
    if (!measured || times.unloaded() < import.unloaded())
        import = times;
    measured = true;
}

double ImportCpu::floor() const
{
    return std::max(rawCpu, insertCpu);
}

std::string ImportCpu::describe() const
{
    char text[512];
    // n is the length so far, and each later piece is written from there into the room that is
    // left.
    int n = std::snprintf(text, sizeof text, "by CPU: raw expat %.2f s", rawCpu);
    if (insertCpu > 0)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", insert %.2f s", insertCpu);
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
        "; the import's own thread (the parser's steps; expat runs on another) %.2f s on a CPU (%.2f x the raw parse) "
        "and %.2f s asleep in %lld waits, the "
        "import %.2f s without its waits for a CPU (%.2f s CPU in all threads, %.2f x the raw parse's and the "
        "insert's together), that time %.2f x the larger floor's CPU time",
        import.cpu, parseOverRaw(), import.asleep, static_cast<long long>(import.sleeps), import.unloaded(),
        import.processCpu, allOverParsePlusInsert(), overFloor());
    return text;
}

namespace {

// Unset or empty gives the standard choice. Any text but 0 or 1 goes to the caller's fail, which
// is expected not to return.
bool choiceFromEnvironment(const char* variable, bool standard, void (*fail)(const std::string&))
{
    const char* value = std::getenv(variable);
    if (!value || !*value)
        return standard;
    const std::string text = value;
    if (text != "0" && text != "1")
        fail(std::string(variable) + " is not 0 or 1: " + text);
    return text == "1";
}

} // namespace

bool readerThreadFromEnvironment(bool standard, void (*fail)(const std::string&))
{
    return choiceFromEnvironment("TALLYRIN_BENCH_READER_THREAD", standard, fail);
}

bool writerThreadFromEnvironment(bool standard, void (*fail)(const std::string&))
{
    return choiceFromEnvironment("TALLYRIN_BENCH_WRITER_THREAD", standard, fail);
}

std::string cpusText()
{
    return "on " + std::to_string(system::usableProcessorCount()) + " CPUs";
}

void resetPeakMemory()
{
    // The heap's free pages go back first, so that the peak starts from what
    // the process holds, not from what earlier runs left free.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    // On Linux, writing 5 here sets the process's peak resident size back to its current size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::int64_t peakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // VmHWM is the peak resident size in kB. atoll skips the blanks after the colon and stops
        // at the unit; without such a line the result is 0.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    }
    return 0;
}

std::vector<Timing> countSumFloorRuns(const std::filesystem::path& path, int runs)
{
    auto db = sqlite::Database::openReadOnly(path.string());
    if (!db) {
        std::fprintf(stderr, "floor: %s\n", db.error().message.c_str());
        std::exit(1);
    }
    std::vector<Timing> timings;
    for (int i = 0; i < runs; ++i) {
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // Prepared anew in each run, so preparing counts in the time. The query gives a single
        // row, which is why one step is enough.
        auto statement = db->prepare("SELECT COUNT(*), SUM(amnt) FROM Transactieregels");
        if (!statement || !statement->step()) {
            std::fprintf(stderr, "floor: the query failed\n");
            std::exit(1);
        }
        benchmark::DoNotOptimize(statement->real(1));
        timings.push_back({ std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            processCpuSeconds() - cpu });
    }
    return timings;
}

double countSumFloorSeconds(const std::filesystem::path& path, int runs)
{
    // Returned as it is when runs is 0, so callers need at least one run.
    double best = 1e300;
    for (const Timing& t : countSumFloorRuns(path, runs))
        best = std::min(best, t.seconds);
    return best;
}

double leastOf(std::vector<double> values)
{
    return *std::min_element(values.begin(), values.end());
}

// Takes a copy because nth_element reorders it. For 4, 1, 3, 2 the middle element is 3 and the
// largest before it is 2, giving 2.5; an odd count returns the middle element itself.
double medianOf(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

std::string spreadText(const std::vector<double>& ratios)
{
    char text[160];
    std::snprintf(text, sizeof text, "in %zu runs, each over its own floors: least %.2f, median %.2f, most %.2f x",
        ratios.size(), leastOf(ratios), medianOf(ratios), *std::max_element(ratios.begin(), ratios.end()));
    return text;
}

// Adds up the CPU time of all threads, so over a stretch of parallel work it can grow faster than
// the wall clock.
double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::int64_t countFromEnvironment(
    const char* name, std::int64_t fallback, std::int64_t minimum, void (*fail)(const std::string&))
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // strtoll stops at the first character that is not part of the number: 12x leaves end at the
    // x, and a text without digits leaves it at the start, so both are refused.
    if (*end != '\0' || value < minimum)
        fail(std::string(name) + " is not a number of at least " + std::to_string(minimum) + ": " + text);
    return value;
}

} // namespace tallyrin::bench
