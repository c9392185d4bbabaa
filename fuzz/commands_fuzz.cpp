// A command stream fed to the engine's own command handling, xboard or UCI as
// its first word says, with the search on this thread to a small node limit.
// Run it from the build's fuzz-run/ folder, where new games find a small book.
//
// Input: the stream, exactly as a front end would send it.
#include <signal.h>

#include <cstdint>

#include "engine/engine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    searchesInline = true;
    positionChecks = true;  // every make and unmake checked, the game's replays included
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // A think looks through whatever the front end has sent; the search here
    // never leaves time to, so the stream is looked through once up front.
    setInputText(text, size);
    thinkingInterrupted();
    setInputText(text, size);
    // The loop ignores SIGINT as the engine must; libFuzzer's own handler
    // comes back afterwards so that the run can still be interrupted.
    struct sigaction interrupt;
    sigaction(SIGINT, nullptr, &interrupt);
    commandLoop();
    sigaction(SIGINT, &interrupt, nullptr);
    return 0;
}
