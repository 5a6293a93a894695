#pragma once

#include <memory>
#include <string>

namespace tallyrin {

class Dataset;

// What a chart window opens on, handed over by the call that opens it.
struct ChartInput {
    std::shared_ptr<Dataset> series; // columns "Date" and "Data"
    std::string instruct; // the window titles itself and draws only with "1"
    std::string windowName; // the title after "Details - "
    bool trendLine = false;
};

} // namespace tallyrin
