#pragma once

#include <mutex>
#include <utility>

namespace tallyrin {

// A value that one thread writes and another reads: every access takes the lock,
// readers get a copy.
template <typename T> class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T initial)
        : m_value(std::move(initial))
    {
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void set(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

    // Runs f(T&) under the lock and returns what it returns.
    template <typename F> auto update(F&& f)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(f)(m_value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value {};
};

} // namespace tallyrin
