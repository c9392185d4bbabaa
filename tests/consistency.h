// The position checks, as test expectations.
#pragma once

#include <gtest/gtest.h>

#include "tests/position_check.h"

#define EXPECT_CONSISTENT() EXPECT_EQ(positionMismatch(), "")
