#pragma once

// The process's number locale set to Dutch (decimal comma) for the life of the
// object, as the program's windows set it on a Dutch desktop; the previous
// locale back afterwards. `active()` is false where the machine lacks the locale.

#include <clocale>
#include <string>

namespace tallyrin::testing {

class DutchNumbers {
public:
    DutchNumbers()
        : m_previous(std::setlocale(LC_NUMERIC, nullptr))
    {
        for (const char* name : { "nl_NL.UTF-8", "nl_NL.utf8" })
            if (std::setlocale(LC_NUMERIC, name)) {
                m_active = true;
                break;
            }
    }
    ~DutchNumbers() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }
    DutchNumbers(const DutchNumbers&) = delete;
    DutchNumbers& operator=(const DutchNumbers&) = delete;

    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

} // namespace tallyrin::testing
