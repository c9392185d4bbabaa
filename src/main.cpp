#include <cstdlib>
#include <cstring>

#include "engine/engine.h"

int main() {
    // A build that keeps its assertions checks the board after every make and
    // unmake when TROVIK_POSITION_CHECKS is 1, so that a fault of the board
    // aborts the engine where it starts; tests turn it on.
    if (const char* checks = std::getenv("TROVIK_POSITION_CHECKS"))
        positionChecks = std::strcmp(checks, "1") == 0;
    openLog(LogFileName);
    return commandLoop();
}
