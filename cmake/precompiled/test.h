// The test framework and the standard headers, parsed once per test binary.
#pragma once

#include "engine.h"

#include <gtest/gtest.h>
