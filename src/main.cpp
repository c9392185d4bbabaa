/*
 * Opens the log, then exits with the command loop's result.
 */
#include "engine/engine.h"

int main() {
    openLog(LogFileName);
    return commandLoop();
}
