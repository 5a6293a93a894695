#pragma once

// What the report automation window shows of a run: the entries done as a
// percentage, and the status word of the writer that runs with its counters.

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyrin::jobs {

// `count` of `total` in percent, in floating point; 0 while the total is 0.
double percentOf(std::int64_t count, std::int64_t total);

struct WriterStatusView {
    std::string info; // the text of the status word; empty for any other word
    std::string counts; // current " / " total, or "0 / 0"
    double percent = 0;
};

// The lower progress area for a status word (letter case ignored): "HEAD" and
// "SQL" show their text, "RELA" and "TRAN" their text with the counters.
WriterStatusView writerStatusView(std::string_view word, std::int64_t current, std::int64_t total);

} // namespace tallyrin::jobs
