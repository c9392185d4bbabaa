// The table's size and clearing as the front ends ask for them, carried out
// once no search runs, and xboard's "memory", which the table, the search
// threads' records and the endgame tables' cache share.
#include "engine/engine.h"
#include "search/search.h"

uint64_t engineMemory = 0;

namespace {

uint64_t wantedTableMegabytes = 0;  // a size still to be carried out, or 0
bool clearWanted = false;

void reportTableRefused(uint64_t megabytes) {
    const unsigned long long kept = hashTableBytes() >> 20;
    if (uciMode)
        sendToFrontEnd("info string no memory for a table of %llu MB; the table stays %llu MB\n",
                       (unsigned long long)megabytes, kept);
    else
        sendToFrontEnd("tellusererror No memory for a table of %llu MB; the table stays %llu MB\n",
                       (unsigned long long)megabytes, kept);
    logEntry("-M: table of ", megabytes, " MB refused; the table stays ", kept, " MB");
}

}  // namespace

void applyTableChanges() {
    if (wantedTableMegabytes) {
        const uint64_t megabytes = wantedTableMegabytes;
        wantedTableMegabytes = 0;
        if (hashTableBytesFor(megabytes) != hashTableBytes()) {
            if (resizeHashTable(megabytes)) {
                logEntry("-M: table ", hashTableBytes() >> 20, " MB");
                bookAgain();
            } else {
                reportTableRefused(megabytes);
            }
        }
    }
    if (clearWanted) {
        clearWanted = false;
        clearHashTable();
        bookAgain();
    }
}

void setTableSize(uint64_t megabytes) {
    wantedTableMegabytes = megabytes;
    if (!searchRunning)
        applyTableChanges();
}

void fitTableToMemory() {
    if (engineMemory == 0)
        return;
    // At least the smallest table, whatever the threads and the tables' cache take.
    const uint64_t threads = searchThreads() * searchThreadBytes();
    const uint64_t cache = tablebaseMen() > 0 ? uint64_t(tablebaseCacheMb()) << 20 : 0;
    const uint64_t whole = engineMemory << 20;
    setTableSize(whole > threads + cache + (uint64_t(1) << 20) ? (whole - threads - cache) >> 20 : 1);
}

void setEngineMemory(uint64_t megabytes) {
    if (megabytes)
        logEntry("-M: memory ", megabytes);
    engineMemory = megabytes;
    if (tablebaseMen() > 0)
        resizeTablebaseCache();
    fitTableToMemory();
}

void clearTable() {
    clearWanted = true;
    if (!searchRunning)
        applyTableChanges();
}
