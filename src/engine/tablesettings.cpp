// The endgame tables' settings as the front ends give them: GaviotaTbPath
// and GaviotaTbCache under UCI, "egtpath gaviota PATH" under xboard. A
// folder that cannot be used is reported to the front end; the engine plays
// on with whatever tables it could load, or none.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "search/search.h"

char gaviotaTbPath[TokenSize];
int gaviotaTbCacheMb = int(DefaultTablebaseCacheMb);

// The tables' cache under xboard: this part of the engine's memory.
constexpr uint64_t TablebaseMemoryShare = 8;

uint32_t tablebaseCacheMb() {
    if (uciMode)
        return uint32_t(gaviotaTbCacheMb);
    // xboard has no option for it: a share of "memory" once the engine takes that.
    return engineMemory ? uint32_t(std::clamp<uint64_t>(engineMemory / TablebaseMemoryShare, 1, 1024))
                        : DefaultTablebaseCacheMb;
}

void loadTablebases() {
    // The tables change only while no search probes them.
    if (searchRunning)
        stopSearch();
    // Some UCI front ends send a string option's empty default as written.
    const char* path = std::strcmp(gaviotaTbPath, "<empty>") == 0 ? "" : gaviotaTbPath;
    setTablebaseCache(tablebaseCacheMb());  // before the load, which makes the cache
    const TablebaseLoad load = setTablebasePath(path);
    // Under "memory" the table makes room for the cache, or takes it back.
    fitTableToMemory();
    if (!load.faults[0])
        return;
    // A folder without tables is no error of the game: xboard gets a
    // comment line, not an error box at every game's start.
    if (uciMode)
        sendToFrontEnd("info string endgame tables: %s\n", load.faults);
    else if (load.userMustAct)
        sendToFrontEnd("tellusererror Endgame tables: %s\n", load.faults);
    else
        sendToFrontEnd("# Endgame tables: %s\n", load.faults);
}

void resizeTablebaseCache() {
    if (searchRunning)
        stopSearch();
    setTablebaseCache(tablebaseCacheMb());
}

void setEgtPath(const char* format, const char* path) {
    if (std::strcmp(format, "gaviota") != 0)
        return;
    std::strncpy(gaviotaTbPath, path, TokenSize - 1);
    gaviotaTbPath[TokenSize - 1] = 0;
    logEntry("-M: egtpath gaviota ", gaviotaTbPath);
    loadTablebases();
}
