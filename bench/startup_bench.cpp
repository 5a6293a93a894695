// The program's start-up, measured from outside on the offscreen platform:
// the time from starting the process to the import opening the auditfile named
// as its argument (seen by inotify), and without an argument to the main
// window's first paint (the "painted" line the program appends to the file
// TALLYRIN_STARTUP_MARK names). Beside each, in the same run and taking turns
// with it, the floor: a bare QApplication showing a QMainWindow to its first
// paint (startup_floor). Every start is a returning user's: the settings
// database and key and a working database exist, made by one full start with
// the same auditfile before the timed ones.
// TALLYRIN_BENCH_STARTS: timed starts of each (default 11); medians.

#include "support/measure.h"
#include "support/must.h"
#include "support/xaf_generator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "startup_bench: %s\n", message.c_str());
    std::exit(1);
}

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder with a home for the program (data, settings and key), the
// auditfile, the mark file and the children's output.
struct Scratch {
    fs::path root;
    fs::path home; // the home of a timed start, copied from `templateHome`
    fs::path templateHome;
    fs::path auditfile;
    fs::path mark;
    fs::path log;

    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "tallyrin-startup-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            fail("no scratch folder");
        root = pattern;
        home = root / "home";
        templateHome = root / "template-home";
        auditfile = root / "start.xaf";
        mark = root / "mark";
        log = root / "children.log";
        fs::create_directories(templateHome);
        tallyrin::bench::XafGeneratorOptions options;
        options.lineCount = 200;
        tallyrin::bench::must(tallyrin::bench::generateXafFile(options, auditfile.string()), "generate auditfile");
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    void freshHome() const
    {
        std::error_code ec;
        fs::remove_all(home, ec);
        fs::copy(templateHome, home, fs::copy_options::recursive, ec);
        if (ec)
            fail("cannot copy the home folder: " + ec.message());
    }
};

// What a start waits for. Imported: the start-up has run to its end and the
// import of the argument has made the working database.
enum class Until { Painted, AuditfileOpened, Imported };

// Starts `program` with `arguments` in the environment of `home`, and returns
// the seconds until `until` happens; the child is then killed (a floor ends by
// itself). A start that does not get there within 60 s stops the run.
double timedStart(const Scratch& scratch, const fs::path& home, const std::string& program,
    const std::vector<std::string>& arguments, Until until)
{
    std::error_code ec;
    fs::remove(scratch.mark, ec);
    {
        std::ofstream(scratch.mark).flush();
    }

    const int watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watcher < 0)
        fail("no inotify");
    const bool onAuditfile = until == Until::AuditfileOpened;
    const fs::path watched = onAuditfile ? scratch.auditfile : scratch.mark;
    if (::inotify_add_watch(watcher, watched.c_str(), onAuditfile ? IN_OPEN : IN_MODIFY) < 0)
        fail("cannot watch " + watched.string());

    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry(*variable);
        for (const char* dropped :
            { "HOME=", "XDG_", "TALLYRIN_SETTINGS_KEY=", "TALLYRIN_STARTUP_MARK=", "QT_QPA_PLATFORM=" }) {
            if (entry.starts_with(dropped))
                goto next;
        }
        environment.emplace_back(entry);
    next:;
    }
    environment.push_back("HOME=" + home.string());
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("TALLYRIN_STARTUP_MARK=" + scratch.mark.string());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argumentTexts { program };
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentTexts)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, scratch.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    const Clock::time_point begin = Clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        fail("cannot start " + program + ": " + std::strerror(spawned));

    const std::string wanted = until == Until::Imported ? "started\n" : "painted\n";
    const fs::path workingDatabase = home / ".local/share/Tallyrin/data.sqlite";
    std::optional<double> seconds;
    while (!seconds) {
        pollfd waiting { watcher, POLLIN, 0 };
        const int ready = ::poll(&waiting, 1, 10);
        const double now = std::chrono::duration<double>(Clock::now() - begin).count();
        if (ready > 0) {
            char events[4096];
            while (::read(watcher, events, sizeof events) > 0) { }
        }
        if (until == Until::Imported) {
            if (readAll(scratch.mark).find(wanted) != std::string::npos && fs::exists(workingDatabase, ec))
                seconds = now;
        } else if (ready > 0 && (onAuditfile || readAll(scratch.mark).find(wanted) != std::string::npos)) {
            seconds = now;
        }
        int status = 0;
        if (!seconds && ::waitpid(child, &status, WNOHANG) == child) {
            ::close(watcher);
            fail(program + " ended before it got there; its output: " + readAll(scratch.log));
        }
        if (!seconds && now > 60) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            fail(program + " did not get there in 60 s; its output: " + readAll(scratch.log));
        }
    }
    ::close(watcher);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return *seconds;
}

// The floor and the program take turns; both medians go in the report.
void measure(benchmark::State& state, bool withAuditfile)
{
    Scratch scratch;
    const std::string program = TALLYRIN_BENCH_PROGRAM;
    const std::string floorProgram = TALLYRIN_BENCH_STARTUP_FLOOR;
    // One full start with the auditfile makes the settings database, its key,
    // the built-in lists and the working database, and remembers the folder.
    timedStart(scratch, scratch.templateHome, program, { scratch.auditfile.string() }, Until::Imported);

    const auto starts = static_cast<int>(tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_STARTS", 11, 1, fail));
    std::vector<double> program_seconds;
    std::vector<double> floor_seconds;
    for (auto _ : state) {
        for (int i = 0; i < starts; ++i) {
            floor_seconds.push_back(
                timedStart(scratch, scratch.home, floorProgram, { scratch.mark.string() }, Until::Painted));
            scratch.freshHome();
            program_seconds.push_back(timedStart(scratch, scratch.home, program,
                withAuditfile ? std::vector<std::string> { scratch.auditfile.string() } : std::vector<std::string> {},
                withAuditfile ? Until::AuditfileOpened : Until::Painted));
        }
        state.SetIterationTime(tallyrin::bench::medianOf(program_seconds));
    }
    const double ours = tallyrin::bench::medianOf(program_seconds);
    const double floor = tallyrin::bench::medianOf(floor_seconds);
    state.counters["ms"] = ours * 1000;
    state.counters["floor_ms"] = floor * 1000;
    state.counters["over_floor_ms"] = (ours - floor) * 1000;
    state.counters["x_floor"] = ours / floor;
    std::ostringstream label;
    label << starts << " starts each, medians";
    state.SetLabel(label.str());
}

void BM_StartToImportOpeningItsFile(benchmark::State& state)
{
    measure(state, true);
}
BENCHMARK(BM_StartToImportOpeningItsFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartToFirstPaint(benchmark::State& state)
{
    measure(state, false);
}
BENCHMARK(BM_StartToFirstPaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
