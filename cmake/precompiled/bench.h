// The benchmark library and the standard headers, parsed once for all benchmarks.
#pragma once

#include "engine.h"

#include <benchmark/benchmark.h>
