#include <gtest/gtest.h>

#include "eval/eval.h"
#include "position/position.h"
#include "search/search.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    initTables();
    initPieceSquareTables();
    clearHashTable();
    return RUN_ALL_TESTS();
}
