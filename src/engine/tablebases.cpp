// The endgame tables' settings as the front ends give them: GaviotaTbPath
// and GaviotaTbCache under UCI, "egtpath gaviota PATH" under xboard. A
// folder that cannot be used is reported to the front end; the engine plays
// on with whatever tables it could load, or none.
#include <cstring>

#include "engine/engine.h"
#include "search/search.h"

char gaviotaTbPath[TokenSize];
int gaviotaTbCacheMb = int(DefaultTablebaseCacheMb);

uint32_t tablebaseCacheMb() {
    // xboard has no option for it: its share of "memory" once the engine takes that.
    return uciMode ? uint32_t(gaviotaTbCacheMb) : DefaultTablebaseCacheMb;
}

void loadTablebases() {
    // The tables change only while no search probes them.
    if (searchRunning)
        stopSearch();
    // Some UCI front ends send a string option's empty default as written.
    const char* path = std::strcmp(gaviotaTbPath, "<empty>") == 0 ? "" : gaviotaTbPath;
    setTablebaseCache(tablebaseCacheMb());  // before the load, which makes the cache
    const char* fault = setTablebasePath(path);
    if (!fault[0])
        return;
    if (uciMode)
        sendToFrontEnd("info string endgame tables: %s\n", fault);
    else
        sendToFrontEnd("tellusererror Endgame tables: %s\n", fault);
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
