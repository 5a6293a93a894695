#pragma once

// A registry that look-ups go to while it lives: making one puts it in use,
// destroying it puts the one before back, so the program and each test have
// their own. With none made, a base registry of the type is in use. Made and
// destroyed on the GUI thread, never while a worker that reads it runs.

#include <atomic>

namespace tallyrin {

template <typename T> class InUse : public T {
public:
    InUse()
        : m_previous(s_current.exchange(this))
    {
    }
    ~InUse() { s_current.store(m_previous); }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

    // The registry in use.
    static T& current()
    {
        T* registry = s_current.load();
        return registry ? *registry : base();
    }

private:
    static T& base()
    {
        static T instance;
        return instance;
    }

    static inline std::atomic<T*> s_current { nullptr };
    T* m_previous;
};

} // namespace tallyrin
