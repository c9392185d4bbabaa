#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "eval/eval.h"
#include "position/position.h"
#include "search/search.h"

// Tests named *Slow* run only with TROVIK_SLOW set, as the ctest test "slow".
static void holdBackSlowTests() {
    if (std::getenv("TROVIK_SLOW"))
        return;
    std::string filter = GTEST_FLAG_GET(filter);
    filter += filter.find('-') == std::string::npos ? "-*Slow*" : ":*Slow*";
    GTEST_FLAG_SET(filter, filter);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    holdBackSlowTests();
    // Where assertions are kept, every make and unmake is checked.
    positionChecks = true;
    initTables();
    initPieceSquareTables();
    clearHashTable();
    return RUN_ALL_TESTS();
}
