// The position's self-checks, as test expectations.
#pragma once

#include <gtest/gtest.h>

#include "position/position.h"

#define EXPECT_CONSISTENT() EXPECT_STREQ(positionMismatch(), "")
