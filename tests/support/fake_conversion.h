#pragma once

// Fake readers and writers for jobs run through ROZazude: they publish their
// phases like the real ones, write a little, and can stall, fail or throw.

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "platform/result.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::testing {

// A barrier a fake stops at until the test opens it or the job is cancelled.
class Gate {
public:
    void open();
    // True when opened; false when the job asked to cancel first and the
    // cancel is honoured.
    bool wait(JobContext& job, bool honourCancel = true);
    // Whether a fake has arrived at the gate.
    bool reached() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_reached = false;
};

// The first bytes of a file that type detection gives this code ("00": none).
std::string auditfileHead(std::string_view typeCode);

// What a fake saw when it was called.
struct FakeCall {
    std::string code; // type code or output code
    std::vector<std::filesystem::path> inputs;
    std::filesystem::path database;
    std::filesystem::path target;
    std::string statusAtStart;
    std::int64_t fileCurrent = 0;
    std::int64_t fileCount = 0;
    ROZazude::ReadOptions readOptions; // a reader's request
    ROZazude::WriteOptions writeOptions; // a writer's request
    std::string software; // the engine's software when called
};

class FakeLog {
public:
    void add(FakeCall call);
    std::vector<FakeCall> calls() const;

private:
    mutable std::mutex m_mutex;
    std::vector<FakeCall> m_calls;
};

struct FakeScript {
    std::shared_ptr<Gate> gate; // stall at "TRAN" until opened (or cancelled)
    std::optional<Error> failWith; // return this after the phases
    bool throwInstead = false; // throw rather than return
    bool ignoreCancel = false; // wait for the gate and finish even when cancelled
    std::int64_t lines = 3; // reader: transaction lines per file
    std::shared_ptr<FakeLog> log = std::make_shared<FakeLog>();
};

// A reader that publishes "REL", "GRB" and "TRAN" with counters and stores
// `lines` transaction lines (amount 10, debit) when the database has the
// financial tables.
void registerFakeReader(std::string_view typeCode, const FakeScript& script);
// A writer that publishes "HEAD", "RELA" and "TRAN" and writes "written" into
// its target beside the final name, renamed into place when complete.
void registerFakeWriter(std::string_view outputCode, const FakeScript& script);

} // namespace tallyrin::testing
