// The window tests' framework headers, parsed once per test binary.
#pragma once

#include "gui.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
