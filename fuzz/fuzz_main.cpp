// The libFuzzer entry of one target; TALLYRIN_FUZZ_TARGET names its entry.

#include "fuzz_entries.h"

#include <cstdio>
#include <cstdlib>

// libFuzzer calls it by this name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const tallyrin::fuzz::Target* target = [] {
        const tallyrin::fuzz::Target* found = tallyrin::fuzz::findTarget(TALLYRIN_FUZZ_TARGET);
        if (!found) {
            std::fprintf(stderr, "no fuzz entry named %s\n", TALLYRIN_FUZZ_TARGET);
            std::abort();
        }
        return found;
    }();
    target->run(data, size);
    return 0;
}
