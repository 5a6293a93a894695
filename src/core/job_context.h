#pragma once

// What a long job (import, export, runner job, report run, update check) shares
// with the window that started it. The job's inputs are not in here: the job
// takes them by value in its request, copied before its thread starts.
//
// The worker writes progress and sets the outcome once; the window's timer reads
// them and may ask for a cancel. Nothing else is shared.

#include "core/guarded.h"
#include "platform/result.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace tallyrin {

enum class JobOutcome { Running, Done, Cancelled, Failed };

class JobContext {
public:
    JobContext() = default;
    JobContext(const JobContext&) = delete;
    JobContext& operator=(const JobContext&) = delete;

    // Progress.
    std::atomic<std::int64_t> current { 0 };
    std::atomic<std::int64_t> total { 0 };
    std::atomic<std::int64_t> fileCurrent { 0 }; // counted from 1
    std::atomic<std::int64_t> fileCount { 0 };
    Guarded<std::string> status; // status word or text

    // Cancel: the worker checks cancelRequested() in every loop. A worker running
    // a long query registers an interrupter (e.g. Database::interrupt) for its
    // duration; requestCancel() calls it.
    void requestCancel()
    {
        m_cancel.store(true);
        std::lock_guard lock(m_interruptMutex);
        if (m_interrupter)
            m_interrupter();
    }
    bool cancelRequested() const { return m_cancel.load(); }
    void setInterrupter(std::function<void()> interrupter)
    {
        std::lock_guard lock(m_interruptMutex);
        m_interrupter = std::move(interrupter);
    }
    void clearInterrupter() { setInterrupter({}); }

    // Outcome, set once at the end; later calls return false and change nothing.
    bool finishDone() { return finish(JobOutcome::Done, {}); }
    bool finishCancelled() { return finish(JobOutcome::Cancelled, Error::cancelled()); }
    bool finishFailed(Error error) { return finish(JobOutcome::Failed, std::move(error)); }
    // Done, Failed or Cancelled as a Status says (a Cancelled error counts as cancelled).
    bool finishWith(const Status& status)
    {
        if (status.ok())
            return finishDone();
        if (status.error().kind == ErrorKind::Cancelled)
            return finish(JobOutcome::Cancelled, status.error());
        return finishFailed(status.error());
    }

    JobOutcome outcome() const { return m_outcome.load(std::memory_order_acquire); }
    bool finished() const { return outcome() != JobOutcome::Running; }
    // The reason of a failed or cancelled job; valid once finished().
    Error reason() const
    {
        std::lock_guard lock(m_outcomeMutex);
        return m_reason;
    }

private:
    bool finish(JobOutcome outcome, Error reason)
    {
        std::lock_guard lock(m_outcomeMutex);
        if (m_outcome.load() != JobOutcome::Running)
            return false;
        m_reason = std::move(reason);
        m_outcome.store(outcome, std::memory_order_release);
        return true;
    }

    std::atomic<bool> m_cancel { false };
    std::mutex m_interruptMutex;
    std::function<void()> m_interrupter;
    mutable std::mutex m_outcomeMutex;
    std::atomic<JobOutcome> m_outcome { JobOutcome::Running };
    Error m_reason;
};

} // namespace tallyrin
