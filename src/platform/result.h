#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tallyrin {

enum class ErrorKind { None, Io, Parse, Database, Network, Format, Cancelled, Invalid };

// A failure as data: what went wrong and, where known, where. It carries what
// the error report shows, so a job renders its block once, at its end.
struct Error {
    ErrorKind kind = ErrorKind::None;
    std::string message;
    std::string file;
    std::int64_t line = 0; // 1-based, 0 when unknown
    std::int64_t column = 0; // 1-based, 0 when unknown
    std::int64_t byteIndex = -1;
    // The raw bytes at the fault: the faulty line or record, or the bytes
    // around a parse error. Empty when there is nothing to show.
    std::string excerpt;
    // The element or field the fault is in, empty when unknown.
    std::string field;
    // The failing library's or reader's own error number (expat's XML_Error,
    // SQLite's result code, errno); empty when it has none.
    std::optional<std::int64_t> code;
    // A writer's failed query: its text and the lines the writer had counted,
    // shown as rows of their own; empty for every other failure.
    std::string query;
    std::optional<std::int64_t> queryLineTotal;
    // The rows of a writer's own report block for this failure, shown instead
    // of the block a job renders from the fields above; empty for most.
    std::vector<std::string> reportBlock;

    static Error make(ErrorKind kind, std::string message, std::string file = {})
    {
        Error e;
        e.kind = kind;
        e.message = std::move(message);
        e.file = std::move(file);
        return e;
    }
    // A job stopped by its user: the one error a cancel returns.
    static Error cancelled(std::string file = {}) { return make(ErrorKind::Cancelled, "Geannuleerd", std::move(file)); }
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : m_data(std::move(value))
    {
    }
    Result(Error error)
        : m_data(std::move(error))
    {
    }

    bool ok() const { return m_data.index() == 0; }
    // Not for Result<bool>, where `if (result)` would read as the value: say ok() there.
    explicit operator bool() const requires(!std::is_same_v<T, bool>) { return ok(); }
    T& value() { return std::get<0>(m_data); }
    const T& value() const { return std::get<0>(m_data); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    const Error& error() const { return std::get<1>(m_data); }

private:
    std::variant<T, Error> m_data;
};

// Result of an operation that returns nothing but may fail.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error)
        : m_error(std::move(error))
    {
    }
    static Status success() { return {}; }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

} // namespace tallyrin
