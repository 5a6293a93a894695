#pragma once

// Measurements the benchmarks share: the raw expat floor of an XML import, the
// floor of the ledger analyses and the process's peak resident memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin::bench {

// Raw expat over the file, read in chunks of `chunkSize` as the import reads
// it; the time in seconds. A file that cannot be read or parsed stops the run.
double rawExpatParseSeconds(const std::string& path, std::size_t chunkSize);

// The floor of the ledger analyses: the best of `runs` runs of
// "SELECT COUNT(*), SUM(amnt) FROM Transactieregels" on the working database
// at `path`, opened read-only once (not timed); in seconds. A failure stops
// the run.
double countSumFloorSeconds(const std::filesystem::path& path, int runs);

// One timed run: wall-clock and process CPU seconds.
struct Timing {
    double seconds = 0;
    double cpuSeconds = 0;
};

// `runs` runs of the same floor query, each timed on its own.
std::vector<Timing> countSumFloorRuns(const std::filesystem::path& path, int runs);

// The least and the median of `values` (not empty).
double leastOf(std::vector<double> values);
double medianOf(std::vector<double> values);

// "in N runs, each over its own floors: least L, median M, most H x", for the
// ratios of several runs (not empty).
std::string spreadText(const std::vector<double>& ratios);

// The CPU time of the whole process so far, in seconds.
double processCpuSeconds();

// The count in environment variable `name`, or `fallback` when it is unset or
// empty. A value that is not a number of at least `minimum` goes to `fail` as
// "<name> is not a number of at least <minimum>: <value>"; `fail` ends the run.
std::int64_t countFromEnvironment(
    const char* name, std::int64_t fallback, std::int64_t minimum, void (*fail)(const std::string&));

// What the calling thread did between the start of a ThreadClock and elapsed():
// the wall time split into time on a CPU, time ready but waiting for a CPU
// (other work on the machine) and time asleep (waiting for another thread or
// for the disk), with the number of times it fell asleep and the CPU time of
// every thread of the process. Linux only.
struct ThreadTimes {
    double wall = 0;
    double cpu = 0;
    double runQueue = 0;
    double asleep = 0;
    std::int64_t sleeps = 0;
    double processCpu = 0;
    // The wall time less the time spent waiting for a CPU: what the work takes
    // on a machine with a CPU free for each of its threads.
    double unloaded() const { return wall - runQueue; }
};

class ThreadClock {
public:
    ThreadClock();
    ThreadTimes elapsed() const;

private:
    struct Reading {
        double wall, cpu, runQueue, processCpu;
        std::int64_t sleeps;
    };
    static Reading read();
    Reading m_start;
};

// The CPU figures of an import beside its floors, the best of the runs: on a
// loaded machine they tell what the wall-clock times cannot. The import's
// floor is the larger of the raw parse's and the insert's CPU time (parsing and
// inserting overlap); its time is its wall time less the time its own thread
// waited for a CPU, so the time that thread slept waiting for the XML reader's
// or the writing thread counts. The import's own thread runs the parser's
// steps; expat runs on a thread of its own.
struct ImportCpu {
    double rawCpu = 0;
    double insertCpu = 0; // 0: no insert floor
    ThreadTimes import; // of the import's own thread, the run with the least unloaded time
    bool measured = false;

    void addRaw(const ThreadTimes& raw);
    void addInsert(double cpuSeconds);
    void addImport(const ThreadTimes& times);
    double floor() const;
    double overFloor() const { return floor() > 0 ? import.unloaded() / floor() : 0; }
    double parseOverRaw() const { return rawCpu > 0 ? import.cpu / rawCpu : 0; }
    // The CPU time of all the import's threads over the raw parse's and the
    // insert's together: what the import's own work (reading, cleaning, handing
    // over, the parser's steps) adds to the two floors.
    double allOverParsePlusInsert() const
    {
        return rawCpu + insertCpu > 0 ? import.processCpu / (rawCpu + insertCpu) : 0;
    }
    // "by CPU: raw expat ... x the larger floor".
    std::string describe() const;
};

// The XML reader's own thread as TALLYRIN_BENCH_READER_THREAD asks ("1" or
// "0"); unset or empty: `standard`, the import's own choice.
bool readerThreadFromEnvironment(bool standard, void (*fail)(const std::string&));
// The writing thread as TALLYRIN_BENCH_WRITER_THREAD asks, in the same way.
bool writerThreadFromEnvironment(bool standard, void (*fail)(const std::string&));

// "on N CPUs": the CPUs the process may run on, for the reports.
std::string cpusText();

// Resets the peak resident size of the process (Linux 4.0 and later).
void resetPeakMemory();
// The peak resident size since the last reset, in KiB.
std::int64_t peakMemoryKb();

} // namespace tallyrin::bench
