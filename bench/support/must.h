#pragma once

#include "platform/result.h"

#include <cstdio>
#include <cstdlib>

namespace tallyrin::bench {

// Set-up steps of a benchmark must not fail quietly: a failure stops the run.
inline void must(const Status& status, const char* what)
{
    if (!status) {
        std::fprintf(stderr, "%s: %s\n", what, status.error().message.c_str());
        std::abort();
    }
}

template <typename T> T must(Result<T> result, const char* what)
{
    if (!result) {
        std::fprintf(stderr, "%s: %s\n", what, result.error().message.c_str());
        std::abort();
    }
    return std::move(result.value());
}

} // namespace tallyrin::bench
